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

// A fresh page with the bridge injected; returns its window, what it posted,
// and post(text) for the window's messages.
function page() {
  const posted = [];
  const webviewStandIn = new EventTarget();
  webviewStandIn.postMessage = (text) => posted.push(JSON.parse(text));
  const errors = [];
  const context = vm.createContext({
    chrome: { webview: webviewStandIn },
    console: { error: (...args) => errors.push(args.map(String).join(' ')) },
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
  assert.deepEqual(Object.keys(window).sort(), ['chrome', 'console', 'shelvora', 'window']);
});
