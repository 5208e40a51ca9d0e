// The category strip under the toolbar: the categories a custom clean removes.

import { el, make } from './dom.js';
import { categoryLabels, customCategoryOrder } from './state.js';

/** Fills the strip once; its ticks live as long as the page. */
export function fillCategoryStrip() {
  el('category-boxes').replaceChildren(...customCategoryOrder.map((category) => {
    const label = make('label');
    const box = make('input');
    box.type = 'checkbox';
    box.value = category;
    box.dataset.category = category;
    label.append(box, ` ${categoryLabels[category]}`);
    return label;
  }));
}

export function showCategoryStripFor(profile) {
  el('custom-categories').classList.toggle('hidden', profile !== 'custom');
}

export function tickedCustomCategories() {
  return [...el('custom-categories').querySelectorAll('input[type="checkbox"]')]
    .filter((box) => box.checked)
    .map((box) => box.value);
}

/** A custom clean with nothing to remove would fail every file: Clean waits for a tick. */
export function customProfileWithoutCategory() {
  return el('profile-select').value === 'custom'
    && !el('custom-categories').querySelector('input[type="checkbox"]:checked');
}
