// What a person sees and does in the real window, through WebDriver: find things
// by what they show, click, type, press keys, read texts, colours and sizes, and
// wait until the screen shows something. Also the two ways in from the desktop:
// the folder dialog (typed into with xdotool) and a drag from another program.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';

import { WebDriver, sleep, startHelper, stopHelper, waitFor, xdotool } from '../host/webdriver.mjs';

export { chooseInFolderDialog } from '../host/webdriver.mjs';

// WebDriver's names for the keys a test presses.
export const KEY = { enter: '\uE007', escape: '\uE00C', backspace: '\uE003', control: '\uE009' };

// A locator is a CSS selector, or an XPath when it starts with "/" or "(".
const strategy = (locator) =>
  /^[/(]/.test(locator) ? { using: 'xpath', value: locator } : { using: 'css selector', value: locator };

// An XPath string literal for any text (paths may hold either quote).
function xpathText(text) {
  if (!text.includes('"')) return `"${text}"`;
  if (!text.includes("'")) return `'${text}'`;
  return `concat(${text.split('"').map((part) => `"${part}"`).join(`, '"', `)})`;
}

export const button = (label) => `//button[normalize-space()=${xpathText(label)}]`;
export const card = (path) => `[data-testid="file-card"][data-path=${JSON.stringify(path)}]`;
export const cardButton = (path, label) =>
  `//*[@data-testid="file-card"][@data-path=${xpathText(path)}]//button[normalize-space()=${xpathText(label)}]`;
export const folderButton = (path, label) =>
  `//*[@data-testid="folder-row"][./*[1][normalize-space()=${xpathText(path)}]]//button[normalize-space()=${xpathText(label)}]`;
export const SEARCH_BOX = 'input[aria-label="Search"]';

// "#2f8f46" -> "rgb(47, 143, 70)", the form the browser reports colours in.
export function rgb(hex) {
  const [r, g, b] = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
  return `rgb(${r}, ${g}, ${b})`;
}

// Polls read() until it gives expected (deep equality); on time-out fails with
// the last value seen beside the expected one. Errors while reading (an element
// redrawn under our feet) count as "not yet".
export async function eventually(what, read, expected, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  let last;
  let lastError;
  for (;;) {
    try {
      last = await read();
      lastError = undefined;
      assert.deepEqual(last, expected);
      return last;
    } catch (error) {
      if (!(error instanceof assert.AssertionError)) lastError = error;
    }
    if (Date.now() > end) {
      if (lastError) throw new Error(`${what}: ${lastError.message}`);
      assert.deepEqual(last, expected, `${what}: still not as expected after ${timeoutMs} ms`);
    }
    await sleep(100);
  }
}

export class Screen {
  constructor(driver = new WebDriver()) {
    this.driver = driver;
  }

  async open() {
    await this.driver.start();
    await this.driver.waitForPage();
  }

  close() {
    return this.driver.stop();
  }

  #request(method, path, body) {
    return this.driver.request(method, `${this.driver.session}${path}`, body);
  }

  async all(locator) {
    const found = await this.#request('POST', '/elements', strategy(locator));
    return found.map((reference) => Object.values(reference)[0]);
  }

  async one(locator) {
    const [element] = await this.all(locator);
    if (!element) throw new Error(`nothing on screen matches ${locator}`);
    return element;
  }

  async count(locator) {
    return (await this.all(locator)).length;
  }

  async #ask(locator, what) {
    return this.#request('GET', `/element/${await this.one(locator)}/${what}`);
  }

  async #askAll(locator, what) {
    const answers = [];
    for (const element of await this.all(locator)) answers.push(await this.#request('GET', `/element/${element}/${what}`));
    return answers;
  }

  text(locator) { return this.#ask(locator, 'text'); }
  // The text as laid out, one line per block (WebDriver's text runs blocks of a flex box together),
  // read with the element on screen: a card far out of view has no layout, so no lines yet.
  async lines(locator) {
    const element = await this.one(locator);
    const left = await this.#shown(element);
    const text = await this.#request('GET', `/element/${element}/property/innerText`);
    // Reading moves nothing for the steps after it.
    if (left !== null) await this.driver.execute('document.querySelector("main").scrollTop = arguments[0]', [left]);
    return text.split('\n').filter(Boolean);
  }
  texts(locator) { return this.#askAll(locator, 'text'); }
  attribute(locator, name) { return this.#ask(locator, `attribute/${name}`); }
  attributes(locator, name) { return this.#askAll(locator, `attribute/${name}`); }
  property(locator, name) { return this.#ask(locator, `property/${name}`); }
  style(locator, property) { return this.#ask(locator, `css/${property}`); }
  enabled(locator) { return this.#ask(locator, 'enabled'); }
  displayed(locator) { return this.#ask(locator, 'displayed'); }
  rect(locator) { return this.#ask(locator, 'rect'); }

  // The look of one element: its text and the colours the browser computed.
  async look(locator) {
    const element = await this.one(locator);
    const css = (p) => this.#request('GET', `/element/${element}/css/${p}`);
    return {
      text: await this.#request('GET', `/element/${element}/text`),
      background: await css('background-color'),
      border: await css('border-top-color'),
      color: await css('color'),
    };
  }

  async click(locator) {
    const element = await this.one(locator);
    await this.#shown(element);
    await this.#request('POST', `/element/${element}/click`, {});
  }

  // Scrolls a card that the page has not drawn (one far out of view), or the card
  // of an element inside it, into view and waits for the frame that draws it, as
  // a person scrolls to a card before reading or pressing it. Resolves to the
  // scroll position it left, or null when it moved nothing (anything drawn stays).
  #shown(element) {
    return this.driver.executeAsync(`
      // Whether a card is drawn shows in its children: the card's own box always is.
      const card = args[0].closest('[data-testid="file-card"]');
      if (!card || card.firstElementChild.checkVisibility({ contentVisibilityAuto: true })) return null;
      const main = card.closest('main');
      const left = main.scrollTop;
      card.scrollIntoView({ block: 'nearest' });
      await new Promise((drawn) => requestAnimationFrame(() => setTimeout(drawn)));
      return left;`,
      [{ 'element-6066-11e4-a52e-4f735466cecf': element }]);
  }

  // Key presses into an element, as typed on the keyboard.
  async type(locator, text) {
    await this.#request('POST', `/element/${await this.one(locator)}/value`, { text });
  }

  // Replaces the text of a box the way a person does: select all, delete, type.
  async retype(locator, text) {
    // A second Control lets go of the first.
    await this.type(locator, `${KEY.control}a${KEY.control}${KEY.backspace}${text}`);
  }

  // A key pressed with the focus wherever it is.
  async press(key) {
    await this.#request('POST', '/actions', {
      actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }] }],
    });
  }

  #pointer(actions) {
    return this.#request('POST', '/actions', {
      actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }],
    });
  }

  async rightClick(locator) {
    const origin = { 'element-6066-11e4-a52e-4f735466cecf': await this.one(locator) };
    await this.#pointer([
      { type: 'pointerMove', origin, x: 0, y: 0 },
      { type: 'pointerDown', button: 2 },
      { type: 'pointerUp', button: 2 },
    ]);
  }

  // A left click at a point of the window (CSS pixels from its top left).
  async clickAt(x, y) {
    await this.#pointer([
      { type: 'pointerMove', origin: 'viewport', x, y },
      { type: 'pointerDown', button: 0 },
      { type: 'pointerUp', button: 0 },
    ]);
  }

  // Turns the mouse wheel over a point of the window (negative dy: up).
  async scroll(x, y, dy) {
    await this.#request('POST', '/actions', {
      actions: [{ type: 'wheel', id: 'wheel', actions: [{ type: 'scroll', origin: 'viewport', x, y, deltaX: 0, deltaY: dy }] }],
    });
  }

  // Saves what the window shows as NAME.png under SHELVORA_TEST_OUTPUT/screenshots.
  async screenshot(name) {
    const folder = `${process.env.SHELVORA_TEST_OUTPUT || process.env.SHELVORA_TEST_TMP}/screenshots`;
    mkdirSync(folder, { recursive: true });
    const file = `${folder}/${name}.png`;
    writeFileSync(file, await this.driver.screenshot());
    console.log(`# screenshot ${file}`);
    return file;
  }

  // A folder scanned through the bridge, once the status line says the scan has ended.
  async scan(folder) {
    assert.deepEqual(await this.driver.call('scan_folder', { path: folder }), { ok: null });
    await eventually('the scan to end', async () => (await this.status()).text, 'Scan complete');
  }

  // --- What the screen shows, in the words of the page's own parts.

  status() {
    return this.look('[data-testid="status-banner"]');
  }

  folders() {
    return this.texts('[data-testid="folder-row"] > :first-child');
  }

  cards() {
    return this.attributes('[data-testid="file-card"]', 'data-path');
  }

  counts() {
    return this.text('[data-testid="counts"]');
  }
}

// --- The desktop around the window.


// Drags the paths from another program (the drag-source helper at 900,100, right
// of the 800x600 window) into the middle of the window; whileOver runs with the
// drag held over the window, then the paths are dropped.
export async function dragOntoWindow(paths, whileOver = async () => {}) {
  const source = await startHelper(process.env.SHELVORA_DRAG_SOURCE, ['900', '100', ...paths]);
  try {
    await waitFor('the drag source window', () => {
      try { return xdotool('search', '--onlyvisible', '--name', '^drag-source$'); } catch { return null; }
    });
    await sleep(300);
    xdotool('mousemove', '960', '130', 'sleep', '0.2', 'mousedown', '1', 'sleep', '0.2');
    for (const [x, y] of [[940, 300], [850, 300], [700, 300], [550, 300], [500, 320]]) {
      xdotool('mousemove', String(x), String(y), 'sleep', '0.1');
    }
    await whileOver();
    await sleep(300);
    xdotool('mouseup', '1');
    // The drop hands the paths over after the release; the source ends on its own then.
    await waitFor('the drag source to finish the drop', () => source.exitCode !== null, 10000);
  } finally {
    await stopHelper(source);
  }
}
