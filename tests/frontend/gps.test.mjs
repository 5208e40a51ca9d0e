import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { coordinateOnAxis, coordinateText, positionText } from '../../frontend/assets/gps.js';

// Expected values worked out by hand: degrees + minutes / 60 + seconds / 3600, to 4 decimals.
describe('one coordinate in decimal degrees', () => {
  const table = [
    ['35 deg 39\' 30.96" N', 'latitude', '', '35.6586\u00b0 N'],
    ['139 deg 44\' 43.44" E', 'longitude', '', '139.7454\u00b0 E'],
    ['33 deg 52\' 4.32" S', 'latitude', '', '33.8679\u00b0 S'],
    ['70 deg 0\' 0.00" W', 'longitude', '', '70.0000\u00b0 W'],
    ['35 deg 39.516\' N', 'latitude', '', '35.6586\u00b0 N'], // decimal minutes
    ['35 deg N', 'latitude', '', '35.0000\u00b0 N'],
    ['35.6586 N', 'latitude', '', '35.6586\u00b0 N'],
    ['0.5 s', 'latitude', '', '0.5000\u00b0 S'], // any case
    ['-35.6586', 'latitude', '', '35.6586\u00b0 S'],
    ['-139.74543', 'longitude', '', '139.7454\u00b0 W'],
    ['+12.5', 'longitude', '', '12.5000\u00b0 E'],
    ['-0.00001', 'latitude', '', '0.0000\u00b0 N'], // rounds to zero: no south
    // A bare value takes the hemisphere of its Ref entry, or none.
    ['48 deg 51\' 30.24"', 'latitude', 'North', '48.8584\u00b0 N'],
    ['48 deg 51\' 30.24"', 'latitude', 'South', '48.8584\u00b0 S'],
    ['2 deg 17\' 40.20"', 'longitude', 'West', '2.2945\u00b0 W'],
    ['2 deg 17\' 40.20"', 'longitude', 'W', '2.2945\u00b0 W'],
    ['48 deg 51\' 30.24"', 'latitude', '', '48.8584\u00b0'],
    ['48 deg 51\' 30.24" N', 'latitude', 'South', '48.8584\u00b0 N'], // the value's own letter wins
    // Not coordinates, or not of this axis: shown raw.
    ['48 deg 61\' 0" N', 'latitude', '', null],
    ['48 deg 51\' 60" N', 'latitude', '', null],
    ['95 deg N', 'latitude', '', null],
    ['181.5', 'longitude', '', null],
    ['139 deg 44\' 43.44" E', 'latitude', '', null],
    ['35 deg 39\' 30.96" N', 'longitude', '', null],
    ['-35.6586 S', 'latitude', '', null],
    ['North', 'latitude', '', null],
    ['2023:06:01 10:20:30Z', 'latitude', '', null],
    ['', 'latitude', '', null],
  ];
  for (const [text, axis, ref, expected] of table) {
    it(`${axis} ${JSON.stringify(text)}${ref ? ` (${ref})` : ''} -> ${expected}`, () => {
      assert.equal(coordinateOnAxis(text, axis, ref), expected);
    });
  }
});

describe('a position', () => {
  const table = [
    ['35 deg 39\' 30.96" N, 139 deg 44\' 43.44" E', '35.6586\u00b0 N, 139.7454\u00b0 E'],
    ['48 deg 51\' 30.24" N, 2 deg 17\' 40.20" E', '48.8584\u00b0 N, 2.2945\u00b0 E'],
    ['-33.8679, 151.2093', '33.8679\u00b0 S, 151.2093\u00b0 E'],
    ['35.6586 139.7454', '35.6586\u00b0 N, 139.7454\u00b0 E'],
    ['35.6586 N, 139.7454 W', '35.6586\u00b0 N, 139.7454\u00b0 W'],
    ['35 deg 39\' 30.96" N, 139 deg 44\' 43.44" E, 40 m Above Sea Level',
      '35.6586\u00b0 N, 139.7454\u00b0 E, 40 m Above Sea Level'],
    ['139 deg 44\' 43.44" E, 35 deg 39\' 30.96" N', null], // the wrong way round
    ['35 deg 39\' 30.96" N', null],
    ['somewhere, nowhere', null],
  ];
  for (const [text, expected] of table) {
    it(`${JSON.stringify(text)} -> ${expected}`, () => assert.equal(positionText(text), expected));
  }
});

describe('which entries read as coordinates', () => {
  const gps = (group, tag, value) => ({ group, tag, value, category: 'gps' });
  const photo = [
    gps('GPS', 'GPSLatitudeRef', 'South'),
    gps('GPS', 'GPSLatitude', '48 deg 51\' 30.24"'),
    gps('GPS', 'GPSLongitude', '2 deg 17\' 40.20"'),
    gps('GPS', 'GPSDestLatitudeRef', 'North'),
    gps('GPS', 'GPSDestLatitude', '10 deg 30\' 0.00"'),
    gps('XMP-exif', 'GPSLongitudeRef', 'West'), // another group's ref does not count
    gps('Composite', 'GPSLatitude', '48 deg 51\' 30.24" S'),
    gps('Composite', 'GPSPosition', '48 deg 51\' 30.24" S, 2 deg 17\' 40.20" E'),
    gps('QuickTime', 'GPSCoordinates', '35 deg 39\' 30.96" N, 139 deg 44\' 43.44" E, 40 m Above Sea Level'),
    gps('Composite', 'GPSAltitude', '35.5 m Above Sea Level'),
    gps('GPS', 'GPSTimeStamp', '10:20:30'),
  ];
  const expected = [
    null,
    '48.8584\u00b0 S',
    '2.2945\u00b0',
    null,
    '10.5000\u00b0 N',
    null,
    '48.8584\u00b0 S',
    '48.8584\u00b0 S, 2.2945\u00b0 E',
    '35.6586\u00b0 N, 139.7454\u00b0 E, 40 m Above Sea Level',
    null,
    null,
  ];
  it('reads latitudes, longitudes and positions by their tag, with the Ref of their own group', () => {
    assert.deepEqual(photo.map((entry) => coordinateText(entry, photo)), expected);
  });
});
