// Files and folders dragged onto the real window from another program (a test
// drag source speaking XDND, moved with xdotool; no window manager, so the
// window sits at 0,0). Run by run_window_test.sh.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { after, before, test } from 'node:test';

import {
  WebDriver,
  forgetEvents,
  recordEvents,
  scanEnded,
  seenEvents,
  sleep,
  startHelper,
  stopHelper,
  waitFor,
  xdotool,
} from './webdriver.mjs';

const driver = new WebDriver();
const tmp = process.env.SHELVORA_TEST_TMP;
const folder = `${tmp}/My Folder`;
const file = `${tmp}/loose file.txt`;

before(async () => {
  mkdirSync(folder, { recursive: true });
  writeFileSync(`${folder}/inside.txt`, 'inside');
  writeFileSync(file, 'loose');
  await driver.start();
  await driver.waitForPage();
  await recordEvents(driver);
});

after(() => driver.stop());

// Presses on the drag source at (900, 100), moves along the path and releases.
async function drag(path) {
  const source = await startHelper(process.env.SHELVORA_DRAG_SOURCE, ['900', '100', folder, file]);
  try {
    await waitFor('the drag source window', () => {
      try { return xdotool('search', '--onlyvisible', '--name', '^drag-source$'); } catch { return null; }
    });
    await sleep(300);
    xdotool('mousemove', '960', '130', 'sleep', '0.2', 'mousedown', '1', 'sleep', '0.2');
    for (const [x, y] of path) xdotool('mousemove', String(x), String(y), 'sleep', '0.1');
    await sleep(300);
    xdotool('mouseup', '1');
    // The source ends on its own once the drag is over (dropped or given up); stopping
    // it earlier can cut a drop short on a busy machine.
    await waitFor('the drag source to finish', () => source.exitCode !== null, 10000);
  } finally {
    await stopHelper(source);
  }
}

async function notifications() {
  return (await seenEvents(driver)).filter((e) => e.event === 'drag-drop').map((e) => e.payload);
}

test('a drop reports enter and drop with the paths, never navigates, and the dropped folder is scanned', async () => {
  const page = await driver.url();
  await forgetEvents(driver);
  await drag([[940, 300], [900, 300], [800, 300], [700, 300], [600, 300], [500, 300], [450, 300]]);

  const seen = await waitFor('the drop', async () => {
    const all = await notifications();
    return all.some((n) => n.type === 'drop') && all;
  });
  const first = seen[0];
  const last = seen[seen.length - 1];
  assert.equal(first.type, 'enter');
  assert.deepEqual(first.paths, [folder, file]);
  assert.ok(Number.isInteger(first.position.x) && Number.isInteger(first.position.y));
  const middle = seen.slice(1, -1);
  assert.ok(middle.length > 0 && middle.every((n) => n.type === 'over' && Number.isInteger(n.position.x)));
  assert.deepEqual(last, { type: 'drop', paths: [folder, file], position: { x: 450, y: 300 } });
  assert.equal(await driver.url(), page);

  await forgetEvents(driver);
  assert.deepEqual(await driver.call('scan_folder', { path: last.paths[0] }), { ok: null });
  // The page scans each dropped path in turn: the loose file's scan is refused while
  // the folder's runs, or made when that one has already ended (a loaded machine).
  const listed = await scanEnded(driver);
  assert.ok(listed.includes(folder), `the dropped folder is not listed: ${listed}`);
  assert.deepEqual(listed.filter((path) => path !== folder && path !== file), []);
});

test('a drag that leaves the window again ends with leave and drops nothing', async () => {
  await forgetEvents(driver);
  // In to the middle of the window and back out onto the drag source.
  await drag([[790, 200], [700, 200], [600, 200], [700, 150], [850, 120], [960, 130]]);
  const seen = await waitFor('leave', async () => {
    const all = await notifications();
    return all.some((n) => n.type === 'leave') && all;
  });
  assert.equal(seen[0].type, 'enter');
  assert.deepEqual(seen[seen.length - 1], { type: 'leave' });
  assert.ok(!seen.some((n) => n.type === 'drop'));
});
