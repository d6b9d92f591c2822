// Debian's Chromium driven through its chromedriver (W3C WebDriver, the client
// of tests/host/webdriver.mjs), showing the page of a test host (page_host.mjs)
// with the host's scripts injected into every new document before the page's
// own, through the DevTools command Page.addScriptToEvaluateOnNewDocument.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { WebDriver, waitFor } from '../host/webdriver.mjs';

const CHROMIUM = process.env.SHELVORA_CHROMIUM || '/usr/bin/chromium';
const CHROMEDRIVER = process.env.SHELVORA_CHROMEDRIVER || '/usr/bin/chromedriver';

// Resolves once chromedriver says which port it took.
function startChromedriver() {
  const child = spawn(CHROMEDRIVER, ['--port=0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let output = '';
    child.stdout.on('data', (chunk) => {
      output += chunk;
      const port = /started successfully on port (\d+)/.exec(output)?.[1];
      if (port) resolve({ child, url: `http://127.0.0.1:${port}` });
    });
    child.on('error', reject);
    child.on('exit', (code) => reject(new Error(`chromedriver ended (${code}): ${output}`)));
  });
}

export class ChromiumDriver extends WebDriver {
  // host: a started page host ({url, scripts}).
  constructor(host) {
    super('http://unused');
    this.host = host;
  }

  async start() {
    this.profile = mkdtempSync(join(tmpdir(), 'shelvora-chromium-'));
    this.chromedriver = await startChromedriver();
    this.baseUrl = this.chromedriver.url;
    const args = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      `--user-data-dir=${this.profile}`, '--window-size=800,600'];
    const started = await this.request('POST', '/session', {
      capabilities: { alwaysMatch: { browserName: 'chrome', 'goog:chromeOptions': { binary: CHROMIUM, args } } },
    });
    this.session = `/session/${started.sessionId}`;
    for (const source of this.host.scripts) {
      await this.request('POST', `${this.session}/goog/cdp/execute`,
        { cmd: 'Page.addScriptToEvaluateOnNewDocument', params: { source } });
    }
    await this.navigate(this.host.url);
    return started.capabilities;
  }

  async stop() {
    try {
      await super.stop();
    } finally {
      this.chromedriver?.child.kill();
      if (this.profile) rmSync(this.profile, { recursive: true, force: true });
    }
  }

  async waitForPage() {
    await waitFor('the page with the bridge', async () => {
      const [href, ready, bridge] = await this.execute(
        'return [location.href, document.readyState, typeof window.shelvora === "object"]');
      return href.startsWith(this.host.url) && ready === 'complete' && bridge;
    });
  }

  // Chromium draws headless: its own screenshot is what the page shows.
  async screenshot() {
    return Buffer.from(await this.request('GET', `${this.session}/screenshot`), 'base64');
  }
}
