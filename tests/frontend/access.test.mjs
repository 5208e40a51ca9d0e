// The page for everyone, in Debian's chromium against the fake bridge: the
// keyboard alone, what assistive technology is told, what a clean says while
// it runs and after, and text that can be read (contrast from the computed
// styles, sizes, a narrow and a zoomed window, both colour schemes).
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { calls, click, emit, settle, usePageHarness } from './page-harness.mjs';
import { measureFocusRing, measurePage } from './contrast.mjs';
import {
  cancelledClean, cleanedPhotoResult, defaultSettings, dropped, entry, fileRecord, finished, photoMetadata, sampleQueue,
} from './fixtures.mjs';

let page;
const browser = usePageHarness();

async function open(config, viewport) {
  page = await browser.open(config, viewport);
  return page;
}

const text = (selector) => page.textContent(selector);
const status = () => page.textContent('#status-text');
const isHidden = (selector) => page.$eval(selector, (node) => node.classList.contains('hidden'));
const focusedId = () => page.evaluate(() => document.activeElement.closest('tr')?.dataset.id ?? document.activeElement.id);

/** A read-only office file, as the service queues it: inspectable, never writable. */
function officeRecord(id = 'f7') {
  return fileRecord({
    id, path: '/home/mara/Documents/Offer letter.docx', size: 48213, status: 'sensitive_metadata_found', writable: false,
    metadata: [entry('XML', 'Company', 'Company', 'Nordhavn Logistics AB', 'company')],
  });
}

/**
 * photo.jpg cleaned, as the service will report it: the re-inspected copy with
 * the count before and the entries the clean removed. Made here from the
 * recorded clean until the recorded records carry these two keys.
 */
function cleanedWithRemoved() {
  const result = cleanedPhotoResult();
  const left = new Set(result.inspection.metadata.map((e) => `${e.group}:${e.tag}`));
  const removed = photoMetadata.filter((e) => !left.has(`${e.group}:${e.tag}`));
  result.inspection = { ...result.inspection, metadataBefore: photoMetadata.length, removed };
  return { result, removed };
}

/** Presses a key and waits for what it asked to draw. */
async function press(key) {
  await page.keyboard.press(key);
  await settle(page);
}

/** What the keyboard changed: the focus, the inspected file, the ticks and the status line. */
function observe() {
  return page.evaluate(() => ({
    focused: document.activeElement.closest('tr')?.dataset.id ?? document.activeElement.id,
    inspected: document.getElementById('inspector-title').textContent,
    ticked: [...document.querySelectorAll('#queue-body input:checked')].map((box) => box.closest('tr').dataset.id),
    status: document.getElementById('status-text').textContent,
  }));
}

describe('the keyboard alone', () => {
  it('moves, inspects, ticks and removes in the queue', async () => {
    await open({ files: [...sampleQueue(), officeRecord()] });
    await page.focus('#queue-grid');
    await settle(page);
    assert.equal(await focusedId(), 'f1', 'the grid hands its focus to the first row');
    const steps = [
      ['ArrowDown', { focused: 'f2', inspected: 'Metadata Inspector' }], // moving does not inspect
      ['ArrowDown', { focused: 'f3' }],
      ['ArrowUp', { focused: 'f2' }],
      ['End', { focused: 'f7' }],
      ['ArrowDown', { focused: 'f7' }], // the last row stays
      ['Home', { focused: 'f1' }],
      ['ArrowUp', { focused: 'f1' }],
      ['Enter', { focused: 'f1', inspected: 'photo.jpg' }],
      ['Space', { ticked: ['f1'] }],
      ['Space', { ticked: [] }],
      ['Space', { ticked: ['f1'] }],
      ['End', { focused: 'f7' }],
      ['Space', { ticked: ['f1'] }], // read-only: never ticked
      ['Enter', { inspected: 'Offer letter.docx' }], // but inspected
      ['Control+A', { ticked: ['f1', 'f2', 'f3', 'f6'] }], // every row that can be cleaned: not f4, f5 (unread) nor f7
      ['Control+A', { ticked: [] }], // all were ticked: none
      ['Home', { focused: 'f1' }],
      ['Space', {}],
      ['ArrowDown', {}],
      ['Space', { ticked: ['f1', 'f2'] }],
      ['Delete', { ticked: [], status: 'Removed 2 files. Undo with Ctrl+Z.', focused: 'f3' }],
      ['Delete', { status: 'Removed 1 file. Undo with Ctrl+Z.', focused: 'f4' }], // nothing ticked: the focused row
    ];
    for (const [key, expected] of steps) {
      await press(key);
      const seen = await observe();
      for (const [what, value] of Object.entries(expected)) {
        assert.deepEqual(seen[what], value, `${key}: ${what}`);
      }
    }
    assert.deepEqual(await calls(page, 'RemoveFiles'), [[['f1', 'f2']], [['f3']]]);
  });

  it('keeps the queue one tab stop, however many rows it has', async () => {
    await open({ files: sampleQueue() });
    await page.focus('#btn-add-files');
    const stops = [];
    for (let i = 0; i < 40; i += 1) {
      await page.keyboard.press('Tab');
      stops.push(await page.evaluate(() => {
        const node = document.activeElement;
        return node.closest('#queue-grid') ? 'queue' : node.id || node.tagName;
      }));
      if (stops.at(-1) === 'btn-add-files') break;
    }
    assert.equal(stops.filter((stop) => stop === 'queue').length, 1, stops.join(' '));
    assert.ok(stops.includes('inspector-body') && stops.includes('btn-clean') === false, 'disabled Clean is skipped');
  });

  it('keeps the focus on the queue while its row is scrolled away and back', async () => {
    await open({});
    await page.evaluate(() => {
      const files = Array.from({ length: 3000 }, (_, i) => ({
        id: `f${i + 1}`, path: `/p/DSC_${i + 1}.jpg`, name: `DSC_${i + 1}.jpg`, ext: '.jpg', size: 1,
        status: 'metadata_found', writable: true, metadata: null, sensitiveCategories: null,
      }));
      window.__fake.deliver('files:added', { files, folderErrors: [], alreadyListed: 0, error: '' });
    });
    await settle(page);
    await page.focus('#queue-grid');
    await press('End');
    assert.equal(await focusedId(), 'f3000', 'End reaches a row that was not drawn');
    await page.$eval('.queue-scroll', (node) => { node.scrollTop = 0; });
    await settle(page);
    await settle(page);
    assert.equal(await page.$('tr[data-id="f3000"]'), null);
    assert.equal(await focusedId(), 'queue-grid', 'the table holds the focus meanwhile');
    await press('ArrowUp');
    assert.equal(await focusedId(), 'f2999', 'and the keys go on from the row');
  });

  it('cycles the queue, the inspector and the toolbar with F6', async () => {
    await open({ files: sampleQueue() });
    await page.focus('#queue-grid');
    const cycle = [
      ['F6', 'inspector-body'], ['F6', 'btn-add-files'], ['F6', 'f1'],
      ['Shift+F6', 'btn-add-files'], ['Shift+F6', 'inspector-body'], ['Shift+F6', 'f1'],
    ];
    for (const [key, target] of cycle) {
      await press(key);
      assert.equal(await focusedId(), target, key);
    }
  });

  it('closes each dialog with Escape as Cancel and gives the focus back to its opener', async () => {
    const cases = [
      ['settings', { settings: defaultSettings }, 'btn-settings', 'settings-modal', 'SaveSettings'],
      ['replace', { settings: { ...defaultSettings, replaceOriginal: true } }, 'btn-clean', 'confirm-modal', 'StartClean'],
      ['clear', { settings: defaultSettings }, 'btn-clear', 'clear-modal', 'ClearFiles'],
    ];
    for (const [what, config, opener, dialog, method] of cases) {
      await open({ files: sampleQueue(), ...config });
      await page.focus('#queue-grid');
      await press('Space');
      await page.focus(`#${opener}`);
      await press('Enter');
      assert.equal(await isHidden(`#${dialog}`), false, what);
      assert.equal(await page.evaluate(() => document.activeElement.closest('.modal')?.id), dialog, `${what}: focus inside`);
      await press('Escape');
      assert.equal(await isHidden(`#${dialog}`), true, what);
      assert.equal(await focusedId(), opener, `${what}: focus back on the opener`);
      assert.equal((await calls(page, method)).length, 0, `${what}: cancelled`);
    }
  });

  it('clears the filter with Escape, and opens adds and the filter with their shortcuts', async () => {
    await open({ files: sampleQueue() });
    await page.focus('#queue-grid');
    await press('Enter');
    await press('Control+f');
    assert.equal(await focusedId(), 'queue-filter', 'from the queue: the queue\'s filter');
    await page.keyboard.type('PNG');
    await settle(page);
    assert.deepEqual(await page.$$eval('#queue-body tr', (rows) => rows.map((r) => r.dataset.id)), ['f3']);
    await press('Escape');
    assert.equal(await page.inputValue('#queue-filter'), '');
    assert.equal(await page.$$eval('#queue-body tr', (rows) => rows.length), 6);
    await press('F6'); // to the inspector
    await press('Control+f');
    assert.equal(await focusedId(), 'metadata-search', 'from the inspector: its own filter');
    await page.keyboard.type('serial');
    await settle(page);
    assert.equal(await page.$$eval('.meta-row', (rows) => rows.length), 1);
    await press('Control+a'); // in a text field: the text, not the rows
    assert.deepEqual((await observe()).ticked, []);
    await press('Escape');
    assert.equal(await page.inputValue('#metadata-search'), '');
    assert.equal(await page.$$eval('.meta-row', (rows) => rows.length), photoMetadata.length);

    await press('Control+o');
    assert.equal((await calls(page, 'AddFilesDialog')).length, 1);
    await press('Control+Shift+O');
    assert.equal((await calls(page, 'AddFolderDialog')).length, 1);
  });

  it('puts removed files back with Undo or Ctrl+Z, and keeps Undo until the next line', async () => {
    const queue = sampleQueue();
    await open({ files: queue, answers: { AddPaths: [{ files: [{ ...queue[0], id: 'f11' }, { ...queue[1], id: 'f12' }] }] } });
    await page.focus('#queue-grid');
    await press('Space');
    await press('ArrowDown');
    await press('Space');
    await press('Delete');
    assert.equal(await status(), 'Removed 2 files. Undo with Ctrl+Z.');
    assert.equal(await text('#btn-status-action'), 'Undo');
    await click(page, '#btn-status-action');
    assert.deepEqual(await calls(page, 'AddPaths'), [[[queue[0].path, queue[1].path]]]);
    assert.equal(await status(), 'Added 2 files.');
    assert.deepEqual(await page.$$eval('#queue-body tr', (rows) => rows.map((r) => r.dataset.id)), ['f3', 'f4', 'f5', 'f6', 'f11', 'f12']);
    assert.equal(await isHidden('#btn-status-action'), true);

    await page.focus('tr[data-id="f3"]');
    await press('Delete');
    assert.equal(await status(), 'Removed 1 file. Undo with Ctrl+Z.');
    // Moving and ticking say nothing new: Undo stays.
    await press('ArrowDown');
    await press('Space');
    assert.equal(await isHidden('#btn-status-action'), false);
    await page.evaluate(() => { window.__fake.answers.AddPaths = [{ files: [{ ...window.__fake.queue[0], id: 'f13' }] }]; });
    await press('Control+z');
    assert.deepEqual((await calls(page, 'AddPaths'))[1], [[queue[2].path]]);
    assert.equal(await status(), 'Added 1 file.');
    await press('Control+z');
    assert.equal((await calls(page, 'AddPaths')).length, 2, 'nothing more to undo');

    // The next line takes Undo away.
    await press('Delete');
    assert.equal(await isHidden('#btn-status-action'), false);
    await page.evaluate(() => { window.__fake.answers.ExportMetadataCsv = ['/home/mara/metadata.csv']; });
    await click(page, '#btn-export-csv');
    assert.equal(await isHidden('#btn-status-action'), true);
    await press('Control+z');
    assert.equal((await calls(page, 'AddPaths')).length, 2);
  });

  it('moves the focus to Cancel when a clean starts, and back to the queue when it ends', async () => {
    await open({ files: sampleQueue(), settings: { ...defaultSettings, lastOutputFolder: '/out' } });
    await page.focus('#queue-grid');
    await press('Space');
    await page.focus('#btn-clean');
    await press('Enter');
    assert.equal(await focusedId(), 'btn-cancel');
    await emit(page, 'clean:done', finished('Cleaned 1 of 1 file. Cleaned copies are in /out.', { copiesFolder: '/out' }));
    assert.equal(await focusedId(), 'f1');
  });
});

describe('what assistive technology is told', () => {
  it('names the live status, the progress, the groups, the copy buttons and the badges', async () => {
    const queue = sampleQueue();
    queue[2] = { ...queue[2], cleanError: 'Error: Not a valid PNG' };
    queue.push(officeRecord(), cancelledClean({ ...queue[0], id: 'f8' }).file,
      fileRecord({ id: 'f9', path: '/home/user/fixtures/blank.jpg', size: 22, status: 'clean' }));
    await open({ files: queue, settings: { ...defaultSettings, lastOutputFolder: '/out' } });
    assert.deepEqual(await page.$eval('#live-region', (node) => [node.getAttribute('role'), node.getAttribute('aria-live')]), ['status', 'polite']);
    assert.equal(await page.$$eval('[role="status"], [aria-live]', (nodes) => nodes.length), 1, 'one live region');
    assert.equal(await page.getAttribute('#progress-track', 'role'), 'progressbar');
    assert.equal(await page.getAttribute('#queue-grid', 'role'), 'grid');

    // Each row: its badge, its accessible name (name, status, count) and its description (the reason).
    const rows = await page.$$eval('#queue-body tr', (trs) => trs.map((r) => [
      r.dataset.id, r.querySelector('.status-badge').textContent, r.getAttribute('aria-label'),
      document.getElementById(r.getAttribute('aria-describedby'))?.textContent ?? null,
    ]));
    assert.deepEqual(rows, [
      ['f1', 'Sensitive Metadata Found', 'photo.jpg, Sensitive Metadata Found, 61 entries', null],
      ['f2', 'Sensitive Metadata Found', 'doc.pdf, Sensitive Metadata Found, 24 entries', null],
      ['f3', 'Not cleaned', 'other-only.png, Not cleaned, 9 entries', 'Error: Not a valid PNG'],
      ['f4', 'Unsupported', 'notes.txt, Unsupported', null],
      ['f5', 'Error', 'corrupt.jpg, Error', 'The file is damaged or is not the type its name says (ExifTool: File format error).'],
      ['f6', 'Sensitive Metadata Found', 'truncated.jpg, Sensitive Metadata Found, 0 entries', 'ExifTool could not read all of this file: JPEG format error'],
      ['f7', 'Inspect only', 'Offer letter.docx, Inspect only, 1 entry', 'Inspect only: Nimbrel can read this file\u2019s metadata but cannot clean this type of file.'],
      ['f8', 'Not cleaned', 'photo.jpg, Not cleaned, 61 entries', 'Cancelled: this file was not cleaned.'],
      ['f9', 'Clean', 'blank.jpg, Clean, 0 entries', null],
    ]);
    // Files that could not be read are never ticked, and say why.
    for (const id of ['f4', 'f5']) {
      assert.deepEqual(await page.$eval(`tr[data-id="${id}"] input`, (box) => [box.disabled, Boolean(box.title)]), [true, true], id);
    }
    assert.deepEqual(await page.$eval('tr[data-id="f7"] input', (box) => [box.disabled, Boolean(box.title)]), [true, true]);
    assert.deepEqual(await page.$$eval('#queue-body tr', (rows) => rows.map((r) => r.getAttribute('aria-selected'))), Array(9).fill('false'));

    await page.click('tr[data-id="f1"] td.name-cell');
    await settle(page);
    const groups = await page.$$eval('.meta-group', (nodes) => nodes.map((g) => g.firstElementChild.tagName));
    assert.ok(groups.length === 8 && groups.every((tag) => tag === 'H3'), groups.join());
    const line = await page.$eval('.meta-row:has(.meta-tag:text-is("Composite:GPSLatitude"))', (row) =>
      [...row.children].map((c) => c.getAttribute('aria-label') ?? c.textContent));
    assert.deepEqual(line, ['GPS Latitude', 'Composite:GPSLatitude', '48.8584\u00b0 N', 'computed', 'Copy GPS Latitude']);
    const named = await page.$$eval('.meta-copy', (buttons) => buttons.filter((b) => !/^Copy \S/.test(b.getAttribute('aria-label'))).length);
    assert.equal(named, 0, 'every copy button is named for its entry');
    assert.equal(await page.$eval('#inspector-title', (node) => [node.tagName, getComputedStyle(node).textTransform].join()), 'H2,none');
  });

  it('counts the clean on the bar while it runs', async () => {
    const queue = sampleQueue();
    await open({ files: queue, settings: { ...defaultSettings, lastOutputFolder: '/out' } });
    for (const id of ['f1', 'f2', 'f3']) await page.click(`tr[data-id="${id}"] input`);
    await settle(page);
    assert.equal(await text('#btn-clean'), 'Clean 3 files');
    await click(page, '#btn-clean');
    const bar = () => page.$eval('#progress-track', (node) =>
      ['aria-valuenow', 'aria-valuemax', 'aria-valuetext', 'aria-hidden'].map((name) => node.getAttribute(name)));
    const steps = [
      [0, ['1', '3', '1 of 3', null], 'Cleaning 2 of 3: doc.pdf'],
      [1, ['2', '3', '2 of 3', null], 'Cleaning 3 of 3: other-only.png'],
      [2, ['3', '3', '3 of 3', null], 'Cleaning 3 of 3: other-only.png'],
    ];
    for (const [index, values, line] of steps) {
      await emit(page, 'clean:progress', { index, total: 3, ...cancelledClean(queue[index]) });
      assert.deepEqual(await bar(), values, `after file ${index + 1}`);
      assert.equal(await status(), line);
    }
    await emit(page, 'clean:done', finished('Cleaned 0 of 3 files.'));
    assert.deepEqual(await bar(), [null, null, null, 'true']);
  });
});

describe('results', () => {
  it('shows before and after for a cleaned file and lists what was removed after what is left', async () => {
    await open({ files: sampleQueue(), settings: { ...defaultSettings, lastOutputFolder: '/home/user/clean' } });
    await page.click('tr[data-id="f1"] td.name-cell');
    await page.click('tr[data-id="f1"] input');
    await click(page, '#btn-clean');
    const { result, removed } = cleanedWithRemoved();
    await emit(page, 'clean:progress', { index: 0, total: 1, result, file: result.inspection });
    const left = result.inspection.metadata.length;
    assert.equal(await text('tr[data-id="f1"] td:nth-child(5)'), `61 \u2192 ${left}`);
    assert.equal(await text('tr[data-id="f2"] td:nth-child(5)'), '24', 'a file not cleaned shows its count');
    const titles = await page.$$eval('.meta-group-title', (nodes) => nodes.map((n) => n.textContent));
    assert.deepEqual(titles, ['Other (6)', `Removed (${removed.length})`]);
    assert.equal(removed.length, 61 - left);
    const removedTags = await page.$$eval('.meta-group.removed .meta-tag', (nodes) => nodes.map((n) => n.textContent));
    // In the record's order, ExifTool's computed (Composite) entries after the ones they are computed from.
    const computed = (e) => e.group === 'Composite';
    assert.deepEqual(removedTags, [...removed.filter((e) => !computed(e)), ...removed.filter(computed)].map((e) => `${e.group}:${e.tag}`));

    // The filter reads the removed entries too.
    await page.fill('#metadata-search', 'latitude');
    await settle(page);
    const matching = removed.filter((e) => [e.tag, e.value, e.label].some((t) => String(t).toLowerCase().includes('latitude')));
    assert.ok(matching.length > 0);
    assert.deepEqual(await page.$$eval('.meta-group-title', (nodes) => nodes.map((n) => n.textContent)), [`Removed (${matching.length})`]);
  });

  it('says how many of an add were in the list already', async () => {
    const queue = sampleQueue();
    await open({
      files: queue.slice(0, 2),
      answers: {
        AddFilesDialog: [{ files: queue.slice(2, 3), alreadyListed: 2 }],
        AddFolderDialog: [{ alreadyListed: 4, folderErrors: ['cannot read folder /m: Permission denied'] }],
      },
    });
    await click(page, '#btn-add-files');
    assert.equal(await status(), 'Added 1 file. 2 files were already in the list.');
    await click(page, '#btn-add-folder');
    assert.equal(await status(), '4 files were already in the list. Cannot read folder /m: Permission denied.');
    await emit(page, 'files:added', dropped({ files: queue.slice(3, 4), alreadyListed: 1 }));
    assert.equal(await status(), 'Added 1 file. 1 file was already in the list.');
    await emit(page, 'files:added', dropped({ alreadyListed: 3 }));
    assert.equal(await status(), '3 files were already in the list.');
    assert.deepEqual(await page.$$eval('#queue-body tr', (rows) => rows.map((r) => r.dataset.id)), ['f1', 'f2', 'f3', 'f4']);
  });

  it('never ticks nor sends a read-only file, and counts only what Clean would clean', async () => {
    await open({ files: [...sampleQueue().slice(0, 3), officeRecord()], settings: { ...defaultSettings, lastOutputFolder: '/out' } });
    assert.equal(await text('#btn-clean'), 'Tick files to clean');
    await page.click('#select-all');
    await settle(page);
    assert.deepEqual((await observe()).ticked, ['f1', 'f2', 'f3']);
    assert.deepEqual(await page.$eval('#select-all', (box) => [box.checked, box.indeterminate]), [true, false]);
    assert.equal(await text('#btn-clean'), 'Clean 3 files');
    await page.click('tr[data-id="f2"] input');
    await settle(page);
    assert.equal(await text('#btn-clean'), 'Clean 2 files');
    await click(page, '#btn-clean');
    assert.deepEqual((await calls(page, 'StartClean'))[0][0].fileIds, ['f1', 'f3']);
  });
});

describe('legible', () => {
  /** The page in each state that shows other colours: every text and control edge in it. */
  async function everyState(scheme) {
    const seen = [];
    const take = async (state) => {
      const { texts, bounds } = await measurePage(page);
      for (const item of texts) seen.push({ state, kind: 'text', ...item });
      for (const item of bounds) seen.push({ state, kind: 'edge', ...item });
    };
    const queue = sampleQueue();
    queue[2] = { ...queue[2], cleanError: 'Error: Not a valid PNG' };
    queue.push(officeRecord(), cancelledClean({ ...queue[0], id: 'f8' }).file,
      fileRecord({ id: 'f9', path: '/home/user/fixtures/blank.jpg', size: 22, status: 'clean' }));
    await open({ files: queue, settings: { ...defaultSettings, defaultProfile: 'custom', lastOutputFolder: '/out' } });
    await page.emulateMedia({ colorScheme: scheme, reducedMotion: 'reduce' });
    await page.click('tr[data-id="f1"] td.name-cell');
    await page.click('tr[data-id="f2"] input');
    await settle(page);
    await take('custom with no category');
    await page.check('#custom-categories input[value="gps"]');
    await settle(page);
    await page.hover('#btn-clean');
    await take('hover on Clean');
    await page.hover('tr[data-id="f3"] td.name-cell');
    await take('hover on a row');
    await click(page, '#btn-clean');
    await page.hover('#btn-cancel');
    await take('cleaning, hover on Cancel');
    const { result } = cleanedWithRemoved();
    await emit(page, 'clean:progress', { index: 0, total: 2, result, file: result.inspection });
    await emit(page, 'clean:done', finished('Cleaned 1 of 2 files. Cleaned copies are in /out.', {
      results: [result], copiesFolder: '/out',
    }));
    await take('cleaned, Open folder');
    await click(page, '#btn-settings');
    await page.check('#set-replace-original');
    await settle(page);
    await take('settings');
    await click(page, '#btn-settings-save');
    await click(page, '#btn-clean');
    await take('confirm');
    await click(page, '#btn-confirm-cancel');
    await click(page, '#btn-clear');
    await take('clear');
    await open({ engine: { ready: false, error: 'missing' } });
    await page.emulateMedia({ colorScheme: scheme, reducedMotion: 'reduce' });
    await take('empty, no engine');
    return seen;
  }

  for (const scheme of ['dark', 'light']) {
    it(`keeps text at 4.5:1, control edges at 3:1 and text at 12 px in the ${scheme} scheme`, async () => {
      const seen = await everyState(scheme);
      assert.ok(seen.filter((s) => s.kind === 'text').length > 100, 'the states were measured');
      const low = seen.filter((s) => (s.kind === 'text' ? s.ratio < 4.5 : s.ratio < 3));
      assert.deepEqual(low.map((s) => `${s.state}: ${s.what} ${s.ratio}`), []);
      const small = seen.filter((s) => s.kind === 'text' && s.size < 12);
      assert.deepEqual(small.map((s) => `${s.state}: ${s.what} ${s.size}px`), []);
      // Light and dark are different palettes.
      const background = await page.$eval('body', (node) => getComputedStyle(node).backgroundColor);
      assert.equal(background, scheme === 'dark' ? 'rgb(20, 22, 27)' : 'rgb(245, 246, 248)');
    });

    it(`shows a focus ring of 3:1 on every tab stop in the ${scheme} scheme`, async () => {
      await open({ files: sampleQueue(), settings: { ...defaultSettings, lastOutputFolder: '/out' } });
      await page.emulateMedia({ colorScheme: scheme, reducedMotion: 'reduce' });
      await page.click('tr[data-id="f1"] td.name-cell');
      await page.click('tr[data-id="f1"] input');
      await settle(page);
      await page.focus('#btn-add-files');
      const rings = [];
      // Round the whole page once by Tab, measuring each stop as the key reaches it;
      // past the last stop the focus leaves the document for a step.
      for (let i = 0; i < 30; i += 1) {
        await page.keyboard.press('Tab');
        if (await page.evaluate(() => document.activeElement === document.body)) continue;
        rings.push(await measureFocusRing(page));
        if (await focusedId() === 'btn-add-files') break;
      }
      assert.ok(rings.length >= 12, `${rings.length} tab stops`);
      const weak = rings.filter((r) => !r || !r.ring || r.width < 2 || r.ratio < 3);
      assert.deepEqual(weak, []);
    });
  }

  it('keeps the name column and the table inside the window, at 960x600 and zoomed to 200%', async () => {
    const long = 'A long holiday file name that goes on and on IMG_0001.jpg';
    // A zoomed page lays out in fewer CSS pixels: 200% of 960x600 and of 1280x820.
    const cases = [[960, 600, 180], [480, 300, 110], [640, 410, 110]];
    for (const [width, height, nameWidth] of cases) {
      const files = Array.from({ length: 40 }, (_, i) => ({ ...sampleQueue()[i % 6], id: `f${i + 1}`, name: `${long}` }));
      await open({ files, settings: { ...defaultSettings, defaultProfile: 'custom', lastOutputFolder: '/out' } }, { width, height });
      await page.click('tr[data-id="f2"] td.name-cell');
      await page.click('tr[data-id="f2"] input');
      await page.check('#custom-categories input[value="gps"]');
      await click(page, '#btn-clean');
      const m = await page.evaluate(() => {
        const scroller = document.querySelector('.queue-scroll');
        const sideways = (node) => node.scrollWidth - node.clientWidth;
        const outside = [...document.querySelectorAll('button, select, input, label, h2, .status-badge')]
          .filter((node) => node.getClientRects().length > 0 && !node.closest('.hidden'))
          .filter((node) => node.getBoundingClientRect().right > document.documentElement.clientWidth + 0.5)
          .map((node) => node.id || node.textContent.trim());
        return {
          sideways: [sideways(document.documentElement), sideways(document.body), sideways(scroller)],
          name: document.querySelector('tr[data-id="f2"] td.name-cell').getBoundingClientRect().width,
          outside,
        };
      });
      assert.deepEqual(m.sideways, [0, 0, 0], `${width}x${height}: nothing scrolls sideways`);
      assert.ok(m.name >= nameWidth, `${width}x${height}: name column ${m.name}px`);
      assert.deepEqual(m.outside, [], `${width}x${height}: everything inside the window`);
    }
  });
});
