// The inspector pane: the inspected file's picture and its metadata by the
// catalog's categories, filtered by the filter box, and for a cleaned file
// what the clean removed. The values form one list, one Tab stop: the arrows
// move in it and Ctrl+C copies the value it is on. Drawn whole, and only when
// the inspected record, the filter, the raw switch or the catalog changed.

import { copyToClipboard } from './clipboard.js';
import { el, make, setTooltip } from './dom.js';
import { counted, groupedNumber, listOf } from './format.js';
import { coordinateText } from './gps.js';
import { inspectedRow } from './rows.js';
import { changed, state } from './state.js';
import { announce, setStatus } from './status.js';

const COMPUTED_NOTE = 'Computed from the entries above';

/** How far Page Up and Page Down move in the list. */
const PAGE_STEP = 10;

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

/** ExifTool's Composite entries are worked out from the file's other entries. */
function isComputed(entry) {
  return entry.group === 'Composite';
}

/** A group's entries as written, then the computed ones, which repeat them. */
function computedLast(entries) {
  return [...entries.filter((entry) => !isComputed(entry)), ...entries.filter(isComputed)];
}

/**
 * One value as the list shows and copies it: a coordinate reads in decimal
 * degrees unless raw values are asked for, and its copy holds both.
 */
function lineOf(entry, entries, { removed }) {
  const raw = String(entry.value ?? '');
  const decimal = entry.category === 'gps' ? coordinateText(entry, entries) : null;
  return {
    entry,
    raw,
    decimal,
    removed,
    sensitive: !removed && Boolean(entry.sensitive),
    computed: isComputed(entry),
  };
}

function shownValue(line) {
  return line.decimal !== null && !showRaw ? line.decimal : line.raw;
}

function copiedValue(line) {
  return line.decimal !== null ? `${line.decimal} (${line.raw})` : line.raw;
}

/** What a screen reader says for a value: its name, its value and what sets it apart. */
function spokenLine(line) {
  const notes = [];
  if (line.computed) notes.push(COMPUTED_NOTE.toLowerCase());
  if (line.sensitive) notes.push('sensitive');
  if (line.removed) notes.push('removed');
  const tag = `${line.entry.group ?? ''}:${line.entry.tag ?? ''}`;
  return [`${readableName(line.entry)} (${tag}): ${shownValue(line)}`, ...notes].join(', ');
}

/** The list as drawn: its element, its lines in order and the one the keys are on. */
const list = { node: null, lines: [], options: [], active: -1 };
/** Raw values instead of decimal degrees. */
let showRaw = false;

/** One value: the readable label over the Group:Tag name, the value, a computed badge, and a copy button. */
function optionFor(line, index) {
  const option = make('div', 'meta-row');
  option.id = `meta-line-${index}`;
  option.setAttribute('role', 'option');
  option.setAttribute('aria-selected', 'false');
  option.setAttribute('aria-label', spokenLine(line));
  option.dataset.index = String(index);
  const label = make('div', 'meta-label', readableName(line.entry));
  const tag = make('div', 'meta-tag', `${line.entry.group ?? ''}:${line.entry.tag ?? ''}`);
  const value = make('div', line.sensitive ? 'meta-value sensitive' : 'meta-value', shownValue(line));
  if (line.decimal !== null) value.title = showRaw ? line.decimal : line.raw;
  option.append(label, tag, value);
  if (line.computed) {
    const badge = make('span', 'meta-computed', 'computed');
    badge.title = COMPUTED_NOTE;
    option.append(badge);
  }
  // For the mouse: shown on the hovered and the current value, never a Tab stop.
  const copy = make('button', 'meta-copy', '\u29c9');
  copy.type = 'button';
  copy.tabIndex = -1;
  copy.title = 'Copy value';
  copy.setAttribute('aria-label', `Copy ${readableName(line.entry)}`);
  option.append(copy);
  return option;
}

/** A group: its heading with the count, then its values. */
function groupFor(title, lines, first) {
  const group = make('section', lines[0].removed ? 'meta-group removed' : 'meta-group');
  group.setAttribute('role', 'group');
  const heading = make('h3', 'meta-group-title', `${title} (${groupedNumber(lines.length)})`);
  // Inside a list a heading is only the group's name.
  heading.setAttribute('role', 'presentation');
  heading.id = `meta-group-${first}`;
  group.setAttribute('aria-labelledby', heading.id);
  if (lines.some((line) => line.sensitive)) heading.classList.add('sensitive');
  group.append(heading, ...lines.map((line, at) => optionFor(line, first + at)));
  return group;
}

/** Moves the list's current value to index; scroll brings it into view (a key moved it). */
function setActive(index, scroll) {
  const { node, options } = list;
  if (!node || options.length === 0) return;
  const next = Math.min(Math.max(index, 0), options.length - 1);
  const before = options[list.active];
  if (before && list.active !== next) {
    before.setAttribute('aria-selected', 'false');
    before.classList.remove('active');
  }
  list.active = next;
  const option = options[next];
  option.setAttribute('aria-selected', 'true');
  option.classList.add('active');
  node.setAttribute('aria-activedescendant', option.id);
  if (scroll) option.scrollIntoView({ block: 'nearest' });
}

async function copyLine(line) {
  // The selection copy takes the focus for a moment: it comes back to the list.
  const focused = document.activeElement;
  const copied = await copyToClipboard(copiedValue(line));
  if (focused instanceof HTMLElement && focused.isConnected && document.activeElement !== focused) focused.focus();
  // Said only once the copy is known to have worked; on the status line, where it is seen too.
  const tag = line.entry.tag ?? '';
  setStatus(copied ? `Copied ${tag} value to clipboard.` : `Could not copy the ${tag} value.`);
}

/** Ctrl+C copies the current value, unless text inside the list is selected: that copies as usual. */
function wantsValueCopy(event) {
  if (!(event.ctrlKey || event.metaKey) || event.altKey || event.shiftKey) return false;
  if (event.key.toLowerCase() !== 'c') return false;
  const selection = document.getSelection();
  return !selection || selection.isCollapsed || !list.node.contains(selection.anchorNode);
}

const MOVES = {
  ArrowDown: (at) => at + 1,
  ArrowUp: (at) => at - 1,
  Home: () => 0,
  End: () => Number.MAX_SAFE_INTEGER,
  PageDown: (at) => at + PAGE_STEP,
  PageUp: (at) => at - PAGE_STEP,
};

function onListKeyDown(event) {
  const move = MOVES[event.key];
  if (move && !event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey) {
    event.preventDefault();
    setActive(move(list.active), true);
    return;
  }
  if (wantsValueCopy(event)) {
    event.preventDefault();
    const line = list.lines[list.active];
    if (line) copyLine(line);
  }
}

function onListClick(event) {
  const option = event.target instanceof Element ? event.target.closest('.meta-row') : null;
  if (!option || !list.node.contains(option)) return;
  const index = Number(option.dataset.index);
  setActive(index, false);
  if (event.target.closest('.meta-copy')) {
    list.node.focus();
    copyLine(list.lines[index]);
  }
}

/** Names that stay the same for the values across redraws of the same record: each one's place among its own tag's. */
function lineKeys(lines) {
  const seen = new Map();
  return lines.map(({ entry, removed }) => {
    const name = `${removed ? '-' : '+'}${entry.group}:${entry.tag}`;
    const count = seen.get(name) ?? 0;
    seen.set(name, count + 1);
    return `${name}#${count}`;
  });
}

/** The list of every value shown, in groups; the current value kept when the same file is drawn again. */
function listFor(row, groups, keepKey) {
  const node = make('div', 'meta-list');
  node.setAttribute('role', 'listbox');
  node.setAttribute('aria-label', `Metadata of ${row.name ?? ''}`);
  node.tabIndex = 0;
  const lines = [];
  const sections = groups.map(({ title, lines: members }) => {
    const section = groupFor(title, members, lines.length);
    lines.push(...members);
    return section;
  });
  node.append(...sections);
  node.addEventListener('keydown', onListKeyDown);
  node.addEventListener('click', onListClick);
  Object.assign(list, { node, lines, options: [...node.querySelectorAll('[role="option"]')], active: -1 });
  let start = 0;
  if (keepKey !== null) {
    const found = lineKeys(lines).indexOf(keepKey);
    if (found >= 0) start = found;
  }
  return { node, start };
}

/** The warning above a file's metadata about its last clean. */
function cleanWarning(row) {
  return make('p', 'warning', row.cleanCancelled === true ? 'Cancelled: this file was not cleaned.' : row.cleanError);
}

/** "Inspecting IMG_1.jpg: 42 entries, 6 sensitive." */
function inspectingText(row) {
  const name = row.name ?? '';
  if (row.status === 'unsupported') return `Inspecting ${name}: this file type is not supported.`;
  if (row.status === 'error') return `Inspecting ${name}: ${row.error || 'could not read this file'}.`;
  const entries = listOf(row.metadata).filter(Boolean);
  if (entries.length === 0) return `Inspecting ${name}: no metadata found.`;
  const sensitive = entries.filter((entry) => entry.sensitive).length;
  return `Inspecting ${name}: ${counted(entries.length, 'entry', 'entries')}, ${groupedNumber(sensitive)} sensitive.`;
}

/** The picture of the inspected file, shown once it loaded; a file without one shows nothing. */
let pictureFor = null;

function drawPicture(row) {
  const id = row && row.status !== 'unsupported' && row.status !== 'error' ? row.id : null;
  if (id === pictureFor) return;
  pictureFor = id;
  const frame = el('inspectorPicture');
  frame.replaceChildren();
  frame.classList.add('hidden');
  if (id === null || id === undefined) return;
  const image = new Image();
  image.className = 'inspector-thumbnail';
  image.alt = `Picture of ${row.name ?? ''}`;
  image.addEventListener('load', () => {
    if (pictureFor !== id) return;
    frame.replaceChildren(image);
    frame.classList.remove('hidden');
  });
  image.addEventListener('error', () => {
    if (pictureFor !== id) return;
    frame.replaceChildren();
    frame.classList.add('hidden');
  });
  image.src = `/thumbnail/${encodeURIComponent(id)}`;
}

/** What the inspector shows was drawn from these. */
const drawn = { row: null, filter: null, catalog: null, showRaw: false };
/** The filter text last written into the field; typing reaches the state through the field's events. */
let writtenFilter = '';
/** The row whose inspection was last announced. */
let announcedId = null;

/** The groups of the values that pass the filter: the catalog's categories in order, then what a clean removed. */
function groupsOf(row, filter) {
  const entries = listOf(row.metadata).filter(Boolean);
  const passing = entries.filter((entry) => passesFilter(entry, filter));
  const groups = [];
  for (const category of state.catalog.categories) {
    const members = passing.filter((entry) => entry.category === category.name);
    if (members.length === 0) continue;
    groups.push({ title: category.label, lines: computedLast(members).map((e) => lineOf(e, entries, { removed: false })) });
  }
  const removedAll = listOf(row.removed).filter(Boolean);
  const removed = removedAll.filter((entry) => passesFilter(entry, filter));
  if (removed.length > 0) {
    groups.push({ title: 'Removed', lines: computedLast(removed).map((e) => lineOf(e, removedAll, { removed: true })) });
  }
  return { groups, hasEntries: entries.length > 0, passing: passing.length };
}

/**
 * The body's blocks for row: the messages, and the list when values pass the
 * filter; start is the value the list's keys begin on.
 */
function drawBody(row, filter) {
  const keepKey = list.node && drawn.row && row && drawn.row.id === row.id && list.active >= 0
    ? lineKeys(list.lines)[list.active] : null;
  list.node = null;
  list.lines = [];
  list.options = [];
  list.active = -1;
  el('showRawValues').closest('label').classList.add('hidden');

  const title = el('inspectorTitle');
  if (!row) {
    title.textContent = 'Metadata Inspector';
    setTooltip(title, '');
    return { blocks: [emptyMessage('Select a file to inspect its metadata.')], start: 0 };
  }
  title.textContent = row.name ?? '';
  setTooltip(title, row.path ?? '');
  if (row.status === 'unsupported') {
    return { blocks: [emptyMessage('This file type is not supported for metadata inspection.')], start: 0 };
  }
  if (row.status === 'error') return { blocks: [emptyMessage(row.error || 'Could not read this file.')], start: 0 };

  const blocks = [];
  if (row.cleanError || row.cleanCancelled === true) blocks.push(cleanWarning(row));
  // What ExifTool could not read is missing below: said first, since it is why the file counts as sensitive.
  if (row.readWarning) blocks.push(make('p', 'warning', row.readWarning));
  const { groups, hasEntries, passing } = groupsOf(row, filter);
  if (!hasEntries) blocks.push(emptyMessage('No metadata found in the current scan.'));
  else if (passing === 0 && groups.length === 0) {
    return { blocks: [...blocks, emptyMessage('No metadata matches your filter.')], start: 0 };
  }
  if (groups.length === 0) return { blocks, start: 0 };
  const { node, start } = listFor(row, groups, keepKey);
  const anyDecimal = groups.some((group) => group.lines.some((line) => line.decimal !== null));
  el('showRawValues').closest('label').classList.toggle('hidden', !anyDecimal);
  return { blocks: [...blocks, node], start };
}

export function drawInspector() {
  const row = inspectedRow() ?? null;
  const search = el('metadataSearch');
  search.disabled = !row;
  if (state.filter !== writtenFilter) {
    writtenFilter = state.filter;
    if (search.value !== state.filter) search.value = state.filter;
  }
  const filter = state.filter.trim().toLowerCase();
  drawPicture(row);
  if (drawn.row === row && drawn.filter === filter && drawn.catalog === state.catalog && drawn.showRaw === showRaw) return;
  const hadFocus = list.node !== null && list.node === document.activeElement;
  const { blocks, start } = drawBody(row, filter);
  Object.assign(drawn, { row, filter, catalog: state.catalog, showRaw });
  const body = el('inspectorBody');
  body.replaceChildren(...blocks);
  if (list.node) {
    setActive(start, false);
    // A redraw (a clean's result, a filter) leaves the focus where it was.
    if (hadFocus) list.node.focus();
  }
  // With a list the list is the pane's Tab stop; without one the body is, so that its text can be reached.
  body.tabIndex = list.node ? -1 : 0;

  const id = row ? row.id : null;
  if (id !== announcedId) {
    announcedId = id;
    // Said by the live region only: the status line of a running clean or add stays.
    if (row) announce(inspectingText(row));
  }
}

/** The inspector's own controls: the raw switch, and the body handing its focus to the list (F6 lands there). */
export function wireInspector() {
  el('showRawValues').addEventListener('change', (event) => {
    showRaw = event.target.checked;
    changed();
  });
  el('inspectorBody').addEventListener('focus', (event) => {
    if (list.node && event.target === el('inspectorBody')) list.node.focus();
  });
}
