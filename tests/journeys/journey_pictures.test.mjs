// The user's journeys with pictures and the desktop, in one window: thumbnails
// generated and shown on the cards, the preview, Open and Folder reaching the
// desktop's handlers, and a failure shown in the error banner. The window is
// enlarged to the whole display, as a user would, so the grid has two columns.
// Run by tests/host/run_window_test.sh on its fake desktop.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { startHelper, stopHelper } from '../host/webdriver.mjs';
import {
  KEY,
  SEARCH_BOX,
  Screen,
  button,
  card,
  cardButton,
  chooseInFolderDialog,
  eventually,
  rgb,
} from './screen.mjs';
import { makeTree, removeTrees } from './trees.mjs';

const screen = new Screen();
const photos = makeTree('Camera Roll', {
  'beach.png': [{ picture: [640, 480], fill: ['-seed', '3', 'plasma:#0ea5e9-#fde68a'] }, 3],
  'portrait.jpg': [{ picture: [300, 500], fill: ['-seed', '5', 'plasma:#7c2d12-#fbbf24'] }, 2],
  'tiny.png': [{ picture: [40, 30], fill: ['-seed', '11', 'plasma:#064e3b-#a7f3d0'] }, 1],
  'readme.txt': [1000, 4],
});
const P = photos.file;
const newest = [P('tiny.png'), P('portrait.jpg'), P('beach.png'), P('readme.txt')];
// Pictures fit 180 x 180 with their shape kept; small ones are enlarged to fit.
const thumbnailSizes = { 'beach.png': [180, 135], 'portrait.jpg': [108, 180], 'tiny.png': [180, 135] };

const openLog = process.env.SHELVORA_TEST_OPEN_LOG;
const showLog = `${process.env.SHELVORA_TEST_TMP}/shown.log`;
const lines = (path) => (existsSync(path) ? readFileSync(path, 'utf8').split('\n').filter(Boolean) : []);
// GIO hands a local file over as a path or a file URI, as the application asks.
const opened = () => lines(openLog).map((line) => (line.startsWith('file:') ? fileURLToPath(line) : line));

before(async () => {
  await screen.open();
  await screen.driver.request('POST', `${screen.driver.session}/window/rect`, { width: 1280, height: 800 });
  // The empty-state drop zone opens the folder dialog too.
  await screen.click('[data-testid="drop-zone"]');
  await chooseInFolderDialog(photos.folder);
  await eventually('the folder listed', () => screen.folders(), [photos.folder]);
  await screen.type(SEARCH_BOX, `camera roll${KEY.enter}`);
  await eventually('the folder searched', () => screen.cards(), newest);
});

after(async () => {
  await screen.close();
  removeTrees();
});

const picture = (path) => `${card(path)} img`;

test('3. generated thumbnails appear on the cards; a right-click previews one; Escape closes it', async () => {
  assert.deepEqual(await screen.texts(`[data-testid="file-card"] > :first-child`), newest.map(() => 'No Preview'));

  await screen.click(button('Generate Thumbnails'));
  await eventually('the status line', () => screen.status(),
    { text: 'Thumbnail generation complete', background: rgb('#102a18'), border: rgb('#2f8f46'), color: rgb('#86efac') });
  await eventually('Generate Thumbnails usable again', async () =>
    [await screen.text(button('Generate Thumbnails')), await screen.enabled(button('Generate Thumbnails'))],
    ['Generate Thumbnails', true]);

  // The end of the job repeats the search, which brings the thumbnails.
  for (const [name, size] of Object.entries(thumbnailSizes)) {
    await eventually(`the thumbnail of ${name}`, async () => [
      (await screen.attribute(picture(P(name)), 'src')).startsWith('data:image/jpeg;base64,'),
      await screen.property(picture(P(name)), 'complete'),
      [await screen.property(picture(P(name)), 'naturalWidth'), await screen.property(picture(P(name)), 'naturalHeight')],
    ], [true, true, size]);
  }
  assert.equal(await screen.text(`${card(P('readme.txt'))} > :first-child`), 'No Preview');
  // Two columns of cards in the grid.
  const columns = async () => new Set(await Promise.all(newest.map(async (p) => (await screen.rect(card(p))).x))).size;
  assert.equal(await columns(), 2);
  await screen.screenshot('results-grid');

  const overlay = '[data-testid="preview-overlay"]';
  await screen.rightClick(picture(P('beach.png')));
  await eventually('the preview', () => screen.displayed(overlay), true);
  assert.equal(await screen.attribute(card(P('beach.png')), 'data-selected'), 'true');
  assert.equal(await screen.style(overlay, 'background-color'), 'rgba(0, 0, 0, 0.92)');
  const previewImage = `${overlay} img`;
  assert.equal(await screen.attribute(previewImage, 'src'), await screen.attribute(picture(P('beach.png')), 'src'));
  // The thumbnail itself, never drawn larger than it is.
  const drawn = await screen.rect(previewImage);
  assert.deepEqual([drawn.width, drawn.height], thumbnailSizes['beach.png']);
  await screen.press(KEY.escape);
  await eventually('the preview closed by Escape', () => screen.count(overlay), 0);

  // A card without a thumbnail is selected by a right-click, nothing more.
  await screen.rightClick(card(P('readme.txt')));
  await eventually('readme selected', () => screen.attribute(card(P('readme.txt')), 'data-selected'), 'true');
  assert.equal(await screen.count(overlay), 0);
  // A click beside the picture closes the preview too.
  await screen.rightClick(picture(P('tiny.png')));
  await eventually('the preview of tiny.png', () => screen.count(overlay), 1);
  await screen.clickAt(40, 40);
  await eventually('the preview closed by a click', () => screen.count(overlay), 0);

  // Back to the top, where the layout buttons are (the selected card was scrolled into view).
  await screen.scroll(800, 400, -3000);
  await eventually('the top of the results', () => screen.property('main', 'scrollTop'), 0);
  await screen.click(button('Compact'));
  await eventually('one column of lower cards', async () =>
    [await columns(), (await screen.rect(picture(P('tiny.png')))).height], [1, 90]);
  await screen.screenshot('results-compact');
});

test('4. Open and Folder on a card reach the desktop with the file, and leave the selection', async () => {
  const selected = () => screen.attributes('[data-testid="file-card"]', 'data-selected');
  const before = await selected();
  await screen.click(cardButton(P('tiny.png'), 'Open'));
  await eventually('FakeOpener to open the picture', opened, [P('tiny.png')]);

  const manager = await startHelper(process.env.SHELVORA_FAKE_FILE_MANAGER, [showLog]);
  try {
    await screen.click(cardButton(P('portrait.jpg'), 'Folder'));
    await eventually('FakeFileManager to show the picture', () => lines(showLog),
      [`ShowItems\t${pathToFileURL(P('portrait.jpg')).href}`]);
  } finally {
    await stopHelper(manager);
  }
  assert.deepEqual(await selected(), before);
  assert.equal(await screen.count('[data-testid="error-banner"]'), 0);
});

test('7. a file gone from disk fails to open: the banner shows the text, a click clears it', async () => {
  rmSync(P('readme.txt'));
  const openedBefore = opened();
  await screen.click(cardButton(P('readme.txt'), 'Open'));
  const banner = '[data-testid="error-banner"]';
  await eventually('the error banner', () => screen.look(banner),
    { text: 'IO error', background: rgb('#2a1212'), border: rgb('#5a2a2a'), color: rgb('#fca5a5') });
  assert.deepEqual(opened(), openedBefore);

  await screen.click(banner);
  await eventually('the banner cleared', () => screen.count(banner), 0);
  // The results stay as they were.
  assert.deepEqual(await screen.cards(), newest);
});
