import { readFileSync } from 'node:fs';
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { ids } from '../../frontend/assets/ids.js';

describe('the id table', () => {
  const html = readFileSync(new URL('../../frontend/index.html', import.meta.url), 'utf8');
  const inDocument = [...html.matchAll(/\sid="([^"]+)"/g)].map((m) => m[1]);

  it('names only ids the document holds, each exactly once', () => {
    const missing = Object.values(ids).filter((id) => inDocument.filter((found) => found === id).length !== 1);
    assert.deepEqual(missing, []);
  });

  it('gives each id one name', () => {
    const values = Object.values(ids);
    assert.equal(new Set(values).size, values.length);
  });
});
