// The two dialogs: settings, and the confirmation before replacing originals.

import * as bridge from './bridge.js';
import { showCategoryStripFor } from './categories.js';
import { el } from './dom.js';
import { failureText, suffixProblem } from './format.js';
import { DEFAULT_SUFFIX, state } from './state.js';
import { setStatus } from './status.js';

export function anyDialogOpen() {
  return [...document.querySelectorAll('.modal')].some((m) => !m.classList.contains('hidden'));
}

export function showDialog(id, focusId) {
  el(id).classList.remove('hidden');
  // Nothing behind an open dialog can be reached, by pointer or keyboard.
  el('app').inert = true;
  el(focusId)?.focus();
}

export function hideDialog(id) {
  el(id).classList.add('hidden');
  if (!anyDialogOpen()) el('app').inert = false;
}

export function openSettings() {
  const s = state.currentSettings;
  el('set-default-profile').value = s.defaultProfile;
  el('set-suffix').value = s.suffix ?? '';
  el('set-preserve-timestamps').checked = Boolean(s.preserveTimestamps);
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
  hideDialog('settings-modal');
  setStatus('Settings saved.');
}
