// Thin wrappers over the shell's bridge (window.nimbrel): one per service
// method the page uses, and one per event. Lists that arrive as null are
// handed on as empty lists.

import { addedOf, listOf } from './format.js';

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

/**
 * Adds answer { records, folderErrors, alreadyListed }: the folders that could
 * not be read and the count of paths queued already come beside the rows.
 */
export const AddFilesDialog = async () => addedOf(await call('AddFilesDialog'));
export const AddFolderDialog = async () => addedOf(await call('AddFolderDialog'));
export const AddPaths = async (paths) => addedOf(await call('AddPaths', paths));
export const CancelClean = () => call('CancelClean');
export const ClearFiles = () => call('ClearFiles');
/** Answers { deleted, failures }: the backups deleted, and why each other one was not. */
export const DeleteBackups = () => call('DeleteBackups');
export const ExportMetadataCSV = () => callText('ExportMetadataCSV');
export const ExportPrivacyReportJSON = () => callText('ExportPrivacyReportJSON');
export const GetEngineStatus = async () => (await call('GetEngineStatus')) || { ready: false };
export const GetFiles = () => callList('GetFiles');
export const GetSettings = () => call('GetSettings');
export const OpenOutputFolder = (path) => call('OpenOutputFolder', path);
export const RemoveFiles = (ids) => call('RemoveFiles', ids);
export const SaveSettings = (settings) => call('SaveSettings', settings);
export const SelectOutputFolder = () => callText('SelectOutputFolder');
export const StartClean = (request) => call('StartClean', request);

/**
 * "files:added": listener({ records, folderErrors, alreadyListed }, errorText).
 * The records come as a list, with the unread folders as a third item when
 * there are any, or as one object in the form of an add's answer.
 */
export function onFilesAdded(listener) {
  shell().on('files:added', (records, errorText, folderErrors) => {
    const answer = Array.isArray(records) || !records || typeof records !== 'object'
      ? { files: records, folderErrors }
      : { folderErrors, ...records };
    listener(addedOf(answer), typeof errorText === 'string' ? errorText : '');
  });
}

/** "files:progress": listener({ done, total }) while an add inspects its files. */
export function onFilesProgress(listener) {
  shell().on('files:progress', (progress) => listener(progress || {}));
}

/** "clean:progress": listener(progress). */
export function onCleanProgress(listener) {
  shell().on('clean:progress', (progress) => listener(progress || {}));
}

/** "clean:notice": listener(text), what a batch did besides cleaning files. */
export function onCleanNotice(listener) {
  shell().on('clean:notice', (text) => listener(String(text ?? '')));
}

/** "clean:done": listener(results). */
export function onCleanDone(listener) {
  shell().on('clean:done', (results) => listener(listOf(results)));
}
