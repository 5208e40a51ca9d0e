// What the toolbar's and the inspector's buttons do: adds, removal, the
// output folder, starting and cancelling a clean, and the exports.

import { addCallEnded, addCallStarted, reportStatus } from './adding.js';
import * as bridge from './bridge.js';
import { customCategories } from './catalog.js';
import { askToConfirm, showDialog } from './dialogs.js';
import { el } from './dom.js';
import { addedStatus, cleaningStatus, counted, deletedBackupsStatus, failureText, groupedNumber } from './format.js';
import { appendRecords, canClean, cleanableTicked, isCleaned, removeRows, rowById } from './rows.js';
import { CUSTOM_PROFILE, DEFAULT_SUFFIX, changed, focusSoon, state } from './state.js';
import { announce, setStatus } from './status.js';

/** Clear List asks first when more rows than this would go. */
const CLEAR_WITHOUT_ASKING = 5;

/** Appends records to the queue; nothing when the list is empty. */
export function appendRows(records) {
  if (appendRecords(records)) changed();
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
  const { files, folderErrors, alreadyListed } = added;
  appendRows(files);
  addCallEnded(files.length > 0 || folderErrors.length > 0 || alreadyListed > 0
    ? addedStatus(files.length > 0 ? addedText(files.length) : '', folderErrors, alreadyListed)
    : '');
}

/** What the status line says of the files an add queued: "Added 3 files." */
export function addedText(count) {
  return `Added ${counted(count, 'file', 'files')}.`;
}

export function addFiles() {
  return addFrom(bridge.AddFilesDialog, addedText, 'Could not add files: ');
}

export function addFolder() {
  return addFrom(bridge.AddFolderDialog, addedText, 'Could not add folder: ');
}

/** Puts removed files back at the end of the queue (as new rows: ticks and places are not kept). */
function undoRemoval(paths) {
  return addFrom(() => bridge.AddPaths(paths), addedText, 'Could not add files: ');
}

/** Removes the rows of ids, says how many went, and offers to put them back until the next line. */
async function removeIds(ids) {
  const paths = ids.map((id) => rowById(id)?.path).filter((path) => typeof path === 'string' && path !== '');
  try {
    await bridge.RemoveFiles(ids);
  } catch {
    return;
  }
  removeRows(ids);
  for (const id of ids) state.selectedIds.delete(id);
  changed();
  const removed = `Removed ${counted(ids.length, 'file', 'files')}.`;
  if (paths.length === 0) {
    setStatus(removed);
    return;
  }
  setStatus(`${removed} Undo with Ctrl+Z.`, { label: 'Undo', undo: true, run: () => undoRemoval(paths) });
}

export function removeSelected() {
  return removeIds([...state.selectedIds]);
}

/** Removes one row: the row under the keyboard focus when nothing is ticked. */
export function removeRow(id) {
  return removeIds([id]);
}

/** Clear List: at once for a short list, after asking for a longer one. */
export function clearList() {
  const count = state.rows.length;
  if (count <= CLEAR_WITHOUT_ASKING) return clearNow();
  showDialog({ name: 'clear', text: `This removes all ${counted(count, 'file', 'files')} from the list. The files themselves are not changed.` });
  return Promise.resolve();
}

export async function clearNow() {
  try {
    await bridge.ClearFiles();
  } catch {
    return;
  }
  state.rows = [];
  state.selectedIds = new Set();
  state.inspectedId = null;
  setStatus('Queue cleared.');
  // The button that had the focus is off now.
  if (document.activeElement === el('clear') || document.activeElement === document.body) focusSoon('queueGrid');
}

/** The folder of a path: all before its last separator. */
function folderOf(path) {
  const at = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return at > 0 ? path.slice(0, at) : '';
}

/** Where the folder chooser starts: the output folder, else the folder of the first queued file. */
function chooserStart() {
  if (state.activeOutputFolder) return state.activeOutputFolder;
  const first = state.rows.find((row) => typeof row.path === 'string' && row.path !== '');
  return first ? folderOf(first.path) : '';
}

/** The folder the user picks; '' when cancelled, null when the dialog failed (the status says why). */
async function askOutputFolder() {
  try {
    return (await bridge.SelectOutputFolder(chooserStart())) ?? '';
  } catch (err) {
    setStatus(`Could not choose output folder: ${failureText(err)}`);
    return null;
  }
}

/** Saves the settings as they are now; answers whether the service kept them (the status says why not). */
async function saveSettingsNow() {
  try {
    await bridge.SaveSettings(state.currentSettings);
    return true;
  } catch (err) {
    setStatus(`Could not save settings: ${failureText(err)}`);
    return false;
  }
}

/** "Choose…": a folder for the cleaned copies, kept in the settings at once; the copies mode with it. */
export async function chooseOutputFolder() {
  const path = await askOutputFolder();
  if (!path) {
    changed();
    return;
  }
  state.activeOutputFolder = path;
  state.currentSettings = { ...state.currentSettings, lastOutputFolder: path, replaceOriginal: false };
  if (!await saveSettingsNow()) return;
  state.shownOutputFolder = path;
  setStatus(`Output folder set to ${path}`);
}

/** The destination menu: cleaned copies, another folder, or the originals replaced, saved at once. */
export async function chooseDestination(choice) {
  if (choice === 'choose') {
    await chooseOutputFolder();
    return;
  }
  const replaceOriginal = choice === 'replace';
  if (Boolean(state.currentSettings.replaceOriginal) === replaceOriginal) return;
  state.currentSettings = { ...state.currentSettings, replaceOriginal };
  changed();
  if (!await saveSettingsNow()) return;
  setStatus(replaceOriginal
    ? 'Clean replaces the original files. A backup of each is made first.'
    : 'Clean saves cleaned copies. The originals are not changed.');
}

/** Opens a folder in the file manager; a failure is said on the status line. */
export async function openFolder(path) {
  try {
    await bridge.OpenOutputFolder(path);
  } catch (err) {
    setStatus(`Could not open folder: ${failureText(err)}`);
  }
}

export function openOutputFolder() {
  if (!state.activeOutputFolder) return Promise.resolve();
  return openFolder(state.activeOutputFolder);
}

export async function startCleaning(replaceOriginal) {
  if (cleanableTicked().length === 0) return;
  if (!replaceOriginal && !state.activeOutputFolder) {
    const path = await askOutputFolder();
    if (path === null) return;
    if (!path) {
      setStatus('Clean cancelled: no output folder selected.');
      return;
    }
    // Kept as the chosen folder, as one chosen from the destination menu is.
    state.activeOutputFolder = path;
    state.shownOutputFolder = path;
    state.currentSettings = { ...state.currentSettings, lastOutputFolder: path };
    if (!await saveSettingsNow()) return;
  }
  const profile = state.profile;
  // Read-only files may have been ticked before their records said so: they are not sent.
  const ids = cleanableTicked();
  state.cleaning = { ids, done: 0, total: ids.length, cleanedIds: new Set() };
  focusSoon('cancel');
  announce(`Cleaning ${counted(ids.length, 'file', 'files')}.`);
  // A drop may be reporting its progress: the line is its until it ends.
  reportStatus(cleaningStatus(1, ids.length, rowById(ids[0])?.name ?? ''), null, { quiet: true });

  const settings = state.currentSettings;
  const request = { fileIds: ids, profile };
  // In the strip's order, whatever the order of the ticks.
  if (profile === CUSTOM_PROFILE) {
    request.customCategories = customCategories().map((c) => c.name).filter((name) => state.customCategories.has(name));
  }
  request.outputFolder = state.activeOutputFolder;
  request.suffix = settings.suffix || DEFAULT_SUFFIX;
  request.replaceOriginal = replaceOriginal === true;
  request.preserveTimestamps = Boolean(settings.preserveTimestamps);
  // Only an explicit "no" lets the backups go.
  request.keepBackups = settings.keepBackups !== false;
  try {
    await bridge.StartClean(request);
  } catch (err) {
    state.cleaning = null;
    setStatus(`Could not start cleaning: ${failureText(err)}`);
    // Cancel goes away: Clean takes the focus that waited for it.
    if (state.focusWanted === 'cancel' || document.activeElement === el('cancel')
      || document.activeElement === document.body) focusSoon('clean');
  }
}

/** The question before a clean in place: how many files, and where each backup goes. */
export function replaceQuestion(count, keepBackups) {
  const backups = keepBackups
    ? ''
    : ' The backup is deleted once its file is cleaned and checked.';
  return {
    heading: `Replace ${counted(count, 'file', 'files')}?`,
    text: `Each original is first copied to NAME.bak.EXT beside it.${backups}`,
  };
}

/** A clean in place asks first, saying how many files and where the backups go. */
export function confirmReplacing() {
  const { heading, text } = replaceQuestion(cleanableTicked().length, state.currentSettings.keepBackups !== false);
  askToConfirm({ heading, text, proceed: 'Replace Originals', run: () => startCleaning(true) });
}

/**
 * "Clean the rest": ticks the rows of the last batch that were not cleaned
 * (failed, cancelled or never started) and that can still be cleaned; the
 * ticks of other rows go, so that Clean counts just these.
 */
export function tickTheRest() {
  const ids = state.status.rest.filter((id) => {
    const row = rowById(id);
    return canClean(row) && !isCleaned(row);
  });
  state.selectedIds = new Set(ids);
  announce(`Ticked ${counted(ids.length, 'file', 'files')} not cleaned.`);
  focusSoon('clean');
}

/**
 * The finish line's "Delete backups": asks first, then has the service delete
 * the backups of the clean that just ended (it alone knows which they are).
 * While they go, the line stays without its button.
 */
export function confirmDeletingBackups(count, finishText) {
  askToConfirm({
    heading: 'Delete backups?',
    text: count === 1
      ? 'Delete the backup this clean made? It holds the original metadata.'
      : `Delete the ${groupedNumber(count)} backups this clean made? They hold the original metadata.`,
    proceed: 'Delete Backups',
    run: async () => {
      setStatus(finishText);
      try {
        setStatus(deletedBackupsStatus(await bridge.DeleteBackups()));
      } catch (err) {
        setStatus(`Could not delete backups: ${failureText(err)}`);
      }
    },
  });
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

export const exportCSV = () => exportReport(bridge.ExportMetadataCsv, 'Metadata report saved to ');
export const exportJSON = () => exportReport(bridge.ExportPrivacyReportJson, 'Privacy report saved to ');
