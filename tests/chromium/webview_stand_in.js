// A stand-in for WebView2's window.chrome.webview, for the Chromium tests only
// (Chromium has no such object). Injected before the bridge script, as WebView2
// provides the real one before any script runs. postMessage hands the text to the
// test host (page_host.mjs), which relays it to a real shelvora-bridge; what the
// host posts back arrives as 'message' events whose data is the text, as WebView2
// delivers what the window sends with PostWebMessageAsString.
(() => {
  const standIn = new EventTarget();
  let sending = Promise.resolve();
  standIn.postMessage = (message) => {
    const body = typeof message === 'string' ? message : JSON.stringify(message);
    // One after another: WebView2 hands the page's messages to the window in order.
    sending = sending
      .then(() => fetch('/__host/post', { method: 'POST', body }))
      .catch((e) => console.error('webview stand-in: a message did not reach the test host', e));
  };
  const fromHost = new EventSource('/__host/messages');
  fromHost.onmessage = (e) => standIn.dispatchEvent(new MessageEvent('message', { data: e.data }));
  window.chrome = window.chrome || {};
  window.chrome.webview = standIn;
})();
