// The toolbar and its strip, drawn from the state: the enabled states of the
// buttons, Cancel while the page is working, the profile list and the
// category strip from the service's catalog, and the output folder's buttons.

import { customCategories } from './catalog.js';
import { el, make, setText } from './dom.js';
import { canClean, cleanableTicked } from './rows.js';
import { CUSTOM_PROFILE, customWithoutCategory, state, working } from './state.js';

/** Why Clean is off while the Custom profile has no category ticked. */
const NO_CATEGORY_REASON = 'Tick at least one category to clean with the Custom profile.';

/** Fills a profile list with the catalog's profiles and shows value. */
export function fillProfiles(select, value) {
  const profiles = state.catalog.profiles;
  const drawn = [...select.options];
  const same = drawn.length === profiles.length
    && profiles.every((p, at) => drawn[at].value === p.name && drawn[at].textContent === p.label);
  if (!same) {
    select.replaceChildren(...profiles.map((profile) => {
      const option = make('option', null, profile.label);
      option.value = profile.name;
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

/** Clean counts the files it would clean, and says why it is off when no category is ticked. */
function drawCleanButton(locked) {
  const cleanable = cleanableTicked().length;
  const button = el('clean');
  const noCategory = customWithoutCategory();
  button.disabled = cleanable === 0 || locked || noCategory;
  setText(button, cleanable === 0 ? 'Clean' : `Clean ${cleanable} ${cleanable === 1 ? 'file' : 'files'}`);
  el('cleanHint').classList.toggle('hidden', !noCategory);
  if (noCategory) {
    button.title = NO_CATEGORY_REASON;
    button.setAttribute('aria-describedby', el('cleanHint').id);
  } else {
    button.removeAttribute('title');
    button.removeAttribute('aria-describedby');
  }
}

/** The select-all box speaks for the rows that can be ticked. */
function drawSelectAll() {
  let tickable = 0;
  for (const row of state.rows) if (canClean(row)) tickable += 1;
  const all = el('selectAll');
  const ticks = state.selectedIds.size;
  const everyRow = tickable > 0 && ticks >= tickable;
  all.checked = everyRow;
  all.indeterminate = ticks > 0 && !everyRow;
  all.disabled = tickable === 0;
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
  // Until a folder is chosen, the button keeps the tooltip the document gives it.
  const folder = state.shownOutputFolder;
  if (folder) el('outputFolder').title = folder;
  el('openOutputFolder').disabled = !folder;
}
