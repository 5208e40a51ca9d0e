import { readFileSync } from 'node:fs';
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import {
  addProgressOf,
  addedOf,
  addedStatus,
  cleaningStatus,
  deletedBackupsStatus,
  finishStatus,
  formatSize,
  inspectingStatus,
  listOf,
  mergeCleanResult,
  metadataCountText,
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
  it('reads every shared case', () => assert.equal(shared.cases.length, 9));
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
    ['a plain list', rows, { records: rows, folderErrors: [], alreadyListed: 0 }],
    ['null', null, { records: [], folderErrors: [], alreadyListed: 0 }],
    ['records beside messages', { files: rows, folderErrors: ['cannot read folder /a: Permission denied'] },
      { records: rows, folderErrors: ['cannot read folder /a: Permission denied'], alreadyListed: 0 }],
    ['no records beside messages', { files: null, folderErrors: ['m'] }, { records: [], folderErrors: ['m'], alreadyListed: 0 }],
    ['messages that are no texts', { files: rows, folderErrors: [3, null, '', 'm'] }, { records: rows, folderErrors: ['m'], alreadyListed: 0 }],
    ['a text', 'f1', { records: [], folderErrors: [], alreadyListed: 0 }],
    ['paths queued already', { files: rows, alreadyListed: 3 }, { records: rows, folderErrors: [], alreadyListed: 3 }],
    ['only paths queued already', { files: null, alreadyListed: 2.7 }, { records: [], folderErrors: [], alreadyListed: 2 }],
    ['a count that is no number', { files: rows, alreadyListed: 'many' }, { records: rows, folderErrors: [], alreadyListed: 0 }],
    ['a negative count', { files: rows, alreadyListed: -1 }, { records: rows, folderErrors: [], alreadyListed: 0 }],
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

  it('says how many were in the list already, after the count and before the messages', () => {
    assert.equal(addedStatus('Added 2 file(s).', ['cannot read folder /a: x'], 3), 'Added 2 file(s). Already in the list: 3. Cannot read folder /a: x.');
    assert.equal(addedStatus('', [], 4), 'Already in the list: 4.');
    assert.equal(addedStatus('Added 1 file(s).', [], 0), 'Added 1 file(s).');
  });
});

describe('deletedBackupsStatus', () => {
  const refused = 'cannot delete backup /d/b.bak.jpg: not a regular file';
  const table = [
    ['several deleted', { deleted: ['/d/a.bak.jpg', '/d/b.bak.jpg'], failures: [] }, 'Deleted 2 backups.'],
    ['one deleted', { deleted: ['/d/a.bak.jpg'], failures: [] }, 'Deleted 1 backup.'],
    ['one deleted, one refused', { deleted: ['/d/a.bak.jpg'], failures: [refused] },
      'Deleted 1 backup. Cannot delete backup /d/b.bak.jpg: not a regular file.'],
    ['only refusals: no count', { deleted: [], failures: [refused, 'cannot delete backup /d/c.bak.jpg: x'] },
      'Cannot delete backup /d/b.bak.jpg: not a regular file. Cannot delete backup /d/c.bak.jpg: x.'],
    ['nothing to delete', { deleted: null, failures: null }, 'Deleted 0 backups.'],
    ['no answer', null, 'Deleted 0 backups.'],
  ];
  for (const [what, answer, text] of table) {
    it(what, () => assert.equal(deletedBackupsStatus(answer), text));
  }
});

describe('metadataCountText', () => {
  const table = [
    ['a count', { status: 'metadata_found', metadata: [{}, {}] }, '2'],
    ['no metadata', { status: 'clean', metadata: null }, '0'],
    ['unsupported', { status: 'unsupported', metadata: null }, '\u2014'],
    ['unreadable', { status: 'error', metadata: null }, '\u2014'],
    ['cleaned: before and now', { status: 'metadata_found', metadata: [{}, {}], cleanedPath: '/o/a_clean.jpg', metadataBefore: 77 }, '77 \u2192 2'],
    ['cleaned to nothing', { status: 'clean', metadata: null, cleanedPath: '/o/a_clean.jpg', metadataBefore: 5 }, '5 \u2192 0'],
    ['a count before without a clean', { status: 'metadata_found', metadata: [{}], metadataBefore: 9 }, '1'],
  ];
  for (const [what, row, text] of table) {
    it(what, () => assert.equal(metadataCountText(row), text));
  }
});

describe('the page\'s clean lines', () => {
  const rows = [{ id: 'f1', name: 'a.jpg' }, { id: 'f2', name: 'b.pdf' }];
  it('names the file under way', () => {
    assert.equal(cleaningStatus(3, 12, 'IMG_2041.jpg'), 'Cleaning 3 of 12: IMG_2041.jpg');
  });

  it('names the folder of the copies after the count, only when a copy was written', () => {
    const ok = { fileId: 'f1', success: true };
    const failed = { fileId: 'f2', success: false, error: 'cancelled' };
    assert.equal(finishStatus([ok, failed], rows, '/home/mara/Clean'),
      'Cleaning finished: 1/2 file(s) succeeded. Cleaned copies are in /home/mara/Clean. b.pdf: cancelled');
    assert.equal(finishStatus([ok], rows, '/out'),
      'Cleaning finished: 1/1 file(s) succeeded. Cleaned copies are in /out. Inspector and reports show the cleaned files.');
    assert.equal(finishStatus([failed], rows, '/out'), summariseCleanResults([failed], rows), 'no copy, no folder');
    assert.equal(finishStatus([ok], rows, ''), summariseCleanResults([ok], rows), 'replace mode');
  });

  it('names the backups of a clean in place after the count', () => {
    const inPlace = { fileId: 'f1', success: true, outputPath: '/d/a.jpg', backupPath: '/d/a.bak.jpg' };
    const failed = { fileId: 'f2', success: false, error: 'cancelled' };
    assert.equal(finishStatus([inPlace, failed], rows, ''),
      'Cleaning finished: 1/2 file(s) succeeded. 1 backup with the original metadata is beside the file, '
      + 'named NAME.bak.EXT. b.pdf: cancelled');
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
    ['_\u200b', 'a suffix cannot hold invisible or direction-changing characters'],
    ['\u200f_', 'a suffix cannot hold invisible or direction-changing characters'],
    ['_\u202a', 'a suffix cannot hold invisible or direction-changing characters'],
    ['_\u202egpj', 'a suffix cannot hold invisible or direction-changing characters'],
    ['\u2066', 'a suffix cannot hold invisible or direction-changing characters'],
    ['a\u2069', 'a suffix cannot hold invisible or direction-changing characters'],
  ];
  for (const [suffix, reason] of refused) {
    it(`refuses ${JSON.stringify(suffix)}`, () => assert.equal(suffixProblem(suffix), reason));
  }
  for (const suffix of ['', '_clean', '-x', '.', '...', '..a', '%d', '_\u00fc', '_\u00a0', '_\u200a', '_\u2010',
    '_\u202f', '_\u2065', '_\u206a']) {
    it(`accepts ${JSON.stringify(suffix)}`, () => assert.equal(suffixProblem(suffix), ''));
  }
});
