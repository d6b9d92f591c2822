// The bridge's transport in WebView2, over window.chrome.webview. A call travels
// as one JSON string {"id", "cmd", "args"} through postMessage; the window posts
// back string messages: the answer {"id", "ok": value} or {"id", "err": "text"},
// or a batch of events as a JSON array (see installBridge).

// Taken now, before page scripts could shadow them.
const webview = window.chrome.webview;
const post = webview.postMessage.bind(webview);
const listen = webview.addEventListener.bind(webview);

const waiting = new Map();  // call id -> resolve of its promise
let nextCall = 1;

const dispatch = installBridge((cmd, args) => {
  const id = nextCall++;
  const text = JSON.stringify({ id, cmd, args });
  return new Promise((resolve) => {
    post(text);  // an answer comes as a later message, never during the post
    waiting.set(id, resolve);
  });
});

listen('message', (e) => {
  if (typeof e.data !== 'string') return;  // the window posts strings only
  let message;
  try {
    message = JSON.parse(e.data);
  } catch (error) {
    console.error('Shelvora: unreadable message from the window', error);
    return;
  }
  if (Array.isArray(message)) {
    dispatch(message);
    return;
  }
  const resolve = waiting.get(message.id);
  if (!resolve) return;
  waiting.delete(message.id);
  resolve(message);
});
