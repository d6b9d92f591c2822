// The folder picker of the real window, driven with xdotool: GTK's own chooser
// (no desktop portal runs here). A picked folder is scanned; a cancelled dialog
// answers null; calls made while the dialog is open wait for it. Run by
// run_window_test.sh.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { after, before, test } from 'node:test';

import {
  WebDriver, chooseInFolderDialog, folderDialog, forgetEvents, recordEvents, scanEnded, sleep, waitFor, xdotool,
} from './webdriver.mjs';

const driver = new WebDriver();

before(async () => {
  await driver.start();
  await driver.waitForPage();
  await recordEvents(driver);
});

after(() => driver.stop());

// Starts pick_folder and a get_folders behind it, without waiting for either.
async function startPick() {
  await driver.execute(`
    window.__pick = { done: false };
    window.__behind = 'waiting';
    window.shelvora.callCommand('pick_folder', {}).then(
      (value) => { window.__pick = { done: true, value }; },
      (error) => { window.__pick = { done: true, error }; });
    window.shelvora.callCommand('get_folders', {}).then((folders) => { window.__behind = folders; });`);
  const dialog = await waitFor('the folder dialog', folderDialog);
  await sleep(1000);  // the dialog takes keys only once it has settled
  xdotool('windowfocus', '--sync', dialog);
  return dialog;
}

async function pickAnswer() {
  return waitFor('the picker to answer', async () => {
    const pick = await driver.execute('return window.__pick');
    return pick.done && pick;
  });
}

test('a folder typed into the dialog is returned, and scanning it lists it', async () => {
  const target = `${process.env.SHELVORA_TEST_TMP}/Holiday Photos`;
  mkdirSync(target, { recursive: true });
  writeFileSync(`${target}/beach.txt`, 'sand');

  await startPick();
  // The page's next call waits while the dialog is open: commands run one at a time.
  assert.equal(await driver.execute('return window.__behind'), 'waiting');
  await chooseInFolderDialog(target);

  assert.deepEqual(await pickAnswer(), { done: true, value: target });
  assert.deepEqual(await waitFor('the call behind the dialog', () => driver.execute(
    `return window.__behind === 'waiting' ? null : window.__behind`)), []);

  await forgetEvents(driver);
  assert.deepEqual(await driver.call('scan_folder', { path: target }), { ok: null });
  assert.deepEqual(await scanEnded(driver), [target]);
});

test('a cancelled dialog answers null', async () => {
  await startPick();
  xdotool('key', '--clearmodifiers', 'Escape');
  assert.deepEqual(await pickAnswer(), { done: true, value: null });
  await waitFor('the dialog to close', () => !folderDialog());
});
