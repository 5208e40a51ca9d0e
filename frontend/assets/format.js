// Pure helpers shared by the page's modules. No document access: node tests import this.

/** A list that arrived as null (or not at all) is an empty list. */
export function listOf(value) {
  return Array.isArray(value) ? value : [];
}

/** The standard text form of a failure: "Error: " and the service's message. */
export function failureText(err) {
  return String(err);
}

const UNITS = ['KB', 'MB', 'GB'];

/** Divides num by den, rounding halves away from zero (both non-negative BigInts). */
function divideRounded(num, den) {
  const quotient = num / den;
  return 2n * (num % den) >= den ? quotient + 1n : quotient;
}

/** The size column's text: "1023 B", "1.3 KB", "10 KB", "1024 KB", "2048 GB". */
export function formatSize(bytes) {
  const size = Number.isFinite(bytes) ? Math.trunc(bytes) : 0;
  if (size < 1024) return `${size} B`;

  // Integer arithmetic keeps every quotient exact, so halves are true halves.
  const whole = BigInt(size);
  let unit = 0;
  let divisor = 1024n;
  while (whole >= divisor * 1024n && unit < UNITS.length - 1) {
    divisor *= 1024n;
    unit += 1;
  }
  if (whole < divisor * 10n) {
    const tenths = divideRounded(whole * 10n, divisor);
    return `${tenths / 10n}.${tenths % 10n} ${UNITS[unit]}`;
  }
  return `${divideRounded(whole, divisor)} ${UNITS[unit]}`;
}

/** The line while a batch runs: "Cleaning 3 of 12: IMG_2041.jpg". */
export function cleaningStatus(number, total, name) {
  return `Cleaning ${number} of ${total}: ${name}`;
}

/** A count that arrived as anything: a whole number, 0 when unreadable or negative. */
function countOf(value) {
  const number = Number(value);
  return Number.isFinite(number) ? Math.max(0, Math.trunc(number)) : 0;
}

/**
 * One "files:progress" report as whole counts: done never below 0 nor above
 * total, anything unreadable as 0.
 */
export function addProgressOf(progress) {
  const total = countOf(progress?.total);
  return { done: Math.min(countOf(progress?.done), total), total };
}

/** The status while an add inspects its files: "Inspecting 120 of 1000…". */
export function inspectingStatus({ done, total }) {
  return `Inspecting ${done} of ${total}\u2026`;
}

/**
 * An add's answer, and the item of "files:added" alike: the records, the
 * messages of the folders that could not be read, and how many of the paths
 * were queued already. Lists that arrive as null are empty.
 */
export function addedOf(answer) {
  return {
    files: listOf(answer?.files),
    folderErrors: listOf(answer?.folderErrors).filter((text) => typeof text === 'string' && text !== ''),
    alreadyListed: countOf(answer?.alreadyListed),
  };
}

/**
 * The item of "clean:done": the line the service wrote for the end of the
 * batch, the folder that received copies ('' when none was written) and how
 * many backups an in-place clean left beside the files.
 */
export function cleanDoneOf(item) {
  return {
    text: typeof item?.text === 'string' ? item.text : '',
    copiesFolder: typeof item?.copiesFolder === 'string' ? item.copiesFolder : '',
    backups: countOf(item?.backups),
  };
}

/** The service's "cannot … : reason" as a sentence of the status line. */
function asSentence(text) {
  return `${text.charAt(0).toUpperCase()}${text.slice(1)}.`;
}

/**
 * The status after an add: the count (when rows came), how many were queued
 * already, then each unread folder as a sentence.
 */
export function addedStatus(addedText, folderErrors, alreadyListed = 0) {
  const sentences = listOf(folderErrors).map(asSentence);
  const listed = alreadyListed > 0 ? `Already in the list: ${alreadyListed}.` : '';
  return [addedText, listed, ...sentences].filter(Boolean).join(' ');
}

/**
 * The status after the backups were deleted, from the service's answer
 * { deleted, failures }: how many went, then each one that could not be
 * deleted, as a sentence.
 */
export function deletedBackupsStatus(answer) {
  const count = listOf(answer?.deleted).length;
  const failures = listOf(answer?.failures).filter((text) => typeof text === 'string' && text !== '');
  const deleted = count > 0 || failures.length === 0 ? `Deleted ${count} ${count === 1 ? 'backup' : 'backups'}.` : '';
  return [deleted, ...failures.map(asSentence)].filter(Boolean).join(' ');
}

/** The metadata column: the count, or "77 → 58" (before → now) for a cleaned file. */
export function metadataCountText(row) {
  if (row.status === 'unsupported' || row.status === 'error') return '\u2014';
  const now = listOf(row.metadata).length;
  return row.cleanedPath && Number.isFinite(row.metadataBefore) ? `${row.metadataBefore} \u2192 ${now}` : String(now);
}

/** A whole number with its thousands separated by ",": "1,000". */
export function groupedNumber(n) {
  const whole = Math.trunc(Number(n) || 0);
  const digits = String(Math.abs(whole)).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
  return whole < 0 ? `-${digits}` : digits;
}

/** A count with its noun: "1 file", "3 files", "1,000 files". */
export function counted(n, one, many) {
  return `${groupedNumber(n)} ${Math.trunc(Number(n) || 0) === 1 ? one : many}`;
}
