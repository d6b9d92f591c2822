// The page's side of the command bridge, the same under every host. The window
// injects it into the top frame before any of the page's scripts run, followed
// by its host's transport (bridge_webkit.js, bridge_webview2.js), both inside one
// function (bridge_script.cmake), so the page finds a frozen `window.shelvora`
// that it cannot replace.
//
// installBridge(send) defines window.shelvora. send(command, args) carries one
// call to the host and yields a promise of its outcome, {ok: value} or
// {err: "text"}; it may throw when the arguments cannot be sent. installBridge
// gives back dispatch(batch), through which the transport hands the page events
// and the window's drag-and-drop notifications: batch is
// [[name, payloadJsonText], ...], where a null name marks a drag-and-drop
// notification.
function installBridge(send) {
  const eventListeners = new Map();  // event name -> Map(id -> handler)
  const dragDropListeners = new Map();  // id -> handler
  let nextId = 1;

  const failureText = (e) => String((e && e.message) || e);

  function callCommand(name, args) {
    let sent;
    try {
      sent = send(String(name), args === undefined ? {} : args);
    } catch (e) {
      return Promise.reject(failureText(e));
    }
    return sent.then(
      (outcome) => {
        if ('err' in outcome) throw outcome.err;  // exactly the window's text
        return outcome.ok;
      },
      (e) => {
        throw failureText(e);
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
  return dispatch;
}
