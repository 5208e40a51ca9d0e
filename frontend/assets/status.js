// The status bar: the status line with its one optional action button (Undo,
// Open folder, Delete backups), the progress bar with its count, and the engine badge.

import { el } from './dom.js';
import { drawSoon } from './frame.js';

// The line waiting for the next frame ({ text, action }), or null when the bar shows the latest.
let waiting = null;
// The action beside the line now, and the timer that takes it away.
let shown = null;
let expiry = 0;

function writeStatus() {
  if (waiting === null) return;
  const { text, action } = waiting;
  waiting = null;
  const status = el('status-text');
  status.textContent = text;
  status.title = text;
  showAction(action);
}

function showAction(action) {
  clearTimeout(expiry);
  const button = el('btn-status-action');
  // The focus must not vanish with the button it was on: the queue takes it.
  if (!action && document.activeElement === button) el('queue-grid').focus();
  shown = action;
  button.textContent = action ? action.label : '';
  button.classList.toggle('hidden', !action);
  if (action && action.seconds > 0) expiry = setTimeout(() => showAction(null), action.seconds * 1000);
}

/**
 * Sets the status line (text and tooltip alike), drawn with the next frame.
 * An action ({ label, run, seconds, stays }) puts a button beside it, for
 * seconds when given; the next line takes the button away.
 */
export function setStatus(text, action = null) {
  waiting = { text: String(text), action };
  drawSoon(writeStatus, 1);
}

/** The status line with its action, as setStatus takes them back. */
export function statusLine() {
  return waiting ? { ...waiting } : { text: el('status-text').textContent, action: shown };
}

/**
 * The action button was pressed: its action runs, and the button goes away
 * unless the action stays (one that asks first is still there when the
 * question is cancelled).
 */
export function runStatusAction() {
  const action = shown;
  if (!action) return;
  if (!action.stays) showAction(null);
  action.run();
}

/**
 * Written at once: every step shows, however fast the steps come. done of
 * total, drawn as a bar, a count beside it and the bar's values for assistive
 * technology; a total of 0 empties the bar and hides it from them.
 */
export function setProgress(done, total) {
  const track = el('progress-track');
  const count = el('progress-count');
  if (!(total > 0)) {
    el('progress-fill').style.width = '0%';
    track.setAttribute('aria-hidden', 'true');
    track.removeAttribute('aria-valuenow');
    track.removeAttribute('aria-valuemax');
    track.removeAttribute('aria-valuetext');
    count.textContent = '';
    return;
  }
  const part = Math.min(Math.max(done, 0), total);
  el('progress-fill').style.width = `${Math.round((part / total) * 100)}%`;
  track.removeAttribute('aria-hidden');
  track.setAttribute('aria-valuenow', String(part));
  track.setAttribute('aria-valuemax', String(total));
  track.setAttribute('aria-valuetext', `${part} of ${total}`);
  count.textContent = `${part} of ${total}`;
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
