// The status bar: the status line, the progress bar and the engine badge.

import { el } from './dom.js';
import { drawSoon } from './frame.js';

// The text waiting for the next frame, or null when the line shows the latest.
let waiting = null;

function writeStatus() {
  if (waiting === null) return;
  const status = el('status-text');
  status.textContent = waiting;
  status.title = waiting;
  waiting = null;
}

/** Sets the status line (text and tooltip alike); it is drawn with the next frame. */
export function setStatus(text) {
  waiting = String(text);
  drawSoon(writeStatus, 1);
}

/** The status line's text, counting one that waits for the next frame. */
export function statusText() {
  return waiting ?? el('status-text').textContent;
}

/** Written at once: every step of a clean shows, however fast the steps come. */
export function setProgress(fraction) {
  const value = Number.isFinite(fraction) ? fraction : 0;
  el('progress-fill').style.width = `${Math.round(value * 100)}%`;
}

export function showEngineStatus(status) {
  const badge = el('engine-status');
  if (status.ready) {
    badge.textContent = `ExifTool ${status.version ?? ''}`;
    badge.className = 'engine-status ok';
    return;
  }
  badge.textContent = 'ExifTool unavailable';
  badge.className = 'engine-status error';
  setStatus(`ExifTool engine not found: ${status.error ?? ''}. Inspection and cleaning are disabled.`);
}
