// An add in progress. While the service inspects the files of an add (from a
// dialog, a drop or any other caller) it reports "files:progress" with the
// rows read since its last report, which join the queue at once; from the
// first report until the add ends, the progress bar and the status line
// belong to the add and Cancel is offered. An add ends when the page's own
// add call is answered, when "files:added" comes for a drop, or with the last
// report when no answer of the page's is awaited.

import { addProgressOf, counted, listOf, readingStatus } from './format.js';
import { appendRecords } from './rows.js';
import { changed, state } from './state.js';
import { announce, setStatus } from './status.js';

export function addCallStarted() {
  state.addCalls += 1;
}

/** The page's add call was answered; text is what the status line says about it ('' for nothing). */
export function addCallEnded(text) {
  state.addCalls = Math.max(0, state.addCalls - 1);
  endAdd(text);
}

/** "files:progress": { done, total, files } of the add that is running. */
export function onAddProgress(report) {
  const progress = addProgressOf(report);
  appendRecords(listOf(report?.files));
  if (state.adding === null) {
    state.lineBeforeAdd = state.status;
    announce(`Reading ${counted(progress.total, 'file', 'files')}.`);
  }
  state.adding = progress;
  setStatus(readingStatus(progress), null, { quiet: true });
  if (progress.done >= progress.total && state.addCalls === 0) endAdd('');
}

/** Ends the add, if one was reporting, and says text ('' for nothing new). */
export function endAdd(text) {
  const wasAdding = state.adding !== null;
  state.adding = null;
  if (text) setStatus(text);
  else if (wasAdding) restoreLine(state.lineBeforeAdd);
  changed();
}

/** Shows a line again as it was, without saying it again. */
function restoreLine(line) {
  state.status = line;
  changed();
}

/**
 * A status text of work in the background (a clean's progress and finish):
 * shown now, or kept for the end of the add that holds the status line.
 */
export function reportStatus(text, action = null, more = {}) {
  if (state.adding === null) setStatus(text, action, more);
  else {
    state.lineBeforeAdd = { text, action, failures: more.failures ?? [], rest: more.rest ?? [] };
    if (!more.quiet) announce(text);
    changed();
  }
}
