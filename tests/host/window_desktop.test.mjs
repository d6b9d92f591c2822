// Opening and showing files from the real window, watched through the fake
// desktop of with_fake_desktop.sh: FakeOpener records what it was asked to open,
// FakeFileManager what it was asked to show. Run by run_window_test.sh.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { WebDriver, startHelper, stopHelper, waitFor } from './webdriver.mjs';

const driver = new WebDriver();
const tmp = process.env.SHELVORA_TEST_TMP;
const file = `${tmp}/Reports/Read Me.txt`;
const openLog = process.env.SHELVORA_TEST_OPEN_LOG;
const showLog = `${tmp}/shown.log`;

const lines = (path) => (existsSync(path) ? readFileSync(path, 'utf8').split('\n').filter(Boolean) : []);
// GIO hands a local file over as a path or a file URI, as the application asks.
const opened = () => lines(openLog).map((line) => (line.startsWith('file:') ? fileURLToPath(line) : line));

before(async () => {
  mkdirSync(`${tmp}/Reports`, { recursive: true });
  writeFileSync(file, 'read me');
  await driver.start();
  await driver.waitForPage();
});

after(() => driver.stop());

test('open_in_explorer hands the file to its default application; a missing file is an IO error', async () => {
  assert.deepEqual(await driver.call('open_in_explorer', { path: `${tmp}/Reports/gone.txt` }), {
    rejected: 'IO error',
    type: 'string',
  });
  assert.deepEqual(await driver.call('open_in_explorer', { path: file }), { ok: null });
  assert.deepEqual(await waitFor('FakeOpener to run', () => opened().length && opened()), [file]);
});

test('show_in_folder asks the file manager to show the file; without one the folder is opened', async () => {
  const manager = await startHelper(process.env.SHELVORA_FAKE_FILE_MANAGER, [showLog]);
  try {
    assert.deepEqual(await driver.call('show_in_folder', { path: file }), { ok: null });
  } finally {
    await stopHelper(manager);
  }
  assert.deepEqual(lines(showLog), [`ShowItems\t${pathToFileURL(file).href}`]);

  const before = opened().length;
  assert.deepEqual(await driver.call('show_in_folder', { path: file }), { ok: null });
  assert.deepEqual(await waitFor('FakeOpener to open the folder', () =>
    opened().length > before && opened().slice(before)), [`${tmp}/Reports`]);
});
