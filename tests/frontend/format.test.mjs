import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import {
  addProgressOf,
  addedOf,
  addedStatus,
  cleanDoneOf,
  cleaningStatus,
  deletedBackupsStatus,
  formatSize,
  counted,
  groupedNumber,
  listOf,
  metadataCountText,
  readingStatus,
} from '../../frontend/assets/format.js';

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

describe('readingStatus', () => {
  it('counts the files read of all, with the thousands grouped and the right plural', () => {
    assert.equal(readingStatus({ done: 230, total: 1000 }), 'Reading 230 of 1,000 files...');
    assert.equal(readingStatus({ done: 0, total: 1 }), 'Reading 0 of 1 file...');
  });
});

describe('addedOf', () => {
  const rows = [{ id: 'f1' }];
  const table = [
    ['null', null, { files: [], folderErrors: [], alreadyListed: 0 }],
    ['records beside messages', { files: rows, folderErrors: ['cannot read folder /a: Permission denied'], alreadyListed: 0 },
      { files: rows, folderErrors: ['cannot read folder /a: Permission denied'], alreadyListed: 0 }],
    ['no records beside messages', { files: null, folderErrors: ['m'] }, { files: [], folderErrors: ['m'], alreadyListed: 0 }],
    ['messages that are no texts', { files: rows, folderErrors: [3, null, '', 'm'] }, { files: rows, folderErrors: ['m'], alreadyListed: 0 }],
    ['paths queued already', { files: rows, alreadyListed: 3 }, { files: rows, folderErrors: [], alreadyListed: 3 }],
    ['only paths queued already', { files: [], alreadyListed: 2.7 }, { files: [], folderErrors: [], alreadyListed: 2 }],
    ['a count that is no number', { files: rows, alreadyListed: 'many' }, { files: rows, folderErrors: [], alreadyListed: 0 }],
    ['a negative count', { files: rows, alreadyListed: -1 }, { files: rows, folderErrors: [], alreadyListed: 0 }],
  ];
  for (const [what, answer, expected] of table) {
    it(what, () => assert.deepEqual(addedOf(answer), expected));
  }
});

describe('cleanDoneOf', () => {
  const none = { total: 0, cleaned: 0, cancelled: 0, failures: [] };
  const table = [
    ['copies written', { results: [], text: 'Cleaned 1 of 1 file.', copiesFolder: '/out', backups: 0, total: 1, cleaned: 1, cancelled: 0, failures: [] },
      { text: 'Cleaned 1 of 1 file.', copiesFolder: '/out', backups: 0, ...none, total: 1, cleaned: 1 }],
    ['backups kept', { results: [], text: 'x', copiesFolder: '', backups: 3 }, { text: 'x', copiesFolder: '', backups: 3, ...none }],
    ['failures and cancelled', {
      text: 'y', total: 5, cleaned: 2, cancelled: 2,
      failures: [{ id: 'f2', name: 'doc.pdf', reason: 'The file is damaged (ExifTool: Not a valid PDF).' }, null, { id: 'f9' }],
    }, {
      text: 'y', copiesFolder: '', backups: 0, total: 5, cleaned: 2, cancelled: 2,
      failures: [{ id: 'f2', name: 'doc.pdf', reason: 'The file is damaged (ExifTool: Not a valid PDF).' }, { id: 'f9', name: '', reason: '' }],
    }],
    ['null members', { results: null, text: null, copiesFolder: null, backups: null, failures: null }, { text: '', copiesFolder: '', backups: 0, ...none }],
    ['no item', null, { text: '', copiesFolder: '', backups: 0, ...none }],
  ];
  for (const [what, item, expected] of table) {
    it(what, () => assert.deepEqual(cleanDoneOf(item), expected));
  }
});

describe('addedStatus', () => {
  it('puts each message after the count as a sentence', () => {
    assert.equal(addedStatus('Added 2 files.', ['cannot read folder /a: Permission denied', 'cannot read folder /b: x']),
      'Added 2 files. Cannot read folder /a: Permission denied. Cannot read folder /b: x.');
    assert.equal(addedStatus('', ['cannot read folder /a: Permission denied']), 'Cannot read folder /a: Permission denied.');
    assert.equal(addedStatus('Added 1 file.', []), 'Added 1 file.');
  });

  it('says how many were in the list already, after the count and before the messages', () => {
    assert.equal(addedStatus('Added 2 files.', ['cannot read folder /a: x'], 3), 'Added 2 files. 3 files were already in the list. Cannot read folder /a: x.');
    assert.equal(addedStatus('', [], 1), '1 file was already in the list.');
    assert.equal(addedStatus('', [], 1200), '1,200 files were already in the list.');
    assert.equal(addedStatus('Added 1 file.', [], 0), 'Added 1 file.');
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

describe('cleaningStatus', () => {
  it('names the file under way', () => {
    assert.equal(cleaningStatus(3, 12, 'IMG_2041.jpg'), 'Cleaning 3 of 12: IMG_2041.jpg');
    assert.equal(cleaningStatus(1001, 25000, 'a.png'), 'Cleaning 1,001 of 25,000: a.png');
  });
});

describe('counted and groupedNumber', () => {
  // [n, grouped, one, many, counted]
  const table = [
    [0, '0', 'file', 'files', '0 files'],
    [1, '1', 'file', 'files', '1 file'],
    [3, '3', 'file', 'files', '3 files'],
    [999, '999', 'file', 'files', '999 files'],
    [1000, '1,000', 'file', 'files', '1,000 files'],
    [12345, '12,345', 'file', 'files', '12,345 files'],
    [1234567, '1,234,567', 'file', 'files', '1,234,567 files'],
    [0, '0', 'entry', 'entries', '0 entries'],
    [1, '1', 'entry', 'entries', '1 entry'],
    [3, '3', 'entry', 'entries', '3 entries'],
    [999, '999', 'entry', 'entries', '999 entries'],
    [1000, '1,000', 'entry', 'entries', '1,000 entries'],
    [1234567, '1,234,567', 'entry', 'entries', '1,234,567 entries'],
  ];
  for (const [n, grouped, one, many, words] of table) {
    it(`${n} -> ${words}`, () => {
      assert.equal(groupedNumber(n), grouped);
      assert.equal(counted(n, one, many), words);
    });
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
