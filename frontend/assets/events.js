// The service's events: an add's progress and its dropped records, each
// cleaned file and the end of a clean. Handlers change the state at once and
// leave the drawing to the next frame, so a burst of events is drawn once.

import { appendRows, confirmDeletingBackups, openFolder } from './actions.js';
import { endAdd, onAddProgress, reportStatus } from './adding.js';
import * as bridge from './bridge.js';
import { setBusy } from './controls.js';
import { el } from './dom.js';
import { addedStatus, cleaningStatus, finishStatus, keptBackupCount } from './format.js';
import { renderInspector } from './inspector-view.js';
import { renderQueue } from './queue-view.js';
import { applyCleanResult, rowById } from './rows.js';
import { state } from './state.js';
import { setProgress } from './status.js';

/** A file is done: the bar moves on, its row changes, and the line names the next file. */
function onCleanProgress(progress) {
  const total = Number(progress.total);
  const clean = state.cleaning;
  if (total > 0) {
    const done = Math.min(Number(progress.index) + 1, total);
    if (clean) Object.assign(clean, { done, total });
    if (state.adding === null) setProgress(done, total);
    // The last file's line stays until the batch reports its end.
    const next = clean && done < total ? rowById(clean.ids[done]) : undefined;
    if (next) reportStatus(cleaningStatus(done + 1, total, next.name ?? ''));
  }
  const result = progress.result;
  if (!result) return;
  if (!applyCleanResult(result)) return;
  renderQueue();
  if (result.fileId === state.inspectedId) renderInspector();
}

// Notices of the batch under way (what a killed run left and it removed):
// they join its finish line, which nothing overwrites.
let notices = [];

function onCleanNotice(text) {
  if (text) notices.push(text);
}

function onCleanDone(results) {
  const folder = state.cleaning?.folder ?? '';
  state.cleaning = null;
  const hadFocus = document.activeElement === el('btn-cancel');
  setBusy(false);
  if (state.adding === null) setProgress(0, 0);
  for (const result of results) applyCleanResult(result);
  renderQueue();
  renderInspector();
  // Copies were written when any file succeeded outside replace mode.
  const copies = folder !== '' && results.some((result) => result && result.success);
  const backups = folder === '' ? keptBackupCount(results) : 0;
  const text = [finishStatus(results, state.rows, copies ? folder : ''), ...notices].join(' ');
  notices = [];
  let action = null;
  if (copies) action = { label: 'Open folder', run: () => openFolder(folder) };
  // Stays while its question is open, so that Cancel gives the focus back to it.
  else if (backups > 0) action = { label: 'Delete backups', stays: true, run: () => confirmDeletingBackups(backups, text) };
  reportStatus(text, action);
  // Cancel is gone: the focus goes back to the queue it was working on.
  if (hadFocus) el('queue-grid').focus();
}

function onFilesAdded({ records, folderErrors, alreadyListed }, errorText) {
  appendRows(records);
  if (errorText) endAdd(`Drop error: ${errorText}`);
  else if (records.length > 0 || folderErrors.length > 0 || alreadyListed > 0) {
    endAdd(addedStatus(records.length > 0 ? `Added ${records.length} file(s) via drag & drop.` : '', folderErrors, alreadyListed));
  } else endAdd('');
}

export function listenToService() {
  bridge.onFilesProgress(onAddProgress);
  bridge.onFilesAdded(onFilesAdded);
  bridge.onCleanProgress(onCleanProgress);
  bridge.onCleanNotice(onCleanNotice);
  bridge.onCleanDone(onCleanDone);
}
