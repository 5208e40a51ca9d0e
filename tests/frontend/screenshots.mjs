// Saves screenshots of a populated queue with an inspected file:
// docs/screenshot-1280x820.png and docs/screenshot-960x600.png in the dark
// palette, docs/screenshot-1280x820-light.png in the light one.
import { mkdir } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';

import { startHarness } from './page-harness.mjs';
import { defaultSettings, entry, fileRecord, sampleQueue } from './fixtures.mjs';

const docs = fileURLToPath(new URL('../../docs/', import.meta.url));

function queue() {
  const files = sampleQueue();
  files.push(
    fileRecord({
      id: 'f7', path: '/home/mara/Documents/Offer letter - Tiago Ferreira (signed).docx', size: 48213,
      status: 'sensitive_metadata_found', writable: false,
      metadata: [
        entry('XML', 'Company', 'Company', 'Nordhavn Logistics AB', 'company'),
        entry('XML', 'Creator', 'Creator', 'Jonas Ekdahl', 'author'),
        entry('XML', 'LastModifiedBy', 'Last Modified By', 'HR Shared Mailbox', 'author'),
      ],
    }),
    fileRecord({
      id: 'f8', path: '/home/mara/Pictures/Lisbon 2024/IMG_2057.jpg', size: 5123840,
      status: 'sensitive_metadata_found',
      metadata: [entry('EXIF', 'Make', 'Make', 'Canon', 'camera'), entry('EXIF', 'Model', 'Model', 'Canon EOS R6', 'camera')],
    }),
  );
  files[2] = { ...files[2], cleanError: 'Error: Not a valid PNG (looks more like a JPEG)' };
  return files;
}

const harness = await startHarness();
try {
  await mkdir(docs, { recursive: true });
  for (const [width, height, scheme] of [[1280, 820, 'dark'], [960, 600, 'dark'], [1280, 820, 'light']]) {
    const page = await harness.openPage({
      files: queue(),
      settings: { ...defaultSettings, lastOutputFolder: '/home/mara/Clean' },
      engine: { ready: true, path: '/usr/bin/exiftool', version: '12.76' },
    }, { width, height });
    await page.emulateMedia({ colorScheme: scheme, reducedMotion: 'reduce' });
    await page.click('#queue-body tr[data-id="f1"] td.name-cell');
    await page.check('#queue-body tr[data-id="f1"] input');
    await page.check('#queue-body tr[data-id="f8"] input');
    await page.evaluate(() => window.__fake.emit('files:added', { files: [], folderErrors: [], alreadyListed: 0, error: '' }));
    await page.waitForTimeout(300);
    // The keyboard's ring on the next row, as after a press of Down.
    await page.focus('#queue-body tr[data-id="f1"]');
    await page.keyboard.press('ArrowDown');
    await page.waitForTimeout(300);
    const file = `${docs}screenshot-${width}x${height}${scheme === 'light' ? '-light' : ''}.png`;
    await page.screenshot({ path: file });
    console.log(`saved ${file}`);
  }
} finally {
  await harness.stop();
}
