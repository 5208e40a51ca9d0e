// The service's events: an add's progress and its dropped records, each
// cleaned file and the end of a clean. Handlers change the state at once and
// leave the drawing to the next frame, so a burst of events is drawn once.

import { appendRows, confirmDeletingBackups, openFolder } from './actions.js';
import { endAdd, onAddProgress, reportStatus } from './adding.js';
import * as bridge from './bridge.js';
import { el } from './dom.js';
import { addedStatus, cleaningStatus } from './format.js';
import { replaceRow, rowById } from './rows.js';
import { changed, focusSoon, state } from './state.js';

/** A file is done: the bar moves on, its row is replaced by the service's, and the line names the next file. */
function onCleanProgress({ index, total, file }) {
  const count = Number(total);
  const clean = state.cleaning;
  if (clean && count > 0) {
    const done = Math.min(Number(index) + 1, count);
    Object.assign(clean, { done, total: count });
    // The last file's line stays until the batch reports its end.
    const next = done < count ? rowById(clean.ids[done]) : undefined;
    if (next) reportStatus(cleaningStatus(done + 1, count, next.name ?? ''));
  }
  // No file: the row has left the queue.
  replaceRow(file);
  changed();
}

/** The batch ended: the service's line, with "Open folder" for copies or "Delete backups" for backups kept. */
function onCleanDone({ text, copiesFolder, backups }) {
  state.cleaning = null;
  // Cancel goes away: the focus goes back to the queue it was working on.
  if (document.activeElement === el('cancel') || state.focusWanted === 'cancel') focusSoon('queueGrid');
  let action = null;
  if (copiesFolder) action = { label: 'Open folder', run: () => openFolder(copiesFolder) };
  // Stays while its question is open, so that Cancel gives the focus back to it.
  else if (backups > 0) action = { label: 'Delete backups', stays: true, run: () => confirmDeletingBackups(backups, text) };
  reportStatus(text, action);
  changed();
}

function onFilesAdded({ files, folderErrors, alreadyListed, error }) {
  appendRows(files);
  if (error) endAdd(`Drop error: ${error}`);
  else if (files.length > 0 || folderErrors.length > 0 || alreadyListed > 0) {
    endAdd(addedStatus(files.length > 0 ? `Added ${files.length} file(s) via drag & drop.` : '', folderErrors, alreadyListed));
  } else endAdd('');
}

export function listenToService() {
  bridge.onFilesProgress(onAddProgress);
  bridge.onFilesAdded(onFilesAdded);
  bridge.onCleanProgress(onCleanProgress);
  bridge.onCleanDone(onCleanDone);
}
