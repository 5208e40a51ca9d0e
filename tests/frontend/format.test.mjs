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
  inspectingStatus,
  listOf,
  metadataCountText,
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

describe('inspectingStatus', () => {
  it('counts the files read of all, ending in the ellipsis character', () => {
    assert.equal(inspectingStatus({ done: 120, total: 1000 }), 'Inspecting 120 of 1000\u2026');
    assert.equal(inspectingStatus({ done: 0, total: 1 }), 'Inspecting 0 of 1\u2026');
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
  const table = [
    ['copies written', { results: [], text: 'Cleaning finished: 1/1 file(s) succeeded.', copiesFolder: '/out', backups: 0 },
      { text: 'Cleaning finished: 1/1 file(s) succeeded.', copiesFolder: '/out', backups: 0 }],
    ['backups kept', { results: [], text: 'x', copiesFolder: '', backups: 3 }, { text: 'x', copiesFolder: '', backups: 3 }],
    ['null members', { results: null, text: null, copiesFolder: null, backups: null }, { text: '', copiesFolder: '', backups: 0 }],
    ['no item', null, { text: '', copiesFolder: '', backups: 0 }],
  ];
  for (const [what, item, expected] of table) {
    it(what, () => assert.deepEqual(cleanDoneOf(item), expected));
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

describe('cleaningStatus', () => {
  it('names the file under way', () => {
    assert.equal(cleaningStatus(3, 12, 'IMG_2041.jpg'), 'Cleaning 3 of 12: IMG_2041.jpg');
  });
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
