// The service's events: an add's progress and its dropped records, each
// cleaned file and the end of a clean. Handlers change the state at once and
// leave the drawing to the next frame, so a burst of events is drawn once.

import { addedText, appendRows, confirmDeletingBackups, openFolder } from './actions.js';
import { endAdd, onAddProgress, reportStatus } from './adding.js';
import * as bridge from './bridge.js';
import { el } from './dom.js';
import { addedStatus, cleaningStatus } from './format.js';
import { isCleaned, replaceRow, rowById } from './rows.js';
import { changed, focusSoon, state } from './state.js';

/**
 * A file is done: the bar moves on, its row is replaced by the service's (a
 * cleaned row is unticked: Clean is done with it), and the line names the
 * next file.
 */
function onCleanProgress({ index, total, result, file }) {
  const count = Number(total);
  const clean = state.cleaning;
  if (clean && count > 0) {
    const done = Math.min(Number(index) + 1, count);
    Object.assign(clean, { done, total: count });
    // The last file's line stays until the batch reports its end.
    const next = done < count ? rowById(clean.ids[done]) : undefined;
    if (next) reportStatus(cleaningStatus(done + 1, count, next.name ?? ''), null, { quiet: true });
  }
  // No file: the row has left the queue.
  replaceRow(file);
  const id = file?.id ?? result?.fileId;
  if (id !== undefined && (result?.success === true || (file && isCleaned(file)))) {
    state.selectedIds.delete(id);
    clean?.cleanedIds.add(id);
  }
  changed();
}

/**
 * The batch ended: the service's line, with "Open folder" for copies or
 * "Delete backups" for backups kept, "Details" when files failed and "Clean
 * the rest" when not every file was cleaned.
 */
function onCleanDone({ text, copiesFolder, backups, total, cleaned, failures }) {
  const batch = state.cleaning;
  state.cleaning = null;
  // Cancel goes away: the focus goes back to the queue it was working on.
  if (document.activeElement === el('cancel') || state.focusWanted === 'cancel') focusSoon('queueGrid');
  let action = null;
  if (copiesFolder) action = { label: 'Open folder', run: () => openFolder(copiesFolder) };
  // Stays while its question is open, so that Cancel gives the focus back to it.
  else if (backups > 0) action = { label: 'Delete backups', stays: true, run: () => confirmDeletingBackups(backups, text) };
  const rest = batch && cleaned < total
    ? batch.ids.filter((id) => !batch.cleanedIds.has(id) && !isCleaned(rowById(id))) : [];
  reportStatus(text, action, { failures, rest });
  changed();
}

function onFilesAdded({ files, folderErrors, alreadyListed, error }) {
  const before = state.rows.length;
  appendRows(files);
  // Rows that came with the add's reports count as well as those that come now.
  const count = Math.max(files.length, state.rows.length - before);
  if (error) endAdd(`Drop error: ${error}`);
  else if (count > 0 || folderErrors.length > 0 || alreadyListed > 0) {
    endAdd(addedStatus(count > 0 ? addedText(count) : '', folderErrors, alreadyListed));
  } else endAdd('');
}

export function listenToService() {
  bridge.onFilesProgress(onAddProgress);
  bridge.onFilesAdded(onFilesAdded);
  bridge.onCleanProgress(onCleanProgress);
  bridge.onCleanDone(onCleanDone);
}
