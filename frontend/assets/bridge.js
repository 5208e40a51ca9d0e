// Thin wrappers over the shell's bridge (window.nimbrel): one per service
// method the page uses, and one per event. Lists that arrive as null are
// handed on as empty lists.

import { addedOf, cleanDoneOf, listOf } from './format.js';

function shell() {
  const bridge = globalThis.nimbrel;
  if (!bridge || typeof bridge.call !== 'function' || typeof bridge.on !== 'function') {
    throw new Error('the application bridge is not available');
  }
  return bridge;
}

/** Calls a service method; the promise fails with an Error carrying the service's message. */
function call(method, ...args) {
  try {
    return Promise.resolve(shell().call(method, ...args));
  } catch (err) {
    return Promise.reject(err);
  }
}

async function callList(method, ...args) {
  return listOf(await call(method, ...args));
}

async function callText(method, ...args) {
  const answer = await call(method, ...args);
  return typeof answer === 'string' ? answer : '';
}

/** Adds answer { files, folderErrors, alreadyListed }, as addedOf reads it. */
export const AddFilesDialog = async () => addedOf(await call('AddFilesDialog'));
export const AddFolderDialog = async () => addedOf(await call('AddFolderDialog'));
export const AddPaths = async (paths) => addedOf(await call('AddPaths', paths));
export const CancelClean = () => call('CancelClean');
/** Why the service would refuse to save a suffix, in its words; '' when it may be saved. */
export const CheckSuffix = (suffix) => callText('CheckSuffix', suffix);
export const ClearFiles = () => call('ClearFiles');
/** Answers { deleted, failures }: the backups deleted, and why each other one was not. */
export const DeleteBackups = () => call('DeleteBackups');
export const ExportMetadataCsv = () => callText('ExportMetadataCsv');
export const ExportPrivacyReportJson = () => callText('ExportPrivacyReportJson');
/** The categories, profiles, status labels and texts the page shows, read once at start. */
export const GetCatalog = () => call('GetCatalog');
export const GetEngineStatus = async () => (await call('GetEngineStatus')) || { ready: false };
export const GetFiles = () => callList('GetFiles');
export const GetSettings = () => call('GetSettings');
export const OpenOutputFolder = (path) => call('OpenOutputFolder', path);
export const RemoveFiles = (ids) => call('RemoveFiles', ids);
export const SaveSettings = (settings) => call('SaveSettings', settings);
/** The folder chosen, '' when cancelled; the chooser starts in startFolder ('' for its default). */
export const SelectOutputFolder = (startFolder) => callText('SelectOutputFolder', startFolder);
export const StartClean = (request) => call('StartClean', request);

/** "files:added": listener({ files, folderErrors, alreadyListed, error }), the records of a drop or of the command line. */
export function onFilesAdded(listener) {
  shell().on('files:added', (item) => listener({
    ...addedOf(item),
    error: typeof item?.error === 'string' ? item.error : '',
  }));
}

/** "files:progress": listener({ done, total, files }) while an add inspects its files; files are the rows newly read. */
export function onFilesProgress(listener) {
  shell().on('files:progress', (progress) => listener(progress || {}));
}

/** "clean:progress": listener({ index, total, result, file }), file being the row as the service holds it now, or null. */
export function onCleanProgress(listener) {
  shell().on('clean:progress', (progress) => listener(progress || {}));
}

/** "clean:done": listener({ text, copiesFolder, backups, total, cleaned, cancelled, failures }), as cleanDoneOf reads it. */
export function onCleanDone(listener) {
  shell().on('clean:done', (item) => listener(cleanDoneOf(item)));
}
