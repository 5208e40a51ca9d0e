// Browser tests of the page against a fake bridge, in Debian's chromium.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { calls, click, emit, settle, usePageHarness } from './page-harness.mjs';
import {
  cancelledClean, cleanedPhotoResult, defaultSettings, dropped, entry, failedClean, fileRecord, finished, photoMetadata,
  sampleQueue,
} from './fixtures.mjs';

let page;
const browser = usePageHarness();

async function open(config, viewport) {
  page = await browser.open(config, viewport);
  return page;
}

const text = (selector) => page.textContent(selector);

async function status() {
  const [content, title] = await page.$eval('#status-text', (el) => [el.textContent, el.title]);
  assert.equal(title, content, 'the status tooltip repeats its text');
  return content;
}

const rowIds = () => page.$$eval('#queue-body tr', (rows) => rows.map((r) => r.dataset.id));
const isDisabled = (selector) => page.$eval(selector, (el) => el.disabled);
const isHidden = (selector) => page.$eval(selector, (el) => el.classList.contains('hidden'));

/** Ticks a row's box and waits for the frame that draws what follows from it. */
async function tick(id) {
  await page.click(`#queue-body tr[data-id="${id}"] input[type="checkbox"]`);
  await settle(page);
}

/** Clicks the row's name and waits for the frame that draws the inspector. */
async function inspect(id) {
  await page.click(`#queue-body tr[data-id="${id}"] td.name-cell`);
  await settle(page);
}

/** Types the filter and waits for the frame that draws it. */
async function typeFilter(text) {
  await page.fill('#metadata-search', text);
  await settle(page);
}

/** Reads the inspector as plain data: groups with their lines (in the list of values), or the messages. */
function inspector() {
  return page.$eval('#inspector-body', (body) => [...body.children].flatMap((child) =>
    (child.classList.contains('meta-list') ? [...child.children] : [child])).map((child) => {
    if (child.classList.contains('meta-group')) {
      const title = child.querySelector('.meta-group-title');
      return {
        title: title.textContent,
        sensitive: title.classList.contains('sensitive'),
        lines: [...child.querySelectorAll('.meta-row')].map((row) => [
          row.querySelector('.meta-tag').textContent,
          row.querySelector('.meta-value').textContent,
          row.querySelector('.meta-value').classList.contains('sensitive'),
        ]),
      };
    }
    return { [child.className]: child.textContent };
  }));
}

/** The progress bar as drawn and as announced: fill and values. */
function progressBar() {
  return page.evaluate(() => {
    const track = document.getElementById('progress-track');
    return {
      width: document.getElementById('progress-fill').style.width,
      now: track.getAttribute('aria-valuenow'),
      max: track.getAttribute('aria-valuemax'),
      text: track.getAttribute('aria-valuetext'),
      hidden: track.getAttribute('aria-hidden'),
    };
  });
}

async function clickCleanAndSettle() {
  await click(page, '#btn-clean');
}

describe('start-up', () => {
  it('reports a missing engine on the status line and in the engine badge', async () => {
    await open({ engine: { ready: false, error: 'ExifTool was not found next to the application or on PATH' } });
    assert.equal(await status(),
      'ExifTool engine not found: ExifTool was not found next to the application or on PATH. Inspection and cleaning are disabled.');
    assert.equal(await text('#engine-status'), 'ExifTool unavailable');
    assert.equal(await page.$eval('#engine-status', (el) => el.className), 'engine-status error');
    // The service refuses work itself; the page disables nothing for this.
    assert.equal(await isDisabled('#btn-add-files'), false);
  });

  it('shows the engine version, the idle controls and the settings it loaded', async () => {
    await open({
      settings: { ...defaultSettings, defaultProfile: 'custom', lastOutputFolder: '/home/mara/Clean' },
    });
    assert.equal(await status(), 'Ready.');
    assert.equal(await text('#engine-status'), 'ExifTool 12.76');
    assert.equal(await page.$eval('#engine-status', (el) => el.className), 'engine-status ok');
    assert.equal(await page.inputValue('#profile-select'), 'custom');
    assert.equal(await isHidden('#custom-categories'), false);
    assert.deepEqual(
      await page.$$eval('#custom-categories label', (labels) =>
        labels.map((l) => [l.querySelector('input').value, l.textContent.trim(), l.querySelector('input').checked])),
      [
        ['gps', 'GPS / Location', false], ['author', 'Author / Creator', false],
        ['camera', 'Camera / Device', false], ['software', 'Software / Application', false],
        ['company', 'Company / Manager', false], ['comments', 'Comments / Descriptions', false],
        ['timestamps', 'Timestamps', false],
      ]);
    assert.equal(await page.inputValue('#destination-select'), 'copies');
    assert.equal(await page.$eval('#destination-select', (s) => s.selectedOptions[0].textContent), 'Save cleaned copies to Clean');
    assert.equal(await page.getAttribute('#destination-select', 'title'), 'Save cleaned copies to /home/mara/Clean');
    assert.equal(await isDisabled('#btn-open-output-folder'), false);
    for (const id of ['#btn-remove-selected', '#btn-clear', '#btn-clean', '#btn-export-csv', '#btn-export-json', '#metadata-search']) {
      assert.equal(await isDisabled(id), true, `${id} starts disabled`);
    }
    assert.equal(await isHidden('#btn-cancel'), true);
    assert.equal(await isHidden('#drop-hint'), false);
    assert.equal(await text('#queue-summary'), '');
  });

  it('loads the queue that the service already holds, and the empty defaults otherwise', async () => {
    await open({ files: sampleQueue() });
    assert.deepEqual(await rowIds(), ['f1', 'f2', 'f3', 'f4', 'f5', 'f6']);
    assert.equal(await text('#queue-summary'), '6 files, 4 inspectable');
    assert.equal(await page.inputValue('#profile-select'), 'privacy');
    assert.deepEqual(await page.$$eval('#profile-select option', (nodes) => nodes.map((o) => o.title)), [
      'Removes GPS, people, camera, software, company and comments; timestamps too unless kept in Settings.',
      'Removes everything that can be removed; the picture\'s orientation and colour profile stay.',
      'Removes only the categories you tick.',
    ], 'each profile says what it does');
    assert.equal(await isHidden('#custom-categories'), true);
    assert.equal(await isDisabled('#btn-open-output-folder'), true);
    assert.equal(await page.$eval('#destination-select', (s) => s.selectedOptions[0].textContent), 'Save cleaned copies to a folder');
  });
  it('draws the profiles, the category strip, the inspector\'s groups and the badges from the service\'s catalog', async () => {
    // A catalog unlike the one the service ships: the page has no table of its own to fall back on.
    const catalog = {
      categories: [
        { name: 'camera', label: 'Kamera', sensitive: true, custom: true, privacy: true },
        { name: 'gps', label: 'Standort', sensitive: true, custom: true, privacy: true },
        { name: 'other', label: 'Sonstiges', sensitive: false, custom: false, privacy: false },
      ],
      profiles: [{ name: 'all', label: 'Alles entfernen' }, { name: 'custom', label: 'Eigene Auswahl' }],
      statuses: [
        { name: 'sensitive_metadata_found', label: 'Heikle Metadaten' },
        { name: 'unsupported', label: 'Nicht unterst\u00fctzt' },
        { name: 'not_cleaned', label: 'Nicht bereinigt' },
      ],
      texts: { inspectOnly: 'Nur ansehen: dieser Dateityp wird nicht bereinigt.' },
    };
    const office = fileRecord({ id: 'f7', path: '/home/user/fixtures/offer.docx', size: 4, status: 'metadata_found', writable: false });
    const failed = failedClean(sampleQueue()[0], 'Die Datei ist besch\u00e4digt.').file;
    await open({ files: [...sampleQueue(), office, { ...failed, id: 'f8' }], catalog, settings: { ...defaultSettings, defaultProfile: 'custom' } });
    const options = (selector) => page.$$eval(`${selector} option`, (nodes) => nodes.map((o) => [o.value, o.textContent]));
    assert.deepEqual(await options('#profile-select'), [['all', 'Alles entfernen'], ['custom', 'Eigene Auswahl']]);
    assert.equal(await page.inputValue('#profile-select'), 'custom');
    assert.deepEqual(
      await page.$$eval('#custom-categories label', (labels) => labels.map((l) => [l.querySelector('input').value, l.textContent.trim()])),
      [['camera', 'Kamera'], ['gps', 'Standort']]);
    const badges = await page.$$eval('#queue-body tr', (rows) => rows.map((r) => {
      const badge = r.querySelector('.status-badge');
      return [r.dataset.id, badge.textContent, badge.getAttribute('title')];
    }));
    assert.deepEqual(badges, [
      ['f1', 'Heikle Metadaten', null], ['f2', 'Heikle Metadaten', null],
      ['f3', 'metadata_found', null], // a status the catalog has no words for shows as it is
      ['f4', 'Nicht unterst\u00fctzt', null], ['f5', 'error', 'The file is damaged or is not the type its name says (ExifTool: File format error).'],
      ['f6', 'Heikle Metadaten', 'ExifTool could not read all of this file: JPEG format error'],
      ['f7', 'Inspect only', 'Nur ansehen: dieser Dateityp wird nicht bereinigt.'],
      ['f8', 'Nicht bereinigt', 'Die Datei ist besch\u00e4digt.'],
    ]);
    await inspect('f1');
    // In the catalog's order; categories it does not name are not shown.
    assert.deepEqual((await inspector()).map((g) => g.title), ['Kamera (4)', 'Standort (14)', 'Sonstiges (16)']);
    await click(page, '#btn-settings');
    assert.deepEqual(await options('#set-default-profile'), [['all', 'Alles entfernen'], ['custom', 'Eigene Auswahl']]);
    assert.equal(await page.inputValue('#set-default-profile'), 'custom');
  });

  it('starts without the catalog and says why, and still lists and inspects the files', async () => {
    await open({ files: sampleQueue(), failures: { GetCatalog: 'unknown method GetCatalog' } });
    assert.equal(await status(), 'Could not read the categories and profiles: Error: unknown method GetCatalog');
    assert.deepEqual(await rowIds(), ['f1', 'f2', 'f3', 'f4', 'f5', 'f6']);
    assert.equal(await text('#engine-status'), 'ExifTool 12.76');
    assert.equal(await page.$$eval('#profile-select option', (nodes) => nodes.length), 0);
    assert.equal(await page.$$eval('#custom-categories input', (nodes) => nodes.length), 0);
    assert.equal(await text('tr[data-id="f1"] .status-badge'), 'sensitive_metadata_found');
    await inspect('f1');
    assert.equal(await text('#inspector-title'), 'photo.jpg');
  });
});

describe('queue', () => {
  it('adds files from the dialog and draws each column', async () => {
    const queue = sampleQueue();
    await open({ answers: { AddFilesDialog: [{ files: queue.slice(0, 4) }] } });
    await click(page, '#btn-add-files');
    assert.equal(await status(), 'Added 4 files.');
    assert.equal(await text('#queue-summary'), '4 files, 3 inspectable');
    assert.equal(await isHidden('#drop-hint'), true);
    for (const id of ['#btn-clear', '#btn-export-csv', '#btn-export-json']) {
      assert.equal(await isDisabled(id), false, `${id} enabled by the first rows`);
    }
    assert.equal(await isDisabled('#btn-clean'), true, 'nothing ticked yet');
    const cells = await page.$$eval('#queue-body tr', (rows) => rows.map((r) =>
      [...r.cells].slice(1).map((c) => c.textContent)));
    assert.deepEqual(cells, [
      ['photo.jpg', 'JPG', '4.9 KB', '61', 'Sensitive Metadata Found'],
      ['doc.pdf', 'PDF', '2.0 KB', '24', 'Sensitive Metadata Found'],
      ['other-only.png', 'PNG', '154 B', '9', 'Metadata Found'],
      ['notes.txt', 'TXT', '35 B', '\u2014', 'Unsupported'],
    ]);
    assert.equal(await page.getAttribute('tr[data-id="f2"] td.name-cell', 'title'), '/home/user/fixtures/doc.pdf');
    assert.equal(await page.getAttribute('tr[data-id="f1"] .status-badge', 'class'), 'status-badge status-sensitive_metadata_found');

    // A cancelled dialog adds nothing and says nothing.
    await click(page, '#btn-add-files');
    assert.equal((await rowIds()).length, 4);
    assert.equal(await status(), 'Added 4 files.');
  });

  it('adds a folder, and appends later additions at the end', async () => {
    const queue = sampleQueue();
    await open({ files: queue.slice(0, 2), answers: { AddFolderDialog: [{ files: queue.slice(4) }] } });
    await click(page, '#btn-add-folder');
    assert.equal(await status(), 'Added 2 files.');
    assert.deepEqual(await rowIds(), ['f1', 'f2', 'f5', 'f6']);
    // An error record shows the dash and its error as the badge tooltip; one read
    // only in part shows its count, 0, and ExifTool's warning.
    assert.equal(await text('tr[data-id="f5"] td:nth-child(5)'), '\u2014');
    assert.equal(await page.getAttribute('tr[data-id="f5"] .status-badge', 'title'), 'The file is damaged or is not the type its name says (ExifTool: File format error).');
    assert.equal(await text('tr[data-id="f6"] td:nth-child(5)'), '0');
    assert.equal(await page.getAttribute('tr[data-id="f6"] .status-badge', 'title'), 'ExifTool could not read all of this file: JPEG format error');
    assert.equal(await text('tr[data-id="f6"] .status-badge'), 'Sensitive Metadata Found');
  });

  it('names each folder an add could not read, beside the rows it added', async () => {
    const queue = sampleQueue();
    const locked = 'cannot read folder /home/mara/Pictures/private: Permission denied';
    const broken = 'cannot read folder /media/card/DCIM: Input/output error';
    await open({
      answers: {
        AddFolderDialog: [{ files: queue.slice(0, 2), folderErrors: [locked, broken] }, { folderErrors: [locked] }],
        AddFilesDialog: [{ files: queue.slice(2, 3), folderErrors: [broken] }],
      },
    });
    await click(page, '#btn-add-folder');
    assert.deepEqual(await rowIds(), ['f1', 'f2']);
    assert.equal(await status(), 'Added 2 files. '
      + 'Cannot read folder /home/mara/Pictures/private: Permission denied. '
      + 'Cannot read folder /media/card/DCIM: Input/output error.');
    await click(page, '#btn-add-folder');
    assert.deepEqual(await rowIds(), ['f1', 'f2']);
    assert.equal(await status(), 'Cannot read folder /home/mara/Pictures/private: Permission denied.');
    await click(page, '#btn-add-files');
    assert.deepEqual(await rowIds(), ['f1', 'f2', 'f3']);
    assert.equal(await status(), 'Added 1 file. Cannot read folder /media/card/DCIM: Input/output error.');
  });

  it('shows the refusal of an add with the error text form', async () => {
    const refusal = 'ExifTool engine is not available: exiftool not found';
    await open({ failures: { AddFilesDialog: refusal, AddFolderDialog: refusal } });
    await click(page, '#btn-add-files');
    assert.equal(await status(), `Could not add files: Error: ${refusal}`);
    await click(page, '#btn-add-folder');
    assert.equal(await status(), `Could not add folder: Error: ${refusal}`);
    assert.deepEqual(await rowIds(), []);
  });

  it('ticks rows one by one, all at once, and mixed', async () => {
    await open({ files: sampleQueue().slice(0, 3) });
    const selectAll = () => page.$eval('#select-all', (el) => [el.checked, el.indeterminate]);
    assert.deepEqual(await selectAll(), [false, false]);

    await tick('f3');
    assert.deepEqual(await selectAll(), [false, true], 'some ticked: mixed');
    assert.equal(await page.getAttribute('tr[data-id="f3"]', 'class'), 'selected');
    assert.equal(await isDisabled('#btn-clean'), false);
    assert.equal(await isDisabled('#btn-remove-selected'), false);
    assert.equal(await text('#inspector-title'), 'Metadata Inspector', 'a tick does not inspect');

    await click(page, '#select-all');
    assert.deepEqual(await selectAll(), [true, false], 'a click on a mixed box ticks all');
    assert.deepEqual(await page.$$eval('#queue-body input:checked', (b) => b.length), 3);

    await click(page, '#select-all');
    assert.deepEqual(await selectAll(), [false, false]);
    assert.equal(await page.$$eval('#queue-body tr.selected', (r) => r.length), 0);
    assert.equal(await isDisabled('#btn-clean'), true);

    await tick('f1');
    await tick('f2');
    await tick('f3');
    assert.deepEqual(await selectAll(), [true, false], 'every row ticked by hand');
    await tick('f2');
    assert.deepEqual(await selectAll(), [false, true]);
  });

  it('says why a row can only be inspected: its type, or the reason the service gives', async () => {
    const office = fileRecord({ id: 'f7', path: '/home/user/fixtures/offer.docx', size: 4, status: 'metadata_found', writable: false });
    const link = {
      ...fileRecord({ id: 'f8', path: '/home/user/shared/evil.jpg', size: 4, status: 'sensitive_metadata_found', writable: false }),
      inspectOnlyReason: 'a link to a file outside the folder',
    };
    await open({ files: [...sampleQueue(), office, link] });
    const cases = [
      ['f7', 'Inspect only: Nimbrel can read this file\u2019s metadata but cannot clean this type of file.'],
      ['f8', 'Inspect only: a link to a file outside the folder.'],
    ];
    for (const [id, reason] of cases) {
      const shown = await page.$eval(`tr[data-id="${id}"]`, (tr) => {
        const badge = tr.querySelector('.status-badge');
        const box = tr.querySelector('input');
        return [badge.textContent, badge.title, box.disabled, box.title];
      });
      assert.deepEqual(shown, ['Inspect only', reason, true, reason], id);
    }
  });

  it('removes the ticked rows in ticking order and forgets the inspected one', async () => {
    await open({ files: sampleQueue() });
    await inspect('f3');
    await tick('f3');
    await tick('f1');
    await click(page, '#btn-remove-selected');
    assert.deepEqual(await calls(page, 'RemoveFiles'), [[['f3', 'f1']]]);
    assert.deepEqual(await rowIds(), ['f2', 'f4', 'f5', 'f6']);
    assert.equal(await text('#inspector-title'), 'Metadata Inspector');
    assert.equal(await isDisabled('#metadata-search'), true);
    assert.equal(await isDisabled('#btn-remove-selected'), true);
    assert.equal(await status(), 'Removed 2 files. Undo with Ctrl+Z.');
    assert.equal(await text('#btn-status-action'), 'Undo');
  });

  it('clears the list, asking first when more than five rows would go', async () => {
    await open({ files: sampleQueue() });
    await inspect('f1');
    await tick('f2');
    await click(page, '#btn-clear');
    assert.equal(await isHidden('#clear-modal'), false, 'six rows: asked first');
    assert.equal(await text('#clear-text'), 'This removes all 6 files from the list. The files themselves are not changed.');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'btn-clear-cancel');
    await click(page, '#btn-clear-cancel');
    assert.equal(await isHidden('#clear-modal'), true);
    assert.equal((await calls(page, 'ClearFiles')).length, 0, 'Cancel keeps the list');
    assert.equal((await rowIds()).length, 6);
    await click(page, '#btn-clear');
    await click(page, '#btn-clear-proceed');
    assert.equal((await calls(page, 'ClearFiles')).length, 1);
    assert.deepEqual(await rowIds(), []);
    assert.equal(await status(), 'Queue cleared.');
    assert.equal(await text('#queue-summary'), '');
    assert.equal(await isHidden('#drop-hint'), false);
    assert.equal(await text('#inspector-body'), 'Select a file to inspect its metadata.');
    for (const id of ['#btn-clear', '#btn-clean', '#btn-export-csv', '#btn-export-json', '#metadata-search']) {
      assert.equal(await isDisabled(id), true, `${id} disabled on an empty queue`);
    }
    assert.deepEqual(await page.$eval('#select-all', (el) => [el.checked, el.indeterminate]), [false, false]);

    // Five rows or fewer go without asking.
    await open({ files: sampleQueue().slice(0, 5) });
    await click(page, '#btn-clear');
    assert.equal(await isHidden('#clear-modal'), true);
    assert.equal((await calls(page, 'ClearFiles')).length, 1);
    assert.equal(await status(), 'Queue cleared.');
  });

  it('leaves the queue alone when Delete is typed in a text field, and removes ticked rows otherwise', async () => {
    await open({ files: sampleQueue() });
    await inspect('f1');
    await tick('f2');
    await tick('f3');
    await page.fill('#metadata-search', 'gps');
    await page.focus('#metadata-search');
    await page.keyboard.press('Home');
    await page.keyboard.press('Delete');
    await settle(page);
    assert.equal(await page.inputValue('#metadata-search'), 'ps', 'Delete edited the filter text');
    assert.equal((await calls(page, 'RemoveFiles')).length, 0);
    assert.equal((await rowIds()).length, 6);

    await page.focus('#profile-select');
    await page.keyboard.press('Delete');
    await settle(page);
    assert.equal((await calls(page, 'RemoveFiles')).length, 0, 'nor in a select list');

    // Focus on a row's check box (as after ticking) is not a text field.
    await page.focus('tr[data-id="f3"] input');
    await page.keyboard.press('Delete');
    await settle(page);
    assert.deepEqual(await calls(page, 'RemoveFiles'), [[['f2', 'f3']]]);
    assert.deepEqual(await rowIds(), ['f1', 'f4', 'f5', 'f6']);
    assert.equal(await text('#inspector-title'), 'photo.jpg', 'the inspected row was not ticked');

    // With nothing ticked the key takes the row the queue's focus is on: the one after the last removed.
    assert.equal(await page.evaluate(() => document.activeElement.dataset.id), 'f4');
    await page.keyboard.press('Delete');
    await settle(page);
    assert.deepEqual((await calls(page, 'RemoveFiles'))[1], [['f4']]);
    // Nor outside the queue.
    await page.focus('#btn-settings');
    await page.keyboard.press('Delete');
    await settle(page);
    assert.equal((await calls(page, 'RemoveFiles')).length, 2);
  });

  it('outlines the inspected row only', async () => {
    await open({ files: sampleQueue() });
    await inspect('f2');
    const outlines = await page.$$eval('#queue-body tr', (rows) =>
      rows.map((r) => { const s = getComputedStyle(r); return `${s.outlineStyle} ${s.outlineWidth} ${s.outlineColor}`; }));
    assert.equal(outlines[1], 'solid 1px rgb(79, 140, 255)');
    assert.ok(outlines.filter((o, i) => i !== 1).every((o) => o.startsWith('none')));
  });
});

describe('inspector', () => {
  it('groups the entries in category order and marks what is sensitive', async () => {
    await open({ files: sampleQueue() });
    await inspect('f1');
    assert.equal(await text('#inspector-title'), 'photo.jpg');
    assert.equal(await page.getAttribute('#inspector-title', 'title'), '/home/user/fixtures/photo.jpg');
    assert.equal(await isDisabled('#metadata-search'), false);
    const groups = await inspector();
    assert.deepEqual(groups.map((g) => [g.title, g.sensitive]), [
      ['GPS / Location (14)', true],
      ['Author / Creator (7)', true],
      ['Camera / Device (4)', true],
      ['Software / Application (3)', true],
      ['Company / Manager (1)', true],
      ['Comments / Descriptions (10)', true],
      ['Timestamps (6)', true],
      ['Other (16)', false],
    ]);
    // Lines keep the record's order inside a group, across ExifTool's groups.
    assert.deepEqual(groups[2].lines, [
      ['ExifIFD:LensModel', 'EF 50mm f/1.8', true],
      ['ExifIFD:SerialNumber', '1234567890', true],
      ['IFD0:Make', 'Canon', true],
      ['IFD0:Model', 'Canon EOS 5D', true],
    ]);
    // ExifTool's computed entries come after the ones they are computed from, in their own order.
    assert.deepEqual(groups[7].lines.slice(0, 1), [['ExifIFD:ColorSpace', 'Uncalibrated', false]]);
    assert.deepEqual(groups[7].lines.slice(-3), [
      ['Composite:ImageSize', '48x48', false], ['Composite:LensID', 'EF 50mm f/1.8', false], ['Composite:Megapixels', '0.002', false],
    ]);
    assert.equal(await page.getAttribute('#inspector-body .meta-copy', 'title'), 'Copy value');
    assert.equal(await text('#inspector-body .meta-copy'), '\u29c9');
    // Inspecting does not tick.
    assert.equal(await isDisabled('#btn-clean'), true);
  });

  it('shows the fixed texts for unsupported, unreadable, partly read and empty files', async () => {
    const queue = sampleQueue();
    queue.push(fileRecord({ id: 'f7', path: '/home/user/fixtures/broken.tif', size: 0, status: 'error', writable: false }));
    queue.push(fileRecord({ id: 'f8', path: '/home/user/fixtures/blank.jpg', size: 22, status: 'clean' }));
    await open({ files: queue });
    const cases = [
      ['f4', [{ 'inspector-empty': 'This file type is not supported for metadata inspection.' }]],
      ['f5', [{ 'inspector-empty': 'The file is damaged or is not the type its name says (ExifTool: File format error).' }]],
      ['f7', [{ 'inspector-empty': 'Could not read this file.' }]],
      ['f6', [
        { warning: 'ExifTool could not read all of this file: JPEG format error' },
        { 'inspector-empty': 'No metadata found in the current scan.' },
      ]],
      ['f8', [{ 'inspector-empty': 'No metadata found in the current scan.' }]],
    ];
    for (const [id, body] of cases) {
      await inspect(id);
      assert.deepEqual(await inspector(), body, id);
    }
  });

  it('filters by tag, value or label but not by group, and keeps the filter across files', async () => {
    const metadata = [
      entry('XMP-photoshop', 'AuthorsPosition', 'Authors Position', 'Staff photographer', 'author'),
      entry('IPTC', 'By-line', 'Photographer Name', 'Mara Quintela', 'author'),
      entry('EXIF', 'Make', 'Make', 'Canon', 'camera'),
    ];
    await open({ files: [fileRecord({ id: 'f1', path: '/p/a.jpg', size: 1, status: 'sensitive_metadata_found', metadata }), ...sampleQueue().slice(1)] });
    await inspect('f1');
    const tags = async () => (await inspector()).flatMap((g) => (g.lines || []).map((l) => l[0]));
    const cases = [
      ['photographer', ['XMP-photoshop:AuthorsPosition', 'IPTC:By-line']], // value of one, label of the other
      ['  PHOTOGRAPHER NAME ', ['IPTC:By-line']], // label only, trimmed, any case
      ['make', ['EXIF:Make']], // tag
      ['canon', ['EXIF:Make']], // value
      ['iptc', []], // group is not searched
      ['camera', []], // nor the category label
    ];
    for (const [filter, expected] of cases) {
      await typeFilter(filter);
      assert.deepEqual(await tags(), expected, `filter ${JSON.stringify(filter)}`);
    }
    await typeFilter('iptc');
    assert.deepEqual(await inspector(), [{ 'inspector-empty': 'No metadata matches your filter.' }]);

    await typeFilter('producer');
    await inspect('f2');
    assert.equal(await page.inputValue('#metadata-search'), 'producer');
    assert.deepEqual(await inspector(), [{
      title: 'Software / Application (2)', sensitive: true,
      lines: [['PDF:Producer', 'PDFMaker 1.2', true], ['XMP-pdf:Producer', 'PDFMaker 1.2', true]],
    }]);
    // A group whose passing entries are not sensitive is drawn plain.
    await inspect('f3');
    await typeFilter('bit');
    assert.deepEqual(await inspector(), [{ title: 'Other (1)', sensitive: false, lines: [['PNG:BitDepth', '8', false]] }]);
  });

  it('copies a value and says so, and says so only when it worked', async () => {
    const cases = [
      ['the clipboard API', () => {}, 'Copied SerialNumber value to clipboard.', '1234567890'],
      ['the selection copy when the API is missing', () => {
        Object.defineProperty(navigator, 'clipboard', { value: undefined, configurable: true });
      }, 'Copied SerialNumber value to clipboard.', '1234567890'],
      ['neither, when both refuse', () => {
        navigator.clipboard.writeText = () => Promise.reject(new Error('denied'));
        document.execCommand = () => false;
      }, 'Could not copy the SerialNumber value.', 'before'],
    ];
    for (const [what, breakCopy, said, clipboard] of cases) {
      await open({ files: sampleQueue() });
      await page.evaluate(() => navigator.clipboard.writeText('before'));
      await inspect('f1');
      await page.evaluate(breakCopy);
      await page.click('.meta-row:has(.meta-tag:text-is("ExifIFD:SerialNumber")) .meta-copy');
      await page.waitForFunction(() => document.getElementById('status-text').textContent !== 'Ready.');
      assert.equal(await status(), said, what);
      // Read through the page's own clipboard object, which the cases may have hidden.
      const copied = await page.evaluate(() => Clipboard.prototype.readText.call(
        Object.getOwnPropertyDescriptor(Navigator.prototype, 'clipboard').get.call(navigator)));
      assert.equal(copied, clipboard, what);
    }
  });
});

describe('text from files and the service is shown as text', () => {
  it('never runs markup found in names, values, errors or drop texts', async () => {
    const markup = '<img src=x onerror="window.__ran = 1">';
    const hostile = fileRecord({
      id: 'f1', path: `/tmp/${markup}.jpg`, size: 10, status: 'sensitive_metadata_found',
      metadata: [entry('XMP-dc', 'Description', 'Description <b>bold</b>', markup, 'comments')],
    });
    const broken = fileRecord({ id: 'f2', path: '/tmp/b.png', size: 0, status: 'error', writable: false, error: markup });
    await open({ files: [hostile, broken] });
    await inspect('f1');
    assert.equal(await text('tr[data-id="f1"] td.name-cell'), `${markup}.jpg`);
    assert.equal(await text('#inspector-title'), `${markup}.jpg`);
    assert.equal(await text('.meta-value'), markup);
    await typeFilter('<b>bold');
    assert.equal(await text('.meta-tag'), 'XMP-dc:Description', 'the label is matched as text');
    await inspect('f2');
    assert.equal(await text('#inspector-body'), markup);
    await emit(page, 'files:added', dropped({ error: markup }));
    assert.equal(await status(), `Drop error: ${markup}`);
    await page.waitForTimeout(50);
    assert.equal(await page.$$eval('img, b', (n) => n.length), 0, 'no element was made from data');
    assert.equal(await page.evaluate(() => window.__ran), undefined);
  });
});

describe('where cleaned files go', () => {
  /** Picks a choice of the destination menu and waits for what it asked of the service. */
  async function choose(value) {
    await page.selectOption('#destination-select', value);
    await settle(page);
  }
  const shownChoice = () => page.$eval('#destination-select', (s) => [s.value, s.selectedOptions[0].textContent, s.title]);

  it('chooses a folder starting from the queue, keeps it in the settings at once, shows it and opens it', async () => {
    await open({ files: sampleQueue(), answers: { SelectOutputFolder: ['', '/home/mara/Clean & Safe'] } });
    await choose('choose');
    assert.deepEqual(await calls(page, 'SelectOutputFolder'), [['/home/user/fixtures']], 'starts in the first file\'s folder');
    assert.equal(await status(), 'Ready.', 'a cancelled dialog says nothing');
    assert.equal((await calls(page, 'SaveSettings')).length, 0);
    assert.deepEqual(await shownChoice(), ['copies', 'Save cleaned copies to a folder', 'Save cleaned copies to a folder you choose when you clean']);

    await choose('choose');
    assert.deepEqual(await calls(page, 'SaveSettings'), [[{ ...defaultSettings, lastOutputFolder: '/home/mara/Clean & Safe' }]]);
    assert.equal(await status(), 'Output folder set to /home/mara/Clean & Safe');
    assert.deepEqual(await shownChoice(), ['copies', 'Save cleaned copies to Clean & Safe', 'Save cleaned copies to /home/mara/Clean & Safe']);
    assert.equal(await isDisabled('#btn-open-output-folder'), false);

    await page.evaluate(() => { window.__fake.answers.SelectOutputFolder = ['/mnt/usb']; });
    await choose('choose');
    assert.deepEqual((await calls(page, 'SelectOutputFolder'))[2], ['/home/mara/Clean & Safe'], 'then in the chosen folder');

    await click(page, '#btn-open-output-folder');
    assert.deepEqual(await calls(page, 'OpenOutputFolder'), [['/mnt/usb']]);
    await page.evaluate(() => { window.__fake.failures.OpenOutputFolder = 'exec: "explorer": executable file not found'; });
    await click(page, '#btn-open-output-folder');
    assert.equal(await status(), 'Could not open folder: Error: exec: "explorer": executable file not found');
  });

  it('switches to replacing originals and back, saved at once, and Clean says so', async () => {
    await open({ files: sampleQueue(), settings: { ...defaultSettings, lastOutputFolder: '/out' } });
    await tick('f1');
    await tick('f2');
    const clean = () => page.$eval('#btn-clean', (b) => [b.textContent, b.classList.contains('btn-warning')]);
    assert.deepEqual(await clean(), ['Clean 2 files', false]);
    await choose('replace');
    assert.deepEqual(await calls(page, 'SaveSettings'), [[{ ...defaultSettings, lastOutputFolder: '/out', replaceOriginal: true }]]);
    assert.deepEqual(await shownChoice(), ['replace', 'Replace originals (backups beside them)', 'Replace originals (backups beside them)']);
    assert.deepEqual(await clean(), ['Clean 2 files in place', true]);
    await click(page, '#btn-clean');
    assert.deepEqual([await text('#confirm-heading'), await text('#confirm-text')],
      ['Replace 2 files?', 'Each original is first copied to NAME.bak.EXT beside it.']);
    await click(page, '#btn-confirm-cancel');
    await click(page, '#btn-settings');
    assert.equal(await page.isChecked('#set-replace-original'), true, 'the settings dialog agrees');
    await click(page, '#btn-settings-cancel');

    await choose('copies');
    assert.equal((await calls(page, 'SaveSettings'))[1][0].replaceOriginal, false);
    assert.deepEqual(await clean(), ['Clean 2 files', false]);
    assert.deepEqual(await shownChoice(), ['copies', 'Save cleaned copies to out', 'Save cleaned copies to /out']);
  });

  it('keeps the profile menu in place whatever Clean says', async () => {
    const queue = Array.from({ length: 1200 }, (_, i) => fileRecord({
      id: `f${i + 1}`, path: `/p/DSC_${i + 1}.jpg`, size: 10, status: 'metadata_found',
    }));
    await open({ files: queue.slice(0, 1), settings: { ...defaultSettings, lastOutputFolder: '/out' } });
    await page.evaluate((files) => window.__fake.deliver('files:added', { files, folderErrors: [], alreadyListed: 0, error: '' }), queue.slice(1));
    await settle(page);
    const place = () => page.$eval('#profile-select', (s) => Math.round(s.getBoundingClientRect().left));
    const before = await place();
    await tick('f1');
    assert.equal(await place(), before, 'Clean 1 file');
    await page.keyboard.press('Control+a');
    await settle(page);
    assert.equal(await text('#btn-clean'), 'Clean 1,200 files');
    assert.equal(await place(), before, 'Clean 1,200 files');
    await choose('replace');
    assert.equal(await text('#btn-clean'), 'Clean 1,200 files in place');
    assert.equal(await place(), before, 'in place');
  });

  it('shows the folder\'s name in the menu and the whole finish line beside its buttons, 1280 and 960 px wide', async () => {
    const queue = sampleQueue();
    const line = 'Cleaned 1 of 3 files. 1 failed. 1 was not cleaned (cancelled). Cleaned copies are in /home/mara/Clean.';
    for (const width of [1280, 960]) {
      await open({ files: queue, settings: { ...defaultSettings, lastOutputFolder: '/home/mara/Clean' } }, { width, height: 600 });
      // The chosen choice's text against the room the menu gives it, less its arrow (about 20 px).
      const menu = await page.$eval('#destination-select', (select) => {
        const style = getComputedStyle(select);
        const context = document.createElement('canvas').getContext('2d');
        context.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
        const room = select.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) - 20;
        return { text: select.selectedOptions[0].textContent, fits: context.measureText(select.selectedOptions[0].textContent).width <= room };
      });
      assert.deepEqual(menu, { text: 'Save cleaned copies to Clean', fits: true }, `${width} px`);
      if (width === 1280) {
        const tops = await page.$$eval('.toolbar button, .toolbar select', (nodes) => nodes.map((n) => n.getBoundingClientRect().top));
        assert.ok(Math.max(...tops) - Math.min(...tops) < 10, `one toolbar line at 1280 px: ${tops.join(' ')}`);
      }
      for (const id of ['f1', 'f2', 'f3']) await tick(id);
      await click(page, '#btn-clean');
      const first = cleanedPhotoResult();
      await emit(page, 'clean:progress', { index: 0, total: 3, result: first, file: first.inspection });
      await emit(page, 'clean:progress', { index: 1, total: 3, ...failedClean(queue[1], 'The file is damaged (ExifTool: Not a valid PDF).') });
      await emit(page, 'clean:progress', { index: 2, total: 3, ...cancelledClean(queue[2]) });
      await emit(page, 'clean:done', finished(line, {
        total: 3, cleaned: 1, cancelled: 1, copiesFolder: '/home/mara/Clean',
        failures: [{ id: 'f2', name: 'doc.pdf', reason: 'The file is damaged (ExifTool: Not a valid PDF).' }],
      }));
      assert.deepEqual(await page.$$eval('.status-bar button:not(.hidden)', (nodes) => nodes.map((n) => n.textContent)),
        ['Open folder', 'Details', 'Clean the rest'], `${width} px`);
      const status = await page.$eval('#status-text', (node) => ({ text: node.textContent, cut: node.scrollHeight > node.clientHeight + 0.5 || node.scrollWidth > node.clientWidth + 0.5 }));
      assert.deepEqual(status, { text: line, cut: false }, `${width} px`);
    }
  });

  it('reports a failing folder dialog and a failing save', async () => {
    await open({ failures: { SelectOutputFolder: 'dialog unavailable' } });
    await choose('choose');
    assert.equal(await status(), 'Could not choose output folder: Error: dialog unavailable');
    assert.deepEqual(await calls(page, 'SelectOutputFolder'), [['']], 'no folder to start from');
    await page.evaluate(() => {
      delete window.__fake.failures.SelectOutputFolder;
      window.__fake.answers.SelectOutputFolder = ['/mnt/usb/clean'];
      window.__fake.failures.SaveSettings = 'open settings.json: no space left on device';
    });
    await choose('choose');
    assert.equal(await status(), 'Could not save settings: Error: open settings.json: no space left on device');
    assert.equal(await isDisabled('#btn-open-output-folder'), true, 'not shown as chosen');
    assert.equal(await page.inputValue('#destination-select'), 'copies');
  });
});

describe('cleaning', () => {
  it('asks for a folder first and stops when it is cancelled', async () => {
    await open({ files: sampleQueue() });
    await tick('f1');
    await clickCleanAndSettle();
    assert.equal((await calls(page, 'SelectOutputFolder')).length, 1);
    assert.equal((await calls(page, 'StartClean')).length, 0);
    assert.equal(await status(), 'Clean cancelled: no output folder selected.');
    assert.equal(await isHidden('#btn-cancel'), true);
    assert.equal(await isDisabled('#btn-add-files'), false);
  });

  it('sends the request for a clean to copies and becomes busy', async () => {
    await open({
      files: sampleQueue(),
      settings: { ...defaultSettings, suffix: '', preserveTimestamps: false },
      answers: { SelectOutputFolder: ['/home/mara/Clean'] },
    });
    await tick('f3');
    await tick('f1');
    await clickCleanAndSettle();
    assert.deepEqual(await calls(page, 'StartClean'), [[{
      fileIds: ['f3', 'f1'],
      profile: 'privacy',
      outputFolder: '/home/mara/Clean',
      suffix: '_clean',
      replaceOriginal: false,
      preserveTimestamps: false,
      keepBackups: true,
    }]]);
    assert.equal(await status(), 'Cleaning 1 of 2: other-only.png');
    assert.equal(await isHidden('#btn-cancel'), false);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'btn-cancel', 'the focus waits on Cancel');
    for (const id of ['#btn-add-files', '#btn-add-folder', '#btn-remove-selected', '#btn-clear', '#btn-clean']) {
      assert.equal(await isDisabled(id), true, `${id} disabled while busy`);
    }
    for (const id of ['#btn-export-csv', '#destination-select', '#btn-settings', '#profile-select']) {
      assert.equal(await isDisabled(id), false, `${id} usable while busy`);
    }
    // The folder chosen for the clean is kept and shown, as one chosen from the menu.
    assert.deepEqual(await calls(page, 'SaveSettings'), [[{ ...defaultSettings, suffix: '', preserveTimestamps: false, lastOutputFolder: '/home/mara/Clean' }]]);
    assert.equal(await isDisabled('#btn-open-output-folder'), false);
    assert.equal(await page.getAttribute('#destination-select', 'title'), 'Save cleaned copies to /home/mara/Clean');
    // Delete is ignored while busy.
    await page.focus('tr[data-id="f1"] input');
    await page.keyboard.press('Delete');
    await settle(page);
    assert.equal((await calls(page, 'RemoveFiles')).length, 0);

    await click(page, '#btn-cancel');
    assert.equal((await calls(page, 'CancelClean')).length, 1);
    assert.equal(await status(), 'Cleaning 1 of 2: other-only.png', 'Cancel says nothing');
    assert.equal(await isHidden('#btn-cancel'), false, 'still busy until the job reports done');
  });

  it('sends the ticked custom categories in strip order, and offers no custom clean without one', async () => {
    await open({ files: sampleQueue(), settings: { ...defaultSettings, lastOutputFolder: '/out', suffix: '-scrubbed' } });
    await tick('f2');
    // Why Clean is off: its accessible description, its tooltip, and the strip's hint.
    const clean = () => page.$eval('#btn-clean', (b) => ({
      disabled: b.disabled, title: b.getAttribute('title'),
      why: document.getElementById(b.getAttribute('aria-describedby'))?.textContent ?? null,
      hint: document.getElementById('clean-hint').classList.contains('hidden') ? null : document.getElementById('clean-hint').textContent,
    }));
    assert.deepEqual(await clean(), { disabled: false, title: null, why: '', hint: null });
    await page.selectOption('#profile-select', 'custom');
    await settle(page);
    assert.equal(await isHidden('#custom-categories'), false);
    const hint = 'Tick at least one category to clean with the Custom profile.';
    assert.deepEqual(await clean(), { disabled: true, title: 'Tick a category', why: 'Tick a category', hint });
    await page.check('#custom-categories input[value="comments"]');
    await settle(page);
    assert.deepEqual(await clean(), { disabled: false, title: null, why: '', hint: null });
    await clickCleanAndSettle();
    await emit(page, 'clean:done', finished('Cleaned 1 of 1 file.'));
    await page.uncheck('#custom-categories input[value="comments"]');
    await settle(page);
    assert.equal((await clean()).disabled, true, 'unticking the last category turns Clean off again');
    await page.check('#custom-categories input[value="timestamps"]');
    await page.check('#custom-categories input[value="gps"]');
    await page.check('#custom-categories input[value="company"]');
    await settle(page);
    await clickCleanAndSettle();
    const [[first], [second]] = await calls(page, 'StartClean');
    assert.deepEqual(first, {
      fileIds: ['f2'], profile: 'custom', customCategories: ['comments'], outputFolder: '/out',
      suffix: '-scrubbed', replaceOriginal: false, preserveTimestamps: true, keepBackups: true,
    });
    assert.deepEqual(second.customCategories, ['gps', 'company', 'timestamps']);
    assert.deepEqual(Object.keys(second), ['fileIds', 'profile', 'customCategories', 'outputFolder', 'suffix', 'replaceOriginal', 'preserveTimestamps', 'keepBackups']);
    assert.equal((await calls(page, 'SelectOutputFolder')).length, 0, 'the saved folder is used');

    await page.selectOption('#profile-select', 'all');
    await settle(page);
    assert.equal(await isHidden('#custom-categories'), true);
    assert.equal((await calls(page, 'SaveSettings')).length, 0, 'changing the profile saves nothing');
  });

  it('confirms before replacing originals and never asks for a folder', async () => {
    await open({ files: sampleQueue(), settings: { ...defaultSettings, replaceOriginal: true, keepBackups: false } });
    await tick('f1');
    await clickCleanAndSettle();
    assert.equal(await isHidden('#confirm-modal'), false);
    // keepBackups is off: the question says the backup goes too.
    assert.deepEqual([await text('#confirm-heading'), await text('#confirm-text'), await text('#btn-confirm-proceed')],
      ['Replace 1 file?', 'Each original is first copied to NAME.bak.EXT beside it. '
        + 'The backup is deleted once its file is cleaned and checked.', 'Replace Originals']);
    assert.equal((await calls(page, 'StartClean')).length, 0);
    await click(page, '#btn-confirm-cancel');
    assert.equal(await isHidden('#confirm-modal'), true);
    assert.equal((await calls(page, 'StartClean')).length, 0);
    assert.equal(await status(), 'Ready.');

    await clickCleanAndSettle();
    await click(page, '#btn-confirm-proceed');
    assert.equal(await isHidden('#confirm-modal'), true);
    assert.equal((await calls(page, 'SelectOutputFolder')).length, 0);
    assert.deepEqual(await calls(page, 'StartClean'), [[{
      fileIds: ['f1'], profile: 'privacy', outputFolder: '', suffix: '_clean',
      replaceOriginal: true, preserveTimestamps: true, keepBackups: false,
    }]]);
    assert.equal(await status(), 'Cleaning 1 of 1: photo.jpg');
  });

  it('shows the refusal of a clean and returns to idle', async () => {
    await open({
      files: sampleQueue(),
      settings: { ...defaultSettings, lastOutputFolder: '/out' },
      failures: { StartClean: 'a cleaning batch is already running' },
    });
    await tick('f1');
    await clickCleanAndSettle();
    assert.equal(await status(), 'Could not start cleaning: Error: a cleaning batch is already running');
    assert.equal(await isHidden('#btn-cancel'), true);
    assert.equal(await isDisabled('#btn-clean'), false);
    assert.equal(await isDisabled('#btn-add-files'), false);
    assert.equal(await page.$eval('#progress-fill', (el) => el.style.width), '0%');
  });

  it('names the file under way, marks each row as the service reports it, and ends with one finish line', async () => {
    const queue = sampleQueue();
    await open({ files: queue, settings: { ...defaultSettings, lastOutputFolder: '/home/user/clean' } });
    await inspect('f1');
    for (const id of ['f1', 'f2', 'f3', 'f6']) await tick(id);
    assert.equal(await text('#btn-clean'), 'Clean 4 files');
    await clickCleanAndSettle();
    assert.deepEqual(await progressBar(), { width: '0%', now: '0', max: '4', text: '0 of 4', hidden: null });
    assert.equal(await status(), 'Cleaning 1 of 4: photo.jpg');
    assert.equal(await page.$('#progress-count'), null, 'one counter: the status line');

    const first = cleanedPhotoResult();
    await emit(page, 'clean:progress', { index: 0, total: 4, result: first, file: first.inspection });
    assert.deepEqual(await progressBar(), { width: '25%', now: '1', max: '4', text: '1 of 4', hidden: null });
    assert.equal(await status(), 'Cleaning 2 of 4: doc.pdf', 'no finish text after one file');
    assert.equal(await isHidden('#btn-status-action'), true);
    assert.deepEqual(await rowIds(), ['f1', 'f2', 'f3', 'f4', 'f5', 'f6']);
    assert.equal(await text('tr[data-id="f1"] td.name-cell'), 'photo_clean.jpg');
    assert.equal(await page.getAttribute('tr[data-id="f1"] td.name-cell', 'title'), '/home/user/clean/photo_clean.jpg');
    assert.deepEqual(await page.$eval('tr[data-id="f1"]', (tr) => [
      tr.querySelector('.status-badge').textContent, tr.querySelector('.status-badge').className,
      tr.cells[4].textContent, tr.querySelector('input').checked, tr.getAttribute('aria-label'),
    ]), ['\u2713 Cleaned', 'status-badge status-metadata_found cleaned', '61 \u2192 6', false,
      'photo_clean.jpg, Cleaned, 61 \u2192 6 entries']);
    assert.equal(await text('#inspector-title'), 'photo_clean.jpg', 'the inspector shows the re-inspected record');
    // What is left after a privacy clean that removed the timestamps: harmless entries only.
    assert.deepEqual((await inspector()).map((g) => g.title).slice(0, 1), ['Other (6)']);

    const reason = 'The file is damaged (ExifTool: Nothing to write - doc.pdf).';
    const failed = failedClean(queue[1], reason);
    await emit(page, 'clean:progress', { index: 1, total: 4, ...failed });
    assert.equal((await progressBar()).width, '50%');
    assert.equal(await status(), 'Cleaning 3 of 4: other-only.png');
    const described = (id) => page.$eval(`tr[data-id="${id}"]`, (tr) => [
      tr.querySelector('.status-badge').textContent, tr.querySelector('input').checked,
      document.getElementById(tr.getAttribute('aria-describedby'))?.textContent ?? null,
    ]);
    assert.deepEqual(await described('f2'), ['Not cleaned', true, reason]);
    await inspect('f2');
    const warned = await inspector();
    assert.deepEqual(warned[0], { warning: reason });
    assert.equal(warned[1].title, 'GPS / Location (5)');

    // The file under way comes back cancelled, and the last one is never started.
    const cancelled = cancelledClean(queue[2]);
    await emit(page, 'clean:progress', { index: 2, total: 4, ...cancelled });
    assert.equal((await progressBar()).width, '75%');
    assert.equal(await status(), 'Cleaning 4 of 4: truncated.jpg');
    assert.deepEqual(await described('f3'), ['Not cleaned', true, 'Cancelled: this file was not cleaned.']);

    const finish = 'Cleaned 1 of 4 files. 1 failed. 2 were not cleaned (cancelled). Cleaned copies are in /home/user/clean.';
    await emit(page, 'clean:done', finished(finish, {
      results: [first, failed.result, cancelled.result], copiesFolder: '/home/user/clean',
      total: 4, cleaned: 1, cancelled: 2, failures: [{ id: 'f2', name: 'doc.pdf', reason }],
    }));
    assert.equal(await status(), finish);
    assert.deepEqual(await progressBar(), { width: '0%', now: null, max: null, text: null, hidden: 'true' });
    assert.equal(await isHidden('#btn-cancel'), true);
    assert.equal(await isDisabled('#btn-add-files'), false);
    assert.equal(await text('#btn-clean'), 'Clean 3 files', 'the cleaned row is not counted');
    assert.equal(await text('#btn-status-action'), 'Open folder');

    // Details: a disclosure of each failure.
    assert.equal(await page.getAttribute('#btn-details', 'aria-expanded'), 'false');
    assert.equal(await isHidden('#finish-details'), true);
    await page.focus('#btn-details');
    await page.keyboard.press('Enter');
    await settle(page);
    assert.equal(await page.getAttribute('#btn-details', 'aria-expanded'), 'true');
    assert.equal(await page.getAttribute('#btn-details', 'aria-controls'), 'finish-details');
    assert.deepEqual(await page.$$eval('#finish-details li', (items) => items.map((li) => li.textContent)), [`doc.pdf: ${reason}`]);
    await page.keyboard.press('Enter');
    await settle(page);
    assert.equal(await isHidden('#finish-details'), true);

    // Clean the rest: the failed, the cancelled and the never started, and nothing else.
    await tick('f3');
    await tick('f2');
    await click(page, '#btn-clean-rest');
    assert.deepEqual(await page.$$eval('#queue-body input:checked', (b) => b.map((x) => x.closest('tr').dataset.id)), ['f2', 'f3', 'f6']);
    assert.equal(await text('#btn-clean'), 'Clean 3 files');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'btn-clean');
    await clickCleanAndSettle();
    assert.deepEqual((await calls(page, 'StartClean'))[1][0].fileIds, ['f2', 'f3', 'f6']);
  });

  it('offers neither Details nor Clean the rest when every file was cleaned', async () => {
    await open({ files: sampleQueue(), settings: { ...defaultSettings, lastOutputFolder: '/home/user/clean' } });
    await tick('f1');
    await clickCleanAndSettle();
    const first = cleanedPhotoResult();
    await emit(page, 'clean:progress', { index: 0, total: 1, result: first, file: first.inspection });
    await emit(page, 'clean:done', finished('Cleaned 1 of 1 file. Cleaned copies are in /home/user/clean.', {
      copiesFolder: '/home/user/clean', total: 1, cleaned: 1,
    }));
    assert.equal(await isHidden('#btn-details'), true);
    assert.equal(await isHidden('#btn-clean-rest'), true);
    assert.deepEqual([await isDisabled('#btn-clean'), await text('#btn-clean')], [true, 'Tick files to clean']);
    assert.equal(await page.$eval('#clean-why', (n) => n.textContent), 'Tick files to clean');
  });

  it('shows the service\'s finish line and offers the action that goes with it', async () => {
    // [what, settings, the item of "clean:done", the button offered, the folder it opens]
    const cases = [
      ['copies written', { ...defaultSettings, lastOutputFolder: '/out' },
        finished('Cleaned 1 of 1 file. Cleaned copies are in /home/mara/Clean & Safe.',
          { copiesFolder: '/home/mara/Clean & Safe' }),
        'Open folder', '/home/mara/Clean & Safe'],
      ['no copy written', { ...defaultSettings, lastOutputFolder: '/out' },
        finished('Cleaned 0 of 1 file. photo.jpg: cancelled'), null, null],
      ['in place, backups kept', { ...defaultSettings, replaceOriginal: true },
        finished('Cleaned 1 of 1 file. 1 backup with the original metadata is beside the file.',
          { backups: 1 }),
        'Delete backups', null],
      ['in place, no backup kept', { ...defaultSettings, replaceOriginal: true },
        finished('Cleaned 1 of 1 file. Inspector and reports show the cleaned files.'), null, null],
    ];
    for (const [what, settings, done, button, folder] of cases) {
      await open({ files: sampleQueue(), settings });
      await tick('f1');
      await clickCleanAndSettle();
      if (settings.replaceOriginal) await click(page, '#btn-confirm-proceed');
      await emit(page, 'clean:done', done);
      assert.equal(await status(), done.text, what);
      assert.equal(await isHidden('#btn-status-action'), button === null, what);
      if (button === null) continue;
      assert.equal(await text('#btn-status-action'), button, what);
      if (folder === null) continue;
      await click(page, '#btn-status-action');
      assert.deepEqual(await calls(page, 'OpenOutputFolder'), [[folder]], what);
      assert.equal(await isHidden('#btn-status-action'), true, `${what}: the button goes once pressed`);
    }
  });

  it('offers to delete the backups of a clean in place, asks first, and says what became of them', async () => {
    const answer = { deleted: ['/d/f1.bak.jpg'], failures: ['cannot delete backup /d/f3.bak.jpg: not a regular file'] };
    await open({
      files: sampleQueue(),
      settings: { ...defaultSettings, replaceOriginal: true },
      answers: { DeleteBackups: [answer] },
    });
    await tick('f1');
    await clickCleanAndSettle();
    await click(page, '#btn-confirm-proceed');
    const finish = 'Cleaned 2 of 2 files. 2 backups with the original metadata are beside the files, '
      + 'named NAME.bak.EXT. Inspector and reports show the cleaned files.';
    await emit(page, 'clean:done', finished(finish, { backups: 2 }));
    assert.equal(await status(), finish);
    assert.equal(await text('#btn-status-action'), 'Delete backups');

    // Cancelled: nothing deleted, the button stays and has the focus again.
    await page.focus('#btn-status-action');
    await page.keyboard.press('Enter');
    await settle(page);
    assert.deepEqual([await text('#confirm-heading'), await text('#confirm-text'), await text('#btn-confirm-proceed')],
      ['Delete backups?', 'Delete the 2 backups this clean made? They hold the original metadata.', 'Delete Backups']);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'btn-confirm-cancel');
    await page.keyboard.press('Escape');
    await settle(page);
    assert.equal(await isHidden('#confirm-modal'), true);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'btn-status-action');
    assert.equal((await calls(page, 'DeleteBackups')).length, 0);
    assert.equal(await status(), finish);

    await click(page, '#btn-status-action');
    await click(page, '#btn-confirm-proceed');
    assert.deepEqual(await calls(page, 'DeleteBackups'), [[]], 'the service decides what goes');
    assert.equal((await calls(page, 'StartClean')).length, 1, 'proceeding cleans nothing more');
    assert.equal(await status(), 'Deleted 1 backup. Cannot delete backup /d/f3.bak.jpg: not a regular file.');
    assert.equal(await isHidden('#btn-status-action'), true);
  });

  it('ends the busy state on an empty finish and leaves the rows alone for a file no longer queued', async () => {
    await open({ files: sampleQueue(), settings: { ...defaultSettings, lastOutputFolder: '/out' } });
    await tick('f1');
    await clickCleanAndSettle();
    const gone = { fileId: 'f1', success: false, error: 'cancelled', cancelled: true, beforeCount: 0, afterCount: 0 };
    await emit(page, 'clean:progress', { index: 0, total: 2, result: gone, file: null });
    assert.equal(await status(), 'Cleaning 1 of 1: photo.jpg', 'no row, no text');
    assert.equal((await progressBar()).width, '50%');
    assert.equal(await text('tr[data-id="f1"] .status-badge'), 'Sensitive Metadata Found');
    await emit(page, 'clean:done', null);
    assert.equal(await isHidden('#btn-cancel'), true);
    assert.equal(await isDisabled('#btn-add-files'), false);
    assert.equal(await isHidden('#btn-status-action'), true);
  });
});

describe('exports', () => {
  it('reports where each report was saved, nothing on cancel, and a failure', async () => {
    await open({
      files: sampleQueue(),
      answers: { ExportMetadataCsv: ['/home/mara/metadata.csv', ''], ExportPrivacyReportJson: ['/home/mara/privacy.json'] },
    });
    await click(page, '#btn-export-csv');
    assert.equal(await status(), 'Metadata report saved to /home/mara/metadata.csv');
    await click(page, '#btn-export-json');
    assert.equal(await status(), 'Privacy report saved to /home/mara/privacy.json');
    await click(page, '#btn-export-csv');
    assert.equal(await status(), 'Privacy report saved to /home/mara/privacy.json', 'a cancelled save says nothing');
    await page.evaluate(() => { window.__fake.failures.ExportPrivacyReportJson = 'open /ro/privacy.json: read-only file system'; });
    await click(page, '#btn-export-json');
    assert.equal(await status(), 'Could not export report: Error: open /ro/privacy.json: read-only file system');
  });
});

describe('settings dialog', () => {
  const stored = { ...defaultSettings, suffix: '_safe', outputFolder: '/keep/me', lastOutputFolder: '/last' };

  it('fills from the settings, discards on cancel, and saves a trimmed suffix', async () => {
    await open({ settings: stored });
    await click(page, '#btn-settings');
    assert.equal(await isHidden('#settings-modal'), false);
    assert.equal(await page.inputValue('#set-default-profile'), 'privacy');
    assert.equal(await page.inputValue('#set-suffix'), '_safe');
    assert.equal(await page.isChecked('#set-preserve-timestamps'), true);
    assert.equal(await page.isChecked('#set-replace-original'), false);
    assert.equal(await page.isChecked('#set-keep-backups'), true);
    assert.equal(await isHidden('#replace-warning'), true);
    await page.check('#set-replace-original');
    await settle(page);
    assert.equal(await isHidden('#replace-warning'), false);
    await page.uncheck('#set-replace-original');
    await settle(page);
    assert.equal(await isHidden('#replace-warning'), true);

    await page.fill('#set-suffix', '_other');
    await click(page, '#btn-settings-cancel');
    assert.equal(await isHidden('#settings-modal'), true);
    assert.equal((await calls(page, 'SaveSettings')).length, 0);
    await click(page, '#btn-settings');
    assert.equal(await page.inputValue('#set-suffix'), '_safe', 'filled again from the settings');

    await page.selectOption('#set-default-profile', 'custom');
    await page.fill('#set-suffix', '   ');
    await page.uncheck('#set-preserve-timestamps');
    await page.check('#set-replace-original');
    await page.uncheck('#set-keep-backups');
    await click(page, '#btn-settings-save');
    assert.deepEqual(await calls(page, 'SaveSettings'), [[{
      ...stored, defaultProfile: 'custom', suffix: '_clean', preserveTimestamps: false, replaceOriginal: true,
      keepBackups: false,
    }]]);
    assert.equal(await isHidden('#settings-modal'), true);
    assert.equal(await status(), 'Settings saved.');
    assert.equal(await page.inputValue('#profile-select'), 'custom');
    assert.equal(await isHidden('#custom-categories'), false);

    await click(page, '#btn-settings');
    await page.fill('#set-suffix', '  _v2 ');
    await click(page, '#btn-settings-save');
    assert.equal((await calls(page, 'SaveSettings'))[1][0].suffix, '_v2');
    assert.deepEqual(await calls(page, 'CheckSuffix'), [[''], ['_v2']], 'the service checks each suffix as it is saved');
  });

  it('stays open and says why when the save fails, and uses the new values anyway', async () => {
    await open({ files: sampleQueue(), settings: stored, failures: { SaveSettings: 'mkdir /home/mara/.config/Nimbrel: no space left on device' } });
    await click(page, '#btn-settings');
    await page.check('#set-replace-original');
    await click(page, '#btn-settings-save');
    assert.equal(await isHidden('#settings-modal'), false);
    assert.equal(await status(), 'Could not save settings: Error: mkdir /home/mara/.config/Nimbrel: no space left on device');
    await click(page, '#btn-settings-cancel');
    await tick('f1');
    await clickCleanAndSettle();
    assert.equal(await isHidden('#confirm-modal'), false, 'replace mode is in force');
  });

  it('refuses a suffix the service would refuse, in its words, and keeps the settings in use', async () => {
    const suffixProblems = {
      '../../.ssh/x': 'a suffix cannot hold "/"',
      '..': 'a suffix cannot be ".."',
      '_\u001b[2J': 'a suffix cannot hold control characters',
    };
    await open({ files: sampleQueue(), settings: stored, suffixProblems });
    await click(page, '#btn-settings');
    // As typed, and as the service is asked about it: trimmed, as it would be saved.
    const refused = [['../../.ssh/x', '../../.ssh/x'], ['  ..  ', '..'], ['_\u001b[2J', '_\u001b[2J']];
    for (const [typed, asked] of refused) {
      await page.fill('#set-suffix', typed);
      await page.selectOption('#set-default-profile', 'all');
      await click(page, '#btn-settings-save');
      assert.deepEqual((await calls(page, 'CheckSuffix')).at(-1), [asked]);
      assert.equal(await isHidden('#settings-modal'), false, typed);
      assert.equal(await status(), `Could not save settings: ${suffixProblems[asked]}`);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'set-suffix');
    }
    // A check that cannot be made refuses the save too.
    await page.evaluate(() => { window.__fake.failures.CheckSuffix = 'the service is shutting down'; });
    await page.fill('#set-suffix', '_ok');
    await click(page, '#btn-settings-save');
    assert.equal(await isHidden('#settings-modal'), false);
    assert.equal(await status(), 'Could not save settings: Error: the service is shutting down');
    await page.evaluate(() => { delete window.__fake.failures.CheckSuffix; });

    assert.equal((await calls(page, 'SaveSettings')).length, 0);
    await click(page, '#btn-settings-cancel');
    assert.equal(await page.inputValue('#profile-select'), 'privacy', 'nothing of the refused save is in use');
    await tick('f1');
    await clickCleanAndSettle();
    assert.equal((await calls(page, 'StartClean'))[0][0].suffix, '_safe');
    await emit(page, 'clean:done', finished('Cleaned 1 of 1 file.'));

    await click(page, '#btn-settings');
    await page.fill('#set-suffix', '..x');
    await click(page, '#btn-settings-save');
    assert.equal(await isHidden('#settings-modal'), true);
    assert.deepEqual(await calls(page, 'SaveSettings'), [[{ ...stored, suffix: '..x' }]]);
  });

  it('keeps everything behind an open dialog out of reach', async () => {
    await open({ files: sampleQueue() });
    await tick('f1');
    await click(page, '#btn-settings');
    const box = await page.$eval('tr[data-id="f1"] td.name-cell', (el) => {
      const r = el.getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
    });
    const hit = await page.evaluate(({ x, y }) => document.elementFromPoint(x, y).closest('.modal')?.id, box);
    assert.equal(hit, 'settings-modal');
    await page.focus('#set-preserve-timestamps');
    await page.keyboard.press('Delete');
    await settle(page);
    assert.equal((await calls(page, 'RemoveFiles')).length, 0);
  });
});

describe('adding with progress', () => {
  const bar = () => page.$eval('#progress-fill', (el) => el.style.width);
  const report = (done, total) => emit(page, 'files:progress', { done, total });
  /** Cancel offered, the adds and the queue's changes locked; or the idle state. */
  async function working() {
    return page.evaluate(() => {
      const on = (id) => !document.getElementById(id).disabled;
      const cancel = document.getElementById('btn-cancel');
      return {
        cancel: !cancel.classList.contains('hidden') && !cancel.disabled,
        adds: on('btn-add-files') || on('btn-add-folder'),
        changes: on('btn-remove-selected') || on('btn-clear') || on('btn-clean'),
      };
    });
  }

  it('shows the count and the bar while the files are read, then what the add says', async () => {
    const queue = sampleQueue();
    await open({ files: queue.slice(0, 2), hold: ['AddFolderDialog'], answers: { AddFolderDialog: [{ files: queue.slice(2, 5) }] } });
    await tick('f1');
    await click(page, '#btn-add-folder');
    assert.equal(await status(), 'Ready.', 'nothing is said before the first report');
    assert.deepEqual(await working(), { cancel: false, adds: true, changes: true });

    const steps = [[0, 1000, '0%'], [120, 1000, '12%'], [995, 1000, '100%'], [1000, 1000, '100%']];
    for (const [done, total, width] of steps) {
      await report(done, total);
      assert.equal(await status(), `Reading ${done.toLocaleString('en-US')} of ${total.toLocaleString('en-US')} files...`);
      assert.equal(await bar(), width);
      assert.deepEqual(await working(), { cancel: true, adds: false, changes: false }, `${done} of ${total}`);
    }
    await page.keyboard.press('Delete');
    await settle(page);
    assert.equal((await calls(page, 'RemoveFiles')).length, 0, 'Delete waits for the add');
    assert.equal(await isDisabled('#btn-export-csv'), false, 'the exports stay usable');

    assert.equal(await page.evaluate(() => window.__fake.release('AddFolderDialog')), true);
    await settle(page);
    assert.equal(await status(), 'Added 3 files.');
    assert.deepEqual(await rowIds(), ['f1', 'f2', 'f3', 'f4', 'f5']);
    assert.equal(await bar(), '0%');
    assert.deepEqual(await working(), { cancel: false, adds: true, changes: true });
    assert.equal((await calls(page, 'CancelClean')).length, 0);
  });

  it('cancels an add through CancelClean and keeps the rows read so far', async () => {
    const queue = sampleQueue();
    await open({ hold: ['AddFilesDialog'], answers: { AddFilesDialog: [{ files: queue.slice(0, 2) }] } });
    await click(page, '#btn-add-files');
    await report(2, 1000);
    await click(page, '#btn-cancel');
    assert.equal((await calls(page, 'CancelClean')).length, 1);
    assert.equal(await status(), 'Added 2 files.');
    assert.deepEqual(await rowIds(), ['f1', 'f2']);
    assert.equal(await bar(), '0%');
    assert.deepEqual(await working(), { cancel: false, adds: true, changes: true });
  });

  it('gives the status line back when an add ends with nothing to say, and names a failure', async () => {
    const cases = [
      { answer: { answers: { AddFolderDialog: [{}] } }, text: 'Settings saved.' },
      { answer: { raw: { AddFolderDialog: null } }, text: 'Settings saved.' },
      { answer: { failures: { AddFolderDialog: 'walking /media/card: input/output error' } },
        text: 'Could not add folder: Error: walking /media/card: input/output error' },
    ];
    for (const { answer, text } of cases) {
      await open({ hold: ['AddFolderDialog'], ...answer });
      await click(page, '#btn-settings');
      await click(page, '#btn-settings-save');
      await click(page, '#btn-add-folder');
      await report(0, 40);
      assert.equal(await status(), 'Reading 0 of 40 files...');
      await click(page, '#btn-cancel');
      assert.equal(await status(), text, JSON.stringify(answer));
      assert.deepEqual(await working(), { cancel: false, adds: true, changes: false });
      assert.equal(await bar(), '0%');
    }
  });

  it('shows a drop\'s progress until its records come, and ends at the last report without them', async () => {
    const queue = sampleQueue();
    await open({ files: queue.slice(0, 1) });
    await report(1, 3);
    assert.equal(await status(), 'Reading 1 of 3 files...');
    assert.equal(await bar(), '33%');
    assert.deepEqual(await working(), { cancel: true, adds: false, changes: false });
    await report(3, 3);
    // Nothing of the page's awaits an answer: the last report ends the add.
    assert.deepEqual(await working(), { cancel: false, adds: true, changes: true });
    assert.equal(await bar(), '0%');
    assert.equal(await status(), 'Ready.');
    await emit(page, 'files:added', dropped({ files: queue.slice(1, 4) }));
    assert.equal(await status(), 'Added 3 files.');

    // A drop cancelled part way: its records end it.
    await report(1, 2);
    await click(page, '#btn-cancel');
    assert.equal((await calls(page, 'CancelClean')).length, 1);
    await emit(page, 'files:added', dropped({ files: queue.slice(4, 5) }));
    assert.equal(await status(), 'Added 1 file.');
    assert.deepEqual(await rowIds(), ['f1', 'f2', 'f3', 'f4', 'f5']);
    assert.deepEqual(await working(), { cancel: false, adds: true, changes: true });
  });

  it('lends the bar and the line to a drop during a clean, and gives them back', async () => {
    const queue = sampleQueue();
    await open({ files: [...queue.slice(0, 3), queue[5]], settings: { ...defaultSettings, lastOutputFolder: '/out' } });
    for (const id of ['f1', 'f2', 'f3', 'f6']) await tick(id);
    await clickCleanAndSettle();
    await emit(page, 'clean:progress', { index: 0, total: 4, ...cancelledClean(queue[0]) });
    assert.equal(await bar(), '25%');

    await report(1, 10);
    assert.equal(await bar(), '10%');
    assert.equal(await status(), 'Reading 1 of 10 files...');
    await emit(page, 'clean:progress', { index: 1, total: 4, ...cancelledClean(queue[1]) });
    assert.equal(await bar(), '10%', 'the add keeps the bar');
    assert.equal(await status(), 'Reading 1 of 10 files...', 'and the line');
    assert.equal(await text('tr[data-id="f2"] .status-badge'), 'Not cleaned', 'rows follow the clean');

    await report(10, 10);
    assert.equal(await bar(), '50%', 'the clean has the bar again');
    assert.equal(await status(), 'Cleaning 3 of 4: other-only.png', 'and the line, as it reads now');
    assert.deepEqual(await working(), { cancel: true, adds: false, changes: false }, 'still cleaning');
    await emit(page, 'files:added', dropped({ files: [queue[3], queue[4]] }));
    assert.equal(await status(), 'Added 2 files.');
    await emit(page, 'clean:done', finished('Cleaned 0 of 2 files. photo.jpg: cancelled | doc.pdf: cancelled'));
    assert.equal(await bar(), '0%');
    assert.deepEqual(await working(), { cancel: false, adds: true, changes: true });
  });
});

describe('drops', () => {
  it('appends dropped records, reports drop errors as they arrive, and ignores empty drops', async () => {
    const queue = sampleQueue();
    await open({ files: queue.slice(0, 1) });
    await emit(page, 'files:added', dropped({ files: queue.slice(1, 3) }));
    assert.deepEqual(await rowIds(), ['f1', 'f2', 'f3']);
    assert.equal(await status(), 'Added 2 files.');
    await emit(page, 'files:added', dropped({ error: 'ExifTool engine is not available: exiftool not found' }));
    assert.equal(await status(), 'Drop error: ExifTool engine is not available: exiftool not found');
    await emit(page, 'files:added', dropped());
    assert.equal((await rowIds()).length, 3);
    assert.equal(await status(), 'Drop error: ExifTool engine is not available: exiftool not found');
    await emit(page, 'files:added', dropped({ files: queue.slice(3, 4), error: 'lstat /media/card: input/output error' }));
    assert.deepEqual(await rowIds(), ['f1', 'f2', 'f3', 'f4']);
    assert.equal(await status(), 'Drop error: lstat /media/card: input/output error');
  });

  it('names each folder a drop could not read', async () => {
    const queue = sampleQueue();
    const locked = 'cannot read folder /home/mara/<b>private</b>: Permission denied';
    await open({ files: queue.slice(0, 1) });
    await emit(page, 'files:added', dropped({ files: queue.slice(1, 3), folderErrors: [locked] }));
    assert.deepEqual(await rowIds(), ['f1', 'f2', 'f3']);
    assert.equal(await status(), 'Added 2 files. Cannot read folder /home/mara/<b>private</b>: Permission denied.');
    await emit(page, 'files:added', dropped({ folderErrors: [locked, locked.replace('private', 'old')] }));
    assert.equal(await status(), 'Cannot read folder /home/mara/<b>private</b>: Permission denied. '
      + 'Cannot read folder /home/mara/<b>old</b>: Permission denied.');
    assert.equal(await page.$$eval('b', (n) => n.length), 0, 'the messages are text');
    await emit(page, 'files:added', dropped({ files: queue.slice(3, 4) }));
    assert.equal(await status(), 'Added 1 file.');
  });

  it('marks the queue pane, and only it, as the drop target', async () => {
    await open({ files: sampleQueue() });
    const dropAt = (selector) => page.$eval(selector, (el) => {
      const r = el.getBoundingClientRect();
      const hit = document.elementFromPoint(r.x + r.width / 2, r.y + Math.min(r.height / 2, 10));
      return getComputedStyle(hit).getPropertyValue('--nimbrel-drop').trim();
    });
    for (const selector of ['#drop-zone .pane-header', 'tr[data-id="f2"] td.name-cell', 'tr[data-id="f2"] .status-badge', '#queue-body tr:last-child td:nth-child(4)']) {
      assert.equal(await dropAt(selector), 'drop', selector);
    }
    for (const selector of ['.toolbar', '#inspector-body', '#metadata-search', '.pdf-warning', '.status-bar']) {
      assert.equal(await dropAt(selector), '', selector);
    }
    await click(page, '#btn-settings');
    assert.equal(await dropAt('tr[data-id="f2"] td.name-cell'), '', 'an open dialog covers the target');
  });
});

describe('long queues', () => {
  /** Queues count records through a drop, built in the page: too many for the fake's stored config. */
  async function queueMany(count) {
    await page.evaluate((n) => {
      const files = Array.from({ length: n }, (_, i) => {
        const name = `DSC_${String(i + 1).padStart(5, '0')}.jpg`;
        return {
          id: `f${i + 1}`, path: `/home/mara/Pictures/${name}`, name, ext: '.jpg', size: 3_000_000 + i,
          status: 'metadata_found', writable: true, metadata: null, sensitiveCategories: null,
        };
      });
      window.__fake.deliver('files:added', { files, folderErrors: [], alreadyListed: 0, error: '' });
    }, count);
    await settle(page);
  }

  /** Scrolls the queue and reads what shows: the rows under the header, in the middle and at the bottom. */
  async function scrollQueue(top) {
    await page.$eval('.queue-scroll', (el, y) => { el.scrollTop = y; }, top);
    await settle(page); // the scroll event comes with a frame, its drawing with the next
    await settle(page);
    return page.$eval('.queue-scroll', (scroller) => {
      const box = scroller.getBoundingClientRect();
      const head = scroller.querySelector('thead').getBoundingClientRect().height;
      const probe = (y) => document.elementFromPoint(box.x + 100, y)?.closest('#queue-body tr')?.dataset.id ?? null;
      const drawn = [...scroller.querySelectorAll('#queue-body tr')];
      const pitch = (drawn.at(-1).getBoundingClientRect().bottom - drawn[0].getBoundingClientRect().top) / drawn.length;
      return {
        scrollTop: scroller.scrollTop,
        pitch,
        shown: [probe(box.top + head + 2), probe(box.top + box.height / 2), probe(box.bottom - 2)],
        drawn: drawn.map((tr) => tr.dataset.id),
        last: drawn.at(-1).getBoundingClientRect().bottom - box.bottom,
      };
    });
  }

  const number = (id) => Number(id.slice(1));

  it('keeps only the rows near the view in the document, and shows each row where it belongs', async () => {
    await open({});
    await queueMany(10000);
    assert.equal(await status(), 'Added 10,000 files.');
    assert.equal(await text('#queue-summary'), '10,000 files, 10,000 inspectable');
    assert.equal(await page.getAttribute('.queue-table', 'aria-rowcount'), '10001');

    const height = await page.$eval('.queue-scroll', (el) => el.scrollHeight);
    for (const fraction of [0, 0.25, 0.5, 0.9]) {
      const view = await scrollQueue(Math.round(height * fraction));
      assert.ok(view.drawn.length < 200, `${view.drawn.length} rows in the document`);
      const ids = view.drawn.map(number);
      assert.deepEqual(ids, ids.map((_, i) => ids[0] + i), 'the drawn rows follow the queue order');
      assert.ok(view.shown.every((id) => id !== null), `rows fill the view at ${fraction}: ${view.shown}`);
      const top = number(view.shown[0]);
      assert.ok(Math.abs(top - 1 - view.scrollTop / view.pitch) <= 1, `row ${top} under the header at ${view.scrollTop}px`);
      assert.ok(number(view.shown[2]) > top, 'the rows go down in order');
      assert.equal(await page.getAttribute(`tr[data-id="${view.shown[1]}"]`, 'aria-rowindex'), String(number(view.shown[1]) + 1));
    }
    const end = await scrollQueue(height);
    assert.equal(end.drawn.at(-1), 'f10000');
    assert.equal(end.shown[2], 'f10000');
    assert.ok(Math.abs(end.last) <= 1, `the last row ends at the bottom (${end.last}px)`);
  });

  it('ticks, inspects and replaces rows far from the view', async () => {
    await open({ settings: { ...defaultSettings, lastOutputFolder: '/out' } });
    await queueMany(10000);
    await page.click('#select-all');
    await settle(page);
    const middle = await scrollQueue(150000);
    assert.deepEqual(await page.$$eval('#queue-body tr', (rows) => rows.filter((r) =>
      !r.querySelector('input').checked || !r.classList.contains('selected')).length), 0, 'rows drawn later are ticked');
    await inspect(middle.shown[1]);
    assert.equal(await text('#inspector-title'), `DSC_${middle.shown[1].slice(1).padStart(5, '0')}.jpg`);
    assert.equal(await page.getAttribute(`tr[data-id="${middle.shown[1]}"]`, 'class'), 'selected inspected');

    await tick(middle.shown[0]);
    await clickCleanAndSettle();
    assert.equal((await calls(page, 'StartClean'))[0][0].fileIds.length, 9999);
    const cleaned = {
      ...fileRecord({ id: 'f9990', path: '/out/DSC_09990_clean.jpg', size: 2_900_000, status: 'clean' }),
      cleanedPath: '/out/DSC_09990_clean.jpg',
    };
    await emit(page, 'clean:progress', { index: 0, total: 9999, result: { fileId: 'f9990', success: true, inspection: cleaned }, file: cleaned });
    assert.equal(await status(), 'Cleaning 2 of 9,999: DSC_00002.jpg');
    assert.equal(await page.$('tr[data-id="f9990"]'), null, 'a row far away is not drawn');
    const end = await scrollQueue(1e9);
    assert.ok(end.drawn.includes('f9990'));
    assert.equal(await text('tr[data-id="f9990"] td.name-cell'), 'DSC_09990_clean.jpg');
    assert.equal(await text('tr[data-id="f9990"] .status-badge'), '\u2713 Cleaned');
    assert.equal(await page.$eval('tr[data-id="f9990"] input', (box) => box.checked), false, 'a cleaned row is unticked');
    assert.equal(await page.$eval('tr[data-id="f9989"] input', (box) => box.checked), true, 'the others keep their ticks');
  });
});

describe('null lists', () => {
  it('treats null answers and null members as empty lists', async () => {
    const bare = fileRecord({ id: 'f9', path: '/home/mara/Pictures/empty.png', size: 2048, status: 'clean' });
    await open({ raw: { GetFiles: null, AddFilesDialog: null, AddFolderDialog: null } });
    assert.deepEqual(await rowIds(), []);
    await click(page, '#btn-add-files');
    await click(page, '#btn-add-folder');
    assert.equal(await status(), 'Ready.');
    await emit(page, 'files:added', { files: [bare], folderErrors: null, alreadyListed: null, error: null });
    assert.equal(await status(), 'Added 1 file.');
    assert.equal(await text('tr[data-id="f9"] td:nth-child(5)'), '0');
    await inspect('f9');
    assert.deepEqual(await inspector(), [{ 'inspector-empty': 'No metadata found in the current scan.' }]);
    await emit(page, 'clean:done', { results: null, text: 'Cleaned 0 of 0 files.', copiesFolder: null, backups: null });
    assert.equal(await status(), 'Cleaned 0 of 0 files.');
    assert.equal(await isHidden('#btn-status-action'), true);
  });
});

describe('layout', () => {
  const longName = `${'Family reunion at Grandma Teodora\u2019s summer house by the lake '.repeat(4)}IMG_0001.jpg`;

  async function measure() {
    return page.evaluate(() => {
      const root = document.scrollingElement;
      const rect = (s) => document.querySelector(s).getBoundingClientRect();
      const name = document.querySelector('tr[data-id="f1"] td.name-cell');
      return {
        viewport: [window.innerWidth, window.innerHeight],
        page: [root.scrollWidth, root.scrollHeight],
        inspector: rect('.pane-inspector').width,
        queue: rect('#drop-zone').width,
        table: rect('.queue-table').width,
        scrollArea: document.querySelector('.queue-scroll').getBoundingClientRect().width,
        sideways: document.querySelector('.queue-scroll').scrollWidth - document.querySelector('.queue-scroll').clientWidth,
        nameWidth: name.getBoundingClientRect().width,
        nameCut: name.firstElementChild.scrollWidth > name.firstElementChild.clientWidth,
        nameEllipsis: getComputedStyle(name.firstElementChild).textOverflow,
        nameLines: Math.round(name.getBoundingClientRect().height),
        rowHeight: Math.round(document.querySelector('tr[data-id="f2"] td.name-cell').getBoundingClientRect().height),
      };
    });
  }

  for (const [width, height] of [[960, 600], [1280, 820]]) {
    it(`fits the window at ${width}x${height} with a long name cut short`, async () => {
      const queue = sampleQueue();
      queue[0] = { ...queue[0], name: longName, path: `/home/mara/Pictures/${longName}` };
      // Busy (Cancel shown) with the category strip open: the tallest and widest chrome.
      await open({ files: queue, settings: { ...defaultSettings, defaultProfile: 'custom', lastOutputFolder: '/out' } }, { width, height });
      await tick('f2');
      await page.check('#custom-categories input[value="gps"]');
      await clickCleanAndSettle();
      await inspect('f1');
      assert.equal(await isHidden('#btn-cancel'), false);
      const outside = await page.$$eval('.toolbar button, .toolbar select, #custom-categories label', (els) =>
        els.filter((e) => e.getBoundingClientRect().right > window.innerWidth).map((e) => e.id || e.textContent));
      assert.deepEqual(outside, [], 'every control stays inside the window');
      const m = await measure();
      assert.deepEqual(m.page, m.viewport, 'the page itself does not scroll');
      assert.ok(m.inspector >= 320, `inspector ${m.inspector}px`);
      // 38%, less where the queue would have under 620 pixels.
      const inspectorWidth = Math.max(320, Math.min(width * 0.38, width - 620));
      assert.ok(Math.abs(m.inspector - inspectorWidth) <= 1, `inspector ${m.inspector}px, ${inspectorWidth} wanted`);
      assert.ok(m.table <= m.scrollArea + 0.5, `table ${m.table}px within the pane ${m.scrollArea}px`);
      assert.equal(m.sideways, 0, 'the queue does not scroll sideways');
      assert.ok(m.nameWidth >= 180 && m.nameWidth <= 280.5, `name cell ${m.nameWidth}px`);
      assert.ok(m.nameCut, 'the long name overflows its cell');
      assert.equal(m.nameEllipsis, 'ellipsis');
      assert.equal(m.nameLines, m.rowHeight, 'the long name stays on one line');
    });
  }

  it('scrolls a long queue and a long inspector inside their panes only', async () => {
    const many = Array.from({ length: 60 }, (_, i) => fileRecord({
      id: `f${i + 1}`, path: `/home/mara/Pictures/DSC_${String(4100 + i).padStart(5, '0')}.jpg`,
      size: 3_000_000 + i * 7919, status: 'sensitive_metadata_found',
      metadata: [...photoMetadata, ...photoMetadata, ...photoMetadata],
    }));
    await open({ files: many }, { width: 960, height: 600 });
    await inspect('f1');
    const result = await page.evaluate(() => {
      const scroll = document.querySelector('.queue-scroll');
      const body = document.querySelector('#inspector-body');
      const headBefore = document.querySelector('.queue-table th').getBoundingClientRect().top;
      const searchBefore = document.querySelector('#metadata-search').getBoundingClientRect().top;
      scroll.scrollTop = 600;
      body.scrollTop = 400;
      const root = document.scrollingElement;
      return {
        queueScrolled: scroll.scrollTop > 0,
        inspectorScrolled: body.scrollTop > 0,
        headMoved: document.querySelector('.queue-table th').getBoundingClientRect().top - headBefore,
        searchMoved: document.querySelector('#metadata-search').getBoundingClientRect().top - searchBefore,
        page: [root.scrollWidth, root.scrollHeight, window.innerWidth, window.innerHeight],
      };
    });
    assert.ok(result.queueScrolled && result.inspectorScrolled);
    assert.equal(result.headMoved, 0, 'the table header stays in view');
    assert.equal(result.searchMoved, 0, 'the filter stays in place');
    assert.deepEqual(result.page.slice(0, 2), result.page.slice(2));
  });
});
