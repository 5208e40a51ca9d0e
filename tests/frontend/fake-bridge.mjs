// A stand-in for the shell's window.nimbrel, installed before the page loads.
// It keeps a queue in memory, answers dialogs from lists the test gives,
// records every call, fails a method on request, and lets the test emit events.
// The function is serialised into the page, so it must stand on its own.

export function installFakeBridge(config) {
  const clone = (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));
  const fake = {
    queue: clone(config.files || []),
    settings: clone(config.settings),
    engine: clone(config.engine || { ready: true, path: '/usr/bin/exiftool', version: '12.76' }),
    /** method -> list of answers, taken in order; dialogs answer "cancelled" when it runs out. */
    answers: clone(config.answers || {}),
    /** method -> message: the call fails with Error(message). */
    failures: clone(config.failures || {}),
    /** method -> raw answer returned as is (e.g. null lists). */
    raw: clone(config.raw || {}),
    calls: [],
    listeners: {},
    pending: 0,
    callsTo(method) {
      return this.calls.filter((c) => c.method === method).map((c) => c.args);
    },
    emit(name, ...items) {
      for (const listener of this.listeners[name] || []) listener(...clone(items));
    },
  };
  const next = (method, fallback) => {
    const list = fake.answers[method];
    return list && list.length > 0 ? list.shift() : fallback;
  };
  // An answer is a list of records, null, or { files, folderErrors } as the
  // service answers when a folder could not be read.
  const addRecords = (method) => {
    const answer = next(method, null);
    const records = Array.isArray(answer) ? answer : answer?.files;
    if (records) fake.queue.push(...records);
    return answer;
  };
  const handlers = {
    GetSettings: () => fake.settings,
    GetEngineStatus: () => fake.engine,
    GetFiles: () => fake.queue,
    AddFilesDialog: () => addRecords('AddFilesDialog'),
    AddFolderDialog: () => addRecords('AddFolderDialog'),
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
    CancelClean: () => null,
    ExportMetadataCSV: () => next('ExportMetadataCSV', ''),
    ExportPrivacyReportJSON: () => next('ExportPrivacyReportJSON', ''),
  };

  window.nimbrel = {
    call(method, ...args) {
      fake.calls.push({ method, args: clone(args) });
      fake.pending += 1;
      return new Promise((resolve, reject) => {
        // Answer on a later task, as the shell does after its round trip.
        setTimeout(() => {
          try {
            if (fake.failures[method] !== undefined) reject(new Error(fake.failures[method]));
            else if (method in fake.raw) resolve(clone(fake.raw[method]));
            else if (!handlers[method]) reject(new Error(`unknown method ${method}`));
            else {
              const answer = clone(handlers[method](...clone(args)));
              resolve(answer === undefined ? null : answer);
            }
          } catch (err) {
            reject(err);
          }
          // Counted down only after the page's continuations have run.
          setTimeout(() => { fake.pending -= 1; }, 0);
        }, 0);
      });
    },
    on(name, listener) {
      (fake.listeners[name] ||= []).push(listener);
    },
  };
  window.__fake = fake;
}
