// GPS coordinates as people read them: ExifTool's forms ("35 deg 39' 30.96\" N",
// "35.6586 N", "-35.6586", and a position "LAT, LON") turned into decimal
// degrees with their hemisphere ("35.6586° N, 139.7454° E"). Pure: node tests
// import this.

const NUMBER = String.raw`(\d+(?:\.\d+)?)`;
/** Degrees, then minutes and seconds when given, then the hemisphere's letter when given. */
const SEXAGESIMAL = new RegExp(String.raw`^([+-])?\s*${NUMBER}\s*(?:deg|°)\s*`
  + String.raw`(?:${NUMBER}\s*'\s*(?:${NUMBER}\s*"\s*)?)?([NSEW])?$`, 'i');
const DECIMAL = new RegExp(String.raw`^([+-])?\s*${NUMBER}\s*°?\s*([NSEW])?$`, 'i');

const DECIMALS = 4;

/**
 * One coordinate as written by ExifTool: { degrees, letter } with degrees
 * signed (south and west below zero) and the hemisphere's letter found in the
 * text ('' when there was none), or null when the text is no coordinate.
 */
export function parseCoordinate(text) {
  const trimmed = String(text ?? '').trim();
  let sign;
  let magnitude;
  let letter;
  const long = SEXAGESIMAL.exec(trimmed);
  if (long) {
    const [, signText, deg, min = '0', sec = '0', found = ''] = long;
    if (Number(min) >= 60 || Number(sec) >= 60) return null;
    sign = signText;
    magnitude = Number(deg) + Number(min) / 60 + Number(sec) / 3600;
    letter = found;
  } else {
    const short = DECIMAL.exec(trimmed);
    if (!short) return null;
    [, sign, magnitude, letter = ''] = short;
    magnitude = Number(magnitude);
  }
  letter = letter.toUpperCase();
  // A letter and a minus sign say the same thing twice, or contradict each other.
  if (sign === '-' && letter !== '') return null;
  if (magnitude > 180) return null;
  const negative = sign === '-' || letter === 'S' || letter === 'W';
  return { degrees: negative ? -magnitude : magnitude, letter };
}

/** "35.6586° N" for a latitude, "139.7454° E" for a longitude; null for a value out of range. */
export function formatCoordinate(degrees, axis) {
  const limit = axis === 'latitude' ? 90 : 180;
  if (!Number.isFinite(degrees) || Math.abs(degrees) > limit) return null;
  const shown = Math.abs(degrees).toFixed(DECIMALS);
  // A value that rounds to zero has no hemisphere to speak of: north or east.
  const negative = degrees < 0 && Number(shown) !== 0;
  const letter = axis === 'latitude' ? (negative ? 'S' : 'N') : (negative ? 'W' : 'E');
  return `${shown}\u00b0 ${letter}`;
}

const AXIS_LETTERS = { latitude: ['N', 'S'], longitude: ['E', 'W'] };

/**
 * One coordinate of a known axis as decimal text, or null. ref is the
 * hemisphere an entry beside it gives ("North", "S"...), used when the value
 * itself has neither letter nor sign; a value with neither and no ref is
 * shown without a hemisphere.
 */
export function coordinateOnAxis(text, axis, ref = '') {
  const parsed = parseCoordinate(text);
  if (!parsed) return null;
  if (parsed.letter !== '' && !AXIS_LETTERS[axis].includes(parsed.letter)) return null;
  const unsigned = parsed.letter === '' && parsed.degrees >= 0 && !String(text).trim().startsWith('+');
  if (!unsigned) return formatCoordinate(parsed.degrees, axis);
  const refLetter = String(ref ?? '').trim().charAt(0).toUpperCase();
  if (AXIS_LETTERS[axis].includes(refLetter)) {
    return formatCoordinate(refLetter === AXIS_LETTERS[axis][1] ? -parsed.degrees : parsed.degrees, axis);
  }
  const limit = axis === 'latitude' ? 90 : 180;
  return parsed.degrees <= limit ? `${parsed.degrees.toFixed(DECIMALS)}\u00b0` : null;
}

/**
 * A position, "LAT, LON" (or "LAT LON" in numbers), with anything after the
 * two coordinates (an altitude) kept as written: "35.6586° N, 139.7454° E".
 */
export function positionText(text) {
  const raw = String(text ?? '').trim();
  let parts = raw.split(',').map((part) => part.trim());
  if (parts.length < 2) parts = raw.split(/\s+/);
  if (parts.length < 2) return null;
  // In a position a number without a sign is north or east.
  const latitude = coordinateOnAxis(parts[0], 'latitude', 'N');
  const longitude = coordinateOnAxis(parts[1], 'longitude', 'E');
  if (latitude === null || longitude === null) return null;
  return [latitude, longitude, ...parts.slice(2)].join(', ');
}

/** Which kind of coordinate a tag holds, by its name: 'latitude', 'longitude', 'position' or null. */
export function coordinateKind(tag) {
  const name = String(tag ?? '');
  if (/^GPS(?:Dest)?Latitude$/i.test(name)) return 'latitude';
  if (/^GPS(?:Dest)?Longitude$/i.test(name)) return 'longitude';
  if (/^GPS(?:Position|Coordinates)$/i.test(name)) return 'position';
  return null;
}

/**
 * The decimal reading of a metadata entry that holds coordinates, or null for
 * any other entry (and for a value that cannot be read). entries are the
 * record's other entries: the hemisphere of a bare GPS:GPSLatitude is in its
 * GPS:GPSLatitudeRef.
 */
export function coordinateText(entry, entries = []) {
  const kind = coordinateKind(entry?.tag);
  if (kind === null) return null;
  if (kind === 'position') return positionText(entry.value);
  const refTag = `${entry.tag}Ref`;
  const ref = entries.find((other) => other && other.group === entry.group && other.tag === refTag);
  return coordinateOnAxis(entry.value, kind, ref ? ref.value : '');
}
