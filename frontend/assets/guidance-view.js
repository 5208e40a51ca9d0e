// What the window says about itself: the empty queue's one line on what the
// app is for, with its add buttons, and the chosen profile's description
// under the toolbar.

import { el, setText } from './dom.js';
import { state, working } from './state.js';

export function drawGuidance() {
  // As the toolbar's: no second add while one runs or a clean does.
  const locked = working();
  el('emptyAddFiles').disabled = locked;
  el('emptyAddFolder').disabled = locked;

  const profile = state.catalog.profiles.find((entry) => entry.name === state.profile);
  const description = profile?.description ?? '';
  const line = el('profileDescription');
  setText(line, description);
  line.classList.toggle('hidden', description === '');
  const select = el('profileSelect');
  if (select.getAttribute('aria-describedby') !== line.id) select.setAttribute('aria-describedby', line.id);
}
