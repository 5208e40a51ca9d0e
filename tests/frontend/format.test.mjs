import { readFileSync } from 'node:fs';
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import {
  addProgressOf,
  addedOf,
  addedStatus,
  formatSize,
  inspectingStatus,
  listOf,
  mergeCleanResult,
  suffixProblem,
  summariseCleanResults,
} from '../../frontend/assets/format.js';
import { pdfMetadata, sampleQueue } from './fixtures.mjs';

describe('formatSize', () => {
  const table = [
    [0, '0 B'],
    [1, '1 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1280, '1.3 KB'], // a true half, taken away from zero
    [1536, '1.5 KB'],
    [1177, '1.1 KB'], // 1.149… stays down
    [10200, '10.0 KB'], // decimals decided before rounding
    [10240, '10 KB'],
    [10752, '11 KB'], // 10.5 rounds up
    [1048575, '1024 KB'], // no step to MB after rounding
    [1048576, '1.0 MB'],
    [1572864, '1.5 MB'],
    [10433331, '9.9 MB'],
    [10433332, '10.0 MB'], // 9.95 + a little: one decimal, rounds up to 10.0
    [1073741823, '1024 MB'],
    [1073741824, '1.0 GB'],
    [2199023255552, '2048 GB'], // beyond GB stays in GB
  ];
  for (const [bytes, text] of table) {
    it(`${bytes} bytes -> ${text}`, () => assert.equal(formatSize(bytes), text));
  }

  it('reads a missing size as 0 B', () => {
    assert.equal(formatSize(undefined), '0 B');
    assert.equal(formatSize(null), '0 B');
  });
});

describe('listOf', () => {
  it('reads null and absent lists as empty lists', () => {
    assert.deepEqual(listOf(null), []);
    assert.deepEqual(listOf(undefined), []);
    const list = [1];
    assert.equal(listOf(list), list);
  });
});

describe('mergeCleanResult', () => {
  const rows = sampleQueue().slice(0, 3);
  const frozen = JSON.stringify(rows);

  it('replaces the row whole by the re-inspection record, in place', () => {
    const inspection = {
      id: 'f2',
      path: '/home/mara/Clean/Quarterly report Q3_clean.pdf',
      name: 'Quarterly report Q3_clean.pdf',
      ext: '.pdf',
      size: 1279001,
      status: 'metadata_found',
      writable: true,
      metadata: pdfMetadata.filter((e) => e.tag === 'PageCount'),
      sensitiveCategories: null,
      cleanedPath: '/home/mara/Clean/Quarterly report Q3_clean.pdf',
    };
    const merged = mergeCleanResult(rows, { fileId: 'f2', success: true, beforeCount: 7, afterCount: 1, inspection });
    assert.deepEqual(merged.map((r) => r.id), ['f1', 'f2', 'f3']);
    assert.deepEqual(merged[1], inspection);
    assert.equal(merged[0], rows[0]);
    assert.equal(merged[2], rows[2]);
    assert.equal(JSON.stringify(rows), frozen, 'the given rows are not changed');
  });

  it('keeps every field of a failed row but sets its cleanError', () => {
    const merged = mergeCleanResult(rows, { fileId: 'f1', success: false, error: 'cancelled', beforeCount: 0, afterCount: 0 });
    assert.deepEqual(merged[0], { ...rows[0], cleanError: 'cancelled' });
    assert.notEqual(merged[0], rows[0]);
    assert.equal(JSON.stringify(rows), frozen);
  });

  const unchanged = [
    ['a success without inspection', { fileId: 'f1', success: true, beforeCount: 3, afterCount: 0 }],
    ['a failure without error text', { fileId: 'f1', success: false, beforeCount: 3, afterCount: 0 }],
    ['a result for an unknown id', { fileId: 'f99', success: false, error: 'cancelled' }],
    ['a result for an unknown id carrying an inspection', { fileId: 'f99', success: true, inspection: { id: 'f99', name: 'x.jpg' } }],
  ];
  for (const [what, result] of unchanged) {
    it(`leaves the rows as they were for ${what}`, () => {
      const merged = mergeCleanResult(rows, result);
      assert.notEqual(merged, rows, 'a new list');
      assert.deepEqual(merged, rows);
      merged.forEach((row, i) => assert.equal(row, rows[i]));
    });
  }

  it('takes null rows as an empty list', () => {
    assert.deepEqual(mergeCleanResult(null, { fileId: 'f1', success: true }), []);
  });
});

describe('summariseCleanResults', () => {
  const rows = sampleQueue();
  // The command line reads the same cases, so both say the same when a batch ends.
  const shared = JSON.parse(readFileSync(new URL('../cases/finish-text.json', import.meta.url), 'utf8'));
  it('reads every shared case', () => assert.equal(shared.cases.length, 7));
  for (const { what, results, text } of shared.cases) {
    it(what, () => assert.equal(summariseCleanResults(results, shared.rows), text));
  }

  it('reads a null list as an empty one', () => {
    assert.equal(
      summariseCleanResults(null, rows),
      'Cleaning finished: 0/0 file(s) succeeded. Inspector and reports show the cleaned files.',
    );
  });

  it('names a file by the first row with its id, past rows that are null', () => {
    const twice = [null, { ...rows[0], name: 'first.jpg' }, { ...rows[0], name: 'second.jpg' }];
    assert.equal(
      summariseCleanResults([{ fileId: 'f1', success: false, error: 'cancelled' }], twice),
      'Cleaning finished: 0/1 file(s) succeeded. first.jpg: cancelled',
    );
  });

  it('looks names up in the rows it is given (the cleaned copy after a merge)', () => {
    const renamed = [{ ...rows[0], name: 'IMG_2041_clean.jpg' }];
    assert.equal(
      summariseCleanResults([{ fileId: 'f1', success: false, error: 'verification failed' }], renamed),
      'Cleaning finished: 0/1 file(s) succeeded. IMG_2041_clean.jpg: verification failed',
    );
  });
});

describe('addProgressOf', () => {
  const table = [
    ['whole counts', { done: 120, total: 1000 }, { done: 120, total: 1000 }],
    ['the last report', { done: 1000, total: 1000 }, { done: 1000, total: 1000 }],
    ['counts as texts', { done: '7', total: '9' }, { done: 7, total: 9 }],
    ['fractions', { done: 2.9, total: 10.5 }, { done: 2, total: 10 }],
    ['done beyond total', { done: 12, total: 10 }, { done: 10, total: 10 }],
    ['negative counts', { done: -3, total: -1 }, { done: 0, total: 0 }],
    ['missing counts', {}, { done: 0, total: 0 }],
    ['no report', null, { done: 0, total: 0 }],
    ['counts that are no numbers', { done: 'x', total: Infinity }, { done: 0, total: 0 }],
  ];
  for (const [what, report, expected] of table) {
    it(what, () => assert.deepEqual(addProgressOf(report), expected));
  }
});

describe('inspectingStatus', () => {
  it('counts the files read of all, ending in the ellipsis character', () => {
    assert.equal(inspectingStatus({ done: 120, total: 1000 }), 'Inspecting 120 of 1000\u2026');
    assert.equal(inspectingStatus({ done: 0, total: 1 }), 'Inspecting 0 of 1\u2026');
  });
});

describe('addedOf', () => {
  const rows = [{ id: 'f1' }];
  const table = [
    ['a plain list', rows, { records: rows, folderErrors: [] }],
    ['null', null, { records: [], folderErrors: [] }],
    ['records beside messages', { files: rows, folderErrors: ['cannot read folder /a: Permission denied'] },
      { records: rows, folderErrors: ['cannot read folder /a: Permission denied'] }],
    ['no records beside messages', { files: null, folderErrors: ['m'] }, { records: [], folderErrors: ['m'] }],
    ['messages that are no texts', { files: rows, folderErrors: [3, null, '', 'm'] }, { records: rows, folderErrors: ['m'] }],
    ['a text', 'f1', { records: [], folderErrors: [] }],
  ];
  for (const [what, answer, expected] of table) {
    it(what, () => assert.deepEqual(addedOf(answer), expected));
  }
});

describe('addedStatus', () => {
  it('puts each message after the count as a sentence', () => {
    assert.equal(addedStatus('Added 2 file(s).', ['cannot read folder /a: Permission denied', 'cannot read folder /b: x']),
      'Added 2 file(s). Cannot read folder /a: Permission denied. Cannot read folder /b: x.');
    assert.equal(addedStatus('', ['cannot read folder /a: Permission denied']), 'Cannot read folder /a: Permission denied.');
    assert.equal(addedStatus('Added 1 file(s).', []), 'Added 1 file(s).');
  });
});

describe('suffixProblem', () => {
  const refused = [
    ['/', 'a suffix cannot hold "/"'],
    ['../../x', 'a suffix cannot hold "/"'],
    ['a\\b', 'a suffix cannot hold "\\"'],
    ['..', 'a suffix cannot be ".."'],
    ['\u0000', 'a suffix cannot hold control characters'],
    ['_\n', 'a suffix cannot hold control characters'],
    ['\u001b[2J', 'a suffix cannot hold control characters'],
    ['\u007f', 'a suffix cannot hold control characters'],
    ['_\u009b31m', 'a suffix cannot hold control characters'],
  ];
  for (const [suffix, reason] of refused) {
    it(`refuses ${JSON.stringify(suffix)}`, () => assert.equal(suffixProblem(suffix), reason));
  }
  for (const suffix of ['', '_clean', '-x', '.', '...', '..a', '%d', '_\u00fc', '_\u00a0']) {
    it(`accepts ${JSON.stringify(suffix)}`, () => assert.equal(suffixProblem(suffix), ''));
  }
});
