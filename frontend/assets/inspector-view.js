// The inspector pane: the inspected file's metadata by the catalog's
// categories, filtered by the filter box, and for a cleaned file what the
// clean removed. Drawn whole, and only when the inspected record, the filter
// or the catalog changed, so that a redraw never takes the focus from one of
// its copy buttons.

import { copyToClipboard } from './clipboard.js';
import { el, make, setTooltip } from './dom.js';
import { listOf } from './format.js';
import { inspectedRow } from './rows.js';
import { state } from './state.js';
import { setStatus } from './status.js';

function emptyMessage(text) {
  return make('div', 'inspector-empty', text);
}

function passesFilter(entry, filter) {
  if (!filter) return true;
  return [entry.tag, entry.value, entry.label]
    .some((text) => String(text ?? '').toLowerCase().includes(filter));
}

/** The readable name of an entry: its label, or its tag when it has none. */
function readableName(entry) {
  return String(entry.label || entry.tag || '');
}

/** One line: the readable label over the Group:Tag name, the value, and its copy button. */
function metaRow(entry, sensitive) {
  const line = make('div', 'meta-row');
  const label = make('div', 'meta-label', readableName(entry));
  const tag = make('div', 'meta-tag', `${entry.group ?? ''}:${entry.tag ?? ''}`);
  const value = make('div', sensitive ? 'meta-value sensitive' : 'meta-value', String(entry.value ?? ''));
  const copy = make('button', 'meta-copy', '\u29c9');
  copy.type = 'button';
  copy.title = 'Copy value';
  copy.setAttribute('aria-label', `Copy ${readableName(entry)}`);
  copy.addEventListener('click', async () => {
    // Said only once the copy is known to have worked.
    const copied = await copyToClipboard(String(entry.value ?? ''));
    setStatus(copied ? `Copied ${entry.tag ?? ''} value to clipboard.` : `Could not copy the ${entry.tag ?? ''} value.`);
  });
  line.append(label, tag, value, copy);
  return line;
}

/** A group: its heading with the count, then its lines. */
function metaGroup(title, members, { sensitive, removed }) {
  const group = make('section', removed ? 'meta-group removed' : 'meta-group');
  const heading = make('h3', 'meta-group-title', `${title} (${members.length})`);
  if (sensitive) heading.classList.add('sensitive');
  group.append(heading, ...members.map((entry) => metaRow(entry, !removed && entry.sensitive)));
  return group;
}

/** The warning above a file's metadata about its last clean. */
function cleanWarning(row) {
  return make('p', 'warning', row.cleanCancelled === true ? 'Cancelled: this file was not cleaned.' : row.cleanError);
}

/** What the inspector shows was drawn from these. */
const drawn = { row: null, filter: null, catalog: null };
/** The filter text last written into the field; typing reaches the state through the field's events. */
let writtenFilter = '';

export function drawInspector() {
  const row = inspectedRow();
  const search = el('metadataSearch');
  search.disabled = !row;
  if (state.filter !== writtenFilter) {
    writtenFilter = state.filter;
    if (search.value !== state.filter) search.value = state.filter;
  }
  const filter = state.filter.trim().toLowerCase();
  if (drawn.row === row && drawn.filter === filter && drawn.catalog === state.catalog) return;
  Object.assign(drawn, { row, filter, catalog: state.catalog });

  const title = el('inspectorTitle');
  const body = el('inspectorBody');

  if (!row) {
    title.textContent = 'Metadata Inspector';
    setTooltip(title, '');
    body.replaceChildren(emptyMessage('Select a file to inspect its metadata.'));
    return;
  }
  title.textContent = row.name ?? '';
  setTooltip(title, row.path ?? '');

  if (row.status === 'unsupported') {
    body.replaceChildren(emptyMessage('This file type is not supported for metadata inspection.'));
    return;
  }
  if (row.status === 'error') {
    body.replaceChildren(emptyMessage(row.error || 'Could not read this file.'));
    return;
  }

  const blocks = [];
  if (row.cleanError || row.cleanCancelled === true) blocks.push(cleanWarning(row));
  // What ExifTool could not read is missing below: said first, since it is why the file counts as sensitive.
  if (row.readWarning) blocks.push(make('p', 'warning', row.readWarning));
  const entries = listOf(row.metadata);
  // What the clean took away comes after what is left, under the same filter.
  const removed = listOf(row.removed).filter((entry) => entry && passesFilter(entry, filter));
  const removedGroup = removed.length > 0 ? [metaGroup('Removed', removed, { sensitive: false, removed: true })] : [];
  if (entries.length === 0) {
    body.replaceChildren(...blocks, emptyMessage('No metadata found in the current scan.'), ...removedGroup);
    return;
  }

  const passing = entries.filter((entry) => entry && passesFilter(entry, filter));
  if (passing.length === 0 && removed.length === 0) {
    body.replaceChildren(...blocks, emptyMessage('No metadata matches your filter.'));
    return;
  }

  for (const category of state.catalog.categories) {
    const members = passing.filter((entry) => entry.category === category.name);
    if (members.length === 0) continue;
    blocks.push(metaGroup(category.label, members, {
      sensitive: members.some((entry) => entry.sensitive),
      removed: false,
    }));
  }
  body.replaceChildren(...blocks, ...removedGroup);
}
