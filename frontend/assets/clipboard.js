// Writing a value to the system clipboard.

import { make } from './dom.js';

/**
 * Copies text; answers whether it reached the clipboard. The clipboard API may
 * be missing or refuse on a custom scheme: the selection copy is tried then.
 */
export async function copyToClipboard(text) {
  try {
    if (navigator.clipboard && typeof navigator.clipboard.writeText === 'function') {
      await navigator.clipboard.writeText(text);
      return true;
    }
  } catch {
    // fall through to the selection copy
  }
  return copyWithSelection(text);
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
    return document.execCommand('copy') === true;
  } catch {
    return false;
  } finally {
    field.remove();
  }
}
