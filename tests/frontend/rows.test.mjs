import { beforeEach, describe, it } from 'node:test';
import assert from 'node:assert/strict';

import {
  appendRecords, canClean, cleanableTicked, focusedRowId, positionOf, removeRows, replaceRow, rowById, shownRows, tickableIds,
} from '../../frontend/assets/rows.js';
import { state } from '../../frontend/assets/state.js';
import { sampleQueue } from './fixtures.mjs';

describe('the queue rows', () => {
  beforeEach(() => {
    state.rows = [];
    state.inspectedId = null;
    state.focusedId = null;
    state.selectedIds = new Set();
    state.queueFilter = '';
  });

  it('appends records in order, skipping empty lists and null members', () => {
    const queue = sampleQueue();
    assert.equal(appendRecords(null), false);
    assert.equal(appendRecords([]), false);
    assert.equal(appendRecords(queue.slice(0, 2)), true);
    assert.equal(appendRecords([null, queue[2]]), true);
    assert.deepEqual(state.rows.map((r) => r.id), ['f1', 'f2', 'f3']);
    assert.deepEqual(['f1', 'f2', 'f3', 'f9'].map(positionOf), [0, 1, 2, -1]);
    assert.equal(rowById('f3'), queue[2]);
  });

  it('finds rows in a list that was replaced or grown behind its back', () => {
    const queue = sampleQueue();
    appendRecords(queue.slice(0, 2));
    assert.equal(positionOf('f2'), 1);
    state.rows = queue.slice(3);
    assert.deepEqual(['f2', 'f4', 'f6'].map(positionOf), [-1, 0, 2]);
    state.rows.push(queue[0]);
    assert.equal(positionOf('f1'), 3);
  });

  it('puts a record in the place of the row with its id, and leaves the queue alone for any other', () => {
    const queue = sampleQueue();
    appendRecords(queue.slice(0, 3));
    const cleaned = { ...queue[1], name: 'Quarterly report Q3_clean.pdf', metadata: null };
    assert.equal(replaceRow(cleaned), true);
    assert.deepEqual(state.rows, [queue[0], cleaned, queue[2]]);
    assert.equal(state.rows[1], cleaned, 'the record itself, as the service sent it');
    assert.equal(rowById('f2'), cleaned);

    assert.equal(replaceRow({ ...queue[0], id: 'f77' }), false);
    assert.equal(replaceRow(null), false);
    assert.deepEqual(state.rows, [queue[0], cleaned, queue[2]]);
  });

  it('keeps the tab stop on a queued row: the focused one, else the first', () => {
    assert.equal(focusedRowId(), null, 'an empty queue has none');
    state.rows = sampleQueue();
    assert.equal(focusedRowId(), 'f1');
    state.focusedId = 'f4';
    assert.equal(focusedRowId(), 'f4');
    state.rows = state.rows.filter((row) => row.id !== 'f4');
    assert.equal(focusedRowId(), 'f1', 'its row left the queue');
  });

  it('removes rows by id and forgets the inspected one only when it goes', () => {
    appendRecords(sampleQueue());
    state.inspectedId = 'f2';
    removeRows(['f5', 'f1']);
    assert.deepEqual(state.rows.map((r) => r.id), ['f2', 'f3', 'f4', 'f6']);
    assert.equal(state.inspectedId, 'f2');
    assert.equal(positionOf('f3'), 1);
    removeRows(['f2']);
    assert.equal(state.inspectedId, null);
    assert.equal(positionOf('f6'), 2);
  });

  it('moves the queue\'s focus to the next row that stays, or the last one before it', () => {
    const table = [
      ['f3', ['f3'], 'f4'],
      ['f3', ['f3', 'f4', 'f5'], 'f6'],
      ['f6', ['f6'], 'f5'],
      ['f5', ['f4', 'f5', 'f6'], 'f3'],
      ['f2', ['f4'], 'f2'],
      ['f1', ['f1', 'f2', 'f3', 'f4', 'f5', 'f6'], null],
      [null, ['f1'], 'f2'], // nothing focused yet: the tab stop is on the first row
    ];
    for (const [focused, removed, after] of table) {
      state.rows = sampleQueue();
      state.focusedId = focused;
      removeRows(removed);
      assert.equal(state.focusedId, after, `${focused} after removing ${removed}`);
    }
  });

  it('leaves files that cannot be read or written, and cleaned ones, out of ticking and cleaning', () => {
    // notes.txt (f4) is unsupported and corrupt.jpg (f5) unreadable, though the service calls it writable;
    // the office file cannot be written; the cleaned copy is done.
    appendRecords([...sampleQueue(),
      { id: 'f7', path: '/d/a.docx', name: 'a.docx', status: 'metadata_found', writable: false },
      { id: 'f8', path: '/o/b_clean.jpg', name: 'b_clean.jpg', status: 'clean', writable: true, cleanedPath: '/o/b_clean.jpg' }]);
    assert.deepEqual(state.rows.map(canClean), [true, true, true, false, false, true, false, true]);
    assert.deepEqual(tickableIds(), ['f1', 'f2', 'f3', 'f6', 'f8']);
    state.selectedIds = new Set(['f7', 'f3', 'f4', 'f5', 'f8', 'f1', 'f99']);
    assert.deepEqual(cleanableTicked(), ['f3', 'f1']);
  });

  it('adds each row once, however often an add repeats it', () => {
    const queue = sampleQueue();
    assert.equal(appendRecords(queue.slice(0, 2)), true);
    assert.equal(appendRecords(queue.slice(0, 2)), false);
    assert.equal(appendRecords(queue.slice(1, 4)), true);
    assert.deepEqual(state.rows.map((r) => r.id), ['f1', 'f2', 'f3', 'f4']);
  });

  it('shows the rows whose name or status words hold the filter, in any case', () => {
    appendRecords([...sampleQueue(),
      { id: 'f8', path: '/o/b_clean.jpg', name: 'b_clean.jpg', status: 'clean', writable: true, cleanedPath: '/o/b_clean.jpg' },
      { id: 'f9', path: '/o/c.jpg', name: 'c.jpg', status: 'metadata_found', writable: true, cleanError: 'The file is damaged.' }]);
    const table = [
      ['', ['f1', 'f2', 'f3', 'f4', 'f5', 'f6', 'f8', 'f9']],
      ['JPG', ['f1', 'f5', 'f6', 'f8', 'f9']],
      ['  doc ', ['f2']],
      ['not cleaned', ['f9']],
      ['cleaned', ['f8', 'f9']],
      ['unsupported', ['f4']],
      ['nothing like it', []],
    ];
    for (const [filter, ids] of table) {
      state.queueFilter = filter;
      assert.deepEqual(shownRows().map((r) => r.id), ids, filter);
    }
    state.queueFilter = 'jpg';
    state.focusedId = 'f2';
    assert.equal(focusedRowId(), 'f1', 'a hidden row gives the tab stop to the first shown');
    assert.deepEqual(tickableIds(), ['f1', 'f6', 'f8', 'f9'], 'ticking all takes the shown rows');
    state.queueFilter = '';
  });
});
