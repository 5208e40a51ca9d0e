// The service's events: an add's progress and its dropped records, each
// cleaned file and the end of a clean. Handlers change the state at once and
// leave the drawing to the next frame, so a burst of events is drawn once.

import { appendRows } from './actions.js';
import { endAdd, onAddProgress, reportStatus } from './adding.js';
import * as bridge from './bridge.js';
import { setBusy } from './controls.js';
import { addedStatus, summariseCleanResults } from './format.js';
import { renderInspector } from './inspector-view.js';
import { renderQueue } from './queue-view.js';
import { applyCleanResult } from './rows.js';
import { state } from './state.js';
import { setProgress } from './status.js';

function onCleanProgress(progress) {
  const total = Number(progress.total);
  if (total > 0) {
    state.cleanFraction = (Number(progress.index) + 1) / total;
    if (state.adding === null) setProgress(state.cleanFraction);
  }
  const result = progress.result;
  if (!result) return;
  const before = applyCleanResult(result);
  if (!before) return;
  renderQueue();
  if (result.fileId === state.inspectedId) renderInspector();
  reportStatus(summariseCleanResults([result], [before]));
}

function onCleanDone(results) {
  setBusy(false);
  state.cleanFraction = 0;
  if (state.adding === null) setProgress(0);
  for (const result of results) applyCleanResult(result);
  renderQueue();
  renderInspector();
  reportStatus(summariseCleanResults(results, state.rows));
}

function onFilesAdded(records, errorText, folderErrors) {
  appendRows(records);
  if (errorText) endAdd(`Drop error: ${errorText}`);
  else if (records.length > 0 || folderErrors.length > 0) {
    endAdd(addedStatus(records.length > 0 ? `Added ${records.length} file(s) via drag & drop.` : '', folderErrors));
  } else endAdd('');
}

export function listenToService() {
  bridge.onFilesProgress(onAddProgress);
  bridge.onFilesAdded(onFilesAdded);
  bridge.onCleanProgress(onCleanProgress);
  bridge.onCleanDone(onCleanDone);
}
