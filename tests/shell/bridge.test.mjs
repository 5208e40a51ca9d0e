// The page's side of the bridge (src/shell/bridge.js), run in a fresh script
// context with a stand-in for WebKit's message handler.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import vm from 'node:vm';

const source = readFileSync(new URL('../../src/shell/bridge.js', import.meta.url), 'utf8');

// A page with the bridge injected. `answer(call)` plays the service: it gets
// each posted call (decoded) and returns a promise of the result, or rejects
// with the service's message; the outcome reaches the page later through
// __nimbrelSettle, as the shell delivers it. postMessage itself only takes the
// call, so `accept` may make it throw or reject instead.
function page(answer, accept = () => Promise.resolve(undefined)) {
  const posted = [];
  const reported = [];
  let context;
  const handler = answer && {
    postMessage: (text) => {
      posted.push(text);
      const taken = accept(text);
      const { id } = JSON.parse(text);
      Promise.resolve()
        .then(() => answer(JSON.parse(text)))
        .then((value) => context.__nimbrelSettle(id, true, value),
          (reason) => context.__nimbrelSettle(id, false, reason));
      return taken;
    },
  };
  context = vm.createContext({
    webkit: handler ? { messageHandlers: { nimbrel: handler } } : undefined,
    reportError: (err) => reported.push(err),
    setTimeout,
  });
  vm.runInContext(source, context);
  const run = (code) => vm.runInContext(code, context);
  return { bridge: run('nimbrel'), dispatch: run('__nimbrelDispatch'), run, posted, reported };
}

const failure = async (promise) => {
  try {
    await promise;
  } catch (err) {
    return err;
  }
  assert.fail('the promise was not rejected');
};

test('a call posts one JSON text with the method and its arguments, and resolves with the answer', async () => {
  const { bridge, posted } = page((c) => Promise.resolve([{ id: 'f1', method: c.method }]));
  const [value, second] = await Promise.all([bridge.call('AddPaths', ['/a b/c.jpg', 'd\u2028e']), bridge.call('GetFiles')]);
  assert.equal(JSON.stringify(value), '[{"id":"f1","method":"AddPaths"}]');
  assert.equal(JSON.stringify(second), '[{"id":"f1","method":"GetFiles"}]', 'each answer settles its own call');
  assert.equal(posted.length, 2);
  assert.equal(typeof posted[0], 'string');
  const first = JSON.parse(posted[0]);
  assert.deepEqual({ method: first.method, args: first.args }, { method: 'AddPaths', args: [['/a b/c.jpg', 'd\u2028e']] });
  assert.notEqual(first.id, JSON.parse(posted[1]).id);
  assert.deepEqual(JSON.parse(posted[1]).args, []);
});

test('a failed call rejects with an Error carrying the service message', async () => {
  for (const reason of [{ message: 'ExifTool engine is not available: x' }, 'ExifTool engine is not available: x']) {
    const { bridge } = page(() => Promise.reject(reason));
    const err = await failure(bridge.call('AddPaths', []));
    assert.equal(err.constructor.name, 'Error');
    assert.equal(err.message, 'ExifTool engine is not available: x');
    assert.equal(String(err), 'Error: ExifTool engine is not available: x');
  }
});

test('a call that cannot be sent rejects instead of throwing', async () => {
  const cases = [
    ['arguments that are not JSON', page(() => Promise.resolve(null)), (b) => b.call('AddPaths', 10n)],
    ['a handler that throws', page(() => Promise.resolve(null), () => { throw new Error('gone'); }), (b) => b.call('GetFiles')],
    ['a handler that refuses the call', page(() => new Promise(() => {}), () => Promise.reject(new Error('bad call'))),
      (b) => b.call('GetFiles')],
    ['no handler at all', page(null), (b) => b.call('GetFiles')],
  ];
  for (const [name, { bridge, posted, run }, send] of cases) {
    let promise;
    assert.doesNotThrow(() => { promise = send(bridge); }, name);
    const err = await failure(promise);
    assert.ok(err instanceof run('Error'), name);
    assert.ok(err.message.length > 0, name);
    if (name === 'arguments that are not JSON') assert.equal(posted.length, 0);
  }
});

test('events reach every listener of their name with the items as arguments', () => {
  const { bridge, dispatch, reported } = page(() => Promise.resolve(null));
  const calls = [];
  bridge.on('files:added', (...items) => calls.push(['first', ...items]));
  bridge.on('files:added', () => { throw new Error('listener bug'); });
  const off = bridge.on('files:added', (...items) => calls.push(['third', ...items]));
  bridge.on('clean:done', (...items) => calls.push(['done', ...items]));

  dispatch('files:added', null, 'ExifTool engine is not available: x');
  assert.deepEqual(calls, [
    ['first', null, 'ExifTool engine is not available: x'],
    ['third', null, 'ExifTool engine is not available: x'],
  ]);
  assert.equal(reported.length, 1);
  assert.equal(reported[0].message, 'listener bug');

  off();
  dispatch('files:added', [{ id: 'f1' }], '');
  dispatch('no:listeners', 1);
  assert.deepEqual(calls.slice(2), [['first', [{ id: 'f1' }], '']]);
  assert.throws(() => bridge.on('files:added', 'not a function'), { name: 'TypeError' });
});

test('the page cannot replace the bridge or its dispatcher', () => {
  const { bridge, run } = page(() => Promise.resolve(null));
  run('try { nimbrel = {}; } catch (e) {} try { __nimbrelDispatch = null; } catch (e) {}');
  run('try { nimbrel.call = () => 1; } catch (e) {}');
  assert.equal(run('nimbrel'), bridge);
  assert.equal(typeof run('__nimbrelDispatch'), 'function');
  assert.notEqual(run('nimbrel.call("GetFiles")'), 1);
});

// The scripts the shell runs: one call with one list, [id, ok, value] or
// [event, ...items], as src/shell/page_scripts.cpp writes them.
test('the shell\'s one-list scripts settle calls and deliver events like the argument forms', async () => {
  const held = [];
  const { bridge, run } = page(null);
  const context = page((c) => new Promise((resolve) => held.push([c, resolve])));
  const ok = context.bridge.call('GetFiles');
  const failed = context.bridge.call('AddPaths', []);
  await new Promise((resolve) => setTimeout(resolve, 0));
  const [[first], [second]] = held;
  context.run(`__nimbrelSettleWith([${JSON.stringify(first.id)},true,[{"id":"f1","name":"a\\u2028b"}]]);`);
  context.run(`__nimbrelSettleWith([${JSON.stringify(second.id)},false,"ExifTool engine is not available: x"]);`);
  // A late or unknown identifier changes nothing.
  context.run(`__nimbrelSettleWith([${JSON.stringify(first.id)},true,"again"]);`);
  context.run('__nimbrelSettleWith(["no.such.call",true,1]);');
  assert.equal(JSON.stringify(await ok), '[{"id":"f1","name":"a\u2028b"}]');
  const err = await failure(failed);
  assert.equal(err.message, 'ExifTool engine is not available: x');

  const events = [];
  bridge.on('clean:progress', (...items) => events.push(items));
  bridge.on('files:added', (...items) => events.push(items));
  run('__nimbrelDispatchList(["clean:progress",{"index":0,"total":2}]);');
  run('__nimbrelDispatchList(["files:added",null,"",[{"path":"/x"}]]);');
  run('__nimbrelDispatchList(["nobody:listens",1]);');
  assert.equal(JSON.stringify(events), '[[{"index":0,"total":2}],[null,"",[{"path":"/x"}]]]');
  run('try { __nimbrelSettleWith = null; __nimbrelDispatchList = null; } catch (e) {}');
  assert.equal(typeof run('__nimbrelSettleWith'), 'function');
  assert.equal(typeof run('__nimbrelDispatchList'), 'function');
});
