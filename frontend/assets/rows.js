// The queue rows the page holds (state.rows, in queue order), with an index
// by id: one event finds its row without a walk over the whole queue.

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

/** The row that holds the queue's tab stop: the focused one while it is queued, else the first; null for an empty queue. */
export function focusedRowId() {
  if (state.focusedId !== null && positionOf(state.focusedId) >= 0) return state.focusedId;
  return state.rows.length > 0 ? state.rows[0].id : null;
}

/** The row shown in the inspector, or undefined. */
export function inspectedRow() {
  return state.inspectedId === null ? undefined : rowById(state.inspectedId);
}

/** Appends records to the end of the queue; answers whether any came. */
export function appendRecords(records) {
  const list = listOf(records);
  if (list.length === 0) return false;
  const map = index();
  for (const record of list) {
    if (!record) continue;
    map.set(record.id, state.rows.length);
    state.rows.push(record);
  }
  indexedLength = state.rows.length;
  return true;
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
  if (removed.has(state.inspectedId)) state.inspectedId = null;
}

/** Whether the row can be ticked for cleaning: a file that cannot be written is there to be inspected only. */
export function canClean(row) {
  return Boolean(row) && row.writable !== false;
}

/** The ticked ids whose rows can be cleaned, in ticking order. */
export function cleanableTicked() {
  return [...state.selectedIds].filter((id) => canClean(rowById(id)));
}

/** The ids of every row that can be ticked, in queue order. */
export function tickableIds() {
  return state.rows.filter(canClean).map((row) => row.id);
}
