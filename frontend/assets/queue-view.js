// The queue table. Only the rows in and near the visible part of the list are
// in the document (two spacers stand in for the others), so a queue of ten
// thousand files costs no more to draw than a short one. Rows are kept by id:
// a row is rebuilt only when its record was replaced, and otherwise only its
// tick, classes and position follow the state. Drawn at most once per frame.
// The table is a grid with one tab stop: the focused row (state.focusedId)
// takes the Tab key's focus, and the table itself stands in for it while
// that row is scrolled out of the document.

import { updateControls } from './controls.js';
import { el, make, setTooltip } from './dom.js';
import { formatSize, metadataCountText } from './format.js';
import { drawSoon } from './frame.js';
import { renderInspector } from './inspector-view.js';
import { canClean, positionOf } from './rows.js';
import { INSPECT_ONLY_REASON, state, statusLabels } from './state.js';

/** Rows drawn beyond each edge of the visible part, so a scroll rarely shows a gap. */
const OVERSCAN = 30;
/** Pixels, until a drawn row can be measured. */
const GUESSED_ROW_HEIGHT = 32;

/** id -> { tr, box, record } for each row in the document. */
const drawn = new Map();
let rowHeight = 0;
/** The focused row is to take the focus once it is drawn. */
let focusWanted = false;
/** True while the table holds the focus for a row scrolled out of the document. */
let keepingFocus = false;

/** Draws the queue with the next frame. */
export function renderQueue() {
  drawSoon(drawQueue);
}

/** Starts following the scroll position, the pane's size and the focus in the grid. */
export function watchQueueViewport() {
  const scroller = el('queue-body').closest('.queue-scroll');
  scroller.addEventListener('scroll', renderQueue, { passive: true });
  new ResizeObserver(renderQueue).observe(scroller);
  const grid = el('queue-grid');
  grid.addEventListener('focus', onGridFocus);
  grid.addEventListener('focusin', (event) => {
    // A click focuses a row (or its box): the tab stop follows it.
    const tr = event.target.closest('#queue-body tr');
    if (tr && tr.dataset.id !== state.focusedId) {
      state.focusedId = tr.dataset.id;
      renderQueue();
    }
  });
  grid.addEventListener('focusout', (event) => {
    if (!grid.contains(event.relatedTarget)) keepingFocus = false;
  });
}

/** Shows the ticks of the drawn rows at once (the select-all box); the rest follows with the frame. */
export function showTicks() {
  for (const [id, { tr, box }] of drawn) showMarks(tr, box, id);
  renderQueue();
}

function isInspectable(row) {
  return row.status !== 'unsupported' && row.status !== 'error';
}

/** Why a row that can be read cannot be cleaned: the service's reason when it gives one, else the file's type. */
function inspectOnlyText(row) {
  return row.inspectOnlyReason ? `Inspect only: ${row.inspectOnlyReason}.` : INSPECT_ONLY_REASON;
}

function typeText(ext) {
  return String(ext || '').replace('.', '').toUpperCase();
}

/** The badge's words, an extra class for its colours, and its tooltip. */
function badgeOf(row) {
  if (row.cleanError === 'cancelled') return ['Cancelled', 'cancelled', ''];
  const label = statusLabels[row.status] ?? String(row.status ?? '');
  if (row.cleanError) return [`Cleaning failed \u00b7 ${label}`, '', row.cleanError];
  if (!canClean(row) && isInspectable(row)) return ['Inspect only', 'inspect-only', inspectOnlyText(row)];
  return [label, '', row.error || row.readWarning || ''];
}

function statusBadge(row) {
  const [text, extra, tooltip] = badgeOf(row);
  const badge = make('span', `status-badge status-${row.status}${extra ? ` ${extra}` : ''}`, text);
  setTooltip(badge, tooltip);
  return badge;
}

/** Why a row's box cannot be ticked. */
function tickRefusal(row) {
  return isInspectable(row) ? inspectOnlyText(row) : 'This file cannot be cleaned: its type is not supported.';
}

function buildRow(row) {
  const tr = make('tr');
  tr.dataset.id = row.id;
  tr.tabIndex = -1;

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
    tr.classList.toggle('selected', box.checked);
    updateControls();
  });
  checkCell.append(box);
  showMarks(tr, box, row.id);

  const nameCell = make('td', 'name-cell');
  nameCell.append(make('span', 'name-text', row.name ?? ''));
  setTooltip(nameCell, row.path ?? '');

  const statusCell = make('td');
  statusCell.append(statusBadge(row));

  const countCell = make('td', null, metadataCountText(row));
  if (row.cleanedPath && Number.isFinite(row.metadataBefore)) {
    countCell.setAttribute('aria-label', `${countCell.textContent}: ${row.metadataBefore} entries before cleaning, ${row.metadata?.length ?? 0} now`);
  }
  tr.append(
    checkCell,
    nameCell,
    make('td', null, typeText(row.ext)),
    make('td', null, formatSize(row.size)),
    countCell,
    statusCell,
  );
  tr.addEventListener('click', () => inspectRow(row.id));
  return { tr, box, record: row };
}

/** Shows the row in the inspector and outlines it. */
export function inspectRow(id) {
  state.inspectedId = id;
  renderInspector();
  renderQueue();
}

/** The tick, the classes and the tab stop: ticked rows are "selected", the inspected one "inspected". */
function showMarks(tr, box, id) {
  const ticked = state.selectedIds.has(id);
  if (box.checked !== ticked) box.checked = ticked;
  tr.classList.toggle('selected', ticked);
  tr.classList.toggle('inspected', id === state.inspectedId);
  const selected = String(ticked);
  if (tr.getAttribute('aria-selected') !== selected) tr.setAttribute('aria-selected', selected);
  const stop = id === state.focusedId ? 0 : -1;
  if (tr.tabIndex !== stop) tr.tabIndex = stop;
}

/** Whether the keyboard focus is in the queue's grid. */
function gridHasFocus() {
  return el('queue-grid').contains(document.activeElement);
}

/**
 * Moves the queue's focus to the row of id: scrolled into view and, once it
 * is drawn, focused.
 */
export function focusRow(id) {
  const at = positionOf(id);
  if (at < 0) return;
  state.focusedId = id;
  const scroller = el('queue-body').closest('.queue-scroll');
  const pitch = rowHeight || GUESSED_ROW_HEIGHT;
  const head = el('queue-grid').tHead.offsetHeight;
  const top = at * pitch;
  if (top < scroller.scrollTop) scroller.scrollTop = top;
  else if (top + pitch + head > scroller.scrollTop + scroller.clientHeight) {
    scroller.scrollTop = top + pitch + head - scroller.clientHeight;
  }
  const entry = drawn.get(id);
  if (entry && entry.record === state.rows[at]) {
    showMarks(entry.tr, entry.box, id);
    entry.tr.focus({ preventScroll: true });
  } else {
    focusWanted = true;
  }
  renderQueue();
}

/** The grid took the focus (Tab, F6, a closed dialog): the focused row takes it over. */
function onGridFocus(event) {
  if (event.target !== el('queue-grid') || state.rows.length === 0) return;
  // Focus the table keeps while its row is scrolled away stays there.
  if (keepingFocus) return;
  focusRow(state.focusedId ?? state.rows[0].id);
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
  const head = el('queue-body').closest('table').tHead.offsetHeight;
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
  const grid = el('queue-grid');
  const row = drawn.get(state.focusedId);
  // One tab stop: the focused row, or the table while that row is not drawn.
  grid.tabIndex = row ? -1 : 0;
  if (row && (focusWanted || (hadFocus && !gridHasFocus()) || (keepingFocus && document.activeElement === grid))) {
    focusWanted = false;
    keepingFocus = false;
    row.tr.focus({ preventScroll: true });
    return;
  }
  if (hadFocus && !gridHasFocus()) {
    keepingFocus = true;
    grid.focus({ preventScroll: true });
  }
}

function drawQueue() {
  const rows = state.rows;
  const body = el('queue-body');
  const scroller = body.closest('.queue-scroll');
  const measured = rowHeight;
  measureRows(body);
  const [first, last] = rowsInView(scroller, rows.length);

  // The tab stop stays on a row of the queue: the first when its row is gone.
  if (state.focusedId === null || positionOf(state.focusedId) < 0) state.focusedId = rows.length > 0 ? rows[0].id : null;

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
  el('queue-space-before').style.height = `${first * pitch}px`;
  el('queue-space-after').style.height = `${(rows.length - last) * pitch}px`;
  body.closest('table').setAttribute('aria-rowcount', String(rows.length + 1));

  el('drop-hint').classList.toggle('hidden', rows.length > 0);
  let inspectable = 0;
  for (const row of rows) if (isInspectable(row)) inspectable += 1;
  el('queue-summary').textContent = rows.length > 0
    ? `${rows.length} file(s), ${inspectable} inspectable`
    : '';
  updateControls();

  // The first rows ever drawn give the real pitch; the spacers follow it next frame.
  if (!measured && nodes.length > 0) {
    measureRows(body);
    if (rowHeight !== measured && rows.length > nodes.length) renderQueue();
  }
}
