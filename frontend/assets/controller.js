// The page's controller: draws the queue and the inspector, keeps the controls'
// enabled states, and turns clicks, keys and service events into bridge calls
// and status texts. Every text that comes from a file or the service is put in
// as text (textContent, title), never as markup.

import * as bridge from './bridge.js';
import {
  addedStatus,
  formatSize,
  listOf,
  mergeCleanResult,
  suffixProblem,
  summariseCleanResults,
} from './format.js';
import {
  DEFAULT_SUFFIX,
  categoryLabels,
  customCategoryOrder,
  defaultSettings,
  inspectorCategoryOrder,
  state,
  statusLabels,
} from './state.js';

const el = (id) => document.getElementById(id);

/** The standard text form of a failure: "Error: " and the service's message. */
const textForm = (err) => String(err);

function make(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function setTooltip(node, text) {
  if (text) node.title = text;
  else node.removeAttribute('title');
}

// ---------- shared setters ----------

export function setStatus(text) {
  const status = el('status-text');
  status.textContent = text;
  status.title = text;
}

export function setProgress(fraction) {
  const value = Number.isFinite(fraction) ? fraction : 0;
  el('progress-fill').style.width = `${Math.round(value * 100)}%`;
}

// ---------- queue ----------

function isInspectable(row) {
  return row.status !== 'unsupported' && row.status !== 'error';
}

function typeText(ext) {
  return String(ext || '').replace('.', '').toUpperCase();
}

function metadataCountText(row) {
  return isInspectable(row) ? String(listOf(row.metadata).length) : '\u2014';
}

function statusBadge(row) {
  const label = statusLabels[row.status] ?? String(row.status ?? '');
  const badge = make('span', `status-badge status-${row.status}`);
  badge.textContent = row.cleanError ? `Cleaning failed \u00b7 ${label}` : label;
  setTooltip(badge, row.cleanError || row.error || '');
  return badge;
}

function queueRow(row) {
  const tr = make('tr');
  tr.dataset.id = row.id;
  if (state.selectedIds.has(row.id)) tr.classList.add('selected');
  if (row.id === state.inspectedId) tr.classList.add('inspected');

  const checkCell = make('td', 'col-check');
  const box = make('input');
  box.type = 'checkbox';
  box.checked = state.selectedIds.has(row.id);
  box.setAttribute('aria-label', `Select ${row.name ?? ''}`);
  // Ticking never changes the inspected file.
  box.addEventListener('click', (event) => event.stopPropagation());
  box.addEventListener('change', () => {
    if (box.checked) state.selectedIds.add(row.id);
    else state.selectedIds.delete(row.id);
    tr.classList.toggle('selected', box.checked);
    updateControls();
  });
  checkCell.append(box);

  const nameCell = make('td', 'name-cell');
  nameCell.append(make('span', 'name-text', row.name ?? ''));
  setTooltip(nameCell, row.path ?? '');

  const statusCell = make('td');
  statusCell.append(statusBadge(row));

  tr.append(
    checkCell,
    nameCell,
    make('td', null, typeText(row.ext)),
    make('td', null, formatSize(row.size)),
    make('td', null, metadataCountText(row)),
    statusCell,
  );
  tr.addEventListener('click', () => {
    state.inspectedId = row.id;
    renderInspector();
    renderQueue();
  });
  return tr;
}

export function renderQueue() {
  const body = el('queue-body');
  body.replaceChildren(...state.rows.map(queueRow));
  el('drop-hint').classList.toggle('hidden', state.rows.length > 0);

  const inspectable = state.rows.filter(isInspectable).length;
  el('queue-summary').textContent = state.rows.length > 0
    ? `${state.rows.length} file(s), ${inspectable} inspectable`
    : '';
  updateControls();
}

export function appendRows(records) {
  const list = listOf(records);
  if (list.length === 0) return;
  state.rows = [...state.rows, ...list];
  renderQueue();
}

export function updateControls() {
  const hasRows = state.rows.length > 0;
  const hasTicks = state.selectedIds.size > 0;
  el('btn-remove-selected').disabled = !hasTicks || state.busy;
  el('btn-clear').disabled = !hasRows || state.busy;
  el('btn-clean').disabled = !hasTicks || state.busy;
  el('btn-export-csv').disabled = !hasRows;
  el('btn-export-json').disabled = !hasRows;

  const all = el('select-all');
  const everyRow = hasRows && state.selectedIds.size >= state.rows.length;
  all.checked = everyRow;
  all.indeterminate = hasTicks && !everyRow;
}

export function setBusy(flag) {
  state.busy = flag;
  el('btn-cancel').classList.toggle('hidden', !flag);
  el('btn-add-files').disabled = flag;
  el('btn-add-folder').disabled = flag;
  updateControls();
}

// ---------- inspector ----------

function emptyMessage(text) {
  return make('div', 'inspector-empty', text);
}

function filterText() {
  return el('metadata-search').value.trim().toLowerCase();
}

function passesFilter(entry, filter) {
  if (!filter) return true;
  return [entry.tag, entry.value, entry.label]
    .some((text) => String(text ?? '').toLowerCase().includes(filter));
}

function copyToClipboard(text) {
  // The clipboard API may be missing on a custom scheme; fall back to a hidden field.
  try {
    if (navigator.clipboard && typeof navigator.clipboard.writeText === 'function') {
      navigator.clipboard.writeText(text).catch(() => copyWithSelection(text));
      return;
    }
  } catch {
    // fall through to the selection copy
  }
  copyWithSelection(text);
}

function copyWithSelection(text) {
  const field = make('textarea');
  field.value = text;
  field.setAttribute('readonly', '');
  field.style.position = 'fixed';
  field.style.opacity = '0';
  document.body.append(field);
  try {
    field.select();
    document.execCommand('copy');
  } catch {
    // the status line reports the copy either way
  } finally {
    field.remove();
  }
}

function metaRow(entry) {
  const line = make('div', 'meta-row');
  const tag = make('div', 'meta-tag', `${entry.group ?? ''}:${entry.tag ?? ''}`);
  const value = make('div', entry.sensitive ? 'meta-value sensitive' : 'meta-value', String(entry.value ?? ''));
  const copy = make('button', 'meta-copy', '\u29c9');
  copy.type = 'button';
  copy.title = 'Copy value';
  copy.setAttribute('aria-label', 'Copy value');
  copy.addEventListener('click', () => {
    copyToClipboard(String(entry.value ?? ''));
    setStatus(`Copied ${entry.tag ?? ''} value to clipboard.`);
  });
  line.append(tag, value, copy);
  return line;
}

export function renderInspector() {
  const row = state.rows.find((r) => r.id === state.inspectedId);
  const title = el('inspector-title');
  const body = el('inspector-body');
  el('metadata-search').disabled = !row;
  el('btn-export-csv').disabled = state.rows.length === 0;
  el('btn-export-json').disabled = state.rows.length === 0;

  if (!row) {
    title.textContent = 'Metadata Inspector';
    setTooltip(title, '');
    body.replaceChildren(emptyMessage('Select a file to inspect its metadata.'));
    return;
  }
  title.textContent = row.name ?? '';
  setTooltip(title, row.path ?? '');

  if (row.status === 'unsupported') {
    body.replaceChildren(emptyMessage('This file type is not supported for metadata inspection.'));
    return;
  }
  if (row.status === 'error') {
    body.replaceChildren(emptyMessage(row.error || 'Could not read this file.'));
    return;
  }

  const blocks = [];
  if (row.cleanError) blocks.push(make('p', 'warning', row.cleanError));
  const entries = listOf(row.metadata);
  if (entries.length === 0) {
    body.replaceChildren(...blocks, emptyMessage('No metadata found in the current scan.'));
    return;
  }

  const filter = filterText();
  const passing = entries.filter((entry) => entry && passesFilter(entry, filter));
  if (passing.length === 0) {
    body.replaceChildren(...blocks, emptyMessage('No metadata matches your filter.'));
    return;
  }

  for (const category of inspectorCategoryOrder) {
    const members = passing.filter((entry) => entry.category === category);
    if (members.length === 0) continue;
    const group = make('div', 'meta-group');
    const heading = make('div', 'meta-group-title', `${categoryLabels[category]} (${members.length})`);
    if (members.some((entry) => entry.sensitive)) heading.classList.add('sensitive');
    group.append(heading, ...members.map(metaRow));
    blocks.push(group);
  }
  body.replaceChildren(...blocks);
}

// ---------- actions ----------

async function addFrom(dialog, addedText, failurePrefix) {
  let added;
  try {
    added = await dialog();
  } catch (err) {
    setStatus(`${failurePrefix}${textForm(err)}`);
    return;
  }
  const { records, folderErrors } = added;
  appendRows(records);
  if (records.length > 0 || folderErrors.length > 0) {
    setStatus(addedStatus(records.length > 0 ? addedText(records.length) : '', folderErrors));
  }
}

async function removeSelected() {
  const ids = [...state.selectedIds];
  try {
    await bridge.RemoveFiles(ids);
  } catch {
    return;
  }
  const removed = new Set(ids);
  state.rows = state.rows.filter((row) => !removed.has(row.id));
  if (removed.has(state.inspectedId)) state.inspectedId = null;
  state.selectedIds = new Set();
  renderQueue();
  renderInspector();
}

async function clearList() {
  try {
    await bridge.ClearFiles();
  } catch {
    return;
  }
  state.rows = [];
  state.selectedIds = new Set();
  state.inspectedId = null;
  renderQueue();
  renderInspector();
  setStatus('Queue cleared.');
}

/** Shows the output folder as chosen: tooltip and the open-folder button. */
function showOutputFolder(path) {
  el('btn-output-folder').title = path;
  el('btn-open-output-folder').disabled = false;
}

async function chooseOutputFolder() {
  let path;
  try {
    path = await bridge.SelectOutputFolder();
  } catch (err) {
    setStatus(`Could not choose output folder: ${textForm(err)}`);
    return;
  }
  if (!path) return;
  state.activeOutputFolder = path;
  state.currentSettings = { ...state.currentSettings, lastOutputFolder: path };
  try {
    await bridge.SaveSettings(state.currentSettings);
  } catch (err) {
    setStatus(`Could not save settings: ${textForm(err)}`);
    return;
  }
  setStatus(`Output folder set to ${path}`);
  showOutputFolder(path);
}

async function openOutputFolder() {
  if (!state.activeOutputFolder) return;
  try {
    await bridge.OpenOutputFolder(state.activeOutputFolder);
  } catch (err) {
    setStatus(`Could not open folder: ${textForm(err)}`);
  }
}

export function tickedCustomCategories() {
  return [...el('custom-categories').querySelectorAll('input[type="checkbox"]')]
    .filter((box) => box.checked)
    .map((box) => box.value);
}

export async function startCleaning(replaceOriginal) {
  if (state.selectedIds.size === 0) return;
  if (!replaceOriginal && !state.activeOutputFolder) {
    let path;
    try {
      path = await bridge.SelectOutputFolder();
    } catch (err) {
      setStatus(`Could not choose output folder: ${textForm(err)}`);
      return;
    }
    if (!path) {
      setStatus('Clean cancelled: no output folder selected.');
      return;
    }
    // Used from now on, but neither saved nor shown as the chosen folder.
    state.activeOutputFolder = path;
  }
  const profile = el('profile-select').value;
  setBusy(true);
  setProgress(0);
  setStatus('Cleaning\u2026');

  const settings = state.currentSettings;
  const request = { fileIds: [...state.selectedIds], profile };
  if (profile === 'custom') request.customCategories = tickedCustomCategories();
  request.outputFolder = state.activeOutputFolder;
  request.suffix = settings.suffix || DEFAULT_SUFFIX;
  request.replaceOriginal = replaceOriginal === true;
  request.preserveTimestamps = Boolean(settings.preserveTimestamps);
  try {
    await bridge.StartClean(request);
  } catch (err) {
    setBusy(false);
    setStatus(`Could not start cleaning: ${textForm(err)}`);
  }
}

function onCleanProgress(progress) {
  const total = Number(progress.total);
  if (total > 0) setProgress((Number(progress.index) + 1) / total);
  const result = progress.result;
  if (!result) return;
  const before = state.rows.find((row) => row.id === result.fileId);
  state.rows = mergeCleanResult(state.rows, result);
  renderQueue();
  renderInspector();
  if (before) setStatus(summariseCleanResults([result], [before]));
}

function onCleanDone(results) {
  setBusy(false);
  setProgress(0);
  for (const result of results) state.rows = mergeCleanResult(state.rows, result);
  renderQueue();
  renderInspector();
  setStatus(summariseCleanResults(results, state.rows));
}

function onFilesAdded(records, errorText, folderErrors) {
  appendRows(records);
  if (errorText) setStatus(`Drop error: ${errorText}`);
  else if (records.length > 0 || folderErrors.length > 0) {
    setStatus(addedStatus(records.length > 0 ? `Added ${records.length} file(s) via drag & drop.` : '', folderErrors));
  }
}

async function exportReport(exporter, savedPrefix) {
  let path;
  try {
    path = await exporter();
  } catch (err) {
    setStatus(`Could not export report: ${textForm(err)}`);
    return;
  }
  if (path) setStatus(`${savedPrefix}${path}`);
}

// ---------- dialogs ----------

function anyDialogOpen() {
  return [...document.querySelectorAll('.modal')].some((m) => !m.classList.contains('hidden'));
}

function showDialog(id, focusId) {
  el(id).classList.remove('hidden');
  // Nothing behind an open dialog can be reached, by pointer or keyboard.
  el('app').inert = true;
  el(focusId)?.focus();
}

function hideDialog(id) {
  el(id).classList.add('hidden');
  if (!anyDialogOpen()) el('app').inert = false;
}

function showCategoryStripFor(profile) {
  el('custom-categories').classList.toggle('hidden', profile !== 'custom');
}

function openSettings() {
  const s = state.currentSettings;
  el('set-default-profile').value = s.defaultProfile;
  el('set-suffix').value = s.suffix ?? '';
  el('set-preserve-timestamps').checked = Boolean(s.preserveTimestamps);
  el('set-replace-original').checked = Boolean(s.replaceOriginal);
  el('replace-warning').classList.toggle('hidden', !el('set-replace-original').checked);
  showDialog('settings-modal', 'set-default-profile');
}

async function saveSettings() {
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
    setStatus(`Could not save settings: ${textForm(err)}`);
    return;
  }
  el('profile-select').value = state.currentSettings.defaultProfile;
  showCategoryStripFor(el('profile-select').value);
  hideDialog('settings-modal');
  setStatus('Settings saved.');
}

// ---------- keys ----------

const NON_TEXT_INPUTS = new Set(['checkbox', 'radio', 'button', 'submit', 'reset', 'image', 'file', 'range', 'color']);

/** Delete belongs to the text when the focus is in a field that edits text or picks from a list. */
function focusTakesDelete(target) {
  if (!(target instanceof Element)) return false;
  if (target.isContentEditable) return true;
  const tag = target.tagName;
  if (tag === 'TEXTAREA' || tag === 'SELECT') return true;
  return tag === 'INPUT' && !NON_TEXT_INPUTS.has(target.type);
}

function onKeyDown(event) {
  if (event.key !== 'Delete') return;
  if (state.selectedIds.size === 0 || state.busy) return;
  if (focusTakesDelete(event.target) || focusTakesDelete(document.activeElement)) return;
  if (anyDialogOpen()) return;
  event.preventDefault();
  removeSelected();
}

// ---------- start-up ----------

function fillCategoryStrip() {
  const strip = el('custom-categories');
  strip.replaceChildren(...customCategoryOrder.map((category) => {
    const label = make('label');
    const box = make('input');
    box.type = 'checkbox';
    box.value = category;
    box.dataset.category = category;
    label.append(box, ` ${categoryLabels[category]}`);
    return label;
  }));
}

function wireControls() {
  el('btn-add-files').addEventListener('click', () =>
    addFrom(bridge.AddFilesDialog, (n) => `Added ${n} file(s).`, 'Could not add files: '));
  el('btn-add-folder').addEventListener('click', () =>
    addFrom(bridge.AddFolderDialog, (n) => `Added ${n} file(s) from folder.`, 'Could not add folder: '));
  el('btn-remove-selected').addEventListener('click', removeSelected);
  el('btn-clear').addEventListener('click', clearList);
  el('select-all').addEventListener('change', (event) => {
    state.selectedIds = event.target.checked
      ? new Set(state.rows.map((row) => row.id))
      : new Set();
    renderQueue();
  });
  el('metadata-search').addEventListener('input', renderInspector);
  el('profile-select').addEventListener('change', (event) => showCategoryStripFor(event.target.value));
  el('btn-output-folder').addEventListener('click', chooseOutputFolder);
  el('btn-open-output-folder').addEventListener('click', openOutputFolder);
  el('btn-clean').addEventListener('click', () => {
    if (state.currentSettings.replaceOriginal) showDialog('confirm-modal', 'btn-confirm-cancel');
    else startCleaning(false);
  });
  el('btn-confirm-cancel').addEventListener('click', () => hideDialog('confirm-modal'));
  el('btn-confirm-proceed').addEventListener('click', () => {
    hideDialog('confirm-modal');
    startCleaning(true);
  });
  el('btn-cancel').addEventListener('click', () => {
    bridge.CancelClean().catch(() => {});
  });
  el('btn-export-csv').addEventListener('click', () =>
    exportReport(bridge.ExportMetadataCSV, 'Metadata report saved to '));
  el('btn-export-json').addEventListener('click', () =>
    exportReport(bridge.ExportPrivacyReportJSON, 'Privacy report saved to '));
  el('btn-settings').addEventListener('click', openSettings);
  el('set-replace-original').addEventListener('change', (event) =>
    el('replace-warning').classList.toggle('hidden', !event.target.checked));
  el('btn-settings-cancel').addEventListener('click', () => hideDialog('settings-modal'));
  el('btn-settings-save').addEventListener('click', saveSettings);
  document.addEventListener('keydown', onKeyDown);
}

function showEngineStatus(status) {
  const badge = el('engine-status');
  if (status.ready) {
    badge.textContent = `ExifTool ${status.version ?? ''}`;
    badge.className = 'engine-status ok';
    return;
  }
  badge.textContent = 'ExifTool unavailable';
  badge.className = 'engine-status error';
  setStatus(`ExifTool engine not found: ${status.error ?? ''}. Inspection and cleaning are disabled.`);
}

export async function start() {
  wireControls();
  bridge.onFilesAdded(onFilesAdded);
  bridge.onCleanProgress(onCleanProgress);
  bridge.onCleanDone(onCleanDone);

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
