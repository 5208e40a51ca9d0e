// The dialogs: settings, the confirmation (before replacing originals or
// deleting backups), and the one before clearing a long list. Closing one
// gives the focus back to the control that opened it.

import * as bridge from './bridge.js';
import { showCategoryStripFor } from './categories.js';
import { updateControls } from './controls.js';
import { el } from './dom.js';
import { failureText, suffixProblem } from './format.js';
import { DEFAULT_SUFFIX, state } from './state.js';
import { setStatus } from './status.js';

export function anyDialogOpen() {
  return [...document.querySelectorAll('.modal')].some((m) => !m.classList.contains('hidden'));
}

/** dialog id -> the element that had the focus when it opened. */
const openers = new Map();

/** Each dialog's Cancel: what Escape presses. */
const cancelButtons = {
  'settings-modal': 'btn-settings-cancel',
  'confirm-modal': 'btn-confirm-cancel',
  'clear-modal': 'btn-clear-cancel',
};

/** What the confirmation's proceed button does, set by the question it asks. */
let onConfirm = null;

/**
 * Asks in the confirmation dialog: its heading, its text, the proceed
 * button's label, and what proceeding runs. Cancel has the focus.
 */
export function askToConfirm({ heading, text, proceed, run }) {
  el('confirm-heading').textContent = heading;
  el('confirm-text').textContent = text;
  el('btn-confirm-proceed').textContent = proceed;
  onConfirm = run;
  showDialog('confirm-modal', 'btn-confirm-cancel');
}

/** The confirmation's answer: it closes, and on proceed the question's action runs. */
export function answerConfirmation(proceed) {
  const run = onConfirm;
  onConfirm = null;
  hideDialog('confirm-modal');
  if (proceed && run) run();
}

export function showDialog(id, focusId) {
  if (!openers.has(id)) openers.set(id, document.activeElement);
  el(id).classList.remove('hidden');
  // Nothing behind an open dialog can be reached, by pointer or keyboard.
  el('app').inert = true;
  el(focusId)?.focus();
}

function canTakeFocus(node) {
  return node instanceof HTMLElement && node.isConnected && !node.disabled
    && node.getClientRects().length > 0 && !node.closest('.hidden, [inert]');
}

export function hideDialog(id) {
  el(id).classList.add('hidden');
  if (anyDialogOpen()) return;
  el('app').inert = false;
  const opener = openers.get(id);
  openers.delete(id);
  if (canTakeFocus(opener)) opener.focus();
  else el('queue-grid').focus();
}

/** Escape: the open dialog is cancelled as its Cancel button would; answers whether there was one. */
export function cancelOpenDialog() {
  const open = Object.keys(cancelButtons).find((id) => !el(id).classList.contains('hidden'));
  if (!open) return false;
  el(cancelButtons[open]).click();
  return true;
}

export function openSettings() {
  const s = state.currentSettings;
  el('set-default-profile').value = s.defaultProfile;
  el('set-suffix').value = s.suffix ?? '';
  el('set-preserve-timestamps').checked = Boolean(s.preserveTimestamps);
  el('set-keep-backups').checked = s.keepBackups !== false;
  el('set-replace-original').checked = Boolean(s.replaceOriginal);
  el('replace-warning').classList.toggle('hidden', !el('set-replace-original').checked);
  showDialog('settings-modal', 'set-default-profile');
}

export async function saveSettings() {
  const suffix = el('set-suffix').value.trim();
  // Refused before anything changes: a suffix that names a folder or holds a
  // control character would make every clean fail or write elsewhere.
  const problem = suffixProblem(suffix);
  if (problem) {
    setStatus(`Could not save settings: ${problem}`);
    el('set-suffix').focus();
    return;
  }
  state.currentSettings = {
    ...state.currentSettings,
    defaultProfile: el('set-default-profile').value,
    suffix: suffix || DEFAULT_SUFFIX,
    preserveTimestamps: el('set-preserve-timestamps').checked,
    keepBackups: el('set-keep-backups').checked,
    replaceOriginal: el('set-replace-original').checked,
  };
  try {
    await bridge.SaveSettings(state.currentSettings);
  } catch (err) {
    // The dialog stays open; the new values are already in use.
    setStatus(`Could not save settings: ${failureText(err)}`);
    return;
  }
  el('profile-select').value = state.currentSettings.defaultProfile;
  showCategoryStripFor(el('profile-select').value);
  updateControls();
  hideDialog('settings-modal');
  setStatus('Settings saved.');
}
