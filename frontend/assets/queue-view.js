// The queue table. Only the rows in and near the visible part of the list are
// in the document (two spacers stand in for the others), so a queue of ten
// thousand files costs no more to draw than a short one. Rows are kept by id:
// a row is rebuilt only when its record was replaced, and otherwise only its
// tick, classes and position follow the state. Drawn at most once per frame.

import { updateControls } from './controls.js';
import { el, make, setTooltip } from './dom.js';
import { formatSize, listOf } from './format.js';
import { drawSoon } from './frame.js';
import { renderInspector } from './inspector-view.js';
import { state, statusLabels } from './state.js';

/** Rows drawn beyond each edge of the visible part, so a scroll rarely shows a gap. */
const OVERSCAN = 30;
/** Pixels, until a drawn row can be measured. */
const GUESSED_ROW_HEIGHT = 32;

/** id -> { tr, box, record } for each row in the document. */
const drawn = new Map();
let rowHeight = 0;

/** Draws the queue with the next frame. */
export function renderQueue() {
  drawSoon(drawQueue);
}

/** Starts following the scroll position and the pane's size. */
export function watchQueueViewport() {
  const scroller = el('queue-body').closest('.queue-scroll');
  scroller.addEventListener('scroll', renderQueue, { passive: true });
  new ResizeObserver(renderQueue).observe(scroller);
}

/** Shows the ticks of the drawn rows at once (the select-all box); the rest follows with the frame. */
export function showTicks() {
  for (const [id, { tr, box }] of drawn) showMarks(tr, box, id);
  renderQueue();
}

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

function buildRow(row) {
  const tr = make('tr');
  tr.dataset.id = row.id;

  const checkCell = make('td', 'col-check');
  const box = make('input');
  box.type = 'checkbox';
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
  showMarks(tr, box, row.id);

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
  return { tr, box, record: row };
}

/** The tick and the classes: ticked rows are "selected", the inspected one "inspected". */
function showMarks(tr, box, id) {
  const ticked = state.selectedIds.has(id);
  if (box.checked !== ticked) box.checked = ticked;
  tr.classList.toggle('selected', ticked);
  tr.classList.toggle('inspected', id === state.inspectedId);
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

function drawQueue() {
  const rows = state.rows;
  const body = el('queue-body');
  const scroller = body.closest('.queue-scroll');
  const measured = rowHeight;
  measureRows(body);
  const [first, last] = rowsInView(scroller, rows.length);

  const wanted = new Set();
  for (let at = first; at < last; at += 1) wanted.add(rows[at].id);
  for (const [id, entry] of drawn) {
    if (wanted.has(id)) continue;
    entry.tr.remove();
    drawn.delete(id);
  }
  const nodes = [];
  for (let at = first; at < last; at += 1) nodes.push(nodeFor(rows[at], at));
  place(body, nodes);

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
