// The page's own state and the tables that turn enumeration values into words.
// Nothing here touches the document, so plain node can load it.

export const DEFAULT_SUFFIX = '_clean';

export const defaultSettings = Object.freeze({
  defaultProfile: 'privacy',
  outputFolder: '',
  suffix: DEFAULT_SUFFIX,
  replaceOriginal: false,
  preserveTimestamps: true,
  keepBackups: true,
  lastOutputFolder: '',
  theme: 'dark',
});

export const categoryLabels = Object.freeze({
  gps: 'GPS / Location',
  author: 'Author / Creator',
  camera: 'Camera / Device',
  software: 'Software / Application',
  company: 'Company / Manager',
  comments: 'Comments / Descriptions',
  timestamps: 'Timestamps',
  other: 'Other',
});

export const statusLabels = Object.freeze({
  pending: 'Pending',
  clean: 'Clean',
  metadata_found: 'Metadata Found',
  sensitive_metadata_found: 'Sensitive Metadata Found',
  unsupported: 'Unsupported',
  error: 'Error',
});

/** Why a row cannot be ticked for cleaning: its file can be read but not written. */
export const INSPECT_ONLY_REASON = 'Inspect only: Nimbrel can read this file\u2019s metadata but cannot clean this type of file.';

// "other" is never offered for a custom clean.
export const customCategoryOrder = Object.freeze([
  'gps', 'author', 'camera', 'software', 'company', 'comments', 'timestamps',
]);

export const inspectorCategoryOrder = Object.freeze([
  ...customCategoryOrder, 'other',
]);

export const state = {
  /** The queue as shown, in order of arrival. Records are replaced, never edited. */
  rows: [],
  /** Ticked row ids; a Set keeps the order in which they were ticked. */
  selectedIds: new Set(),
  /** The row shown in the inspector, or null. */
  inspectedId: null,
  currentSettings: { ...defaultSettings },
  /** Receives cleaned copies; sent as the request's outputFolder. */
  activeOutputFolder: '',
  /** From the moment a clean is requested until "clean:done" or a failed start. */
  busy: false,
  /** The row that holds the queue's one tab stop, or null for the first row. */
  focusedId: null,
  /**
   * The running clean, from its request until "clean:done": the ids in the
   * order they are cleaned, the folder that receives the copies ('' when the
   * originals are replaced) and the files done ({ done, total }, kept while an
   * add holds the progress bar); null when no clean runs.
   */
  cleaning: null,
  /** An add's progress ({ done, total }) from its first report to its end, or null. */
  adding: null,
};
