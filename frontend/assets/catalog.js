// The service's catalog (GetCatalog): its categories in display order, its
// profiles, the words for each row status and its fixed texts. The page
// holds no copy of these tables; it reads them here from state.catalog.

import { listOf } from './format.js';
import { emptyCatalog, state } from './state.js';

const textOf = (value) => (typeof value === 'string' ? value : '');
const named = (list) => listOf(list).filter((item) => item && typeof item.name === 'string' && item.name !== '');

/** The catalog as the page uses it: lists that arrived as null are empty, members without a name are left out. */
export function catalogOf(answer) {
  if (!answer || typeof answer !== 'object') return emptyCatalog;
  return Object.freeze({
    categories: named(answer.categories).map((c) => ({
      name: c.name, label: textOf(c.label) || c.name, custom: c.custom === true,
    })),
    profiles: named(answer.profiles).map((p) => ({
      name: p.name, label: textOf(p.label) || p.name, description: textOf(p.description),
    })),
    statuses: named(answer.statuses).map((s) => ({ name: s.name, label: textOf(s.label) || s.name })),
    texts: { inspectOnly: textOf(answer.texts?.inspectOnly) },
  });
}

/** The categories offered for a custom clean, in display order. */
export function customCategories() {
  return state.catalog.categories.filter((category) => category.custom);
}

/** The words for a row's status; the status itself when the catalog has none for it. */
export function statusLabel(status) {
  return state.catalog.statuses.find((entry) => entry.name === status)?.label ?? String(status ?? '');
}

/** Why a file of a type that cannot be written is there to be inspected only. */
export function inspectOnlyText() {
  return state.catalog.texts.inspectOnly;
}
