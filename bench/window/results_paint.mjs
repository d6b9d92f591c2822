// Enter to painted results in the real window: a folder of pictures is scanned
// and thumbnailed, then the same search (250 hits, each with a thumbnail) is run
// from the search box again and again. Each run times, in the page, from the
// Enter key to:
//   commit       the results in the page (the counts line shows them): back end,
//                hand-over, parse and render
//   first screen the cards on screen drawn with their thumbnails decoded
//   all cards    every result card in the page, those on screen drawn with their
//                thumbnails decoded: the whole list can be scrolled
//   thumbnails   every one of the cards' thumbnails in the page and decoded
// and, beside them, the command alone: search_files through the page's bridge
// (back end, hand-over and parse) and through the headless bridge (the back
// end's own time, JSON written). Medians of the runs; every run is printed too.
// From outside the page, a watcher of the X screen tells when the first card's
// thumbnail and the scroll bar of the whole list reached the screen.
//
// Run by run.sh, which starts the display and WebKitWebDriver. Environment:
// BENCH_TREE (the pictures), BENCH_RUNS, BENCH_BRIDGE (shelvora-bridge),
// BENCH_SCREEN_WATCH (shelvora-bench-screen-watch),
// SHELVORA_AUTOMATION_BINARY, WEBDRIVER_URL, APPDATA.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';

import { windowOrigin, windowTitled } from '../../tests/host/x11.mjs';
import { WebDriver, recordEvents, seenEvents, forgetEvents, sleep, waitFor } from '../../tests/host/webdriver.mjs';

const tree = process.env.BENCH_TREE;
const runs = Number(process.env.BENCH_RUNS || 7);
const QUERY = 'result_';
const EXPECTED = 250;

const median = (values) => {
  const sorted = values.filter((v) => v !== null && v !== undefined).sort((a, b) => a - b);
  if (sorted.length === 0) return null;
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const ms = (value) => (value === null || value === undefined ? '   -' : value.toFixed(0).padStart(4));

async function waitForJobEnd(driver, event, timeoutMs) {
  await waitFor(`${event} running false`, async () =>
    (await seenEvents(driver)).some((e) => e.event === event && e.payload.running === false), timeoutMs);
}

// Times the page from the next Enter in the search box; results land in window.__bench.
const INSTALL_PROBE = `
  const expected = arguments[0];
  const main = document.querySelector('main');
  const counts = document.querySelector('[data-testid="counts"]');
  const bench = (window.__bench = { enter: null, commit: null, layout: null, firstScreen: null, all: null, thumbnails: null });
  const cards = () => Array.from(document.querySelectorAll('[data-testid="file-card"]'));
  const ready = (img) => img.complete && img.naturalWidth > 0;
  const onScreen = (card, view) => { const r = card.getBoundingClientRect(); return r.bottom > view.top && r.top < view.bottom; };
  // Each measure's pictures, those that must be drawn for it; null while its cards
  // are not all in the page yet.
  const measures = {
    firstScreen: (all, shown) => (shown.length > 0 ? shown : null),
    all: (all, shown) => (all.length === expected ? shown : null),
    thumbnails: (all) => (all.length === expected ? all.map((card) => card.querySelector('img')) : null),
  };
  // A measure is taken when the frame that draws its pictures has been painted.
  // A task queued before that frame's paint runs right after it: the probe's
  // animation callback comes first in each frame (it is queued a frame ahead of
  // anything the page asks for), so pictures found decoded during it are stamped
  // by a task queued then; pictures decoded between frames are painted by the
  // next frame and stamped from its callback.
  let inFrame = false;
  const progress = {};  // measure -> 'decoding', 'decoded' (between frames) or 'stamping'
  const stampAfterPaint = (key) => {
    progress[key] = 'stamping';
    setTimeout(() => { bench[key] = performance.now() - bench.enter; });
  };
  const whenDrawn = (key, images) => {
    progress[key] = 'decoding';
    Promise.all(images.map((img) => img.decode())).then(() => {
      if (inFrame) stampAfterPaint(key);
      else progress[key] = 'decoded';
    }, (e) => { bench.error = String(e); });
  };

  const observer = new MutationObserver(() => {
    if (bench.commit !== null || !counts.textContent.startsWith(expected + ' file results')) return;
    bench.commit = performance.now() - bench.enter;
    const start = performance.now();
    void main.scrollHeight;  // the layout the next frame would do, done now to time it
    bench.layout = performance.now() - start;
    observer.disconnect();
  });
  observer.observe(document.getElementById('root'), { childList: true, subtree: true, characterData: true });

  function tick() {
    inFrame = true;
    setTimeout(() => { inFrame = false; });  // runs once this frame is painted
    for (const key of Object.keys(progress)) if (progress[key] === 'decoded') stampAfterPaint(key);
    if (bench.commit === null) return requestAnimationFrame(tick);
    const all = cards();
    const view = main.getBoundingClientRect();
    const shown = all.filter((card) => onScreen(card, view)).map((card) => card.querySelector('img'));
    for (const [key, pictures] of Object.entries(measures)) {
      if (progress[key]) continue;
      const images = pictures(all, shown);
      if (images && images.every((img) => img && ready(img))) whenDrawn(key, images);
    }
    if (Object.keys(measures).some((key) => bench[key] === null)) requestAnimationFrame(tick);
  }
  window.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter') return;
    bench.enter = performance.now();
    bench.enterWall = Date.now();
    requestAnimationFrame(tick);
  }, { capture: true, once: true });`;

async function pressEnterInSearchBox(driver) {
  const box = Object.values(
    await driver.request('POST', `${driver.session}/element`, { using: 'css selector', value: '#search-box' }),
  )[0];
  await driver.request('POST', `${driver.session}/element/${box}/value`, { text: '\uE007' });
}

async function clearResults(driver) {
  await driver.execute(`
    const clear = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Clear');
    clear.click();`);
  await waitFor('the results cleared', () =>
    driver.execute(`return document.querySelectorAll('[data-testid="file-card"]').length === 0`));
  const box = Object.values(
    await driver.request('POST', `${driver.session}/element`, { using: 'css selector', value: '#search-box' }),
  )[0];
  await driver.request('POST', `${driver.session}/element/${box}/value`, { text: QUERY });
  await sleep(300);  // let the page settle before the timed press
}

// Two points of the screen, read once the results are drawn: the middle of the
// first card's thumbnail, and a point of the scroll bar's track just below the
// thumb of the whole list (inside the longer thumb of a screenful of cards).
async function screenPoints(driver) {
  const inPage = await driver.execute(`
    const main = document.querySelector('main');
    const picture = document.querySelector('[data-testid="file-card"] img').getBoundingClientRect();
    const view = main.getBoundingClientRect();
    const thumb = (main.clientHeight * main.clientHeight) / main.scrollHeight;
    return [[picture.left + picture.width / 2, picture.top + picture.height / 2],
            [view.right - 4, view.top + thumb + 12]];`);
  const origin = windowOrigin(windowTitled('Shelvora'));
  return inPage.map(([x, y]) => `${Math.round(origin.x + x)},${Math.round(origin.y + y)}`);
}

// Watches the points while the body runs; resolves to each point's last change
// of colour (ms since the epoch), or null for a point that did not change.
async function watchScreen(points, seconds, body) {
  const watcher = spawn(process.env.BENCH_SCREEN_WATCH, [String(seconds), ...points], { stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = createInterface({ input: watcher.stdout })[Symbol.asyncIterator]();
  if ((await lines.next()).value !== 'ready') throw new Error('the screen watcher did not start');
  const result = await body();
  const last = points.map(() => null);
  for await (const line of lines) {
    const [index, ms] = line.split(' ');
    last[Number(index)] = Number(ms);
  }
  return { result, last };
}

// Clears the results and readies the probe for the next Enter.
async function prepareRun(driver) {
  await clearResults(driver);
  await driver.execute(INSTALL_PROBE, [EXPECTED]);
}

// Presses Enter and waits until the probe has taken every measure.
async function pressAndMeasure(driver) {
  await pressEnterInSearchBox(driver);
  return waitFor('all results painted', async () => {
    const bench = await driver.execute('return window.__bench');
    if (bench.error) throw new Error(bench.error);
    return bench.thumbnails !== null && bench.all !== null && bench.firstScreen !== null && bench;
  }, 30000);
}

async function oneRun(driver, points) {
  await prepareRun(driver);
  const { result, last } = await watchScreen(points, 3, () => pressAndMeasure(driver));
  const fromEnter = (ms) => (ms === null ? null : ms - result.enterWall);
  return { ...result, screenPicture: fromEnter(last[0]), screenList: fromEnter(last[1]) };
}

// search_files through the page's bridge: back end, hand-over and the page's parse.
function pageCallTimes(driver, count) {
  return driver.executeAsync(`
    const times = [];
    for (let i = 0; i < args[1]; i++) {
      const start = performance.now();
      const hits = await window.shelvora.callCommand('search_files', { query: args[0] });
      times.push(performance.now() - start);
      if (hits.length !== ${EXPECTED}) throw new Error('expected ${EXPECTED} hits, got ' + hits.length);
    }
    return times;`, [QUERY, count]);
}

// search_files through the headless bridge: the back end's own time, with its
// answer written as JSON (and read by us).
async function backEndTimes(count) {
  const bridge = spawn(process.env.BENCH_BRIDGE, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: bridge.stdout })[Symbol.asyncIterator]();
  const times = [];
  let bytes = 0;
  for (let i = 0; i < count; i++) {
    const start = process.hrtime.bigint();
    bridge.stdin.write(JSON.stringify({ id: i, cmd: 'search_files', args: { query: QUERY } }) + '\n');
    const { value } = await lines.next();
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
    bytes = value.length;
    const answer = JSON.parse(value);
    if (answer.ok?.length !== EXPECTED || answer.ok.some((hit) => !hit.thumbnail_path)) {
      throw new Error('the headless bridge did not find the results with their thumbnails');
    }
  }
  bridge.stdin.end();
  await new Promise((resolve) => bridge.once('exit', resolve));
  return { times, bytes };
}

const driver = new WebDriver();
try {
  await driver.start();
  await driver.waitForPage();
  await driver.request('POST', `${driver.session}/window/rect`, { width: 1280, height: 800 });
  await recordEvents(driver);
  await driver.call('scan_folder', { path: tree });
  await waitForJobEnd(driver, 'scan-status', 60000);
  await forgetEvents(driver);
  await driver.call('generate_image_thumbnails', {});
  await waitForJobEnd(driver, 'thumbnail-status', 600000);

  const { times: backEnd, bytes } = await backEndTimes(runs + 1);
  backEnd.shift();  // the first opens a cold catalogue
  console.log(`answer: ${EXPECTED} hits, ${(bytes / 1e6).toFixed(2)} MB of JSON (${(bytes / EXPECTED / 1024).toFixed(1)} KiB a hit)`);

  const pageCall = (await pageCallTimes(driver, runs + 1)).slice(1);

  await prepareRun(driver);  // warm-up, not counted; it finds the points to watch
  await pressAndMeasure(driver);
  const points = await screenPoints(driver);
  const results = [];
  console.log('run  commit layout first-screen  all-cards  thumbnails | on screen: picture  list   (ms from Enter)');
  for (let i = 0; i < runs; i++) {
    const r = await oneRun(driver, points);
    results.push(r);
    console.log(`${String(i + 1).padStart(3)}   ${ms(r.commit)}   ${ms(r.layout)}      ${ms(r.firstScreen)}       ${ms(r.all)}        ${ms(r.thumbnails)}   |            ${ms(r.screenPicture)}   ${ms(r.screenList)}`);
  }
  const m = (key) => median(results.map((r) => r[key]));
  console.log(`\nmedians of ${runs} runs (ms):`);
  console.log(`  back end alone (headless bridge, search_files)   ${ms(median(backEnd))}`);
  console.log(`  search_files through the page's bridge            ${ms(median(pageCall))}`);
  console.log(`  Enter -> results committed in the page           ${ms(m('commit'))}`);
  console.log(`  layout of the committed results                  ${ms(m('layout'))}`);
  console.log(`  Enter -> first screenful painted                 ${ms(m('firstScreen'))}`);
  console.log(`  Enter -> all ${EXPECTED} cards painted                     ${ms(m('all'))}`);
  console.log(`  Enter -> all ${EXPECTED} thumbnails decoded                 ${ms(m('thumbnails'))}`);
  console.log(`  Enter -> first thumbnail on the X screen           ${ms(m('screenPicture'))}`);
  console.log(`  Enter -> scroll bar of all ${EXPECTED} on the X screen      ${ms(m('screenList'))}`);
} finally {
  await driver.stop();
}
