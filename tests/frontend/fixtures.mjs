// Queue records as the service sends them, and helpers for hand-made ones.
import { readFileSync } from 'node:fs';

/** One metadata entry; sensitive and removable follow the category rules. */
export function entry(group, tag, label, value, category) {
  const sensitive = category !== 'other';
  const removable = category === 'other'
    ? false
    : category === 'timestamps' ? group.startsWith('XMP') : true;
  return { group, tag, label, value, category, sensitive, removable };
}

function sensitiveCategoriesOf(metadata) {
  const order = ['gps', 'author', 'camera', 'software', 'company', 'comments', 'timestamps'];
  const found = new Set((metadata || []).filter((e) => e.sensitive).map((e) => e.category));
  const list = order.filter((c) => found.has(c));
  return list.length > 0 ? list : null;
}

export function fileRecord({ id, path, size, status, metadata = null, error, writable = true }) {
  const name = path.split('/').pop();
  const dot = name.lastIndexOf('.');
  const record = {
    id,
    path,
    name,
    ext: dot >= 0 ? name.slice(dot).toLowerCase() : '',
    size,
    status,
  };
  if (error) record.error = error;
  record.writable = writable;
  record.metadata = metadata && metadata.length > 0 ? metadata : null;
  record.sensitiveCategories = sensitiveCategoriesOf(metadata);
  return record;
}

// The service's own records, written by scripts/page-records.py and compared
// with the service by ctest: the queue holds photo.jpg, doc.pdf, other-only.png,
// notes.txt, corrupt.jpg and truncated.jpg (read only in part), one for each
// kind of row the page draws but a clean one, which only an Office file can be;
// cleanedPhoto is the result of cleaning photo.jpg with the privacy profile.
const service = JSON.parse(readFileSync(new URL('./records.json', import.meta.url), 'utf8'));
const copy = (value) => JSON.parse(JSON.stringify(value));
const serviceRecord = (name) => service.queue.find((r) => r.name === name);

export const photoMetadata = serviceRecord('photo.jpg').metadata;
export const pdfMetadata = serviceRecord('doc.pdf').metadata;
export const pngMetadata = serviceRecord('other-only.png').metadata;

/** Six records, one for each kind of row the page draws, as the service sends them (f1 to f6). */
export function sampleQueue() {
  return copy(service.queue);
}

/** The service's result for f1 (photo.jpg) cleaned into /home/user/clean, with its re-inspection. */
export function cleanedPhotoResult() {
  return copy(service.cleanedPhoto);
}

export const readyEngine = { ready: true, path: '/usr/bin/exiftool', version: '12.76' };

/** GetCatalog's answer as the service gives it. */
export const serviceCatalog = {
  categories: [
    { name: 'gps', label: 'GPS / Location', sensitive: true, custom: true, privacy: true },
    { name: 'author', label: 'Author / Creator', sensitive: true, custom: true, privacy: true },
    { name: 'camera', label: 'Camera / Device', sensitive: true, custom: true, privacy: true },
    { name: 'software', label: 'Software / Application', sensitive: true, custom: true, privacy: true },
    { name: 'company', label: 'Company / Manager', sensitive: true, custom: true, privacy: true },
    { name: 'comments', label: 'Comments / Descriptions', sensitive: true, custom: true, privacy: true },
    { name: 'timestamps', label: 'Timestamps', sensitive: true, custom: true, privacy: false },
    { name: 'other', label: 'Other', sensitive: false, custom: false, privacy: false },
  ],
  profiles: [
    {
      name: 'privacy', label: 'Privacy Clean',
      description: 'Removes GPS, people, camera, software, company and comments; timestamps too unless kept in Settings.',
    },
    {
      name: 'all', label: 'Remove All Metadata',
      description: 'Removes everything that can be removed; the picture\'s orientation and colour profile stay.',
    },
    { name: 'custom', label: 'Custom', description: 'Removes only the categories you tick.' },
  ],
  statuses: [
    { name: 'pending', label: 'Pending' },
    { name: 'clean', label: 'Clean' },
    { name: 'metadata_found', label: 'Metadata Found' },
    { name: 'sensitive_metadata_found', label: 'Sensitive Metadata Found' },
    { name: 'unsupported', label: 'Unsupported' },
    { name: 'error', label: 'Error' },
    { name: 'cleaned', label: 'Cleaned' },
    { name: 'not_cleaned', label: 'Not cleaned' },
  ],
  texts: { inspectOnly: 'Inspect only: Nimbrel can read this file\u2019s metadata but cannot clean this type of file.' },
};

export const defaultSettings = {
  defaultProfile: 'privacy',
  outputFolder: '',
  suffix: '_clean',
  replaceOriginal: false,
  preserveTimestamps: true,
  keepBackups: true,
  lastOutputFolder: '',
};

/** The item of "files:added" as the service sends it; a test gives only the members it needs. */
export function dropped(item = {}) {
  return { files: [], folderErrors: [], alreadyListed: 0, error: '', ...item };
}

/** The item of "clean:done" as the service sends it: its line, and what the page may offer beside it. */
export function finished(text, more = {}) {
  return { results: [], text, copiesFolder: '', backups: 0, ...more };
}

/** A file a clean left as it was: its result, and its row as the service then holds it. */
export function failedClean(row, error) {
  return {
    result: { fileId: row.id, success: false, error, beforeCount: 0, afterCount: 0 },
    file: { ...row, cleanError: error },
  };
}

/** A file whose clean was cancelled: its result, and its row as the service then holds it. */
export function cancelledClean(row) {
  return {
    result: { fileId: row.id, success: false, error: 'cancelled', cancelled: true, beforeCount: 0, afterCount: 0 },
    file: { ...row, cleanError: 'cancelled', cleanCancelled: true },
  };
}
