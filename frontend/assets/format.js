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

/** A row after one clean result: the re-inspection record, or the row with the failure kept beside it. */
export function mergedRecord(row, result) {
  if (!row || !result || row.id !== result.fileId) return row;
  if (result.inspection) return result.inspection;
  if (!result.success && result.error) return { ...row, cleanError: result.error };
  return row;
}

/**
 * Applies one clean result to the rows, the same way the service applies it to
 * its queue, and returns the new list; the given rows are left as they were.
 */
export function mergeCleanResult(rows, result) {
  const list = listOf(rows);
  if (!result) return list.slice();
  return list.map((row) => mergedRecord(row, result));
}

/** The finish message for a batch, with failed files named from rows. */
export function summariseCleanResults(results, rows) {
  const list = listOf(results);
  // Looked up by id: a batch of thousands must not walk the rows once per failure.
  const names = new Map();
  for (const row of listOf(rows)) {
    if (row && !names.has(row.id)) names.set(row.id, row.name);
  }
  let succeeded = 0;
  const failures = [];
  for (const result of list) {
    if (!result) continue;
    if (result.success) {
      succeeded += 1;
      continue;
    }
    const name = names.has(result.fileId) ? names.get(result.fileId) : result.fileId;
    failures.push(`${name}: ${result.error || 'Cleaning failed'}`);
  }
  const head = `Cleaning finished: ${succeeded}/${list.length} file(s) succeeded.`;
  return failures.length > 0
    ? `${head} ${failures.join(' | ')}`
    : `${head} Inspector and reports show the cleaned files.`;
}

/**
 * One "files:progress" report as whole counts: done never below 0 nor above
 * total, anything unreadable as 0.
 */
export function addProgressOf(progress) {
  const whole = (value) => (Number.isFinite(Number(value)) ? Math.max(0, Math.trunc(Number(value))) : 0);
  const total = whole(progress?.total);
  return { done: Math.min(whole(progress?.done), total), total };
}

/** The status while an add inspects its files: "Inspecting 120 of 1000…". */
export function inspectingStatus({ done, total }) {
  return `Inspecting ${done} of ${total}\u2026`;
}

/**
 * An add's answer: the records, and the messages of the folders that could
 * not be read. The service answers a plain list (or null) when every folder
 * was read, and { files, folderErrors } otherwise.
 */
export function addedOf(answer) {
  if (Array.isArray(answer) || !answer || typeof answer !== 'object') {
    return { records: listOf(answer), folderErrors: [] };
  }
  return {
    records: listOf(answer.files),
    folderErrors: listOf(answer.folderErrors).filter((text) => typeof text === 'string' && text !== ''),
  };
}

/** The status after an add: the count (when rows came), then each unread folder as a sentence. */
export function addedStatus(addedText, folderErrors) {
  const sentences = listOf(folderErrors).map((text) => `${text.charAt(0).toUpperCase()}${text.slice(1)}.`);
  return [addedText, ...sentences].filter(Boolean).join(' ');
}

/**
 * Why a suffix cannot be saved, or '' when it can. The service refuses the
 * same suffixes with the same words: the suffix goes into a file name, so it
 * must not name a folder nor hold a control character.
 */
export function suffixProblem(suffix) {
  const text = String(suffix);
  if (text.includes('/')) return 'a suffix cannot hold "/"';
  if (text.includes('\\')) return 'a suffix cannot hold "\\"';
  if (text === '..') return 'a suffix cannot be ".."';
  // eslint-disable-next-line no-control-regex -- control characters are what it looks for
  if (/[\u0000-\u001f\u007f-\u009f]/.test(text)) return 'a suffix cannot hold control characters';
  return '';
}
