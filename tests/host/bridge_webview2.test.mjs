// The WebView2 window's bridge script (bridge_core.js + bridge_webview2.js, as
// the build assembles it) in a bare script context, against a test stand-in for
// window.chrome.webview that records what the page posts and lets the test post
// as the window would. What Chromium itself does with it: tests/chromium/.
// SHELVORA_WEBVIEW2_BRIDGE_SCRIPT names the assembled script.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import vm from 'node:vm';

const script = readFileSync(process.env.SHELVORA_WEBVIEW2_BRIDGE_SCRIPT, 'utf8');

// A fresh page with the bridge injected, on a screen of scale 2; returns its
// window, what it posted (with the names of the files sent along, if any), and
// post(text) for the window's messages.
function page() {
  const posted = [];
  const webviewStandIn = new EventTarget();
  webviewStandIn.postMessage = (text) => posted.push(JSON.parse(text));
  webviewStandIn.postMessageWithAdditionalObjects = (text, files) =>
    posted.push({ ...JSON.parse(text), files: Array.from(files, (f) => f.name) });
  const errors = [];
  const windowEvents = new EventTarget();
  const context = vm.createContext({
    chrome: { webview: webviewStandIn },
    console: { error: (...args) => errors.push(args.map(String).join(' ')) },
    devicePixelRatio: 2,
    addEventListener: windowEvents.addEventListener.bind(windowEvents),
    dispatchEvent: windowEvents.dispatchEvent.bind(windowEvents),
  });
  context.window = context;
  vm.runInContext(script, context);
  const post = (text) => webviewStandIn.dispatchEvent(new MessageEvent('message', { data: text }));
  return { window: context, posted, post, errors };
}

const settle = () => new Promise((resolve) => setImmediate(resolve));

test('calls carry an id each; answers find their call by id, in any order, failures as their bare text', async () => {
  const { window, posted, post } = page();
  const folders = window.shelvora.callCommand('get_folders');
  const search = window.shelvora.callCommand('search_files', { query: 'x' });
  const missing = window.shelvora.callCommand('Get_Folders', {});
  assert.deepEqual(JSON.parse(JSON.stringify(posted)), [
    { id: 1, cmd: 'get_folders', args: {} },
    { id: 2, cmd: 'search_files', args: { query: 'x' } },
    { id: 3, cmd: 'Get_Folders', args: {} },
  ]);
  post('{"id":3,"err":"Command Get_Folders not found"}');
  post('{"id":2,"ok":[{"path":"/a"}]}');
  post('{"id":99,"ok":"no such call"}');
  post('{"id":1,"ok":[]}');
  assert.deepEqual(JSON.parse(JSON.stringify(await search)), [{ path: '/a' }]);
  assert.deepEqual(JSON.parse(JSON.stringify(await folders)), []);
  await assert.rejects(missing, (e) => e === 'Command Get_Folders not found');
});

test('arguments that cannot be sent reject with a text and post nothing', async () => {
  const { window, posted } = page();
  const cyclic = {};
  cyclic.self = cyclic;
  const outcome = await window.shelvora.callCommand('scan_folder', cyclic).then(
    () => 'resolved',
    (e) => e,
  );
  assert.equal(typeof outcome, 'string');
  assert.match(outcome, /circular/i);
  assert.equal(posted.length, 0);
});

test('a batch reaches event and drag-and-drop listeners in order; a bad payload costs only itself', async () => {
  const { window, post, errors } = page();
  const seen = [];
  await window.shelvora.subscribeEvent('scan-progress', (e) => seen.push(['progress', e.event, e.payload]));
  const stopStatus = await window.shelvora.subscribeEvent('scan-status', (e) => seen.push(['status', e.payload.running]));
  await window.shelvora.subscribeWindowDragDrop((n) => seen.push(['drop', n.type, n.paths]));
  await window.shelvora.subscribeEvent('scan-progress', () => {
    throw new Error('a failing listener');
  });

  post(JSON.stringify([
    ['scan-status', '{"running":true}'],
    ['scan-progress', '"Scanning /a"'],
    ['scan-progress', '{broken'],
    [null, '{"type":"drop","paths":["C:\\\\Photos"],"position":{"x":1,"y":2}}'],
    ['reset-status', '{"running":false}'],
  ]));
  stopStatus();
  post('[["scan-status","{\\"running\\":false}"]]');
  post('not json');
  window.chrome.webview.dispatchEvent(new MessageEvent('message', { data: { id: 1, ok: null } }));
  await settle();

  assert.deepEqual(JSON.parse(JSON.stringify(seen)), [
    ['status', true],
    ['progress', 'scan-progress', 'Scanning /a'],
    ['drop', 'drop', ['C:\\Photos']],
  ]);
  assert.equal(errors.filter((e) => e.includes('unreadable event payload')).length, 1);
  assert.equal(errors.filter((e) => e.includes('a failing listener')).length, 1);
  assert.equal(errors.filter((e) => e.includes('unreadable message')).length, 1);
});

test('the page cannot replace or change window.shelvora', () => {
  const { window } = page();
  const api = window.shelvora;
  assert.equal(vm.runInContext('window.shelvora = {}; delete window.shelvora; window.shelvora', window), api);
  assert.ok(Object.isFrozen(api));
  assert.throws(() => vm.runInContext('"use strict"; window.shelvora.callCommand = null', window));
  assert.equal(typeof api.callCommand, 'function');
  // Nothing else of the bridge is left on window.
  assert.deepEqual(Object.keys(window).sort(),
    ['addEventListener', 'chrome', 'console', 'devicePixelRatio', 'dispatchEvent', 'shelvora', 'window']);
});

// A drag event as the engine raises it; files: the dragged items' names, or null
// for a drag of something else (text, say).
function dragEvent(type, files, x = 10, y = 20) {
  const event = new Event(type, { cancelable: true });
  event.dataTransfer = files && { types: ['Files'], files: files.map((name) => ({ name })), dropEffect: 'none' };
  event.clientX = x;
  event.clientY = y;
  return event;
}

test('a drag of files: enter once, over, leave once; the drop goes to the window with the files', () => {
  const { window, posted } = page();
  const seen = [];
  window.shelvora.subscribeWindowDragDrop((n) => seen.push(JSON.parse(JSON.stringify(n))));
  const raise = (type, files, x, y) => {
    const event = dragEvent(type, files, x, y);
    window.dispatchEvent(event);
    return event.defaultPrevented;
  };

  // Crossing into a child element raises a second enter and a leave of the first.
  assert.equal(raise('dragenter', ['Photos'], 10, 20), true);
  raise('dragenter', ['Photos']);
  raise('dragleave', ['Photos']);
  assert.equal(raise('dragover', ['Photos'], 15, 20), true);
  raise('dragleave', ['Photos']);
  assert.deepEqual(seen, [
    { type: 'enter', paths: [], position: { x: 20, y: 40 } },
    { type: 'over', position: { x: 30, y: 40 } },
    { type: 'leave' },
  ]);
  assert.equal(posted.length, 0);

  raise('dragenter', ['Photos', 'Music']);
  assert.equal(raise('drop', ['Photos', 'Music'], 50, 60), true);
  // The drop notification itself, with the paths, is the window's to send.
  assert.deepEqual(seen.at(-1), { type: 'enter', paths: [], position: { x: 20, y: 40 } });
  assert.deepEqual(JSON.parse(JSON.stringify(posted)), [{ drop: { x: 100, y: 120 }, files: ['Photos', 'Music'] }]);

  // A drag of anything but files is the page's own business.
  assert.equal(raise('dragover', null), false);
  assert.equal(raise('drop', null), false);
  assert.equal(seen.length, 4);
  assert.equal(posted.length, 1);
});
