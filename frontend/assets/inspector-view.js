// The inspector pane: the inspected file's metadata by category, filtered by
// the filter box. Drawn whole, at most once per frame.

import { copyToClipboard } from './clipboard.js';
import { el, make, setTooltip } from './dom.js';
import { listOf } from './format.js';
import { drawSoon } from './frame.js';
import { rowById } from './rows.js';
import { categoryLabels, inspectorCategoryOrder, state } from './state.js';
import { setStatus } from './status.js';

/** Draws the inspector with the next frame. */
export function renderInspector() {
  drawSoon(drawInspector);
}

function emptyMessage(text) {
  return make('div', 'inspector-empty', text);
}

function filterText() {
  return el('metadata-search').value.trim().toLowerCase();
}

function passesFilter(entry, filter) {
  if (!filter) return true;
  return [entry.tag, entry.value, entry.label]
    .some((text) => String(text ?? '').toLowerCase().includes(filter));
}

function metaRow(entry) {
  const line = make('div', 'meta-row');
  const tag = make('div', 'meta-tag', `${entry.group ?? ''}:${entry.tag ?? ''}`);
  const value = make('div', entry.sensitive ? 'meta-value sensitive' : 'meta-value', String(entry.value ?? ''));
  const copy = make('button', 'meta-copy', '\u29c9');
  copy.type = 'button';
  copy.title = 'Copy value';
  copy.setAttribute('aria-label', 'Copy value');
  copy.addEventListener('click', async () => {
    // Said only once the copy is known to have worked.
    const copied = await copyToClipboard(String(entry.value ?? ''));
    setStatus(copied ? `Copied ${entry.tag ?? ''} value to clipboard.` : `Could not copy the ${entry.tag ?? ''} value.`);
  });
  line.append(tag, value, copy);
  return line;
}

function drawInspector() {
  const row = state.inspectedId === null ? undefined : rowById(state.inspectedId);
  const title = el('inspector-title');
  const body = el('inspector-body');
  el('metadata-search').disabled = !row;
  el('btn-export-csv').disabled = state.rows.length === 0;
  el('btn-export-json').disabled = state.rows.length === 0;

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
  if (row.cleanError) blocks.push(make('p', 'warning', row.cleanError));
  const entries = listOf(row.metadata);
  if (entries.length === 0) {
    body.replaceChildren(...blocks, emptyMessage('No metadata found in the current scan.'));
    return;
  }

  const filter = filterText();
  const passing = entries.filter((entry) => entry && passesFilter(entry, filter));
  if (passing.length === 0) {
    body.replaceChildren(...blocks, emptyMessage('No metadata matches your filter.'));
    return;
  }

  for (const category of inspectorCategoryOrder) {
    const members = passing.filter((entry) => entry.category === category);
    if (members.length === 0) continue;
    const group = make('div', 'meta-group');
    const heading = make('div', 'meta-group-title', `${categoryLabels[category]} (${members.length})`);
    if (members.some((entry) => entry.sensitive)) heading.classList.add('sensitive');
    group.append(heading, ...members.map(metaRow));
    blocks.push(group);
  }
  body.replaceChildren(...blocks);
}
