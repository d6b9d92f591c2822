// The bridge's transport in WebKitGTK. A call travels as one JSON string
// {"cmd", "args"} to the script message handler "shelvora", whose reply is the
// answer's JSON text, {"ok": value} or {"err": "text"}. The window hands over
// events by running window.__shelvoraDispatch(batch).

// Taken now, before page scripts could shadow it.
const port = window.webkit.messageHandlers.shelvora;

const dispatch = installBridge((cmd, args) =>
  port.postMessage(JSON.stringify({ cmd, args })).then((answer) => JSON.parse(answer)));

Object.defineProperty(window, '__shelvoraDispatch', {
  value: dispatch,
  enumerable: false,
  configurable: false,
  writable: false,
});
