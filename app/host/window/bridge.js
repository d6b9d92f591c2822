// The page's side of the command bridge. The window injects this into the top
// frame before any of the page's scripts run, so the page finds a frozen
// `window.shelvora` that it cannot replace.
//
// Calls travel as one JSON string {"cmd", "args"} to the message handler
// "shelvora"; the window answers with {"ok": value} or {"err": "text"}.
// Events and the window's drag-and-drop notifications arrive in batches through
// window.__shelvoraDispatch([[name, payloadJsonText], ...]), where a null name
// marks a drag-and-drop notification.
(() => {
  // Taken now, before page scripts could shadow it.
  const port = window.webkit.messageHandlers.shelvora;
  const eventListeners = new Map();  // event name -> Map(id -> handler)
  const dragDropListeners = new Map();  // id -> handler
  let nextId = 1;

  function callCommand(name, args) {
    let message;
    try {
      message = JSON.stringify({ cmd: String(name), args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject(String((e && e.message) || e));
    }
    return port.postMessage(message).then(
      (answer) => {
        const outcome = JSON.parse(answer);
        if ('err' in outcome) throw outcome.err;  // exactly the window's text
        return outcome.ok;
      },
      (e) => {
        throw String((e && e.message) || e);
      },
    );
  }

  function subscribeEvent(name, handler) {
    const key = String(name);
    let handlers = eventListeners.get(key);
    if (!handlers) eventListeners.set(key, (handlers = new Map()));
    const id = nextId++;
    handlers.set(id, handler);
    return Promise.resolve(() => {
      handlers.delete(id);
    });
  }

  function subscribeWindowDragDrop(handler) {
    const id = nextId++;
    dragDropListeners.set(id, handler);
    return Promise.resolve(() => {
      dragDropListeners.delete(id);
    });
  }

  // One handler's failure must not keep the others from their events.
  function callEach(handlers, argument) {
    for (const handler of [...handlers.values()]) {
      try {
        handler(argument);
      } catch (e) {
        console.error(e);
      }
    }
  }

  function dispatch(batch) {
    for (const [name, payloadText] of batch) {
      let payload;
      try {
        payload = JSON.parse(payloadText);
      } catch (e) {
        console.error('Shelvora: unreadable event payload', name, e);
        continue;
      }
      if (name === null) {
        callEach(dragDropListeners, payload);
        continue;
      }
      const handlers = eventListeners.get(name);
      if (handlers) callEach(handlers, { event: name, payload });
    }
  }

  const api = Object.freeze({ callCommand, subscribeEvent, subscribeWindowDragDrop });
  Object.defineProperty(window, 'shelvora', { value: api, enumerable: true, configurable: false, writable: false });
  Object.defineProperty(window, '__shelvoraDispatch', {
    value: dispatch,
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
