// The enabled states of the controls, from the page state. The page is
// working while a clean runs (busy) or an add reports progress: then the
// queue cannot be changed from the page, and Cancel is offered.

import { customProfileWithoutCategory } from './categories.js';
import { el } from './dom.js';
import { canClean, cleanableTicked } from './rows.js';
import { state } from './state.js';

/** Why Clean is off while the Custom profile has no category ticked. */
const NO_CATEGORY_REASON = 'Tick at least one category to clean with the Custom profile.';

export function working() {
  return state.busy || state.adding !== null;
}

function setText(node, text) {
  if (node.textContent !== text) node.textContent = text;
}

/** Clean counts the files it would clean, and says why it is off when no category is ticked. */
function showCleanButton(cleanable, locked) {
  const button = el('btn-clean');
  const noCategory = customProfileWithoutCategory();
  button.disabled = cleanable === 0 || locked || noCategory;
  setText(button, cleanable === 0 ? 'Clean' : `Clean ${cleanable} ${cleanable === 1 ? 'file' : 'files'}`);
  el('clean-hint').classList.toggle('hidden', !noCategory);
  if (noCategory) {
    button.title = NO_CATEGORY_REASON;
    button.setAttribute('aria-describedby', 'clean-hint');
  } else {
    button.removeAttribute('title');
    button.removeAttribute('aria-describedby');
  }
}

export function updateControls() {
  const hasRows = state.rows.length > 0;
  const hasTicks = state.selectedIds.size > 0;
  const locked = working();
  el('btn-remove-selected').disabled = !hasTicks || locked;
  el('btn-clear').disabled = !hasRows || locked;
  showCleanButton(cleanableTicked().length, locked);
  el('btn-export-csv').disabled = !hasRows;
  el('btn-export-json').disabled = !hasRows;

  // The box speaks for the rows that can be ticked.
  let tickable = 0;
  for (const row of state.rows) if (canClean(row)) tickable += 1;
  const all = el('select-all');
  const everyRow = tickable > 0 && state.selectedIds.size >= tickable;
  all.checked = everyRow;
  all.indeterminate = hasTicks && !everyRow;
  all.disabled = tickable === 0;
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
