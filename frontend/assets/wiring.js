// Start-up: ties every control and service event to its handler, then loads
// the settings, the engine status and the queue.

import {
  addFiles,
  addFolder,
  cancelWork,
  chooseOutputFolder,
  clearList,
  clearNow,
  confirmReplacing,
  exportCSV,
  exportJSON,
  openOutputFolder,
  removeSelected,
  showOutputFolder,
  startCleaning,
} from './actions.js';
import * as bridge from './bridge.js';
import { fillCategoryStrip, showCategoryStripFor } from './categories.js';
import { updateControls } from './controls.js';
import { answerConfirmation, hideDialog, openSettings, saveSettings } from './dialogs.js';
import { el } from './dom.js';
import { listenToService } from './events.js';
import { renderInspector } from './inspector-view.js';
import { onKeyDown } from './keys.js';
import { onGridKeyDown } from './queue-keys.js';
import { renderQueue, showTicks, watchQueueViewport } from './queue-view.js';
import { tickableIds } from './rows.js';
import { defaultSettings, state } from './state.js';
import { runStatusAction, showEngineStatus } from './status.js';

function wireControls() {
  el('btn-add-files').addEventListener('click', addFiles);
  el('btn-add-folder').addEventListener('click', addFolder);
  el('btn-remove-selected').addEventListener('click', removeSelected);
  el('btn-clear').addEventListener('click', clearList);
  el('btn-clear-cancel').addEventListener('click', () => hideDialog('clear-modal'));
  el('btn-clear-proceed').addEventListener('click', () => {
    hideDialog('clear-modal');
    clearNow();
  });
  el('select-all').addEventListener('change', (event) => {
    // Files that can only be inspected are never ticked.
    state.selectedIds = event.target.checked ? new Set(tickableIds()) : new Set();
    showTicks();
  });
  el('metadata-search').addEventListener('input', renderInspector);
  el('profile-select').addEventListener('change', (event) => {
    showCategoryStripFor(event.target.value);
    updateControls();
  });
  el('custom-categories').addEventListener('change', updateControls);
  el('btn-status-action').addEventListener('click', runStatusAction);
  el('queue-grid').addEventListener('keydown', onGridKeyDown);
  el('btn-output-folder').addEventListener('click', chooseOutputFolder);
  el('btn-open-output-folder').addEventListener('click', openOutputFolder);
  el('btn-clean').addEventListener('click', () => {
    if (state.currentSettings.replaceOriginal) confirmReplacing();
    else startCleaning(false);
  });
  el('btn-confirm-cancel').addEventListener('click', () => answerConfirmation(false));
  el('btn-confirm-proceed').addEventListener('click', () => answerConfirmation(true));
  el('btn-cancel').addEventListener('click', cancelWork);
  el('btn-export-csv').addEventListener('click', exportCSV);
  el('btn-export-json').addEventListener('click', exportJSON);
  el('btn-settings').addEventListener('click', openSettings);
  el('set-replace-original').addEventListener('change', (event) =>
    el('replace-warning').classList.toggle('hidden', !event.target.checked));
  el('btn-settings-cancel').addEventListener('click', () => hideDialog('settings-modal'));
  el('btn-settings-save').addEventListener('click', saveSettings);
  document.addEventListener('keydown', onKeyDown);
  watchQueueViewport();
}

export async function start() {
  wireControls();
  listenToService();
  fillCategoryStrip();

  try {
    state.currentSettings = { ...defaultSettings, ...(await bridge.GetSettings()) };
  } catch {
    state.currentSettings = { ...defaultSettings };
  }
  el('profile-select').value = state.currentSettings.defaultProfile;
  state.activeOutputFolder = state.currentSettings.lastOutputFolder || '';
  if (state.activeOutputFolder) showOutputFolder(state.activeOutputFolder);
  showCategoryStripFor(el('profile-select').value);

  try {
    showEngineStatus(await bridge.GetEngineStatus());
  } catch (err) {
    showEngineStatus({ ready: false, error: err && err.message ? err.message : String(err) });
  }

  try {
    const files = await bridge.GetFiles();
    if (files.length > 0) state.rows = files;
  } catch {
    // an empty queue is shown
  }
  renderQueue();
  renderInspector();
}
