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

// Files and folders dragged onto the window. WebView2 hands the page the drag's
// events; only the window can read a dropped item's full path. So enter, over and
// leave are told to the page's listeners here (positions in physical pixels; the
// paths are not known before the drop), and the drop goes to the window with the
// dropped File objects (postMessageWithAdditionalObjects): it answers with the
// drop notification, paths and all, among the events.
const postWithObjects = webview.postMessageWithAdditionalObjects.bind(webview);
const carriesFiles = (e) => e.dataTransfer && Array.prototype.includes.call(e.dataTransfer.types, 'Files');
const at = (e) => ({ x: Math.round(e.clientX * devicePixelRatio), y: Math.round(e.clientY * devicePixelRatio) });
const tell = (notification) => dispatch([[null, JSON.stringify(notification)]]);
let entered = 0;  // enter and leave come for every element the pointer crosses

window.addEventListener('dragenter', (e) => {
  if (!carriesFiles(e)) return;
  e.preventDefault();
  if (entered++ === 0) tell({ type: 'enter', paths: [], position: at(e) });
}, true);
window.addEventListener('dragover', (e) => {
  if (!carriesFiles(e)) return;
  e.preventDefault();  // lets the drop happen here instead of opening the file
  e.dataTransfer.dropEffect = 'copy';
  tell({ type: 'over', position: at(e) });
}, true);
window.addEventListener('dragleave', (e) => {
  if (!carriesFiles(e) || entered === 0) return;
  if (--entered === 0) tell({ type: 'leave' });
}, true);
window.addEventListener('drop', (e) => {
  if (!carriesFiles(e)) return;
  e.preventDefault();
  e.stopPropagation();
  entered = 0;
  postWithObjects(JSON.stringify({ drop: at(e) }), e.dataTransfer.files);
}, true);
