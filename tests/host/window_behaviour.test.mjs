// The window behaves like a desktop program, not a browser: known by its
// application id and shown with Shelvora's icon (from the build tree), no
// browser menu on a right-click but the search box's editing menu, a minimum
// size that keeps every control of the header and the sidebar on screen, and a
// selected card brought into view below the sticky header, only when the
// selection or the list changes, and cards far down the list drawn once they
// are scrolled to. Clicks and keys come from xdotool, as a
// person's would. Run by run_window_test.sh.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { after, before, test } from 'node:test';

import { KEY, SEARCH_BOX, Screen, card, eventually } from '../journeys/screen.mjs';
import { makeTree, removeTrees, treesRoot } from '../journeys/trees.mjs';
import { sleep, waitFor } from './webdriver.mjs';
import { pngAsArgb, popupMenus, windowClass, windowIcons, windowOrigin, windowTitled, xdotool } from './x11.mjs';

const screen = new Screen();
const shelf = makeTree('Shelf', Object.fromEntries(
  Array.from({ length: 24 }, (_, i) => [`shelf-${String(i).padStart(2, '0')}.txt`, [100 + i, i]])));
let window;  // the X window

before(async () => {
  await screen.open();
  window = await waitFor('the window titled Shelvora', () => windowTitled('Shelvora'));
  await screen.scan(shelf.folder);
  await screen.type(SEARCH_BOX, `shelf-${KEY.enter}`);
  await eventually('the 24 cards', async () => (await screen.cards()).length, 24);
});

after(async () => {
  await screen.close();
  removeTrees();
});

// The page's own measures, in CSS pixels of the window.
const run = (script, args = []) => screen.driver.execute(script, args);
const headerBottom = () => run('return document.querySelector("main header").getBoundingClientRect().bottom');
const cardTop = (path) => run('return document.querySelector(arguments[0]).getBoundingClientRect().top', [card(path)]);
const mainScrollTop = () => run('return document.querySelector("main").scrollTop');

// A real click (button 1 or 3) at a point of the page.
async function clickAt(x, y, button = 1) {
  const origin = windowOrigin(window);
  xdotool('mousemove', origin.x + Math.round(x), origin.y + Math.round(y), 'click', button);
}

async function rightClickOn(locator) {
  const rect = await screen.rect(locator);
  await clickAt(rect.x + Math.min(rect.width / 2, 40), rect.y + Math.min(rect.height / 2, 12), 3);
}

test('the window carries the application id, our icon and the version', async () => {
  assert.deepEqual(windowClass(window), ['com.shelvora.app', 'com.shelvora.app']);
  const icons = windowIcons(window);
  assert.deepEqual(Object.keys(icons).sort(), ['128x128', '16x16', '32x32', '48x48', '64x64']);
  assert.deepEqual(icons['48x48'], pngAsArgb(`${process.env.SHELVORA_ICON_DIR}/48.png`));
  assert.match(await run('return navigator.userAgent'), new RegExp(` Shelvora/${process.env.SHELVORA_VERSION.replaceAll('.', '\\.')}$`));
});

test('a right-click on empty space, a heading or a card opens no menu', async () => {
  const first = shelf.file('shelf-00.txt');  // the newest: the first card
  for (const locator of ['aside h1', 'aside h2', 'main section h2', '[data-testid="counts"]', card(first)]) {
    await rightClickOn(locator);
    await sleep(700);  // a menu would be up by now
    assert.deepEqual(popupMenus(), [], `a menu opened on ${locator}`);
  }
  // The card's own right-click rule still holds: it selects the card.
  assert.equal(await screen.attribute(card(first), 'data-selected'), 'true');
});

test('the search box keeps its editing menu: Select All, Cut and Paste work', async () => {
  const menuItem = async (key) => {
    await rightClickOn(SEARCH_BOX);
    await waitFor('the editing menu', () => popupMenus().length === 1);
    await sleep(300);
    xdotool('key', key);  // the item's mnemonic
    await waitFor('the menu to close', () => popupMenus().length === 0);
  };
  await screen.retype(SEARCH_BOX, 'cut and paste');
  await menuItem('a');  // Select _All
  assert.deepEqual(await run('const b = document.querySelector(arguments[0]); return [b.selectionStart, b.selectionEnd]', [SEARCH_BOX]), [0, 13]);
  await menuItem('t');  // Cu_t
  await eventually('the box emptied', () => screen.property(SEARCH_BOX, 'value'), '');
  await menuItem('p');  // _Paste
  await eventually('the text back', () => screen.property(SEARCH_BOX, 'value'), 'cut and paste');
  await screen.retype(SEARCH_BOX, `shelf-${KEY.enter}`);
  // The answer replaces the list (a screenful first, then the rest): let it land
  // before the next test measures positions.
  await eventually('the search answered', () =>
    run('return [...document.querySelectorAll("main header button")].some((b) => b.textContent === "Searching...")'), false);
  await sleep(500);
});

test('a card selected while partly under the header is brought into view below it', async () => {
  const target = shelf.file('shelf-03.txt');  // the fourth card, newest first
  const covered = await headerBottom();
  // Scroll until the card's top lies 40 px under the header's lower edge.
  await run('document.querySelector("main").scrollBy(0, arguments[0])', [(await cardTop(target)) - covered + 40]);
  assert.ok(Math.abs(covered - (await cardTop(target)) - 40) < 1);

  const rect = await screen.rect(card(target));
  await clickAt(rect.x + 20, covered + 20);  // on the card's picture area, just below the header
  await eventually('the card selected', () => screen.attribute(card(target), 'data-selected'), 'true');
  xdotool('mousemove', 50, 500);  // off the card, which rises 2 px under the pointer
  // Px between the header's lower edge and the card's top, rounded: none under the
  // header, and at most a pixel of gap (the header's height is fractional).
  await eventually('the card just below the header', async () => {
    const gap = Math.round((await cardTop(target)) - (await headerBottom()));
    return gap >= 0 && gap <= 1;
  }, true);
});

test('the cards at the end of the list are drawn once scrolled to, and the list keeps its length', async () => {
  const scrolledTo = await mainScrollTop();
  const lengthBefore = await run('return document.querySelector("main").scrollHeight');
  await run('const main = document.querySelector("main"); main.scrollTop = main.scrollHeight');
  // The name of the last card, once it is in view: x, y, width, height.
  const name = await waitFor('the last card in view', () => run(`
    const r = [...document.querySelectorAll('[data-testid="file-card"]')].at(-1).querySelector('button').getBoundingClientRect();
    return r.bottom < innerHeight && [r.x, r.y, r.width, r.height].map(Math.round);`));
  await sleep(300);
  const file = await screen.screenshot('list-end');
  // The name's box holds anti-aliased glyphs: far more than the card's one background colour.
  const colours = Number(execFileSync('convert', [file, '-crop', `${name[2]}x${name[3]}+${name[0]}+${name[1]}`,
    '-format', '%k', 'info:'], { encoding: 'utf8' }));
  assert.ok(colours > 8, `the last card's name shows ${colours} colours`);
  // A card not drawn yet holds the height of a drawn one whose texts fit on a
  // line each, as these do: drawing the cards changes nothing above or below them.
  const lengthAfter = await run('return document.querySelector("main").scrollHeight');
  assert.ok(Math.abs(lengthAfter - lengthBefore) <= 1, `the list went from ${lengthBefore} to ${lengthAfter} px`);
  await run('document.querySelector("main").scrollTop = arguments[0]', [scrolledTo]);
});

test('typing a letter, or a scan making progress, leaves the scroll position alone', async () => {
  const selected = shelf.file('shelf-03.txt');
  assert.equal(await screen.attribute(card(selected), 'data-selected'), 'true');
  await screen.scroll(500, 400, 1500);  // the wheel, far past the selected card
  const away = await eventually('the scroll to settle', async () => {
    const first = await mainScrollTop();
    await sleep(200);
    return first === (await mainScrollTop()) && first > 1000;
  }, true).then(mainScrollTop);
  assert.ok((await cardTop(selected)) < 0, 'the selected card is out of view');

  // Each scroll of the main area and each status text, in the order they happen.
  await run(`window.__log = [];
    const main = document.querySelector('main');
    main.addEventListener('scroll', () => window.__log.push(['scroll', main.scrollTop]));
    new MutationObserver(() => {
      const status = document.querySelector('[data-testid="status-banner"]');
      window.__log.push(['status', status ? status.textContent : '']);
    }).observe(document.querySelector('aside'), { subtree: true, childList: true, characterData: true });`);

  const box = await screen.rect(SEARCH_BOX);
  await clickAt(box.x + box.width - 20, box.y + box.height / 2);
  xdotool('key', 'End', 'x');
  await eventually('the letter typed', () => screen.property(SEARCH_BOX, 'value'), 'shelf-x');
  await sleep(300);
  assert.equal(await mainScrollTop(), away);

  // A scan big enough to report its progress several times.
  const many = `${treesRoot}/Many`;
  mkdirSync(many, { recursive: true });
  for (let i = 0; i < 3000; i++) writeFileSync(`${many}/m${i}.txt`, 'x');
  await screen.scan(many);
  await sleep(300);
  const log = await run('return window.__log');
  const texts = new Set(log.filter(([kind]) => kind === 'status').map(([, text]) => text));
  assert.ok(texts.size >= 3, `progress texts seen: ${[...texts].join(' | ')}`);
  assert.deepEqual(log.filter(([kind]) => kind === 'scroll'), []);
  assert.equal(await mainScrollTop(), away);
});

test('the window keeps the size at which every control of the header and the sidebar is on screen', async () => {
  const rectUrl = `${screen.driver.session}/window/rect`;
  const size = await screen.driver.request('POST', rectUrl, { width: 200, height: 150 });
  console.log(`# the smallest window: ${size.width} x ${size.height}`);
  assert.ok(size.width > 200 && size.height > 150, `the window shrank to ${size.width} x ${size.height}`);

  // The folder list below the buttons scrolls with the sidebar, at any length: its rows are not counted.
  const offScreen = await run(`
    const controls = document.querySelectorAll('main header :is(input, button), aside > :is(h1, button, [data-testid="status-banner"])');
    return Array.from(controls).filter((c) => {
      const r = c.getBoundingClientRect();
      return r.left < 0 || r.top < 0 || r.right > innerWidth || r.bottom > innerHeight;
    }).map((c) => c.textContent || c.getAttribute('aria-label'));`);
  assert.deepEqual(offScreen, []);
  await screen.driver.request('POST', rectUrl, { width: 800, height: 600 });
});
