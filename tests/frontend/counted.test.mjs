import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { counted, groupedNumber } from '../../frontend/assets/format.js';

describe('counts as people read them', () => {
  const table = [
    [0, '0 entries', '0'],
    [1, '1 entry', '1'],
    [3, '3 entries', '3'],
    [999, '999 entries', '999'],
    [1000, '1,000 entries', '1,000'],
    [1234567, '1,234,567 entries', '1,234,567'],
  ];
  for (const [n, words, digits] of table) {
    it(`${n} -> ${words}`, () => {
      assert.equal(counted(n, 'entry', 'entries'), words);
      assert.equal(groupedNumber(n), digits);
    });
  }
});
