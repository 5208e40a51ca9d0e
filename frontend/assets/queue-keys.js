// The keys of the queue's grid: Up, Down, Home, End, Page Up and Page Down
// move the focus between the rows the filter shows, Enter inspects the
// focused row and Space ticks it. Moving never changes the inspected file.

import { focusRow, inspectRow } from './queue-view.js';
import { canClean, focusedRowId, rowById, shownPositionOf, shownRows } from './rows.js';
import { changed, state } from './state.js';

/** Rows a Page Up or Page Down moves by. */
const PAGE = 10;

function focusedPosition() {
  const id = focusedRowId();
  return id === null ? 0 : Math.max(0, shownPositionOf(id));
}

/** Where a moving key takes the focus, or -1 when the key does not move it. */
function targetOf(key, at, last) {
  switch (key) {
    case 'ArrowDown': return Math.min(at + 1, last);
    case 'ArrowUp': return Math.max(at - 1, 0);
    case 'PageDown': return Math.min(at + PAGE, last);
    case 'PageUp': return Math.max(at - PAGE, 0);
    case 'Home': return 0;
    case 'End': return last;
    default: return -1;
  }
}

/** Ticks or unticks a row, as a click on its box does. */
export function toggleTick(id) {
  if (!canClean(rowById(id))) return;
  if (state.selectedIds.has(id)) state.selectedIds.delete(id);
  else state.selectedIds.add(id);
  changed();
}

export function onGridKeyDown(event) {
  const rows = shownRows();
  if (rows.length === 0 || event.altKey || event.metaKey) return;
  const at = focusedPosition();
  const target = targetOf(event.key, at, rows.length - 1);
  if (target >= 0) {
    event.preventDefault();
    focusRow(rows[target].id);
    return;
  }
  if (event.ctrlKey || event.shiftKey) return;
  const id = rows[at].id;
  if (event.key === 'Enter') {
    event.preventDefault();
    focusRow(id);
    inspectRow(id);
  } else if (event.key === ' ') {
    // A focused box ticks itself.
    if (event.target instanceof HTMLInputElement) return;
    event.preventDefault();
    toggleTick(id);
  }
}
