// The user's journeys through the catalogue, in one window from its first start:
// adding folders (folder dialog, drop), searching, filtering, sorting and the
// layouts, removing and re-scanning a folder, and the two-press reset. Each step
// checks what the window shows. Run by tests/host/run_window_test.sh.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import {
  KEY,
  SEARCH_BOX,
  Screen,
  button,
  card,
  chooseInFolderDialog,
  dragOntoWindow,
  eventually,
  folderButton,
  rgb,
} from './screen.mjs';
import { makeFile, makeTree, removeTrees, sizeOf } from './trees.mjs';

const screen = new Screen();

// [content, days old]; a number is a size in bytes.
const holiday = makeTree('Holiday 2024', {
  'beach.png': [{ picture: [320, 240], fill: 'gradient:#38bdf8-#fde68a' }, 4],
  'harbour.jpg': [{ picture: [240, 320], fill: 'gradient:#1e3a8a-#94a3b8' }, 1],
  'clip.mp4': [300000, 3],
  'notes/packing list.txt': [120000, 2],
});
const office = makeTree('Office', {
  'report-2023.txt': [2000, 30],
  'report-2024.pdf': [50000, 10],
  'charts/chart.png': [{ picture: [200, 100], fill: 'gradient:#166534-#bbf7d0' }, 5],
  'Über.pdf': [3000, 40],
  '100% done.txt': [100, 41],
  'future2100.txt': [100, 42],
});
const H = holiday.file;
const O = office.file;

const GREEN = { background: rgb('#102a18'), border: rgb('#2f8f46'), color: rgb('#86efac') };
const countsLine = (n = 0) => `${n} file results \u00b7 0 archive results`;

before(async () => {
  await screen.open();
});

after(async () => {
  await screen.close();
  removeTrees();
});

async function search(query, how) {
  await screen.retype(SEARCH_BOX, how === 'Enter' ? query + KEY.enter : query);
  if (how === 'Search') await screen.click(button('Search'));
}

test('1. a folder added through the folder dialog and one dropped on the window are scanned and listed', async () => {
  // The first start: nothing catalogued, nothing said yet.
  assert.equal(await screen.count('[data-testid="status-banner"]'), 0);
  assert.deepEqual(await screen.folders(), []);
  assert.equal(await screen.counts(), countsLine());
  assert.deepEqual(await screen.lines('[data-testid="drop-zone"]'),
    ['Drop a folder here', 'Scan local folders and retrieve files, thumbnails, and archive entries.']);
  assert.equal(await screen.enabled(button('Stop Scan')), false);
  await screen.screenshot('empty');

  await screen.click(button('Add Folder'));
  await chooseInFolderDialog(holiday.folder);
  // The job's messages come in a burst; the line settles on the last one.
  await eventually('the status line', () => screen.status(), { text: 'Scan complete', ...GREEN });
  await eventually('the folder list', () => screen.folders(), [holiday.folder]);
  await eventually('Add Folder usable again', () => screen.enabled(button('Add Folder')), true);

  await dragOntoWindow([office.folder], async () => {
    await eventually('the drop overlay', () => screen.lines('[data-testid="drop-overlay"]'),
      ['Drop Folder', 'Scan your local archive']);
  });
  // The scan records the dropped folder: it is listed once the scan has run.
  await eventually('both folders, by path', () => screen.folders(), [holiday.folder, office.folder]);
  assert.equal(await screen.count('[data-testid="drop-overlay"]'), 0);
  await eventually('the status line', () => screen.status(), { text: 'Scan complete', ...GREEN });
});

test('2. searching by name, path and extension; type filter, sorts, layouts, counts, Clear', async () => {
  // Enter in the box and the Search button both search; newest first.
  for (const [what, query, how, expected] of [
    ['a name', 'report', 'Enter', [O('report-2024.pdf'), O('report-2023.txt')]],
    ['a path fragment', '2024/notes', 'Search', [H('notes/packing list.txt')]],
    ['an extension', 'png', 'Enter', [H('beach.png'), O('charts/chart.png')]],
    // Every cased letter without regard to case, '%' as itself.
    ['a name with a capital beyond ASCII', 'Über', 'Enter', [O('Über.pdf')]],
    ['the same in lower case', 'über', 'Search', [O('Über.pdf')]],
    ['a name with a percent sign', '100%', 'Enter', [O('100% done.txt')]],
  ]) {
    await search(query, how);
    await eventually(`the cards found by ${what}`, () => screen.cards(), expected);
    assert.equal(await screen.counts(), countsLine(expected.length), what);
    assert.equal(await screen.text('[data-testid="no-archive-results"]'), 'No archive results.');
    assert.equal(await screen.count('[data-testid="drop-zone"]'), 0);
  }

  const newest = [H('harbour.jpg'), H('notes/packing list.txt'), H('clip.mp4'), H('beach.png')];
  await search('holiday 2024', 'Search');
  await eventually('the holiday folder, newest first', () => screen.cards(), newest);
  // A card: picture area, name, extension, size, date, path, buttons.
  const lines = await screen.lines(card(H('clip.mp4')));
  assert.deepEqual([...lines.slice(0, 4), ...lines.slice(5)],
    ['No Preview', 'clip.mp4', 'mp4', '293.0 KB', H('clip.mp4'), 'Open', 'Folder']);
  assert.match(lines[4], /\d/);

  const pick = (selector, value) => screen.click(`select[aria-label="${selector}"] option[value="${value}"]`);
  for (const [value, expected] of [
    ['images', [H('harbour.jpg'), H('beach.png')]],
    ['videos', [H('clip.mp4')]],
    ['all', newest],
  ]) {
    await pick('Type', value);
    await eventually(`the ${value} filter`, () => screen.cards(), expected);
    assert.equal(await screen.counts(), countsLine(expected.length));
  }

  const bySize = [...newest].sort((a, b) => sizeOf(b) - sizeOf(a));
  assert.deepEqual(bySize.slice(0, 2), [H('clip.mp4'), H('notes/packing list.txt')]);
  for (const [value, expected] of [
    ['name', [H('beach.png'), H('clip.mp4'), H('harbour.jpg'), H('notes/packing list.txt')]],
    ['largest', bySize],
    ['newest', newest],
  ]) {
    await pick('Sort', value);
    await eventually(`sorted by ${value}`, () => screen.cards(), expected);
  }

  // One column of cards with a lower picture area; the current layout's button stands out.
  const layout = async () => ({
    grid: await screen.attribute('[data-testid="file-grid"]', 'data-layout'),
    pressed: [await screen.attribute(button('Grid'), 'aria-pressed'), await screen.attribute(button('Compact'), 'aria-pressed')],
    opacity: [await screen.style(button('Grid'), 'opacity'), await screen.style(button('Compact'), 'opacity')],
    pictureHeight: (await screen.rect(`${card(H('clip.mp4'))} > :first-child`)).height,
  });
  assert.deepEqual(await layout(), { grid: 'grid', pressed: ['true', 'false'], opacity: ['1', '0.5'], pictureHeight: 160 });
  await screen.click(button('Compact'));
  await eventually('the compact layout', layout, { grid: 'compact', pressed: ['false', 'true'], opacity: ['0.5', '1'], pictureHeight: 90 });
  const [gridWidth, cardWidths] = [(await screen.rect('[data-testid="file-grid"]')).width,
    await Promise.all(newest.map(async (path) => (await screen.rect(card(path))).width))];
  assert.deepEqual(cardWidths, newest.map(() => gridWidth));

  await screen.click(button('Clear'));
  await eventually('an empty search', async () => [await screen.property(SEARCH_BOX, 'value'), await screen.cards(),
    await screen.counts(), await screen.count('[data-testid="drop-zone"]')], ['', [], countsLine(), 1]);
  // The layout stays what the user chose until they change it.
  assert.equal(await screen.attribute(button('Compact'), 'aria-pressed'), 'true');
  await screen.click(button('Grid'));
  await eventually('the grid layout again', () => screen.attribute(button('Grid'), 'aria-pressed'), 'true');
});

test('5. removing a folder while the box holds text drops its files; a re-scan picks up a new file', async () => {
  await search('png', 'Enter');
  await eventually('the pictures of both folders', () => screen.cards(), [H('beach.png'), O('charts/chart.png')]);

  await screen.click(folderButton(office.folder, 'Remove'));
  await eventually('the office folder gone', () => screen.folders(), [holiday.folder]);
  await eventually('its files gone from the results', () => screen.cards(), [H('beach.png')]);
  assert.equal(await screen.counts(), countsLine(1));
  assert.equal(await screen.property(SEARCH_BOX, 'value'), 'png');

  makeFile(H('lighthouse.png'), { picture: [100, 100], fill: 'xc:#f97316' }, 0);
  await screen.click(folderButton(holiday.folder, 'Re-Scan'));
  // The end of the scan repeats the search for the text in the box.
  await eventually('the new picture found', () => screen.cards(), [H('lighthouse.png'), H('beach.png')]);
  assert.deepEqual(await screen.status(), { text: 'Scan complete', ...GREEN });
  assert.deepEqual(await screen.folders(), [holiday.folder]);
});

test('6. reset: the first press waits, a press in the wait does nothing, the confirming press empties the lists', async () => {
  const RESET = '#reset-button';
  const shown = [H('lighthouse.png'), H('beach.png')];
  assert.deepEqual(await screen.cards(), shown);
  assert.deepEqual(await screen.look(RESET),
    { text: 'Reset-DB', background: rgb('#222222'), border: rgb('#706f6f'), color: rgb('#bdbdbd') });

  const armedLook = { background: rgb('#7f1d1d'), border: rgb('#ef4444'), color: rgb('#ffffff') };
  const firstPress = Date.now();
  await screen.click(RESET);
  const waiting = await screen.look(RESET);
  assert.deepEqual(waiting, { text: waiting.text, ...armedLook });
  assert.match(waiting.text, /^WAIT [12]s$/);
  await screen.click(RESET);
  assert.ok(Date.now() - firstPress < 2000, 'the second press came after the wait: the machine is too slow for this check');
  assert.match(await screen.text(RESET), /^WAIT [12]s$|^CONFIRM INDEX RESET/);

  // The press in the wait reset nothing: the confirmation comes, the lists stay.
  await eventually('the confirm label', async () => /^CONFIRM INDEX RESET \(2\ds\)$/.test(await screen.text(RESET)), true, 5000);
  assert.deepEqual(await screen.look(RESET), { text: await screen.text(RESET), ...armedLook });
  assert.equal(await screen.attribute(RESET, 'data-armed'), 'true');
  assert.deepEqual([await screen.folders(), await screen.cards()], [[holiday.folder], shown]);
  // The click scrolled the sidebar to the button; back to its top for the picture.
  await screen.scroll(150, 300, -1000);
  await eventually('the sidebar at its top', () => screen.property('aside', 'scrollTop'), 0);
  await screen.screenshot('reset-armed');

  await screen.click(RESET);
  await eventually('the status line', () => screen.status(), { text: 'Database reset complete', ...GREEN });
  await eventually('the lists emptied', async () => [await screen.folders(), await screen.cards(), await screen.counts()],
    [[], [], countsLine()]);
  assert.deepEqual(await screen.look(RESET),
    { text: 'Reset-DB', background: rgb('#222222'), border: rgb('#706f6f'), color: rgb('#bdbdbd') });
  assert.equal(await screen.attribute(RESET, 'data-armed'), 'false');
  assert.equal(await screen.property(SEARCH_BOX, 'value'), 'png');
  assert.equal(await screen.text('[data-testid="no-file-results"]'), 'No file results. Try another query or scan a folder.');
  await eventually('Add Folder usable', () => screen.enabled(button('Add Folder')), true);
});
