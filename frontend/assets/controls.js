// The toolbar and its strip, drawn from the state: the enabled states of the
// buttons, Cancel while the page is working, the profile list and the
// category strip from the service's catalog, where cleaned files go, and the
// PDF note while a PDF is queued.

import { customCategories } from './catalog.js';
import { el, make, setText } from './dom.js';
import { counted } from './format.js';
import { canClean, cleanableTicked, shownRows } from './rows.js';
import { CUSTOM_PROFILE, customWithoutCategory, state, working } from './state.js';

/** Fills a profile list with the catalog's profiles and shows value. */
export function fillProfiles(select, value) {
  const profiles = state.catalog.profiles;
  const drawn = [...select.options];
  const same = drawn.length === profiles.length
    && profiles.every((p, at) => drawn[at].value === p.name && drawn[at].textContent === p.label
      && drawn[at].title === (p.description ?? ''));
  if (!same) {
    select.replaceChildren(...profiles.map((profile) => {
      const option = make('option', null, profile.label);
      option.value = profile.name;
      if (profile.description) option.title = profile.description;
      return option;
    }));
  }
  if (select.value !== value) select.value = value;
}

let stripCatalog = null;

/** The strip's boxes, one per category a custom clean may remove, ticked as the state says. */
function drawCategoryStrip() {
  const boxes = el('categoryBoxes');
  if (stripCatalog !== state.catalog) {
    stripCatalog = state.catalog;
    boxes.replaceChildren(...customCategories().map((category) => {
      const label = make('label');
      const box = make('input');
      box.type = 'checkbox';
      box.value = category.name;
      box.dataset.category = category.name;
      label.append(box, ` ${category.label}`);
      return label;
    }));
  }
  for (const box of boxes.querySelectorAll('input[type="checkbox"]')) {
    const ticked = state.customCategories.has(box.value);
    if (box.checked !== ticked) box.checked = ticked;
  }
  el('customCategories').classList.toggle('hidden', state.profile !== CUSTOM_PROFILE);
}

/** Why Clean is off, in a few words; '' while it is on. */
function cleanRefusal(cleanable, locked) {
  if (state.cleaning !== null) return 'Cleaning\u2026';
  if (locked) return 'Reading files\u2026';
  if (customWithoutCategory()) return 'Tick a category';
  if (cleanable === 0) return 'Tick files to clean';
  return '';
}

/**
 * Clean counts the ticked files not cleaned yet, says "in place" and warns
 * in replace mode. Off, it says why: as its label when nothing is ticked
 * ("Tick files to clean"), and always as its description and tooltip.
 */
function drawCleanButton(locked) {
  const cleanable = cleanableTicked().length;
  const button = el('clean');
  const noCategory = customWithoutCategory();
  const replace = Boolean(state.currentSettings.replaceOriginal);
  const why = cleanRefusal(cleanable, locked);
  button.disabled = why !== '';
  const label = cleanable === 0 ? why || 'Clean' : `Clean ${counted(cleanable, 'file', 'files')}`;
  setText(button, replace && cleanable > 0 ? `${label} in place` : label);
  button.classList.toggle('btn-warning', replace);
  button.classList.toggle('btn-primary', !replace);
  setText(el('cleanWhy'), why);
  el('cleanHint').classList.toggle('hidden', !noCategory);
  if (why) button.title = why;
  else button.removeAttribute('title');
}

/** The select-all box speaks for the shown rows that can be ticked. */
function drawSelectAll() {
  let tickable = 0;
  let ticked = 0;
  for (const row of shownRows()) {
    if (!canClean(row)) continue;
    tickable += 1;
    if (state.selectedIds.has(row.id)) ticked += 1;
  }
  const all = el('selectAll');
  const everyRow = tickable > 0 && ticked >= tickable;
  all.checked = everyRow;
  all.indeterminate = ticked > 0 && !everyRow;
  all.disabled = tickable === 0;
}

/** The last part of a path: the folder's own name. */
function folderName(path) {
  const parts = path.split(/[\\/]+/).filter(Boolean);
  return parts.length > 0 ? parts.at(-1) : path;
}

/** The destination's choices: copies to the folder (named), another folder, or the originals replaced. */
function destinationChoices() {
  const folder = state.shownOutputFolder;
  return [
    ['copies', folder ? `Save cleaned copies to ${folderName(folder)}` : 'Save cleaned copies to a folder',
      folder ? `Save cleaned copies to ${folder}` : 'Save cleaned copies to a folder you choose when you clean'],
    ['choose', 'Choose\u2026', 'Choose the folder cleaned copies are saved to'],
    ['replace', 'Replace originals (backups beside them)', 'Replace originals (backups beside them)'],
  ];
}

function drawDestination() {
  const select = el('destination');
  const choices = destinationChoices();
  const drawn = [...select.options];
  const same = drawn.length === choices.length
    && choices.every(([value, text, title], at) => drawn[at].value === value && drawn[at].textContent === text && drawn[at].title === title);
  if (!same) {
    select.replaceChildren(...choices.map(([value, text, title]) => {
      const option = make('option', null, text);
      option.value = value;
      option.title = title;
      return option;
    }));
  }
  const value = state.currentSettings.replaceOriginal ? 'replace' : 'copies';
  if (select.value !== value) select.value = value;
  const title = choices.find(([name]) => name === value)[2];
  if (select.title !== title) select.title = title;
  select.classList.toggle('replace-mode', value === 'replace');
}

export function drawControls() {
  const locked = working();
  const hasRows = state.rows.length > 0;
  el('cancel').classList.toggle('hidden', !locked);
  el('addFiles').disabled = locked;
  el('addFolder').disabled = locked;
  el('removeSelected').disabled = state.selectedIds.size === 0 || locked;
  el('clear').disabled = !hasRows || locked;
  el('exportCsv').disabled = !hasRows;
  el('exportJson').disabled = !hasRows;
  drawCleanButton(locked);
  drawSelectAll();
  fillProfiles(el('profileSelect'), state.profile);
  drawCategoryStrip();
  drawDestination();
  el('openOutputFolder').disabled = !state.shownOutputFolder;
  el('app').querySelector('.pdf-warning').classList.toggle('hidden', !state.rows.some((row) => String(row.ext).toLowerCase() === '.pdf'));
}
