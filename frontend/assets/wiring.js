// Start-up: ties every control and service event to its handler, adds the
// views in the order they are drawn, then reads the catalog, the settings,
// the engine status and the queue.

import {
  addFiles,
  addFolder,
  cancelWork,
  chooseDestination,
  clearList,
  clearNow,
  confirmReplacing,
  exportCSV,
  exportJSON,
  openOutputFolder,
  removeSelected,
  startCleaning,
  tickTheRest,
} from './actions.js';
import * as bridge from './bridge.js';
import { catalogOf } from './catalog.js';
import { drawControls } from './controls.js';
import {
  answerConfirmation, drawDialogs, editSettings, hideDialog, openSettings, saveSettings,
} from './dialogs.js';
import { drawGuidance } from './guidance-view.js';
import { el } from './dom.js';
import { listenToService } from './events.js';
import { failureText } from './format.js';
import { drawInspector, wireInspector } from './inspector-view.js';
import { onKeyDown } from './keys.js';
import { onGridKeyDown } from './queue-keys.js';
import { drawQueue, watchQueueViewport } from './queue-view.js';
import { tickableIds } from './rows.js';
import { addView, changed, defaultSettings, state } from './state.js';
import { drawEngine, drawProgress, drawStatus, runStatusAction, setStatus, showEngineStatus } from './status.js';

/** The element asked for by focusSoon takes the focus, once everything else is drawn. */
function drawFocus() {
  const name = state.focusWanted;
  if (name === null) return;
  state.focusWanted = null;
  el(name).focus();
}

function wireControls() {
  el('addFiles').addEventListener('click', addFiles);
  el('addFolder').addEventListener('click', addFolder);
  el('removeSelected').addEventListener('click', removeSelected);
  el('clear').addEventListener('click', clearList);
  el('clearCancel').addEventListener('click', hideDialog);
  el('clearProceed').addEventListener('click', () => {
    hideDialog();
    clearNow();
  });
  el('selectAll').addEventListener('change', (event) => {
    // Files that can only be inspected are never ticked; the filter's hidden rows keep their ticks.
    const shown = tickableIds();
    if (event.target.checked) for (const id of shown) state.selectedIds.add(id);
    else for (const id of shown) state.selectedIds.delete(id);
    changed();
  });
  el('queueFilter').addEventListener('input', (event) => {
    state.queueFilter = event.target.value;
    changed();
  });
  el('metadataSearch').addEventListener('input', (event) => {
    state.filter = event.target.value;
    changed();
  });
  el('profileSelect').addEventListener('change', (event) => {
    state.profile = event.target.value;
    changed();
  });
  el('customCategories').addEventListener('change', (event) => {
    const box = event.target;
    if (!(box instanceof HTMLInputElement) || box.type !== 'checkbox') return;
    if (box.checked) state.customCategories.add(box.value);
    else state.customCategories.delete(box.value);
    changed();
  });
  el('statusAction').addEventListener('click', runStatusAction);
  el('details').addEventListener('click', () => {
    state.detailsOpen = !state.detailsOpen;
    changed();
  });
  el('cleanRest').addEventListener('click', tickTheRest);
  el('queueGrid').addEventListener('keydown', onGridKeyDown);
  el('destination').addEventListener('change', (event) => chooseDestination(event.target.value));
  el('openOutputFolder').addEventListener('click', openOutputFolder);
  el('clean').addEventListener('click', () => {
    if (state.currentSettings.replaceOriginal) confirmReplacing();
    else startCleaning(false);
  });
  el('confirmCancel').addEventListener('click', () => answerConfirmation(false));
  el('confirmProceed').addEventListener('click', () => answerConfirmation(true));
  el('cancel').addEventListener('click', cancelWork);
  el('exportCsv').addEventListener('click', exportCSV);
  el('exportJson').addEventListener('click', exportJSON);
  el('settings').addEventListener('click', openSettings);
  el('setDefaultProfile').addEventListener('change', (event) => editSettings('defaultProfile', event.target.value));
  for (const type of ['input', 'change']) {
    el('setSuffix').addEventListener(type, (event) => editSettings('suffix', event.target.value));
  }
  el('setPreserveTimestamps').addEventListener('change', (event) => editSettings('preserveTimestamps', event.target.checked));
  el('setKeepBackups').addEventListener('change', (event) => editSettings('keepBackups', event.target.checked));
  el('setReplaceOriginal').addEventListener('change', (event) => editSettings('replaceOriginal', event.target.checked));
  el('settingsCancel').addEventListener('click', hideDialog);
  el('settingsSave').addEventListener('click', saveSettings);
  document.addEventListener('keydown', onKeyDown);
  watchQueueViewport();
  el('emptyAddFiles').addEventListener('click', addFiles);
  el('emptyAddFolder').addEventListener('click', addFolder);
  el('shortcutsClose').addEventListener('click', hideDialog);
  wireInspector();
}

function addViews() {
  addView(drawControls);
  addView(drawQueue);
  addView(drawInspector);
  addView(drawGuidance);
  addView(drawStatus);
  addView(drawProgress);
  addView(drawEngine);
  // After the views whose buttons a closing dialog may give the focus back to.
  addView(drawDialogs);
  addView(drawFocus);
}

export async function start() {
  wireControls();
  addViews();
  listenToService();

  // The page starts without the catalog too: it then offers no profile nor category, and says why.
  let catalogProblem = '';
  try {
    state.catalog = catalogOf(await bridge.GetCatalog());
  } catch (err) {
    catalogProblem = `Could not read the categories and profiles: ${failureText(err)}`;
  }

  try {
    state.currentSettings = { ...defaultSettings, ...(await bridge.GetSettings()) };
  } catch {
    state.currentSettings = { ...defaultSettings };
  }
  state.profile = state.currentSettings.defaultProfile;
  state.activeOutputFolder = state.currentSettings.lastOutputFolder || '';
  state.shownOutputFolder = state.activeOutputFolder;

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
  // Said last: a missing engine shows in its badge as well.
  if (catalogProblem) setStatus(catalogProblem);
  changed();
}
