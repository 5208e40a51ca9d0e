// The page's one store: everything the page knows lives in `state`, and
// changed() has every view drawn from it in the next frame. Handlers change
// the state and call changed(); views read it, and the last of them carries
// out the focus request (focusWanted) and clears it. Values that follow from
// others are computed by the functions below, never stored. Nothing here
// touches the document, so plain node can load it.

import { drawSoon } from './frame.js';

export const DEFAULT_SUFFIX = '_clean';

/** The profile that removes the categories ticked in the strip. */
export const CUSTOM_PROFILE = 'custom';

export const defaultSettings = Object.freeze({
  defaultProfile: 'privacy',
  outputFolder: '',
  suffix: DEFAULT_SUFFIX,
  replaceOriginal: false,
  preserveTimestamps: true,
  keepBackups: true,
  lastOutputFolder: '',
});

/** The catalog while the service's is not read, or when it cannot be: nothing is offered. */
export const emptyCatalog = Object.freeze({
  categories: Object.freeze([]),
  profiles: Object.freeze([]),
  statuses: Object.freeze([]),
  texts: Object.freeze({ inspectOnly: '' }),
});

export const state = {
  /** The service's categories, profiles, status labels and texts (GetCatalog), read once at start. */
  catalog: emptyCatalog,
  currentSettings: { ...defaultSettings },
  /** The profile chosen in the toolbar. */
  profile: defaultSettings.defaultProfile,
  /** The categories ticked in the strip, for the custom profile. */
  customCategories: new Set(),
  /** Receives cleaned copies; sent as the request's outputFolder. */
  activeOutputFolder: '',
  /** The folder the Output Folder button names and the open-folder button opens ('' for none). */
  shownOutputFolder: '',

  /** The queue as shown, in order of arrival. Records are replaced, never edited. */
  rows: [],
  /** Ticked row ids; a Set keeps the order in which they were ticked. */
  selectedIds: new Set(),
  /** The row shown in the inspector, or null. */
  inspectedId: null,
  /** The row that holds the queue's one tab stop, or null for the first row. */
  focusedId: null,
  /** The inspector's filter as typed. */
  filter: '',
  /** The queue's filter as typed: the rows whose name or status words hold it are shown. */
  queueFilter: '',

  /**
   * The running clean, from its request until "clean:done": the ids in the
   * order they are cleaned, the files done ({ done, total }) and the ids that
   * were cleaned; null when no clean runs.
   */
  cleaning: null,
  /** An add's progress ({ done, total }) from its first report to its end, or null. */
  adding: null,
  /** The page's add calls (the dialogs, Undo) that have not been answered yet. */
  addCalls: 0,

  /**
   * The status line, its one optional action ({ label, run, stays, undo }),
   * the failures a finished clean lists under "Details" ({ name, reason }),
   * and the rows "Clean the rest" ticks; a new line is a new object.
   */
  status: { text: 'Ready.', action: null, failures: [], rest: [] },
  /** The failure list under the finish line is open. */
  detailsOpen: false,
  /** The last sentence for the live region, a new object for each ({ text }), or null. */
  announcement: null,
  /** The line an add's progress covers: shown again when the add ends with nothing to say. */
  lineBeforeAdd: { text: '', action: null, failures: [], rest: [] },
  /** GetEngineStatus's answer, or null before it comes. */
  engine: null,

  /**
   * The open dialog, or null: { name: 'settings', draft } with the fields as
   * edited, { name: 'confirm', heading, text, proceed, run },
   * { name: 'clear', text } or { name: 'shortcuts' }.
   */
  dialog: null,
  /** The element (a name of the id table) to take the focus once the next frame is drawn, or null. */
  focusWanted: null,
};

const views = [];

/** Adds a view: its draw function runs, in the order added, in every frame that follows a change. */
export function addView(draw) {
  views.push(draw);
}

function drawViews() {
  for (const draw of views) {
    try {
      draw();
    } catch (err) {
      // One failing view does not keep the others from being drawn.
      setTimeout(() => { throw err; });
    }
  }
}

/** The state changed: every view is drawn again in the next frame, once however many changes come. */
export function changed() {
  drawSoon(drawViews);
}

/** Asks for the element of a name in the id table to take the focus once the next frame is drawn. */
export function focusSoon(name) {
  state.focusWanted = name;
  changed();
}

/** The page is working while a clean runs or an add reports progress: the queue is locked and Cancel is offered. */
export function working() {
  return state.cleaning !== null || state.adding !== null;
}

/** What the progress bar shows: the add's progress while one reports, else the clean's, else null. */
export function progressShown() {
  if (state.adding !== null) return state.adding;
  if (state.cleaning !== null) return { done: state.cleaning.done, total: state.cleaning.total };
  return null;
}

/** A custom clean with nothing to remove would fail every file: Clean waits for a tick. */
export function customWithoutCategory() {
  return state.profile === CUSTOM_PROFILE && state.customCategories.size === 0;
}
