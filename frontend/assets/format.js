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

/**
 * How many backups a batch left beside its files: one for each file cleaned
 * in place whose backup was kept (a failed file is left as it was, without one).
 */
export function keptBackupCount(results) {
  return listOf(results).filter((result) => result && result.success && result.backupPath).length;
}

/**
 * The sentence naming the backups a clean in place left beside the files, or
 * ''. Backups hold all the metadata the clean removed, so the finish line says
 * where they are.
 */
function backupsSentence(count) {
  if (count === 0) return '';
  if (count === 1) return ' 1 backup with the original metadata is beside the file, named NAME.bak.EXT.';
  return ` ${count} backups with the original metadata are beside the files, named NAME.bak.EXT.`;
}

/**
 * The finish message for a batch in its parts: the count ("Cleaning
 * finished: …"), the backups left beside the files (or ''), and the rest (the
 * failed files by name, or the note about the inspector). The command line
 * ends its batches with the same text.
 */
export function cleanSummaryParts(results, rows) {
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
  return {
    head: `Cleaning finished: ${succeeded}/${list.length} file(s) succeeded.`,
    backups: backupsSentence(keptBackupCount(list)),
    rest: failures.length > 0 ? failures.join(' | ') : 'Inspector and reports show the cleaned files.',
    succeeded,
  };
}

/** The finish message for a batch, with failed files named from rows. */
export function summariseCleanResults(results, rows) {
  const { head, backups, rest } = cleanSummaryParts(results, rows);
  return `${head}${backups} ${rest}`;
}

/**
 * The page's line at the end of a batch: the finish message, with the folder
 * that received the copies (or the backups left beside the originals) named
 * right after the count, where a cut line still shows it.
 */
export function finishStatus(results, rows, copiesFolder) {
  const { head, backups, rest, succeeded } = cleanSummaryParts(results, rows);
  const folder = copiesFolder && succeeded > 0 ? ` Cleaned copies are in ${copiesFolder}.` : '';
  return `${head}${folder}${backups} ${rest}`;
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
 * An add's answer: the records, the messages of the folders that could not
 * be read, and how many of the paths were queued already. The service
 * answers a plain list (or null) when there is nothing else to say, and
 * { files, folderErrors, alreadyListed } otherwise.
 */
export function addedOf(answer) {
  if (Array.isArray(answer) || !answer || typeof answer !== 'object') {
    return { records: listOf(answer), folderErrors: [], alreadyListed: 0 };
  }
  return {
    records: listOf(answer.files),
    folderErrors: listOf(answer.folderErrors).filter((text) => typeof text === 'string' && text !== ''),
    alreadyListed: countOf(answer.alreadyListed),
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

/**
 * Why a suffix cannot be saved, or '' when it can. The service refuses the
 * same suffixes with the same words: the suffix goes into a file name, so it
 * must not name a folder nor hold a control character, nor an invisible or
 * direction-changing one.
 */
export function suffixProblem(suffix) {
  const text = String(suffix);
  if (text.includes('/')) return 'a suffix cannot hold "/"';
  if (text.includes('\\')) return 'a suffix cannot hold "\\"';
  if (text === '..') return 'a suffix cannot be ".."';
  // eslint-disable-next-line no-control-regex -- control characters are what it looks for
  if (/[\u0000-\u001f\u007f-\u009f]/.test(text)) return 'a suffix cannot hold control characters';
  // Shows nothing, yet makes a name read as another ("_\u202egpj.exe" as "_exe.jpg").
  if (/[\u200b-\u200f\u202a-\u202e\u2066-\u2069]/.test(text)) {
    return 'a suffix cannot hold invisible or direction-changing characters';
  }
  return '';
}
