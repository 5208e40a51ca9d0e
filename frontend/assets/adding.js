// An add in progress. While the service inspects the files of an add (from a
// dialog, a drop or any other caller) it reports "files:progress"; from the
// first report until the add ends, the progress bar and the status line
// belong to the add and Cancel is offered. An add ends when the page's own
// add call is answered, when "files:added" comes for a drop, or with the last
// report when no answer of the page's is awaited.

import { showWorking } from './controls.js';
import { addProgressOf, inspectingStatus } from './format.js';
import { state } from './state.js';
import { setProgress, setStatus, statusLine } from './status.js';

/** The page's add calls (the two dialogs) that have not been answered yet. */
let callsOut = 0;
/** The status line (and its action) as it was before the add's first report: shown again when the add has nothing to say. */
let before = { text: '', action: null };

export function addCallStarted() {
  callsOut += 1;
}

/** The page's add call was answered; text is what the status line says about it ('' for nothing). */
export function addCallEnded(text) {
  callsOut = Math.max(0, callsOut - 1);
  endAdd(text);
}

/** "files:progress": { done, total } of the add that is running. */
export function onAddProgress(report) {
  const progress = addProgressOf(report);
  if (state.adding === null) before = statusLine();
  state.adding = progress;
  setProgress(progress.done, progress.total);
  setStatus(inspectingStatus(progress));
  showWorking();
  if (progress.done >= progress.total && callsOut === 0) endAdd('');
}

/** Ends the add, if one was reporting, and says text ('' for nothing new). */
export function endAdd(text) {
  const wasAdding = state.adding !== null;
  if (wasAdding) {
    state.adding = null;
    const clean = state.cleaning;
    setProgress(clean ? clean.done : 0, clean ? clean.total : 0);
    showWorking();
  }
  if (text) setStatus(text);
  else if (wasAdding) setStatus(before.text, before.action);
}

/**
 * A status text of work in the background (a clean's progress and finish):
 * shown now, or kept for the end of the add that holds the status line.
 */
export function reportStatus(text, action = null) {
  if (state.adding === null) setStatus(text, action);
  else before = { text, action };
}
