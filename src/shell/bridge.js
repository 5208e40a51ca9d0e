// The page's way to the service, injected before any script of the page runs.
//   window.nimbrel.call(method, ...args) -> Promise of the decoded result;
//     it rejects with an Error that carries the service's message.
//   window.nimbrel.on(event, listener) -> a function that unsubscribes;
//     each emission calls listener(...items).
// Calls travel as JSON text to the "nimbrel" message handler, which answers
// each exactly once with the result's JSON text; events arrive through the
// dispatcher defined here.
(() => {
  'use strict';
  const handler = globalThis.webkit && globalThis.webkit.messageHandlers
    ? globalThis.webkit.messageHandlers.nimbrel
    : undefined;
  const listeners = new Map();

  const messageOf = (reason) => {
    if (reason && typeof reason === 'object' && 'message' in reason) return String(reason.message);
    return String(reason);
  };

  const report = (err) => {
    if (typeof globalThis.reportError === 'function') globalThis.reportError(err);
    else setTimeout(() => { throw err; });
  };

  function call(method, ...args) {
    let message;
    try {
      if (!handler) throw new Error('the application bridge is not available');
      message = JSON.stringify({ method: String(method), args });
      // The answer is the result's JSON text.
      return Promise.resolve(handler.postMessage(message)).then(
        (text) => JSON.parse(text),
        (reason) => { throw new Error(messageOf(reason)); });
    } catch (err) {
      return Promise.reject(err instanceof Error ? err : new Error(messageOf(err)));
    }
  }

  function on(event, listener) {
    if (typeof listener !== 'function') throw new TypeError('listener must be a function');
    const name = String(event);
    if (!listeners.has(name)) listeners.set(name, new Set());
    // Wrapped, so that subscribing one function twice calls it twice.
    const entry = (...items) => listener(...items);
    listeners.get(name).add(entry);
    return () => { listeners.get(name).delete(entry); };
  }

  // One listener's failure does not keep the event from the others.
  function dispatch(event, ...items) {
    const set = listeners.get(String(event));
    if (!set) return;
    for (const entry of [...set]) {
      try {
        entry(...items);
      } catch (err) {
        report(err);
      }
    }
  }

  const fixed = (value) => ({ value, enumerable: false, writable: false, configurable: false });
  Object.defineProperty(globalThis, 'nimbrel', fixed(Object.freeze({ call, on })));
  Object.defineProperty(globalThis, '__nimbrelDispatch', fixed(dispatch));
})();
