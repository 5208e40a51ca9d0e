// The queue table. Only the rows in and near the visible part of the list are
// in the document (two spacers stand in for the others), so a queue of ten
// thousand files costs no more to draw than a short one. Rows are kept by id:
// a row is rebuilt only when its record was replaced, and otherwise only its
// tick, classes and position follow the state; the rows are drawn anew when
// the catalog their words come from changed. The table is a grid with one
// tab stop: the focused row (focusedRowId) takes the Tab key's focus, and the
// table itself stands in for it while that row is scrolled out of the document.
// The queue's filter decides which rows are in the list at all.

import { inspectOnlyText } from './catalog.js';
import { el, make, setText, setTooltip } from './dom.js';
import { counted, formatSize, groupedNumber, metadataCountText, readingStatus } from './format.js';
import { ids } from './ids.js';
import {
  canClean, focusedRowId, isInspectable, rowStatusText, shownPositionOf, shownRows,
} from './rows.js';
import { changed, state } from './state.js';

/** Rows drawn beyond each edge of the visible part, so a scroll rarely shows a gap. */
const OVERSCAN = 30;
/** Pixels, until a drawn row can be measured. */
const GUESSED_ROW_HEIGHT = 32;

/** id -> { tr, box, record } for each row in the document. */
const drawn = new Map();
/** The catalog the drawn rows took their words from. */
let drawnCatalog = null;
let rowHeight = 0;
/** The focused row is to take the focus once it is drawn. */
let rowFocusWanted = false;
/** True while the table holds the focus for a row scrolled out of the document. */
let keepingFocus = false;
/** The row to be scrolled fully into view once it is drawn, or null. */
let revealWanted = null;
/** Numbers the rows' description nodes, so that each has an id of its own. */
let describedRows = 0;

/** Starts following the scroll position, the pane's size and the focus in the grid. */
export function watchQueueViewport() {
  const scroller = el('queueBody').closest('.queue-scroll');
  scroller.addEventListener('scroll', changed, { passive: true });
  new ResizeObserver(changed).observe(scroller);
  const grid = el('queueGrid');
  grid.addEventListener('focus', onGridFocus);
  grid.addEventListener('focusin', (event) => {
    // A click focuses a row (or its box): the tab stop follows it.
    const tr = event.target.closest(`#${ids.queueBody} tr`);
    if (tr && tr.dataset.id !== state.focusedId) {
      state.focusedId = tr.dataset.id;
      changed();
    }
  });
  grid.addEventListener('focusout', (event) => {
    if (!grid.contains(event.relatedTarget)) keepingFocus = false;
  });
}

/** Why a row that can be read cannot be cleaned: the service's reason when it gives one, else the file's type. */
function inspectOnlyReason(row) {
  return row.inspectOnlyReason ? `Inspect only: ${row.inspectOnlyReason}.` : inspectOnlyText();
}

function typeText(ext) {
  return String(ext || '').replace('.', '').toUpperCase();
}

/** The reason a row shows for its state: why it was not cleaned, cannot be ticked, or was read in part. */
function reasonOf(row) {
  if (row.cleanCancelled === true) return 'Cancelled: this file was not cleaned.';
  if (row.cleanError) return row.cleanError;
  if (row.cleanedPath) return '';
  if (!canClean(row) && isInspectable(row)) return inspectOnlyReason(row);
  return row.error || row.readWarning || '';
}

/** The badge's extra class for its colours. */
function badgeClass(row) {
  if (row.cleanError) return 'not-cleaned';
  if (row.cleanedPath) return 'cleaned';
  if (!canClean(row) && isInspectable(row)) return 'inspect-only';
  return '';
}

/** The badge: its words (a check mark before "Cleaned"), its colours, and the reason as its tooltip. */
function statusBadge(row) {
  const extra = badgeClass(row);
  const badge = make('span', `status-badge status-${row.status}${extra ? ` ${extra}` : ''}`);
  if (extra === 'cleaned') badge.append(make('span', 'badge-mark', '\u2713 '));
  badge.append(rowStatusText(row));
  setTooltip(badge, reasonOf(row));
  return badge;
}

/** The row's accessible name: "IMG_1.jpg, Cleaned, 12 → 3 entries". */
function rowName(row) {
  const parts = [row.name ?? '', rowStatusText(row)];
  if (isInspectable(row)) {
    const now = row.metadata?.length ?? 0;
    parts.push(row.cleanedPath && Number.isFinite(row.metadataBefore)
      ? `${groupedNumber(row.metadataBefore)} \u2192 ${counted(now, 'entry', 'entries')}`
      : counted(now, 'entry', 'entries'));
  }
  return parts.join(', ');
}

/** Why a row's box cannot be ticked. */
function tickRefusal(row) {
  if (isInspectable(row)) return inspectOnlyReason(row);
  return row.status === 'error'
    ? 'This file cannot be cleaned: it could not be read.'
    : 'This file cannot be cleaned: its type is not supported.';
}

function buildRow(row) {
  const tr = make('tr');
  tr.dataset.id = row.id;
  tr.tabIndex = -1;
  tr.setAttribute('aria-label', rowName(row));

  const checkCell = make('td', 'col-check');
  const box = make('input');
  box.type = 'checkbox';
  // The row is the tab stop; Space on it ticks.
  box.tabIndex = -1;
  box.setAttribute('aria-label', `Select ${row.name ?? ''}`);
  if (!canClean(row)) {
    box.disabled = true;
    box.title = tickRefusal(row);
    checkCell.title = box.title;
  }
  // Ticking never changes the inspected file.
  box.addEventListener('click', (event) => event.stopPropagation());
  box.addEventListener('change', () => {
    if (box.checked) state.selectedIds.add(row.id);
    else state.selectedIds.delete(row.id);
    changed();
  });
  checkCell.append(box);
  showMarks(tr, box, row.id);

  const nameCell = make('td', 'name-cell');
  nameCell.append(make('span', 'name-text', row.name ?? ''));
  setTooltip(nameCell, row.path ?? '');

  const statusCell = make('td', 'status-cell');
  const fit = make('span', 'status-fit');
  fit.append(statusBadge(row));
  statusCell.append(fit);
  // The reason is read with the row, with no pointer needed.
  const reason = reasonOf(row);
  if (reason) {
    describedRows += 1;
    const why = make('span', 'sr-only', reason);
    why.id = `row-why-${describedRows}`;
    statusCell.append(why);
    tr.setAttribute('aria-describedby', why.id);
  }

  const countCell = make('td', 'count-cell', metadataCountText(row));
  if (row.cleanedPath && Number.isFinite(row.metadataBefore)) {
    countCell.setAttribute('aria-label', `${countCell.textContent}: ${row.metadataBefore} entries before cleaning, ${row.metadata?.length ?? 0} now`);
  }
  tr.append(
    checkCell,
    nameCell,
    make('td', 'type-cell', typeText(row.ext)),
    make('td', 'size-cell', formatSize(row.size)),
    countCell,
    statusCell,
  );
  tr.addEventListener('click', () => inspectRow(row.id));
  return { tr, box, record: row };
}

/** Shows the row in the inspector and outlines it. */
export function inspectRow(id) {
  state.inspectedId = id;
  changed();
}

/** The tick, the classes and the tab stop: ticked rows are "selected", the inspected one "inspected". */
function showMarks(tr, box, id) {
  const ticked = state.selectedIds.has(id);
  if (box.checked !== ticked) box.checked = ticked;
  tr.classList.toggle('selected', ticked);
  tr.classList.toggle('inspected', id === state.inspectedId);
  const selected = String(ticked);
  if (tr.getAttribute('aria-selected') !== selected) tr.setAttribute('aria-selected', selected);
  const stop = id === focusedRowId() ? 0 : -1;
  if (tr.tabIndex !== stop) tr.tabIndex = stop;
}

/** Whether the keyboard focus is in the queue's grid. */
function gridHasFocus() {
  return el('queueGrid').contains(document.activeElement);
}

/**
 * Moves the queue's focus to the row of id: scrolled into view and, once it
 * is drawn, focused.
 */
export function focusRow(id) {
  const at = shownPositionOf(id);
  if (at < 0) return;
  state.focusedId = id;
  revealWanted = id;
  const scroller = el('queueBody').closest('.queue-scroll');
  const pitch = rowHeight || GUESSED_ROW_HEIGHT;
  const head = el('queueGrid').tHead.offsetHeight;
  const top = at * pitch;
  if (top < scroller.scrollTop) scroller.scrollTop = top;
  else if (top + pitch + head > scroller.scrollTop + scroller.clientHeight) {
    scroller.scrollTop = top + pitch + head - scroller.clientHeight;
  }
  const entry = drawn.get(id);
  if (entry && entry.record === shownRows()[at]) {
    showMarks(entry.tr, entry.box, id);
    entry.tr.focus({ preventScroll: true });
  } else {
    rowFocusWanted = true;
  }
  changed();
}

/** The grid took the focus (Tab, F6, a closed dialog): the focused row takes it over. */
function onGridFocus(event) {
  if (event.target !== el('queueGrid') || shownRows().length === 0) return;
  // Focus the table keeps while its row is scrolled away stays there.
  if (keepingFocus) return;
  focusRow(focusedRowId());
}

/** The drawn node for the row, rebuilt in the same place when its record was replaced. */
function nodeFor(row, position) {
  let entry = drawn.get(row.id);
  if (!entry || entry.record !== row) {
    const built = buildRow(row);
    if (entry) entry.tr.replaceWith(built.tr);
    drawn.set(row.id, built);
    entry = built;
  } else {
    showMarks(entry.tr, entry.box, row.id);
  }
  const index = String(position + 2); // the header is row 1
  if (entry.tr.getAttribute('aria-rowindex') !== index) entry.tr.setAttribute('aria-rowindex', index);
  return entry.tr;
}

/** The pitch of the drawn rows, read before this frame changes anything. */
function measureRows(body) {
  const first = body.firstElementChild;
  const last = body.lastElementChild;
  if (!first) return;
  const span = last.getBoundingClientRect().bottom - first.getBoundingClientRect().top;
  const pitch = span / body.childElementCount;
  if (pitch > 0) rowHeight = pitch;
}

/** The rows [first, last) that are in view or near it. */
function rowsInView(scroller, count) {
  const pitch = rowHeight || GUESSED_ROW_HEIGHT;
  const head = el('queueGrid').tHead.offsetHeight;
  const top = Math.max(0, scroller.scrollTop - head);
  const firstSeen = Math.floor(top / pitch);
  const seen = Math.ceil(scroller.clientHeight / pitch);
  const first = Math.min(count, Math.max(0, firstSeen - OVERSCAN));
  const last = Math.min(count, firstSeen + seen + OVERSCAN);
  return [first, last];
}

/** Puts the nodes into the body in this order, moving only those out of place. */
function place(body, nodes) {
  let cursor = body.firstElementChild;
  for (const node of nodes) {
    if (node === cursor) cursor = cursor.nextElementSibling;
    else body.insertBefore(node, cursor);
  }
  while (cursor) {
    const next = cursor.nextElementSibling;
    cursor.remove();
    cursor = next;
  }
}

/** The grid keeps the focus it had: on the focused row when drawn, on the table while it is not. */
function placeFocus(hadFocus) {
  const grid = el('queueGrid');
  const row = drawn.get(focusedRowId());
  // One tab stop: the focused row, or the table while that row is not drawn.
  grid.tabIndex = row ? -1 : 0;
  if (row && (rowFocusWanted || (hadFocus && !gridHasFocus()) || (keepingFocus && document.activeElement === grid))) {
    rowFocusWanted = false;
    keepingFocus = false;
    row.tr.focus({ preventScroll: true });
    return;
  }
  if (hadFocus && !gridHasFocus()) {
    keepingFocus = true;
    grid.focus({ preventScroll: true });
  }
}

/**
 * The row a key moved to is shown whole: measured as drawn, it is scrolled
 * just below the sticky header or just above the bottom edge.
 */
function reveal(scroller) {
  const entry = revealWanted === null ? undefined : drawn.get(revealWanted);
  if (!entry) return;
  revealWanted = null;
  const box = scroller.getBoundingClientRect();
  const row = entry.tr.getBoundingClientRect();
  const top = box.top + scroller.clientTop + el('queueGrid').tHead.offsetHeight;
  const bottom = box.top + scroller.clientTop + scroller.clientHeight;
  if (row.top < top) scroller.scrollTop -= top - row.top;
  else if (row.bottom > bottom) scroller.scrollTop += row.bottom - bottom;
}

/** The count above the list: "6 files, 4 inspectable", or "2 of 6 files shown" under a filter. */
function summaryText(rows) {
  const all = state.rows;
  if (all.length === 0) return '';
  if (rows !== all) return `${groupedNumber(rows.length)} of ${counted(all.length, 'file', 'files')} shown`;
  let inspectable = 0;
  for (const row of all) if (isInspectable(row)) inspectable += 1;
  return `${counted(all.length, 'file', 'files')}, ${groupedNumber(inspectable)} inspectable`;
}

/**
 * The empty list's own line: the filter matches nothing, or an add is reading
 * its files; '' leaves the purpose and the add buttons to speak alone.
 */
function emptyText() {
  if (state.rows.length > 0) return 'No file matches the filter.';
  if (state.adding !== null) return readingStatus(state.adding);
  return '';
}

export function drawQueue() {
  const rows = shownRows();
  const body = el('queueBody');
  if (drawnCatalog !== state.catalog) {
    drawnCatalog = state.catalog;
    for (const entry of drawn.values()) entry.record = null;
  }
  const scroller = body.closest('.queue-scroll');
  const measured = rowHeight;
  measureRows(body);
  const [first, last] = rowsInView(scroller, rows.length);

  const wanted = new Set();
  for (let at = first; at < last; at += 1) wanted.add(rows[at].id);
  const hadFocus = gridHasFocus();
  for (const [id, entry] of drawn) {
    if (wanted.has(id)) continue;
    entry.tr.remove();
    drawn.delete(id);
  }
  const nodes = [];
  for (let at = first; at < last; at += 1) nodes.push(nodeFor(rows[at], at));
  place(body, nodes);
  placeFocus(hadFocus);

  const pitch = rowHeight || GUESSED_ROW_HEIGHT;
  el('queueSpaceBefore').style.height = `${first * pitch}px`;
  el('queueSpaceAfter').style.height = `${(rows.length - last) * pitch}px`;
  el('queueGrid').setAttribute('aria-rowcount', String(rows.length + 1));
  reveal(scroller);

  const hint = el('dropHint');
  hint.classList.toggle('hidden', rows.length > 0);
  // A filter that hides every row is no empty queue: only its line shows.
  hint.classList.toggle('filtered', state.rows.length > 0);
  setText(el('emptyReading'), emptyText());
  setText(el('queueSummary'), summaryText(rows));

  // The first rows ever drawn give the real pitch; the spacers follow it next frame.
  if (!measured && nodes.length > 0) {
    measureRows(body);
    if (rowHeight !== measured && rows.length > nodes.length) changed();
  }
}
