// The journey of a person with a keyboard and no mouse, in one window: Tab,
// Shift+Tab, Enter, Space, Escape and the ContextMenu key only. Adding folders,
// searching, selecting and previewing a card, dismissing an error, generating
// thumbnails, removing folders and resetting, with where the focus is checked
// after each step. Escape with no preview open changes nothing.
// Run by tests/host/run_window_test.sh on its fake desktop.
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { after, before, test } from 'node:test';

import { sleep, waitFor, xdotool } from '../host/webdriver.mjs';
import { KEY, Screen, card, chooseInFolderDialog, eventually } from './screen.mjs';
import { makeTree, removeTrees } from './trees.mjs';

const screen = new Screen();
const holiday = makeTree('Keys Holiday', {
  'beach.png': [{ picture: [320, 240], fill: ['-seed', '3', 'plasma:#0ea5e9-#fde68a'] }, 3],
  'harbour.jpg': [{ picture: [240, 320], fill: ['-seed', '5', 'plasma:#1e3a8a-#94a3b8'] }, 2],
  'notes.txt': [500, 1],
});
const office = makeTree('Keys Office', { 'report.txt': [2000, 4] });
const H = holiday.file;

const TAB = '\uE004';
const SHIFT = '\uE008';
const SPACE = '\uE00D';

// What the focused element is, as a screen reader names it, with its kind:
// "button Add Folder", "input Search", "dialog Preview of beach.png".
function focused() {
  return screen.driver.execute(`
    const e = document.activeElement;
    if (!e || e === document.body) return 'nothing';
    const kind = e.getAttribute('role') || e.tagName.toLowerCase();
    return kind + ' ' + (e.getAttribute('aria-label') || e.textContent.trim());`);
}

async function keys(...sequence) {
  const actions = sequence.flatMap((key) =>
    Array.isArray(key)
      ? [...key.map((k) => ({ type: 'keyDown', value: k })), ...key.reverse().map((k) => ({ type: 'keyUp', value: k }))]
      : [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }]);
  await screen.driver.request('POST', `${screen.driver.session}/actions`, { actions: [{ type: 'key', id: 'keyboard', actions }] });
}

const typeText = (text) => keys(...text);

// Tabs (or Shift+Tabs) until the wanted element has focus; fails after `limit` presses.
async function tabTo(wanted, { back = false, limit = 40 } = {}) {
  const seen = [];
  for (let i = 0; i < limit; i++) {
    if ((await focused()) === wanted) return seen;
    await keys(back ? [SHIFT, TAB] : TAB);
    seen.push(await focused());
  }
  assert.fail(`${wanted} not reached by ${back ? 'Shift+Tab' : 'Tab'}; passed ${seen.join(' | ')}`);
}

const focusIs = (wanted, what = `focus on ${wanted}`) => eventually(what, focused, wanted);

// The ContextMenu key as the keyboard sends it: a real key press into the window.
function contextMenuKey(key = 'Menu') {
  const window = xdotool('search', '--onlyvisible', '--name', '^Shelvora$').split('\n')[0];
  xdotool('windowfocus', '--sync', window);
  xdotool('key', '--clearmodifiers', key);
}

before(async () => {
  await screen.open();
  await screen.driver.request('POST', `${screen.driver.session}/window/rect`, { width: 1280, height: 800 });
  // Every element that takes focus, in order, for the checks of where focus went on its way.
  await screen.driver.execute(`window.__focusLog = [];
    document.addEventListener('focusin', (e) => window.__focusLog.push(
      (e.target.getAttribute('aria-label') || e.target.textContent.trim())));`);
});

after(async () => {
  await screen.close();
  removeTrees();
});

test('1. Tab reaches every control in order, not the drop zone; folders are added with Enter', async () => {
  await keys(TAB);
  await focusIs('button Add Folder');
  const order = [];
  for (let i = 0; i < 9; i++) {
    await keys(TAB);
    order.push(await focused());
  }
  assert.deepEqual(order, [
    'button Generate Thumbnails', 'button Reset-DB', 'input Search', 'button Clear', 'button Search',
    'select Sort', 'select Type', 'button Grid', 'button Compact',
  ]);
  assert.equal(await screen.count('[data-testid="drop-zone"]'), 1);

  await tabTo('button Add Folder', { back: true });
  for (const tree of [holiday, office]) {
    await screen.driver.execute('window.__focusLog.length = 0');
    await keys(KEY.enter);
    await chooseInFolderDialog(tree.folder);
    await eventually('the scan to end', async () => (await screen.status()).text, 'Scan complete');
    // While the scan ran, Add Folder was disabled and focus waited on Stop Scan.
    await focusIs('button Add Folder', 'focus back on Add Folder after the scan');
    const log = await screen.driver.execute('return window.__focusLog');
    assert.ok(log.includes('Stop Scan'), `focus went through ${log.join(' | ')}`);
  }
  assert.deepEqual(await screen.folders(), [holiday.folder, office.folder]);
});

test('2. a search typed into the box and run with Enter; the box shows its focus', async () => {
  // The box's one mark of focus shows only while it has focus.
  assert.equal(await screen.style('#search-box', 'outline-style'), 'none');
  await tabTo('input Search');
  assert.equal(await screen.style('#search-box', 'outline-style'), 'solid');
  await typeText('keys holiday');
  await keys(KEY.enter);
  await eventually('the results', () => screen.cards(), [H('notes.txt'), H('harbour.jpg'), H('beach.png')]);
  await focusIs('input Search');
});

test('3. a card is selected with Enter and Space, and previewed with the ContextMenu key', async () => {
  await tabTo(`button beach.png`);
  await keys(KEY.enter);
  await eventually('beach.png selected', () => screen.attribute(card(H('beach.png')), 'data-selected'), 'true');
  await tabTo('button harbour.jpg', { back: true });
  await keys(SPACE);
  await eventually('harbour.jpg selected', () => screen.attribute(card(H('harbour.jpg')), 'data-selected'), 'true');
  assert.equal(await screen.attribute(card(H('beach.png')), 'data-selected'), 'false');
  await focusIs('button harbour.jpg');

  // The thumbnails are not made yet: the key selects, no preview opens.
  await tabTo('button beach.png');
  contextMenuKey();
  await eventually('beach.png selected by the key', () => screen.attribute(card(H('beach.png')), 'data-selected'), 'true');
  assert.equal(await screen.count('[data-testid="preview-overlay"]'), 0);
  await focusIs('button beach.png');
});

test('4. an error is reached with Shift+Tab and dismissed with Enter; Escape without a preview changes nothing', async () => {
  rmSync(H('notes.txt'));
  await tabTo('button Open notes.txt', { back: true });
  await keys(KEY.enter);
  await eventually('the error banner', () => screen.text('[data-testid="error-banner"]'), 'IO error');
  await focusIs('button Open notes.txt');
  await tabTo('button IO error', { back: true });

  const picture = () => screen.driver.execute(
    'return [document.getElementById("root").innerHTML, document.activeElement.outerHTML]');
  const before = await picture();
  await keys(KEY.escape);
  await sleep(300);
  assert.deepEqual(await picture(), before);

  await keys(KEY.enter);
  await eventually('the banner gone', () => screen.count('[data-testid="error-banner"]'), 0);
  await focusIs('input Search', 'focus on the search box after the dismissal');
});

test('5. Generate Thumbnails hands focus to Stop Generate while it runs; the ContextMenu key previews', async () => {
  await tabTo('button Generate Thumbnails', { back: true });
  await screen.driver.execute('window.__focusLog.length = 0');
  await keys(KEY.enter);
  await eventually('the job to end', async () => (await screen.status()).text, 'Thumbnail generation complete');
  await focusIs('button Generate Thumbnails', 'focus back on Generate Thumbnails after the job');
  assert.deepEqual(await screen.driver.execute('return window.__focusLog'), ['Stop Generate', 'Generate Thumbnails']);
  await eventually('the thumbnail of beach.png', () => screen.count(`${card(H('beach.png'))} img`), 1);

  await tabTo('button beach.png');
  for (const key of ['Menu', 'shift+F10']) {
    contextMenuKey(key);
    await eventually(`the preview by ${key}`, () => screen.count('[data-testid="preview-overlay"]'), 1);
    await focusIs('dialog Preview of beach.png');
    // Tab stays in the dialog: the screen behind it is inert.
    await keys(TAB);
    assert.notEqual((await focused()).split(' ')[0], 'button');
    await keys(KEY.escape);
    await eventually('the preview closed', () => screen.count('[data-testid="preview-overlay"]'), 0);
    await focusIs('button beach.png');
  }
});

test('6. Remove hands focus to the next folder, then to Add Folder; the reset takes two Enters', async () => {
  await tabTo(`button Remove ${holiday.folder}`, { back: true, limit: 60 });
  await keys(KEY.enter);
  await eventually('one folder left', () => screen.folders(), [office.folder]);
  await focusIs(`button Re-Scan ${office.folder}`);
  // The removed folder's files left the results of the box's search.
  await eventually('no results', () => screen.cards(), []);

  await tabTo(`button Remove ${office.folder}`);
  await keys(KEY.enter);
  await eventually('no folder left', () => screen.folders(), []);
  await focusIs('button Add Folder');

  await tabTo('button Reset-DB');
  await keys(KEY.enter);
  await eventually('the reset armed', () => screen.text('#reset-button'), 'WAIT 2s');
  await waitFor('the confirmation', async () => (await screen.text('#reset-button')).startsWith('CONFIRM'), 5000);
  await keys(KEY.enter);
  await eventually('the reset done', async () => (await screen.status()).text, 'Database reset complete');
  await eventually('the reset button idle', () => screen.text('#reset-button'), 'Reset-DB');
  await focusIs('button Reset-DB');
});
