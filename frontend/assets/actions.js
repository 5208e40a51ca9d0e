// What the toolbar's and the inspector's buttons do: adds, removal, the
// output folder, starting and cancelling a clean, and the exports.

import { addCallEnded, addCallStarted, reportStatus } from './adding.js';
import * as bridge from './bridge.js';
import { tickedCustomCategories } from './categories.js';
import { setBusy, updateControls } from './controls.js';
import { el } from './dom.js';
import { addedStatus, failureText } from './format.js';
import { renderInspector } from './inspector-view.js';
import { renderQueue } from './queue-view.js';
import { appendRecords, removeRows } from './rows.js';
import { DEFAULT_SUFFIX, state } from './state.js';
import { setProgress, setStatus } from './status.js';

/** Appends records to the queue and draws it; nothing when the list is empty. */
export function appendRows(records) {
  if (!appendRecords(records)) return;
  updateControls();
  renderQueue();
}

async function addFrom(dialog, addedText, failurePrefix) {
  addCallStarted();
  let added;
  try {
    added = await dialog();
  } catch (err) {
    addCallEnded(`${failurePrefix}${failureText(err)}`);
    return;
  }
  const { records, folderErrors } = added;
  appendRows(records);
  addCallEnded(records.length > 0 || folderErrors.length > 0
    ? addedStatus(records.length > 0 ? addedText(records.length) : '', folderErrors)
    : '');
}

export function addFiles() {
  return addFrom(bridge.AddFilesDialog, (n) => `Added ${n} file(s).`, 'Could not add files: ');
}

export function addFolder() {
  return addFrom(bridge.AddFolderDialog, (n) => `Added ${n} file(s) from folder.`, 'Could not add folder: ');
}

export async function removeSelected() {
  const ids = [...state.selectedIds];
  try {
    await bridge.RemoveFiles(ids);
  } catch {
    return;
  }
  removeRows(ids);
  state.selectedIds = new Set();
  updateControls();
  renderQueue();
  renderInspector();
}

export async function clearList() {
  try {
    await bridge.ClearFiles();
  } catch {
    return;
  }
  state.rows = [];
  state.selectedIds = new Set();
  state.inspectedId = null;
  updateControls();
  renderQueue();
  renderInspector();
  setStatus('Queue cleared.');
}

/** Shows the output folder as chosen: tooltip and the open-folder button. */
export function showOutputFolder(path) {
  el('btn-output-folder').title = path;
  el('btn-open-output-folder').disabled = false;
}

/** The folder the user picks; '' when cancelled, null when the dialog failed (the status says why). */
async function askOutputFolder() {
  try {
    return (await bridge.SelectOutputFolder()) ?? '';
  } catch (err) {
    setStatus(`Could not choose output folder: ${failureText(err)}`);
    return null;
  }
}

export async function chooseOutputFolder() {
  const path = await askOutputFolder();
  if (!path) return;
  state.activeOutputFolder = path;
  state.currentSettings = { ...state.currentSettings, lastOutputFolder: path };
  try {
    await bridge.SaveSettings(state.currentSettings);
  } catch (err) {
    setStatus(`Could not save settings: ${failureText(err)}`);
    return;
  }
  setStatus(`Output folder set to ${path}`);
  showOutputFolder(path);
}

export async function openOutputFolder() {
  if (!state.activeOutputFolder) return;
  try {
    await bridge.OpenOutputFolder(state.activeOutputFolder);
  } catch (err) {
    setStatus(`Could not open folder: ${failureText(err)}`);
  }
}

export async function startCleaning(replaceOriginal) {
  if (state.selectedIds.size === 0) return;
  if (!replaceOriginal && !state.activeOutputFolder) {
    const path = await askOutputFolder();
    if (path === null) return;
    if (!path) {
      setStatus('Clean cancelled: no output folder selected.');
      return;
    }
    // Used from now on, but neither saved nor shown as the chosen folder.
    state.activeOutputFolder = path;
  }
  const profile = el('profile-select').value;
  state.cleanFraction = 0;
  setBusy(true);
  // A drop may be reporting its progress: the bar and the line are its until it ends.
  if (state.adding === null) setProgress(0);
  reportStatus('Cleaning\u2026');

  const settings = state.currentSettings;
  const request = { fileIds: [...state.selectedIds], profile };
  if (profile === 'custom') request.customCategories = tickedCustomCategories();
  request.outputFolder = state.activeOutputFolder;
  request.suffix = settings.suffix || DEFAULT_SUFFIX;
  request.replaceOriginal = replaceOriginal === true;
  request.preserveTimestamps = Boolean(settings.preserveTimestamps);
  try {
    await bridge.StartClean(request);
  } catch (err) {
    setBusy(false);
    setStatus(`Could not start cleaning: ${failureText(err)}`);
  }
}

/** Cancel stops the running clean and the running add alike; it says nothing itself. */
export function cancelWork() {
  bridge.CancelClean().catch(() => {});
}

export async function exportReport(exporter, savedPrefix) {
  let path;
  try {
    path = await exporter();
  } catch (err) {
    setStatus(`Could not export report: ${failureText(err)}`);
    return;
  }
  if (path) setStatus(`${savedPrefix}${path}`);
}

export const exportCSV = () => exportReport(bridge.ExportMetadataCSV, 'Metadata report saved to ');
export const exportJSON = () => exportReport(bridge.ExportPrivacyReportJSON, 'Privacy report saved to ');
