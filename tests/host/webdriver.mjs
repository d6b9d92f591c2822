// A small W3C WebDriver client for the window tests (plain fetch, no packages),
// and the helpers they share. WEBDRIVER_URL names a running WebKitWebDriver
// (with_webdriver.sh starts one); SHELVORA_AUTOMATION_BINARY is the window built
// for automation.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { createServer } from 'node:http';

import { windowTitled } from './x11.mjs';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls until check() returns a truthy value; fails with what after the timeout.
export async function waitFor(what, check, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

export class WebDriver {
  constructor(baseUrl = process.env.WEBDRIVER_URL) {
    if (!baseUrl) throw new Error('WEBDRIVER_URL is not set');
    this.baseUrl = baseUrl;
    this.session = null;
  }

  async request(method, path, body) {
    // A window started without automation never answers POST /session: time out.
    const response = await fetch(this.baseUrl + path, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(60000),
    });
    const answer = await response.json();
    if (!response.ok) throw new Error(`${method} ${path} -> ${response.status} ${JSON.stringify(answer.value)}`);
    return answer.value;
  }

  // The driver starts the binary itself, with no arguments.
  async start(binary = process.env.SHELVORA_AUTOMATION_BINARY) {
    const started = await this.request('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: [] } } },
    });
    this.session = `/session/${started.sessionId}`;
    return started.capabilities;
  }

  async stop() {
    if (!this.session) return;
    const session = this.session;
    this.session = null;
    await this.request('DELETE', session).catch((e) => console.error('ending the session:', e.message));
  }

  url() {
    return this.request('GET', `${this.session}/url`);
  }

  navigate(url) {
    return this.request('POST', `${this.session}/url`, { url });
  }

  execute(script, args = []) {
    return this.request('POST', `${this.session}/execute/sync`, { script, args });
  }

  // body is the inside of an async function; its return value comes back.
  executeAsync(body, args = []) {
    const script = `const done = arguments[arguments.length - 1];
      (async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1))
        .then((value) => done({ value }), (error) => done({ thrown: error instanceof Error ? String(error) : error }));`;
    return this.request('POST', `${this.session}/execute/async`, { script, args }).then((r) => {
      if ('thrown' in r) throw new Error(`page script failed: ${JSON.stringify(r.thrown)}`);
      return r.value;
    });
  }

  // A command called the way the page calls it: {ok: result} or {rejected: value, type}.
  call(name, args = {}) {
    return this.executeAsync(
      `try { return { ok: await window.shelvora.callCommand(args[0], args[1]) }; }
       catch (e) { return { rejected: e, type: typeof e }; }`,
      [name, args],
    );
  }

  async element(css) {
    const found = await this.request('POST', `${this.session}/element`, { using: 'css selector', value: css });
    return Object.values(found)[0];
  }

  async click(css) {
    await this.request('POST', `${this.session}/element/${await this.element(css)}/click`, {});
  }

  // What the window shows, as PNG, read from the X display as a user sees it.
  // (WebKit's own WebDriver screenshot never answers while the window draws in
  // software, as it does on a machine without a GPU.)
  async screenshot() {
    const id = windowTitled('Shelvora');
    if (!id) throw new Error('no window titled Shelvora is on the screen');
    return execFileSync('import', ['-window', id, 'png:-'], { maxBuffer: 64 << 20 });
  }

  // Waits until the window shows our page, loaded, with the bridge in place.
  async waitForPage() {
    await waitFor('the page on shelvora://app/', async () => {
      const state = await this.execute(
        'return [location.href, document.readyState, typeof window.shelvora === "object"]',
      );
      return state[0].startsWith('shelvora://app/') && state[1] === 'complete' && state[2];
    });
  }
}

export const EVENT_NAMES = ['scan-progress', 'scan-status', 'reset-status', 'thumbnail-status'];

// Collects every event (and the window's drag-and-drop notifications, as event
// "drag-drop") in the page, in arrival order, under window.__seen. Once per page.
export async function recordEvents(driver) {
  await driver.executeAsync(
    `window.__seen = [];
     for (const name of args[0]) await window.shelvora.subscribeEvent(name, (e) => window.__seen.push(e));
     await window.shelvora.subscribeWindowDragDrop((n) => window.__seen.push({ event: 'drag-drop', payload: n }));`,
    [EVENT_NAMES],
  );
}

export function seenEvents(driver) {
  return driver.execute('return window.__seen');
}

export function forgetEvents(driver) {
  return driver.execute('window.__seen.length = 0');
}

// Waits for the scan to report that it has ended, then returns the folder paths.
export async function scanEnded(driver) {
  await waitFor('the scan to end', async () =>
    (await seenEvents(driver)).some((e) => e.event === 'scan-status' && e.payload.running === false),
  30000);
  return (await driver.call('get_folders', {})).ok.map((f) => f.path);
}

// A loopback HTTP server that counts the requests it gets: whatever reaches it
// left the window.
export async function countingServer() {
  const requests = [];
  const server = createServer((request, response) => {
    requests.push(request.url);
    response.end('outside');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}`, requests, close: () => server.close() };
}

export function xdotool(...args) {
  return execFileSync('xdotool', args, { encoding: 'utf8' }).trim();
}

// Starts a helper program and resolves once it prints `ready`.
// The system's folder dialog (GTK's own chooser), or null while none is shown.
export function folderDialog() {
  try {
    return xdotool('search', '--onlyvisible', '--name', '^Select Folder$').split('\n')[0];
  } catch {
    return null;  // xdotool fails when no window matches
  }
}

// Waits for the system's folder dialog, types the path into its location bar
// and accepts it.
export async function chooseInFolderDialog(path) {
  const dialog = await waitFor('the folder dialog', folderDialog);
  await sleep(1000);  // the dialog takes keys only once it has settled
  xdotool('windowfocus', '--sync', dialog);
  xdotool('key', '--clearmodifiers', 'ctrl+l');
  await sleep(300);
  xdotool('type', '--delay', '20', path);
  await sleep(500);
  // The location bar offers a "/" after a folder's name, selected; accepting it
  // would pick a folder inside. Delete drops the offer.
  xdotool('key', 'Delete');
  await sleep(200);
  xdotool('key', 'Return');
  // GTK 3 may first complete the name in the location bar; then Enter again.
  await sleep(1000);
  if (folderDialog()) xdotool('key', 'Return');
  await waitFor('the folder dialog to close', () => !folderDialog());
}

export function startHelper(binary, args) {
  const child = spawn(binary, args, { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let output = '';
    child.stdout.on('data', (chunk) => {
      output += chunk;
      if (output.includes('ready')) resolve(child);
    });
    child.on('exit', (code) => reject(new Error(`${binary} ended (${code}) before it was ready`)));
  });
}

export function stopHelper(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) return resolve();
    child.once('exit', resolve);
    child.kill('SIGTERM');
  });
}

export function catalogueExists() {
  return existsSync(`${process.env.APPDATA}/Shelvora/data/archive.db`);
}

// Runs the test body with a started session and ends the session whatever happens.
export async function withWindow(body) {
  const driver = new WebDriver();
  const started = Date.now();
  try {
    await driver.start();
    await driver.waitForPage();
    console.log(`window ready after ${Date.now() - started} ms`);
    await body(driver);
  } finally {
    await driver.stop();
  }
}
