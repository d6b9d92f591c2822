// Cards far down the list, which the page draws only once they near the view,
// are there all the same for a screen reader and for a selection of the whole
// list. The window runs with the accessibility bus, and its accessibility tree
// is read the way a screen reader reads it (AT-SPI, reader_texts.py). Run by
// run_window_test.sh --reader.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, test } from 'node:test';

import { KEY, SEARCH_BOX, Screen, eventually } from '../journeys/screen.mjs';
import { makeTree, removeTrees } from '../journeys/trees.mjs';

const APPLICATION = 'com.shelvora.app';  // the name the window gives the accessibility tree
const screen = new Screen();
const names = Array.from({ length: 40 }, (_, i) => `reader-${String(i).padStart(2, '0')}.txt`);
const tree = makeTree('Reader', Object.fromEntries(names.map((name, i) => [name, [100 + i, i]])));

before(async () => {
  await screen.open();
  await screen.scan(tree.folder);
  await screen.type(SEARCH_BOX, `reader-${KEY.enter}`);
  await eventually('the 40 cards', async () => (await screen.cards()).length, 40);
});

after(async () => {
  await screen.close();
  removeTrees();
});

// How many cards the page has not drawn yet: without some, these tests prove nothing.
const undrawnCards = () => screen.driver.execute(`
  return [...document.querySelectorAll('[data-testid="file-card"]')]
    .filter((card) => !card.firstElementChild.checkVisibility({ contentVisibilityAuto: true })).length`);

const missing = (text) => names.filter((name) => !text.includes(name));

test('a screen reader finds the name of every card, drawn or not', async () => {
  assert.ok((await undrawnCards()) > 0, 'every card is drawn');
  const reader = new URL('./reader_texts.py', import.meta.url).pathname;
  const texts = JSON.parse(execFileSync('/usr/bin/python3', [reader, APPLICATION], { encoding: 'utf8', timeout: 60000 }));
  assert.deepEqual(missing(texts.join('\n')), []);
});

test('a selection of the whole list holds the text of every card, drawn or not', async () => {
  assert.ok((await undrawnCards()) > 0, 'every card is drawn');
  const selected = await screen.driver.execute(`
    const range = document.createRange();
    range.selectNodeContents(document.querySelector('[data-testid="file-grid"]'));
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    const text = getSelection().toString();
    getSelection().removeAllRanges();
    return text;`);
  assert.deepEqual(missing(selected), []);
});
