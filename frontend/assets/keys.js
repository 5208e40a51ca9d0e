// The page's keys, heard on the whole page: Escape, F6 between the regions,
// the shortcuts (Ctrl+O, Ctrl+Shift+O, Ctrl+F, Ctrl+A, Ctrl+Z), Delete, and F1
// or Ctrl+? for the list of shortcuts. A key that belongs to the text field it
// was typed in is left to it.

import { addFiles, addFolder, removeRow, removeSelected } from './actions.js';
import { anyDialogOpen, cancelOpenDialog, openShortcuts } from './dialogs.js';
import { el } from './dom.js';
import { focusedRowId, inspectedRow, tickableIds } from './rows.js';
import { changed, state, working } from './state.js';
import { undoFromKeyboard } from './status.js';

const NON_TEXT_INPUTS = new Set(['checkbox', 'radio', 'button', 'submit', 'reset', 'image', 'file', 'range', 'color']);

/** Delete belongs to the text when the focus is in a field that edits text or picks from a list. */
function focusTakesDelete(target) {
  if (!(target instanceof Element)) return false;
  if (target.isContentEditable) return true;
  const tag = target.tagName;
  if (tag === 'TEXTAREA' || tag === 'SELECT') return true;
  return tag === 'INPUT' && !NON_TEXT_INPUTS.has(target.type);
}

/** Ctrl+A belongs to a field that edits text. */
function editsText(target) {
  return target instanceof Element && (target.isContentEditable || target.tagName === 'TEXTAREA'
    || (target.tagName === 'INPUT' && !NON_TEXT_INPUTS.has(target.type)));
}

/** The regions F6 goes through, in order, each with the element that takes the focus there. */
const REGIONS = [
  { area: () => el('dropZone'), target: () => el('queueGrid') },
  { area: () => el('inspectorBody').closest('.pane'), target: () => el('inspectorBody') },
  {
    area: () => el('app').querySelector('.toolbar'),
    target: () => [...el('app').querySelectorAll('.toolbar button, .toolbar select')]
      .find((node) => !node.disabled && node.getClientRects().length > 0),
  },
];

function cycleRegions(backwards) {
  const here = REGIONS.findIndex((region) => region.area().contains(document.activeElement));
  const step = backwards ? REGIONS.length - 1 : 1;
  // From outside the regions F6 starts at the queue, Shift+F6 at the toolbar.
  const next = here < 0 ? (backwards ? REGIONS.length - 1 : 0) : (here + step) % REGIONS.length;
  REGIONS[next].target()?.focus();
}

/** Delete: the ticked rows go; with none ticked, the row the queue's focus is on. */
function onDelete(event) {
  if (working()) return;
  if (focusTakesDelete(event.target) || focusTakesDelete(document.activeElement)) return;
  if (state.selectedIds.size > 0) {
    event.preventDefault();
    removeSelected();
    return;
  }
  const onRow = el('queueBody').contains(document.activeElement);
  const focused = focusedRowId();
  if (onRow && focused !== null) {
    event.preventDefault();
    removeRow(focused);
  }
}

/** Ctrl+A ticks every shown row that can be cleaned; when all already are, it unticks them. */
function tickAll() {
  const ids = tickableIds();
  const every = ids.length > 0 && ids.every((id) => state.selectedIds.has(id));
  for (const id of ids) {
    if (every) state.selectedIds.delete(id);
    else state.selectedIds.add(id);
  }
  changed();
}

/** Ctrl+F: the inspector's filter from the inspector (for an inspected file), the queue's from anywhere else. */
function focusFilter() {
  const inInspector = el('inspectorBody').closest('.pane').contains(document.activeElement);
  if (inInspector) {
    if (inspectedRow()) el('metadataSearch').focus();
    return;
  }
  el('queueFilter').focus();
  el('queueFilter').select();
}

function onShortcut(event) {
  const key = event.key.toLowerCase();
  if (key === 'o') {
    event.preventDefault();
    if (working()) return;
    if (event.shiftKey) addFolder();
    else addFiles();
  } else if (key === 'f' && !event.shiftKey) {
    event.preventDefault();
    focusFilter();
  } else if (key === 'a' && !event.shiftKey && !editsText(event.target)) {
    event.preventDefault();
    tickAll();
  } else if (key === 'z' && !event.shiftKey && !editsText(event.target) && !working()) {
    if (undoFromKeyboard()) event.preventDefault();
  }
}

/** F1, or Ctrl+? (Ctrl+Shift+/ on most layouts), opens the list of shortcuts. */
function asksForShortcuts(event) {
  if (event.key === 'F1') return !event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey;
  return event.ctrlKey && !event.altKey && !event.metaKey
    && (event.key === '?' || (event.shiftKey && event.code === 'Slash'));
}

export function onKeyDown(event) {
  if (event.key === 'Escape') {
    if (cancelOpenDialog()) {
      event.preventDefault();
      return;
    }
    if (event.target === el('metadataSearch') && state.filter !== '') {
      event.preventDefault();
      state.filter = '';
      changed();
    } else if (event.target === el('queueFilter') && state.queueFilter !== '') {
      event.preventDefault();
      state.queueFilter = '';
      el('queueFilter').value = '';
      changed();
    }
    return;
  }
  // Nothing behind an open dialog is reached by a key either.
  if (anyDialogOpen()) return;
  if (asksForShortcuts(event)) {
    event.preventDefault();
    openShortcuts();
    return;
  }
  if (event.key === 'F6') {
    event.preventDefault();
    cycleRegions(event.shiftKey);
  } else if (event.ctrlKey && !event.altKey && !event.metaKey) {
    onShortcut(event);
  } else if (event.key === 'Delete') {
    onDelete(event);
  }
}
