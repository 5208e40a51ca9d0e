// The status bar: the status line with its one optional action button (Undo,
// Open folder, Delete backups), the progress bar with its count, and the
// engine badge. Each is drawn from the state.

import { el, setText } from './dom.js';
import { changed, progressShown, state } from './state.js';

/**
 * Sets the status line (text and tooltip alike). An action ({ label, run,
 * seconds, stays }) puts a button beside it, for seconds when given; the
 * next line takes the button away.
 */
export function setStatus(text, action = null) {
  const line = { text: String(text), action };
  state.status = line;
  if (action && action.seconds > 0) {
    setTimeout(() => {
      if (state.status !== line) return;
      state.status = { text: line.text, action: null };
      changed();
    }, action.seconds * 1000);
  }
  changed();
}

/**
 * The action button was pressed: its action runs, and the button goes away
 * unless the action stays (one that asks first is still there when the
 * question is cancelled).
 */
export function runStatusAction() {
  const { text, action } = state.status;
  if (!action) return;
  if (!action.stays) {
    state.status = { text, action: null };
    changed();
  }
  action.run();
}

/** GetEngineStatus's answer: the badge shows it, and a missing engine is said on the status line. */
export function showEngineStatus(status) {
  state.engine = status;
  if (!status.ready) setStatus(`ExifTool engine not found: ${status.error ?? ''}. Inspection and cleaning are disabled.`);
  changed();
}

let drawnLine = null;

export function drawStatus() {
  const line = state.status;
  if (line === drawnLine) return;
  const hadAction = drawnLine?.action ?? null;
  drawnLine = line;
  const status = el('statusText');
  setText(status, line.text);
  status.title = line.text;
  const button = el('statusAction');
  // The focus must not vanish with the button it was on: the queue takes it.
  if (hadAction && !line.action && document.activeElement === button) el('queueGrid').focus();
  setText(button, line.action ? line.action.label : '');
  button.classList.toggle('hidden', !line.action);
}

/**
 * done of total, drawn as a bar, a count beside it and the bar's values for
 * assistive technology; nothing to show empties the bar and hides it from them.
 */
export function drawProgress() {
  const progress = progressShown();
  const track = el('progressTrack');
  const count = el('progressCount');
  const fill = el('progressFill');
  if (!progress || !(progress.total > 0)) {
    if (fill.style.width !== '0%') fill.style.width = '0%';
    track.setAttribute('aria-hidden', 'true');
    track.removeAttribute('aria-valuenow');
    track.removeAttribute('aria-valuemax');
    track.removeAttribute('aria-valuetext');
    setText(count, '');
    return;
  }
  const { total } = progress;
  const part = Math.min(Math.max(progress.done, 0), total);
  const width = `${Math.round((part / total) * 100)}%`;
  if (fill.style.width !== width) fill.style.width = width;
  track.removeAttribute('aria-hidden');
  track.setAttribute('aria-valuenow', String(part));
  track.setAttribute('aria-valuemax', String(total));
  track.setAttribute('aria-valuetext', `${part} of ${total}`);
  setText(count, `${part} of ${total}`);
}

export function drawEngine() {
  const status = state.engine;
  if (!status) return;
  const badge = el('engineStatus');
  setText(badge, status.ready ? `ExifTool ${status.version ?? ''}` : 'ExifTool unavailable');
  const className = status.ready ? 'engine-status ok' : 'engine-status error';
  if (badge.className !== className) badge.className = className;
}
