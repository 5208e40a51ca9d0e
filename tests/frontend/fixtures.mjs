// Realistic queue records shaped as the service sends them.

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

export const photoMetadata = [
  entry('Composite', 'GPSPosition', 'GPS Position', '38 deg 42\' 49.56" N, 9 deg 8\' 21.02" W', 'gps'),
  entry('EXIF', 'Artist', 'Artist', 'Mara Quintela', 'author'),
  entry('EXIF', 'DateTimeOriginal', 'Date Time Original', '2024:05:18 19:42:07', 'timestamps'),
  entry('EXIF', 'GPSAltitude', 'GPS Altitude', '87.4 m Above Sea Level', 'gps'),
  entry('EXIF', 'GPSLatitude', 'GPS Latitude', '38 deg 42\' 49.56" N', 'gps'),
  entry('EXIF', 'GPSLongitude', 'GPS Longitude', '9 deg 8\' 21.02" W', 'gps'),
  entry('EXIF', 'ImageDescription', 'Image Description', 'Sunset over Alfama from the Miradouro', 'comments'),
  entry('EXIF', 'LensModel', 'Lens Model', 'RF24-105mm F4 L IS USM', 'camera'),
  entry('EXIF', 'Make', 'Make', 'Canon', 'camera'),
  entry('EXIF', 'Model', 'Model', 'Canon EOS R6', 'camera'),
  entry('EXIF', 'SerialNumber', 'Serial Number', '032021004518', 'camera'),
  entry('EXIF', 'Software', 'Software', 'Adobe Lightroom Classic 13.1 (Windows)', 'software'),
  entry('File', 'ImageHeight', 'Image Height', '4000', 'other'),
  entry('File', 'ImageWidth', 'Image Width', '6000', 'other'),
  entry('XMP-dc', 'Creator', 'Creator', 'Mara Quintela', 'author'),
  entry('XMP-xmp', 'CreateDate', 'Create Date', '2024:05:18 19:42:07.41+01:00', 'timestamps'),
];

export const pdfMetadata = [
  entry('PDF', 'Author', 'Author', 'Jonas Ekdahl', 'author'),
  entry('PDF', 'CreateDate', 'Create Date', '2024:10:02 09:15:33+02:00', 'timestamps'),
  entry('PDF', 'Creator', 'Creator', 'Microsoft Word for Microsoft 365', 'software'),
  entry('PDF', 'PageCount', 'Page Count', '14', 'other'),
  entry('PDF', 'Producer', 'Producer', 'Microsoft Word for Microsoft 365', 'software'),
  entry('PDF', 'Title', 'Title', 'Q3 revenue review', 'comments'),
  entry('XMP-pdfx', 'Company', 'Company', 'Nordhavn Logistics AB', 'company'),
];

export const pngMetadata = [
  entry('PNG', 'BitDepth', 'Bit Depth', '8', 'other'),
  entry('PNG', 'ColorType', 'Color Type', 'RGB with Alpha', 'other'),
  entry('PNG', 'ImageHeight', 'Image Height', '1080', 'other'),
  entry('PNG', 'ImageWidth', 'Image Width', '1920', 'other'),
];

/** Six records covering every status the page draws. */
export function sampleQueue() {
  return [
    fileRecord({ id: 'f1', path: '/home/mara/Pictures/Lisbon 2024/IMG_2041.jpg', size: 4718592, status: 'sensitive_metadata_found', metadata: photoMetadata }),
    fileRecord({ id: 'f2', path: '/home/mara/Documents/Quarterly report Q3.pdf', size: 1283457, status: 'sensitive_metadata_found', metadata: pdfMetadata }),
    fileRecord({ id: 'f3', path: '/home/mara/Pictures/scan-0007.png', size: 86220, status: 'metadata_found', metadata: pngMetadata }),
    fileRecord({ id: 'f4', path: '/home/mara/Documents/notes.txt', size: 2310, status: 'unsupported', writable: false }),
    fileRecord({ id: 'f5', path: '/home/mara/Pictures/holiday.heic', size: 0, status: 'error', writable: false, error: 'open /home/mara/Pictures/holiday.heic: permission denied' }),
    fileRecord({ id: 'f6', path: '/home/mara/Pictures/blank.webp', size: 1280, status: 'clean' }),
  ];
}

export const readyEngine = { ready: true, path: '/usr/bin/exiftool', version: '12.76' };

export const defaultSettings = {
  defaultProfile: 'privacy',
  outputFolder: '',
  suffix: '_clean',
  replaceOriginal: false,
  preserveTimestamps: true,
  lastOutputFolder: '',
  theme: 'dark',
};
