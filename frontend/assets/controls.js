// The enabled states of the controls, from the page state. The page is
// working while a clean runs (busy) or an add reports progress: then the
// queue cannot be changed from the page, and Cancel is offered.

import { el } from './dom.js';
import { state } from './state.js';

export function working() {
  return state.busy || state.adding !== null;
}

export function updateControls() {
  const hasRows = state.rows.length > 0;
  const hasTicks = state.selectedIds.size > 0;
  const locked = working();
  el('btn-remove-selected').disabled = !hasTicks || locked;
  el('btn-clear').disabled = !hasRows || locked;
  el('btn-clean').disabled = !hasTicks || locked;
  el('btn-export-csv').disabled = !hasRows;
  el('btn-export-json').disabled = !hasRows;

  const all = el('select-all');
  const everyRow = hasRows && state.selectedIds.size >= state.rows.length;
  all.checked = everyRow;
  all.indeterminate = hasTicks && !everyRow;
}

/** Shows the controls that follow the working state: Cancel, the adds, and the rest through updateControls. */
export function showWorking() {
  const locked = working();
  el('btn-cancel').classList.toggle('hidden', !locked);
  el('btn-add-files').disabled = locked;
  el('btn-add-folder').disabled = locked;
  updateControls();
}

export function setBusy(flag) {
  state.busy = flag;
  showWorking();
}
