// The queue rows the page holds (state.rows, in queue order), with an index
// by id: one event finds its row without a walk over the whole queue, and the
// rows the queue's filter shows.

import { statusLabel } from './catalog.js';
import { listOf } from './format.js';
import { state } from './state.js';

let indexed = null;
let indexedLength = 0;
let positions = new Map();

/** The index, rebuilt whenever state.rows was replaced or changed length behind its back. */
function index() {
  if (indexed !== state.rows || indexedLength !== state.rows.length) {
    positions = new Map();
    state.rows.forEach((row, at) => positions.set(row.id, at));
    indexed = state.rows;
    indexedLength = state.rows.length;
  }
  return positions;
}

/** The row's position in the queue, or -1. */
export function positionOf(id) {
  return index().get(id) ?? -1;
}

export function rowById(id) {
  const at = positionOf(id);
  return at < 0 ? undefined : state.rows[at];
}

/** The row that holds the queue's tab stop: the focused one while it is shown, else the first shown; null for none. */
export function focusedRowId() {
  if (state.focusedId !== null && shownPositionOf(state.focusedId) >= 0) return state.focusedId;
  const rows = shownRows();
  return rows.length > 0 ? rows[0].id : null;
}

/** The row's place among the shown rows, or -1 when it is not shown. */
export function shownPositionOf(id) {
  const rows = shownRows();
  if (rows === state.rows) return positionOf(id);
  return rows.findIndex((row) => row.id === id);
}

/** The row shown in the inspector, or undefined. */
export function inspectedRow() {
  return state.inspectedId === null ? undefined : rowById(state.inspectedId);
}

/**
 * Appends records to the end of the queue, each row once: a record whose id
 * is queued already (an add's answer repeats the rows its reports brought)
 * is left out. Answers whether any row came.
 */
export function appendRecords(records) {
  const map = index();
  let added = false;
  for (const record of listOf(records)) {
    if (!record || map.has(record.id)) continue;
    map.set(record.id, state.rows.length);
    state.rows.push(record);
    added = true;
  }
  indexedLength = state.rows.length;
  if (added) edits += 1;
  return added;
}

/**
 * Puts a record in the place of the row with its id, as the service holds
 * that row now; answers whether the row was in the queue.
 */
export function replaceRow(record) {
  if (!record) return false;
  const at = positionOf(record.id);
  if (at < 0) return false;
  state.rows[at] = record;
  edits += 1;
  return true;
}

export function removeRows(ids) {
  const removed = new Set(ids);
  // The queue's focus moves to the next row that stays, or the last one before it.
  const focused = focusedRowId();
  if (removed.has(focused)) {
    const at = positionOf(focused);
    const after = state.rows.slice(at + 1).find((row) => !removed.has(row.id));
    const before = state.rows.slice(0, Math.max(at, 0)).findLast((row) => !removed.has(row.id));
    state.focusedId = (after ?? before)?.id ?? null;
  }
  state.rows = state.rows.filter((row) => !removed.has(row.id));
  edits += 1;
  if (removed.has(state.inspectedId)) state.inspectedId = null;
}

/** Whether the file could be read: an unsupported or unreadable one has nothing to show or clean. */
export function isInspectable(row) {
  return row.status !== 'unsupported' && row.status !== 'error';
}

/**
 * Whether the row can be ticked for cleaning: a file that could not be read,
 * or cannot be written, is there to be inspected only.
 */
export function canClean(row) {
  return Boolean(row) && row.writable !== false && isInspectable(row);
}

/** Whether the row's last clean succeeded. */
export function isCleaned(row) {
  return Boolean(row?.cleanedPath) && !row.cleanError;
}

/** The ticked ids whose rows can be cleaned and are not cleaned yet, in ticking order. */
export function cleanableTicked() {
  return [...state.selectedIds].filter((id) => {
    const row = rowById(id);
    return canClean(row) && !isCleaned(row);
  });
}

/** The ids of the shown rows that can be ticked, in queue order. */
export function tickableIds() {
  return shownRows().filter(canClean).map((row) => row.id);
}

/**
 * The words of a row's status, as its badge shows them: "Cleaned", "Not
 * cleaned", "Inspect only", or the catalog's label for its status.
 */
export function rowStatusText(row) {
  if (row.cleanError) return labelOr('not_cleaned', 'Not cleaned');
  if (row.cleanedPath) return labelOr('cleaned', 'Cleaned');
  if (!canClean(row) && isInspectable(row)) return 'Inspect only';
  return statusLabel(row.status);
}

function labelOr(name, words) {
  const label = statusLabel(name);
  return label === name ? words : label;
}

/** Counts every change of state.rows made here, so the filtered list knows when to look again. */
let edits = 0;
let shown = { rows: null, length: -1, edits: -1, filter: '', catalog: null, list: [] };

/**
 * The rows the queue's filter lets through, in queue order: those whose name
 * or status words hold the filter's text (any case). No filter: every row.
 */
export function shownRows() {
  const filter = state.queueFilter.trim().toLowerCase();
  if (filter === '') return state.rows;
  const same = shown.rows === state.rows && shown.length === state.rows.length && shown.edits === edits
    && shown.filter === filter && shown.catalog === state.catalog;
  if (!same) {
    const list = state.rows.filter((row) => String(row.name ?? '').toLowerCase().includes(filter)
      || rowStatusText(row).toLowerCase().includes(filter));
    shown = { rows: state.rows, length: state.rows.length, edits, filter, catalog: state.catalog, list };
  }
  return shown.list;
}
