// The page's way to the service, injected before any script of the page runs.
//   window.nimbrel.call(method, ...args) -> Promise of the decoded result;
//     it rejects with an Error that carries the service's message.
//   window.nimbrel.on(event, listener) -> a function that unsubscribes;
//     each emission calls listener(...items).
// A call travels as JSON text, with an identifier, to the "nimbrel" message
// handler, which takes it at once; its result comes back later through
// __nimbrelSettleWith, as events come through __nimbrelDispatchList. (WebKit
// cannot keep a message reply open across a long call.)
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

  // Identifiers stay unique across reloads, so a late answer meant for an
  // earlier document never settles a call of this one.
  const session = `${Date.now().toString(36)}.${Math.random().toString(36).slice(2)}`;
  const pending = new Map();
  let counter = 0;

  function call(method, ...args) {
    try {
      if (!handler) throw new Error('the application bridge is not available');
      const id = `${session}.${++counter}`;
      const message = JSON.stringify({ id, method: String(method), args });
      return new Promise((resolve, reject) => {
        pending.set(id, { resolve, reject });
        const fail = (reason) => {
          pending.delete(id);
          reject(new Error(messageOf(reason)));
        };
        try {
          Promise.resolve(handler.postMessage(message)).then(null, fail);
        } catch (err) {
          fail(err);
        }
      });
    } catch (err) {
      return Promise.reject(err instanceof Error ? err : new Error(messageOf(err)));
    }
  }

  function settle(id, ok, value) {
    const entry = pending.get(id);
    if (!entry) return;
    pending.delete(id);
    if (ok) entry.resolve(value);
    else entry.reject(new Error(messageOf(value)));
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
  Object.defineProperty(globalThis, '__nimbrelSettle', fixed(settle));
  // The shell's own forms: one list, [id, ok, value] or [event, ...items]. A
  // script that calls a function with one JSON value is read by WebKit as
  // JSON, several times faster than as code: a big queue's rows are tens of
  // megabytes.
  Object.defineProperty(globalThis, '__nimbrelSettleWith', fixed((list) => settle(list[0], list[1], list[2])));
  Object.defineProperty(globalThis, '__nimbrelDispatchList', fixed((list) => dispatch(...list)));
})();
