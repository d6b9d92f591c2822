// The test host that stands in for the WebView2 window (shelvora.exe) around the
// page, for the Chromium tests: it serves the built page on a loopback address
// with the window's lookup rules, gives Chromium the scripts the window injects
// (the stand-in for window.chrome.webview, then the WebView2 bridge script), and
// relays the page's messages to a real shelvora-bridge: the page's calls are
// already the bridge's request lines, its answers go back unchanged, and its
// events go back framed as the window frames them, a batch [[name, payloadText]].
// It proves the page and the bridge script in Chromium, not the Win32 window.
import { spawn } from 'node:child_process';
import { existsSync, readFileSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, normalize } from 'node:path';
import { createInterface } from 'node:readline';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
};

// The window's rules: the path, then with ".html", then "/index.html" after it,
// else the page itself.
function pageFile(pageDir, path) {
  const file = (p) => {
    const full = normalize(join(pageDir, p));
    return full.startsWith(pageDir) && existsSync(full) && statSync(full).isFile() ? full : null;
  };
  return file(path) || file(`${path}.html`) || file(`${path}/index.html`) || join(pageDir, 'index.html');
}

// droppedFrom: the folder the stand-in's dropped names are taken to be in.
export async function startPageHost({ pageDir, bridgeBinary, bridgeScript, appdata, droppedFrom }) {
  const bridge = spawn(bridgeBinary, [], {
    env: { ...process.env, APPDATA: appdata },
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const bridgeEnded = new Promise((resolve) => bridge.once('exit', resolve));

  // Messages for the page wait here while no page listens (before it has loaded).
  let stream = null;
  const waiting = [];
  const toPage = (text) => {
    if (stream) stream.write(`data: ${text}\n\n`);
    else waiting.push(text);
  };
  createInterface({ input: bridge.stdout }).on('line', (line) => {
    const message = JSON.parse(line);
    toPage('event' in message ? JSON.stringify([[message.event, JSON.stringify(message.payload)]]) : line);
  });

  // As the window reads the page's messages: calls go to the bridge; a drop with
  // its files comes back as the window's drop notification with their paths.
  const fromPage = {
    '/__host/post': (body) => bridge.stdin.write(`${body.replaceAll('\n', ' ')}\n`),
    '/__host/post-with-files': (body) => {
      const { message, names } = JSON.parse(body);
      const { drop } = JSON.parse(message);
      if (!drop) return;
      const paths = names.map((name) => join(droppedFrom, name));
      toPage(JSON.stringify([[null, JSON.stringify({ type: 'drop', paths, position: drop })]]));
    },
  };

  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://host').pathname);
    if (request.method === 'POST' && path in fromPage) {
      let body = '';
      request.setEncoding('utf8');
      request.on('data', (chunk) => (body += chunk));
      request.on('end', () => {
        fromPage[path](body);
        response.end();
      });
      return;
    }
    if (path === '/__host/messages') {
      stream?.end();
      stream = response;
      response.writeHead(200, { 'content-type': 'text/event-stream', 'cache-control': 'no-store' });
      response.write(': ready\n\n');
      for (const text of waiting.splice(0)) toPage(text);
      request.on('close', () => {
        if (stream === response) stream = null;
      });
      return;
    }
    const file = pageFile(pageDir, path);
    response.writeHead(200, { 'content-type': TYPES[extname(file)] || 'application/octet-stream' });
    response.end(readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));

  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    // What the window injects before the page's scripts, in order.
    scripts: [readFileSync(new URL('./webview_stand_in.js', import.meta.url), 'utf8'), readFileSync(bridgeScript, 'utf8')],
    async close() {
      stream?.end();
      server.closeAllConnections();
      server.close();
      bridge.stdin.end();
      await bridgeEnded;
    },
  };
}
