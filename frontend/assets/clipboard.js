// Writing a value to the system clipboard.

import { make } from './dom.js';

/** Starts the copy without waiting for it; the clipboard API may be missing on a custom scheme. */
export function copyToClipboard(text) {
  try {
    if (navigator.clipboard && typeof navigator.clipboard.writeText === 'function') {
      navigator.clipboard.writeText(text).catch(() => copyWithSelection(text));
      return;
    }
  } catch {
    // fall through to the selection copy
  }
  copyWithSelection(text);
}

function copyWithSelection(text) {
  const field = make('textarea');
  field.value = text;
  field.setAttribute('readonly', '');
  field.style.position = 'fixed';
  field.style.opacity = '0';
  document.body.append(field);
  try {
    field.select();
    document.execCommand('copy');
  } catch {
    // the status line reports the copy either way
  } finally {
    field.remove();
  }
}
