// A stand-in for WebView2's window.chrome.webview, for the Chromium tests only
// (Chromium has no such object). Injected before the bridge script, as WebView2
// provides the real one before any script runs. postMessage hands the text to the
// test host (page_host.mjs), which relays it to a real shelvora-bridge; what the
// host posts back arrives as 'message' events whose data is the text, as WebView2
// delivers what the window sends with PostWebMessageAsString.
(() => {
  const standIn = new EventTarget();
  let sending = Promise.resolve();
  // One after another: WebView2 hands the page's messages to the window in order.
  const send = (path, body) => {
    sending = sending
      .then(() => fetch(path, { method: 'POST', body }))
      .catch((e) => console.error('webview stand-in: a message did not reach the test host', e));
  };
  standIn.postMessage = (message) => send('/__host/post', typeof message === 'string' ? message : JSON.stringify(message));
  // WebView2 hands the window the File objects themselves, whose full paths it
  // reads; here only their names can travel, and the test host places them.
  standIn.postMessageWithAdditionalObjects = (message, files) =>
    send('/__host/post-with-files', JSON.stringify({ message, names: Array.from(files, (file) => file.name) }));
  const fromHost = new EventSource('/__host/messages');
  fromHost.onmessage = (e) => standIn.dispatchEvent(new MessageEvent('message', { data: e.data }));
  window.chrome = window.chrome || {};
  window.chrome.webview = standIn;
})();
