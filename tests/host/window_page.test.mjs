// The real window under WebDriver: the page served from our scheme, the command
// bridge both ways, events from a job, the navigation and content lock-down, and
// a screenshot. Run by run_window_test.sh.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { after, before, test } from 'node:test';

import {
  WebDriver,
  catalogueExists,
  countingServer,
  forgetEvents,
  recordEvents,
  scanEnded,
  seenEvents,
  sleep,
  waitFor,
} from './webdriver.mjs';

const driver = new WebDriver();
let outside;

before(async () => {
  outside = await countingServer();
  const started = Date.now();
  const capabilities = await driver.start();
  await driver.waitForPage();
  await recordEvents(driver);
  console.log(`# ${capabilities.browserName} ${capabilities.browserVersion}: page ready ${Date.now() - started} ms after the session request`);
});

after(async () => {
  await driver.stop();
  outside.close();
});

test('the page comes from shelvora://app/ with working modules and the index fallback', async () => {
  const page = await driver.executeAsync(`
    const script = document.querySelector('script[type=module]');
    const moduleResponse = await fetch(script.src);
    const index = await fetch('/index.html');
    const search = await fetch('/search');
    return {
      origin: location.origin,
      secure: window.isSecureContext,
      moduleType: moduleResponse.headers.get('content-type'),
      indexType: index.headers.get('content-type'),
      search: [search.status, search.headers.get('content-type'), (await search.text()) === (await index.text())],
    };`);
  assert.deepEqual(page, {
    origin: 'shelvora://app',
    secure: true,
    moduleType: 'text/javascript; charset=utf-8',
    indexType: 'text/html; charset=utf-8',
    search: [200, 'text/html; charset=utf-8', true],
  });
});

test('the bridge is frozen and cannot be replaced by the page', async () => {
  const state = await driver.execute(`
    const before = window.shelvora;
    try { window.shelvora = {}; } catch (e) {}
    try { window.shelvora.callCommand = () => 1; } catch (e) {}
    return [window.shelvora === before, Object.isFrozen(window.shelvora),
            Object.keys(window.shelvora).sort().join(',')];`);
  assert.deepEqual(state, [true, true, 'callCommand,subscribeEvent,subscribeWindowDragDrop']);
});

test('the page lists the folders: its first call creates the catalogue', async () => {
  await waitFor('APPDATA/Shelvora/data/archive.db', catalogueExists);
  assert.deepEqual(await driver.call('get_folders', {}), { ok: [] });
});

test('a failure reaches the page as exactly its text, a plain string', async () => {
  assert.deepEqual(await driver.call('Get_Folders', {}), {
    rejected: 'Command Get_Folders not found',
    type: 'string',
  });
  // Quotes, a backslash, U+2028 and non-ASCII survive both ways unchanged.
  const odd = 'x"y\\z\u2028ä😀';
  assert.deepEqual(await driver.call(odd, {}), { rejected: `Command ${odd} not found`, type: 'string' });
  assert.deepEqual(await driver.call('scan_folder', {}), {
    rejected: 'invalid args `path` for command `scan_folder`: command scan_folder missing required key path',
    type: 'string',
  });
});

test('many calls at once each get their own answer, in order', async () => {
  const answers = await driver.executeAsync(`
    const calls = [];
    for (let i = 0; i < 200; i++)
      calls.push(i % 2 ? window.shelvora.callCommand('get_folders', {})
                       : window.shelvora.callCommand('no_such_' + i, {}).catch((e) => e));
    return await Promise.all(calls);`);
  assert.equal(answers.length, 200);
  answers.forEach((answer, i) => assert.deepEqual(answer, i % 2 ? [] : `Command no_such_${i} not found`));
});

test('events from a job reach the page; an unsubscribed listener hears no more', async () => {
  await forgetEvents(driver);
  await driver.executeAsync(`
    window.__stale = [];
    const stop = await window.shelvora.subscribeEvent('scan-status', (e) => window.__stale.push(e));
    stop();`);
  assert.deepEqual(await driver.call('stop_scan', {}), { ok: null });
  const seen = await waitFor('the two events of stop_scan', async () => {
    const events = await seenEvents(driver);
    return events.length >= 2 && events;
  });
  assert.deepEqual(seen, [
    { event: 'scan-status', payload: { running: false } },
    { event: 'scan-progress', payload: 'Scan is not running' },
  ]);
  assert.deepEqual(await driver.execute('return window.__stale'), []);
});

test('a folder scanned from the page appears in the list and its files are found', async () => {
  const root = `${process.env.SHELVORA_TEST_TMP}/Scan Me`;
  mkdirSync(`${root}/sub`, { recursive: true });
  writeFileSync(`${root}/sub/holiday-report.txt`, 'text');
  // Beyond ASCII, and beyond the basic plane: the answer's text reaches the page whole.
  writeFileSync(`${root}/sub/Überweisung-日本-🎞.txt`, 'text');
  await forgetEvents(driver);
  assert.deepEqual(await driver.call('scan_folder', { path: root }), { ok: null });
  assert.deepEqual(await scanEnded(driver), [root]);
  const found = await driver.call('search_files', { query: 'holiday-report' });
  assert.deepEqual(found.ok.map((f) => f.path), [`${root}/sub/holiday-report.txt`]);
  const named = await driver.call('search_files', { query: '日本' });
  assert.deepEqual(named.ok.map((f) => f.filename), ['Überweisung-日本-🎞.txt']);
});

test('a screenshot of the window shows the page', async () => {
  const output = process.env.SHELVORA_TEST_OUTPUT || process.env.SHELVORA_TEST_TMP;
  mkdirSync(output, { recursive: true });
  const file = `${output}/window.png`;
  writeFileSync(file, await driver.screenshot());
  const colours = Number(execFileSync('identify', ['-format', '%k', file], { encoding: 'utf8' }));
  const size = execFileSync('identify', ['-format', '%wx%h', file], { encoding: 'utf8' });
  console.log(`# screenshot ${file}: ${size}, ${colours} colours`);
  assert.equal(size, '800x600');
  assert.ok(colours > 16, `a blank window has a few colours at most, this one ${colours}`);
});

test('a link to an outside page, window.open and location changes leave the page where it was', async () => {
  const start = await driver.url();
  await driver.execute(`
    window.__marker = 'still here';
    for (const [id, target] of [['outside-link', ''], ['outside-blank', '_blank']]) {
      const a = document.createElement('a');
      a.id = id; a.href = arguments[0] + '/' + id; a.textContent = id; a.target = target;
      a.style = 'position:fixed;left:20px;top:' + (id === 'outside-link' ? 20 : 60) + 'px;z-index:99999;font-size:24px;background:#fff';
      document.body.append(a);
    }`, [outside.url]);
  await driver.click('#outside-link');  // a real click: a user gesture
  await driver.click('#outside-blank');
  const opened = await driver.execute(`return window.open(arguments[0] + '/window-open') === null`, [outside.url]);
  await driver.execute(`location.href = arguments[0] + '/location'`, [outside.url]);
  await driver.execute(`const f = document.createElement('iframe'); f.src = arguments[0] + '/frame'; document.body.append(f);`, [outside.url]);
  await sleep(1500);  // time for any navigation to have happened
  assert.equal(opened, true);
  assert.equal(await driver.url(), start);
  assert.equal(await driver.execute('return window.__marker'), 'still here');
  assert.deepEqual(outside.requests, []);
});

test('the page loads nothing from outside', async () => {
  const result = await driver.executeAsync(`
    const image = new Image();
    const imageLoaded = new Promise((resolve) => { image.onload = () => resolve(true); image.onerror = () => resolve(false); });
    image.src = args[0] + '/picture.png';
    let fetched;
    try { await fetch(args[0] + '/fetch', { mode: 'no-cors' }); fetched = true; } catch { fetched = false; }
    // The page's own inline pictures still work.
    const inline = new Image();
    const inlineLoaded = new Promise((resolve) => { inline.onload = () => resolve(true); inline.onerror = () => resolve(false); });
    inline.src = 'data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==';
    return { image: await imageLoaded, fetched, inline: await inlineLoaded };`, [outside.url]);
  assert.deepEqual(result, { image: false, fetched: false, inline: true });
  assert.deepEqual(outside.requests, []);
});

test('calls from a document that is not our page are refused', async () => {
  await driver.navigate('about:blank');  // the one other document a test session may show
  const answer = await driver.executeAsync(`
    try { return { ok: await window.shelvora.callCommand('get_folders', {}) }; }
    catch (e) { return { rejected: e }; }`);
  assert.deepEqual(answer, { rejected: "Commands can be called only from Shelvora's own page" });
  await driver.navigate('shelvora://app/index.html');
  await driver.waitForPage();
  assert.deepEqual(await driver.call('get_folders', {}), { ok: [{ id: 1, path: `${process.env.SHELVORA_TEST_TMP}/Scan Me` }] });
});
