// A stand-in for the shell's window.nimbrel, installed before the page loads.
// It keeps a queue in memory, answers the catalog and dialogs from what the
// test gives, records every call, fails a method on request, and lets the
// test emit events.
// Calls of the methods named in hold wait until release(method), or until
// CancelClean, which stops an add as the service does; meanwhile the test can
// report the add's progress with progress(done, total).
// The function is serialised into the page, so it must stand on its own.

export function installFakeBridge(config) {
  const clone = (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));
  const fake = {
    queue: clone(config.files || []),
    settings: clone(config.settings),
    engine: clone(config.engine || { ready: true, path: '/usr/bin/exiftool', version: '12.76' }),
    /** GetCatalog's answer. */
    catalog: clone(config.catalog || null),
    /** suffix -> CheckSuffix's answer; every other suffix may be saved (''). */
    suffixProblems: clone(config.suffixProblems || {}),
    /** method -> list of answers, taken in order; a dialog answers as cancelled when it runs out. */
    answers: clone(config.answers || {}),
    /** method -> message: the call fails with Error(message). */
    failures: clone(config.failures || {}),
    /** method -> raw answer returned as is (e.g. null lists). */
    raw: clone(config.raw || {}),
    /** Methods whose calls wait for release(method) or CancelClean. */
    hold: new Set(config.hold || []),
    /** method -> answers of held calls, oldest first. */
    held: {},
    calls: [],
    listeners: {},
    pending: 0,
    callsTo(method) {
      return this.calls.filter((c) => c.method === method).map((c) => c.args);
    },
    emit(name, ...items) {
      for (const listener of this.listeners[name] || []) listener(...clone(items));
    },
    /** Hands items to the listeners as they are, without the JSON round trip: for timing the page alone. */
    deliver(name, ...items) {
      for (const listener of this.listeners[name] || []) listener(...items);
    },
    /** "files:progress" as the service reports an add. */
    progress(done, total) {
      this.emit('files:progress', { done, total });
    },
    /** Answers the oldest held call of method; answers whether there was one. */
    release(method) {
      const waiting = this.held[method];
      if (!waiting || waiting.length === 0) return false;
      waiting.shift()();
      return true;
    },
  };
  const next = (method, fallback) => {
    const list = fake.answers[method];
    return list && list.length > 0 ? list.shift() : fallback;
  };
  // Every add answers { files, folderErrors, alreadyListed }; a test gives
  // only the members it needs, the others are empty.
  const addRecords = (method) => {
    const answer = { files: [], folderErrors: [], alreadyListed: 0, ...next(method, {}) };
    fake.queue.push(...(answer.files || []));
    return answer;
  };
  const handlers = {
    GetCatalog: () => fake.catalog,
    CheckSuffix: (suffix) => fake.suffixProblems[suffix] ?? '',
    GetSettings: () => fake.settings,
    GetEngineStatus: () => fake.engine,
    GetFiles: () => fake.queue,
    AddFilesDialog: () => addRecords('AddFilesDialog'),
    AddFolderDialog: () => addRecords('AddFolderDialog'),
    AddPaths: () => addRecords('AddPaths'),
    RemoveFiles: (ids) => {
      fake.queue = fake.queue.filter((f) => !ids.includes(f.id));
      return null;
    },
    ClearFiles: () => {
      fake.queue = [];
      return null;
    },
    SelectOutputFolder: () => next('SelectOutputFolder', ''),
    OpenOutputFolder: () => null,
    SaveSettings: (settings) => {
      fake.settings = settings;
      return null;
    },
    StartClean: () => null,
    CancelClean: () => {
      // An add stops too, and answers with what it had read.
      for (const method of ['AddFilesDialog', 'AddFolderDialog']) while (fake.release(method));
      return null;
    },
    DeleteBackups: () => next('DeleteBackups', { deleted: [], failures: [] }),
    ExportMetadataCsv: () => next('ExportMetadataCsv', ''),
    ExportPrivacyReportJson: () => next('ExportPrivacyReportJson', ''),
  };
  // Compared with the service's method table by ctest (frontend.fake_bridge_methods).
  fake.methods = Object.keys(handlers).sort();

  window.nimbrel = {
    call(method, ...args) {
      fake.calls.push({ method, args: clone(args) });
      return new Promise((resolve, reject) => {
        const answer = () => {
          try {
            if (fake.failures[method] !== undefined) reject(new Error(fake.failures[method]));
            else if (method in fake.raw) resolve(clone(fake.raw[method]));
            else if (!handlers[method]) reject(new Error(`unknown method ${method}`));
            else {
              const value = clone(handlers[method](...clone(args)));
              resolve(value === undefined ? null : value);
            }
          } catch (err) {
            reject(err);
          }
          // Counted down only after the page's continuations have run.
          setTimeout(() => { fake.pending -= 1; }, 0);
        };
        // Answer on a later task, as the shell does after its round trip. A
        // held call is not pending until it is released, so settle() passes.
        const send = () => {
          fake.pending += 1;
          setTimeout(answer, 0);
        };
        if (fake.hold.has(method)) (fake.held[method] ||= []).push(send);
        else send();
      });
    },
    on(name, listener) {
      (fake.listeners[name] ||= []).push(listener);
    },
  };
  window.__fake = fake;
}
