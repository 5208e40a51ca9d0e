// The dialogs: settings, the confirmation (before replacing originals or
// deleting backups), the one before clearing a long list, and the list of
// keyboard shortcuts. state.dialog
// says which one is open and what it shows; closing one gives the focus back
// to the control that opened it.

import * as bridge from './bridge.js';
import { fillProfiles } from './controls.js';
import { el, setText } from './dom.js';
import { failureText } from './format.js';
import { DEFAULT_SUFFIX, changed, focusSoon, state } from './state.js';
import { setStatus } from './status.js';

/** Each dialog's element and the element that takes the focus when it opens. */
const DIALOGS = {
  settings: { modal: 'settingsModal', focus: 'setDefaultProfile' },
  confirm: { modal: 'confirmModal', focus: 'confirmCancel' },
  clear: { modal: 'clearModal', focus: 'clearCancel' },
  shortcuts: { modal: 'shortcutsModal', focus: 'shortcutsClose' },
};

/** The element that had the focus when the open dialog was asked for. */
let opener = null;

export function anyDialogOpen() {
  return state.dialog !== null;
}

/** Opens a dialog: dialog is what state.dialog holds while it is open. */
export function showDialog(dialog) {
  if (state.dialog === null) opener = document.activeElement;
  state.dialog = dialog;
  changed();
}

export function hideDialog() {
  state.dialog = null;
  changed();
}

/**
 * Asks in the confirmation dialog: its heading, its text, the proceed
 * button's label, and what proceeding runs. Cancel has the focus.
 */
export function askToConfirm({ heading, text, proceed, run }) {
  showDialog({ name: 'confirm', heading, text, proceed, run });
}

/** The confirmation's answer: it closes, and on proceed the question's action runs. */
export function answerConfirmation(proceed) {
  const run = state.dialog?.name === 'confirm' ? state.dialog.run : null;
  hideDialog();
  if (proceed && run) run();
}

/** Escape: the open dialog is cancelled as its Cancel button would; answers whether there was one. */
export function cancelOpenDialog() {
  if (state.dialog === null) return false;
  if (state.dialog.name === 'confirm') answerConfirmation(false);
  else hideDialog();
  return true;
}

/** The keyboard shortcuts: a fixed list in the document. */
export function openShortcuts() {
  showDialog({ name: 'shortcuts' });
}

export function openSettings() {
  const s = state.currentSettings;
  showDialog({
    name: 'settings',
    draft: {
      defaultProfile: s.defaultProfile,
      suffix: s.suffix ?? '',
      preserveTimestamps: Boolean(s.preserveTimestamps),
      keepBackups: s.keepBackups !== false,
      replaceOriginal: Boolean(s.replaceOriginal),
    },
  });
}

/** A field of the settings dialog was edited: the draft takes its value. */
export function editSettings(field, value) {
  if (state.dialog?.name !== 'settings') return;
  state.dialog.draft[field] = value;
  changed();
}

export async function saveSettings() {
  const dialog = state.dialog;
  if (dialog?.name !== 'settings') return;
  const { draft } = dialog;
  const suffix = draft.suffix.trim();
  // Refused before anything changes: the service says what it would refuse
  // to save, in its own words.
  let problem;
  try {
    problem = await bridge.CheckSuffix(suffix);
  } catch (err) {
    problem = failureText(err);
  }
  // Cancelled while the suffix was checked: nothing is saved.
  if (state.dialog !== dialog) return;
  if (problem) {
    setStatus(`Could not save settings: ${problem}`);
    focusSoon('setSuffix');
    return;
  }
  state.currentSettings = {
    ...state.currentSettings,
    defaultProfile: draft.defaultProfile,
    suffix: suffix || DEFAULT_SUFFIX,
    preserveTimestamps: draft.preserveTimestamps,
    keepBackups: draft.keepBackups,
    replaceOriginal: draft.replaceOriginal,
  };
  try {
    await bridge.SaveSettings(state.currentSettings);
  } catch (err) {
    // The dialog stays open; the new values are already in use.
    setStatus(`Could not save settings: ${failureText(err)}`);
    return;
  }
  state.profile = state.currentSettings.defaultProfile;
  if (state.dialog === dialog) hideDialog();
  setStatus('Settings saved.');
}

function setChecked(box, checked) {
  if (box.checked !== checked) box.checked = checked;
}

/** The draft the settings fields were filled from. */
let filledDraft = null;

/** Fills the fields from a new draft; edits then flow into the draft through the fields' events. */
function drawSettingsFields({ draft }) {
  if (draft !== filledDraft) {
    filledDraft = draft;
    fillProfiles(el('setDefaultProfile'), draft.defaultProfile);
    el('setSuffix').value = draft.suffix;
    setChecked(el('setPreserveTimestamps'), draft.preserveTimestamps);
    setChecked(el('setKeepBackups'), draft.keepBackups);
    setChecked(el('setReplaceOriginal'), draft.replaceOriginal);
  }
  el('replaceWarning').classList.toggle('hidden', !draft.replaceOriginal);
}

function drawContent(dialog) {
  if (dialog.name === 'settings') drawSettingsFields(dialog);
  else if (dialog.name === 'confirm') {
    setText(el('confirmHeading'), dialog.heading);
    setText(el('confirmText'), dialog.text);
    setText(el('confirmProceed'), dialog.proceed);
  } else if (dialog.name === 'clear') setText(el('clearText'), dialog.text);
}

function canTakeFocus(node) {
  return node instanceof HTMLElement && node.isConnected && !node.disabled
    && node.getClientRects().length > 0 && !node.closest('.hidden, [inert]');
}

let drawnName = null;

/** Shows the open dialog and hides the others; nothing behind an open dialog can be reached, by pointer or keyboard. */
export function drawDialogs() {
  const dialog = state.dialog;
  const name = dialog?.name ?? null;
  for (const [key, { modal }] of Object.entries(DIALOGS)) el(modal).classList.toggle('hidden', key !== name);
  el('app').inert = name !== null;
  if (dialog) drawContent(dialog);
  if (name === drawnName) return;
  const closed = drawnName !== null && name === null;
  drawnName = name;
  if (name !== null) {
    el(DIALOGS[name].focus).focus();
    return;
  }
  const back = opener;
  opener = null;
  // A focus asked for by what the dialog's answer started goes first.
  if (!closed || state.focusWanted !== null) return;
  if (canTakeFocus(back)) back.focus();
  else el('queueGrid').focus();
}
