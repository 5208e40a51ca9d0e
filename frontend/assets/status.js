// The status bar: the status line with its one optional action button (Undo,
// Open folder, Delete backups), the finish line's "Details" and "Clean the
// rest", the progress bar and the engine badge; and the live region, which
// hears one short sentence per change. Each is drawn from the state.

import { el, make, setText } from './dom.js';
import { changed, progressShown, state } from './state.js';

/** Longer lines are told to assistive technology by their first sentence only. */
const LONGEST_ANNOUNCEMENT = 200;

/** The sentence the live region says for a line: the line itself, or its first sentence when it is long. */
export function announcementOf(text) {
  if (text.length <= LONGEST_ANNOUNCEMENT) return text;
  const end = text.search(/[.!?](\s|$)/);
  const first = end > 0 ? text.slice(0, end + 1) : text;
  return first.length <= LONGEST_ANNOUNCEMENT ? first : `${first.slice(0, LONGEST_ANNOUNCEMENT - 3)}...`;
}

/** Has the live region say one sentence. */
export function announce(text) {
  state.announcement = { text: announcementOf(String(text)) };
  changed();
}

/**
 * Sets the status line (text and tooltip alike). An action ({ label, run,
 * stays, undo }) puts a button beside it until the next line; failures
 * ({ name, reason }) are listed under "Details", and rest holds the ids
 * "Clean the rest" ticks. The live region says the line, unless it is quiet
 * (a line of progress, said as it moves on).
 */
export function setStatus(text, action = null, { failures = [], rest = [], quiet = false } = {}) {
  state.status = { text: String(text), action, failures, rest };
  state.detailsOpen = false;
  if (!quiet && text) announce(text);
  changed();
}

/**
 * The action button was pressed: its action runs, and the button goes away
 * unless the action stays (one that asks first is still there when the
 * question is cancelled).
 */
export function runStatusAction() {
  const line = state.status;
  if (!line.action) return;
  if (!line.action.stays) {
    state.status = { ...line, action: null };
    changed();
  }
  line.action.run();
}

/** Ctrl+Z: the line's Undo runs, when it offers one; answers whether it did. */
export function undoFromKeyboard() {
  if (!state.status.action?.undo) return false;
  runStatusAction();
  return true;
}

/** GetEngineStatus's answer: the badge shows it, and a missing engine is said on the status line. */
export function showEngineStatus(status) {
  state.engine = status;
  if (!status.ready) setStatus(`ExifTool engine not found: ${status.error ?? ''}. Inspection and cleaning are disabled.`);
  changed();
}

let drawnLine = null;
let drawnOpen = null;
let drawnAnnouncement = null;

/** The failure list: one line per file, "NAME: REASON". */
function drawDetails(line) {
  const list = el('finishDetails');
  list.replaceChildren(...line.failures.map(({ name, reason }) => {
    const item = make('li');
    item.append(make('span', 'detail-name', name), `: ${reason}`);
    return item;
  }));
}

export function drawStatus() {
  const line = state.status;
  const lineChanged = line !== drawnLine;
  if (lineChanged) {
    const hadButtons = drawnLine !== null && (drawnLine.action || drawnLine.failures.length > 0 || drawnLine.rest.length > 0);
    drawnLine = line;
    const status = el('statusText');
    setText(status, line.text);
    status.title = line.text;
    const button = el('statusAction');
    setText(button, line.action ? line.action.label : '');
    button.classList.toggle('hidden', !line.action);
    el('details').classList.toggle('hidden', line.failures.length === 0);
    drawDetails(line);
    // The focus must not vanish with the button it was on: the queue takes it.
    const active = document.activeElement;
    if (hadButtons && active instanceof HTMLElement && active.closest('.status-bar') && active.closest('.hidden')) {
      el('queueGrid').focus();
    }
  }
  // Only while the queue is not locked can the rest be ticked.
  el('cleanRest').classList.toggle('hidden', line.rest.length === 0 || state.cleaning !== null);
  if (lineChanged || drawnOpen !== state.detailsOpen) {
    drawnOpen = state.detailsOpen;
    const open = state.detailsOpen && line.failures.length > 0;
    el('details').setAttribute('aria-expanded', String(open));
    el('finishDetails').classList.toggle('hidden', !open);
  }
  if (state.announcement !== drawnAnnouncement) {
    drawnAnnouncement = state.announcement;
    setText(el('liveRegion'), drawnAnnouncement?.text ?? '');
  }
}

/**
 * done of total, drawn as a bar with its values for assistive technology;
 * nothing to show empties the bar and hides it from them. The count itself
 * is the status line's.
 */
export function drawProgress() {
  const progress = progressShown();
  const track = el('progressTrack');
  const fill = el('progressFill');
  if (!progress || !(progress.total > 0)) {
    if (fill.style.width !== '0%') fill.style.width = '0%';
    track.setAttribute('aria-hidden', 'true');
    track.removeAttribute('aria-valuenow');
    track.removeAttribute('aria-valuemax');
    track.removeAttribute('aria-valuetext');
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
}

export function drawEngine() {
  const status = state.engine;
  if (!status) return;
  const badge = el('engineStatus');
  setText(badge, status.ready ? `ExifTool ${status.version ?? ''}` : 'ExifTool unavailable');
  const className = status.ready ? 'engine-status ok' : 'engine-status error';
  if (badge.className !== className) badge.className = className;
}
