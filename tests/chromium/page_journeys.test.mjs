// The user's journeys in Chromium, the engine family WebView2 belongs to: the
// built page with the WebView2 bridge script, behind a stand-in for
// window.chrome.webview that relays to a real shelvora-bridge (page_host.mjs),
// driven through chromedriver. It proves the page and the bridge script in
// Chromium, not the Win32 window around them: folder drops come as the window's
// notifications posted by the test host, and the folder dialog is the headless
// bridge's, which answers as a cancelled one.
// Environment: SHELVORA_PAGE_DIR, SHELVORA_BRIDGE_BINARY, SHELVORA_WEBVIEW2_BRIDGE_SCRIPT,
// SHELVORA_TEST_OUTPUT (screenshots); run by run_chromium_test.sh.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, test } from 'node:test';

import { KEY, SEARCH_BOX, Screen, button, card, cardButton, eventually, rgb } from '../journeys/screen.mjs';
import { makeTree, removeTrees, sizeOf, treesRoot } from '../journeys/trees.mjs';
import { ChromiumDriver } from './chromium_driver.mjs';
import { startPageHost } from './page_host.mjs';

const appdata = mkdtempSync(join(tmpdir(), 'shelvora-chromium-appdata-'));
const catalogue = join(appdata, 'Shelvora', 'data', 'archive.db');
const host = await startPageHost({
  pageDir: resolve(process.env.SHELVORA_PAGE_DIR),
  bridgeBinary: process.env.SHELVORA_BRIDGE_BINARY,
  bridgeScript: process.env.SHELVORA_WEBVIEW2_BRIDGE_SCRIPT,
  appdata,
  droppedFrom: treesRoot,
});
const screen = new Screen(new ChromiumDriver(host));

const photos = makeTree('Camera Roll', {
  'beach.png': [{ picture: [640, 480], fill: ['-seed', '3', 'plasma:#0ea5e9-#fde68a'] }, 3],
  'portrait.jpg': [{ picture: [300, 500], fill: ['-seed', '5', 'plasma:#7c2d12-#fbbf24'] }, 2],
  'clip.mp4': [300000, 4],
  'notes.txt': [1000, 1],
});
const office = makeTree('Office', {
  'report-2023.txt': [2000, 30],
  'report-2024.pdf': [50000, 10],
});
const P = photos.file;
const O = office.file;
const newest = [P('notes.txt'), P('portrait.jpg'), P('beach.png'), P('clip.mp4')];
// Chromium's WebDriver gives computed colours as rgba(), alpha included.
const rgba = (hex) => rgb(hex).replace('rgb(', 'rgba(').replace(')', ', 1)');
const GREEN = { background: rgba('#102a18'), border: rgba('#2f8f46'), color: rgba('#86efac') };
const countsLine = (n = 0) => `${n} file results \u00b7 0 archive results`;

before(async () => {
  await screen.open();
});

after(async () => {
  await screen.close();
  await host.close();
  removeTrees();
  rmSync(appdata, { recursive: true, force: true });
});

// The drag events of the folder Camera Roll dragged from the desktop, raised
// where the pointer is, in the middle of the window.
function drag(types) {
  return screen.driver.execute(`
    const files = new DataTransfer();
    files.items.add(new File([], 'Camera Roll'));
    const target = document.elementFromPoint(300, 300);
    for (const type of arguments[0])
      target.dispatchEvent(new DragEvent(type, { dataTransfer: files, clientX: 300, clientY: 300, bubbles: true, cancelable: true }));`,
  [types]);
}

async function search(query) {
  await screen.retype(SEARCH_BOX, query + KEY.enter);
}

test('1. the page starts over the bridge; a cancelled dialog adds nothing; a dropped folder and a called scan are listed', async () => {
  assert.equal(await screen.counts(), countsLine());
  await eventually('the catalogue made by the first call', () => existsSync(catalogue), true);
  assert.deepEqual(await screen.folders(), []);

  await screen.click(button('Add Folder'));
  await eventually('Add Folder usable again', () => screen.enabled(button('Add Folder')), true);
  assert.deepEqual(await screen.folders(), []);
  assert.equal(await screen.count('[data-testid="error-banner"]'), 0);

  // A folder dragged over the window: the overlay shows; dropped, it is scanned.
  await drag(['dragenter', 'dragover', 'dragover']);
  await eventually('the drop overlay', () => screen.lines('[data-testid="drop-overlay"]'),
    ['Drop Folder', 'Scan your local archive']);
  await drag(['drop']);
  await eventually('the dropped folder listed', () => screen.folders(), [photos.folder]);
  assert.equal(await screen.count('[data-testid="drop-overlay"]'), 0);
  await eventually('the status line', () => screen.status(), { text: 'Scan complete', ...GREEN });

  await screen.scan(office.folder);
  await eventually('both folders', () => screen.folders(), [photos.folder, office.folder]);
});

test('2. searching; the type filter and the sorts', async () => {
  await search('report');
  await eventually('the reports, newest first', () => screen.cards(), [O('report-2024.pdf'), O('report-2023.txt')]);
  assert.equal(await screen.counts(), countsLine(2));

  await search('camera roll');
  await eventually('the camera roll, newest first', () => screen.cards(), newest);
  const lines = await screen.lines(card(P('clip.mp4')));
  assert.deepEqual([...lines.slice(0, 4), ...lines.slice(5)],
    ['No Preview', 'clip.mp4', 'mp4', '293.0 KB', P('clip.mp4'), 'Open', 'Folder']);

  const pick = (select, value) => screen.click(`select[aria-label="${select}"] option[value="${value}"]`);
  for (const [value, expected] of [
    ['images', [P('portrait.jpg'), P('beach.png')]],
    ['videos', [P('clip.mp4')]],
    ['all', newest],
  ]) {
    await pick('Type', value);
    await eventually(`the ${value} filter`, () => screen.cards(), expected);
    assert.equal(await screen.counts(), countsLine(expected.length));
  }
  for (const [value, expected] of [
    ['name', [P('beach.png'), P('clip.mp4'), P('notes.txt'), P('portrait.jpg')]],
    ['largest', [...newest].sort((a, b) => sizeOf(b) - sizeOf(a))],
    ['newest', newest],
  ]) {
    await pick('Sort', value);
    await eventually(`sorted by ${value}`, () => screen.cards(), expected);
  }
});

test('3. thumbnails arrive on the cards through the bridge; a right-click previews one, Escape closes it', async () => {
  await screen.click(button('Generate Thumbnails'));
  await eventually('the status line', () => screen.status(), { text: 'Thumbnail generation complete', ...GREEN });
  const picture = (path) => `${card(path)} img`;
  for (const [name, size] of [['beach.png', [180, 135]], ['portrait.jpg', [108, 180]]]) {
    await eventually(`the thumbnail of ${name}`, async () => [
      (await screen.attribute(picture(P(name)), 'src')).startsWith('data:image/jpeg;base64,'),
      await screen.property(picture(P(name)), 'complete'),
      [await screen.property(picture(P(name)), 'naturalWidth'), await screen.property(picture(P(name)), 'naturalHeight')],
    ], [true, true, size]);
  }
  assert.equal(await screen.text(`${card(P('notes.txt'))} > :first-child`), 'No Preview');
  await screen.driver.request('POST', `${screen.driver.session}/window/rect`, { width: 1280, height: 800 });
  await eventually('the page widened', () => screen.driver.execute('return innerWidth'), 1280);
  await screen.screenshot('chromium-results');

  const overlay = '[data-testid="preview-overlay"]';
  await screen.rightClick(picture(P('beach.png')));
  await eventually('the preview', () => screen.displayed(overlay), true);
  assert.equal(await screen.attribute(`${overlay} img`, 'src'), await screen.attribute(picture(P('beach.png')), 'src'));
  await screen.press(KEY.escape);
  await eventually('the preview closed', () => screen.count(overlay), 0);
});

test('4. a file gone from disk fails to open: the banner shows the back end\'s text, a click clears it', async () => {
  rmSync(P('notes.txt'));
  // Chromium's driver would scroll the button to the top edge, under the sticky
  // header: a person scrolls the card to the middle first.
  await screen.driver.execute('document.querySelector(arguments[0]).scrollIntoView({ block: "center" })',
    [card(P('notes.txt'))]);
  await screen.click(cardButton(P('notes.txt'), 'Open'));
  const banner = '[data-testid="error-banner"]';
  await eventually('the error banner', () => screen.look(banner),
    { text: 'IO error', background: rgba('#2a1212'), border: rgba('#5a2a2a'), color: rgba('#fca5a5') });
  await screen.click(banner);
  await eventually('the banner cleared', () => screen.count(banner), 0);
});

test('5. the confirmed reset empties the catalogue and the lists', async () => {
  const RESET = '#reset-button';
  await screen.click(RESET);
  assert.match(await screen.text(RESET), /^WAIT [12]s$/);
  await eventually('the confirm label', async () => /^CONFIRM INDEX RESET/.test(await screen.text(RESET)), true, 5000);
  await screen.click(RESET);
  await eventually('the status line', () => screen.status(), { text: 'Database reset complete', ...GREEN });
  await eventually('the lists emptied', async () => [await screen.folders(), await screen.cards(), await screen.counts()],
    [[], [], countsLine()]);
  assert.equal(await screen.property(SEARCH_BOX, 'value'), 'camera roll');
});
