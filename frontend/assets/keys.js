// The Delete key removes the ticked rows, unless the key belongs to a text.

import { removeSelected } from './actions.js';
import { working } from './controls.js';
import { anyDialogOpen } from './dialogs.js';
import { state } from './state.js';

const NON_TEXT_INPUTS = new Set(['checkbox', 'radio', 'button', 'submit', 'reset', 'image', 'file', 'range', 'color']);

/** Delete belongs to the text when the focus is in a field that edits text or picks from a list. */
function focusTakesDelete(target) {
  if (!(target instanceof Element)) return false;
  if (target.isContentEditable) return true;
  const tag = target.tagName;
  if (tag === 'TEXTAREA' || tag === 'SELECT') return true;
  return tag === 'INPUT' && !NON_TEXT_INPUTS.has(target.type);
}

export function onKeyDown(event) {
  if (event.key !== 'Delete') return;
  if (state.selectedIds.size === 0 || working()) return;
  if (focusTakesDelete(event.target) || focusTakesDelete(document.activeElement)) return;
  if (anyDialogOpen()) return;
  event.preventDefault();
  removeSelected();
}
