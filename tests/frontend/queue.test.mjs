// The queue as a person meets it, in Debian's chromium against the fake
// bridge: rows that arrive while an add runs, the filter, the keys that move
// through a long list, what the live region says, the PDF note, and the
// columns at 300% zoom.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { calls, click, emit, settle, usePageHarness } from './page-harness.mjs';
import {
  cancelledClean, cleanedPhotoResult, defaultSettings, failedClean, fileRecord, finished, sampleQueue,
} from './fixtures.mjs';

let page;
const browser = usePageHarness();

async function open(config, viewport) {
  page = await browser.open(config, viewport);
  return page;
}

const rowIds = () => page.$$eval('#queue-body tr', (rows) => rows.map((r) => r.dataset.id));
const isHidden = (selector) => page.$eval(selector, (node) => node.classList.contains('hidden'));

async function press(key) {
  await page.keyboard.press(key);
  await settle(page);
}

/** n plain JPEG records, f1 to fn. */
function manyRecords(n, from = 1) {
  return Array.from({ length: n }, (_, i) => fileRecord({
    id: `f${from + i}`, path: `/home/mara/Pictures/DSC_${String(from + i).padStart(5, '0')}.jpg`, size: 1000, status: 'metadata_found',
  }));
}

/** Records every text the live region is given, from now on: one entry per change of its content. */
function recordLiveRegion() {
  return page.evaluate(() => {
    const node = document.getElementById('live-region');
    window.__spoken = [];
    window.__liveNode = node;
    new MutationObserver(() => window.__spoken.push(node.textContent)).observe(node, { childList: true, characterData: true, subtree: true });
  });
}

function spoken() {
  return page.evaluate(() => ({
    texts: window.__spoken.filter((text) => text !== ''),
    sameNode: document.getElementById('live-region') === window.__liveNode,
  }));
}

describe('an add that streams its rows', () => {
  it('shows each report\'s rows at once, counts in the empty list, and takes each row once', async () => {
    const queue = manyRecords(6);
    await open({ hold: ['AddFolderDialog'], answers: { AddFolderDialog: [{ files: queue }] } });
    await click(page, '#btn-add-folder');
    assert.equal(await page.textContent('#empty-reading'), '', 'no count before the first report');
    assert.equal(await page.isVisible('#empty-reading'), false);
    assert.equal(await page.isVisible('.empty-purpose'), true);

    await emit(page, 'files:progress', { done: 0, total: 1000, files: [] });
    assert.equal(await isHidden('#drop-hint'), false);
    assert.equal(await page.textContent('#empty-reading'), 'Reading 0 of 1,000 files...');
    assert.equal(await page.isVisible('.empty-purpose'), true, 'the empty queue still says what it is for');

    await emit(page, 'files:progress', { done: 230, total: 1000, files: queue.slice(0, 2) });
    assert.deepEqual(await rowIds(), ['f1', 'f2'], 'rows before the add ends');
    assert.equal(await isHidden('#drop-hint'), true);
    assert.equal(await page.textContent('#status-text'), 'Reading 230 of 1,000 files...');
    await emit(page, 'files:progress', { done: 600, total: 1000, files: queue.slice(2, 5) });
    assert.deepEqual(await rowIds(), ['f1', 'f2', 'f3', 'f4', 'f5']);

    // The filter works while the add goes on, on the rows that come later too.
    await page.fill('#queue-filter', 'DSC_0000');
    await settle(page);
    await page.fill('#queue-filter', '00006');
    await settle(page);
    assert.deepEqual(await rowIds(), []);
    assert.equal(await page.textContent('#empty-reading'), 'No file matches the filter.');
    assert.deepEqual(await page.$$eval('#drop-hint > *', (nodes) => nodes.filter((node) => node.getClientRects().length > 0)
      .map((node) => node.id || node.className)), ['empty-reading'], 'a filtered list shows its line alone');
    await emit(page, 'files:progress', { done: 1000, total: 1000, files: queue.slice(5) });
    assert.deepEqual(await rowIds(), ['f6']);
    await page.fill('#queue-filter', '');
    await settle(page);

    // The answer repeats every row: none is added twice.
    await page.evaluate(() => window.__fake.release('AddFolderDialog'));
    await settle(page);
    assert.deepEqual(await rowIds(), ['f1', 'f2', 'f3', 'f4', 'f5', 'f6']);
    assert.equal(await page.textContent('#status-text'), 'Added 6 files.');
    assert.equal(await page.textContent('#queue-summary'), '6 files, 6 inspectable');
  });

  it('counts a drop\'s streamed rows in its "Added" line', async () => {
    const queue = manyRecords(3);
    await open({});
    await emit(page, 'files:progress', { done: 2, total: 3, files: queue.slice(0, 2) });
    await emit(page, 'files:added', { files: queue, folderErrors: [], alreadyListed: 0, error: '' });
    assert.deepEqual(await rowIds(), ['f1', 'f2', 'f3']);
    assert.equal(await page.textContent('#status-text'), 'Added 3 files.');
  });
});

describe('the queue\'s filter', () => {
  it('shows the rows whose name or status holds the text, and the keys and ticks act on those only', async () => {
    const queue = sampleQueue();
    await open({ files: queue });
    await page.fill('#queue-filter', 'sensitive');
    await settle(page);
    assert.deepEqual(await rowIds(), ['f1', 'f2', 'f6']);
    assert.equal(await page.textContent('#queue-summary'), '3 of 6 files shown');

    await page.focus('#queue-grid');
    await press('End');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.id), 'f6');
    await press('ArrowUp');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.id), 'f2');
    await press('Control+a');
    assert.deepEqual(await page.$$eval('#queue-body input:checked', (b) => b.map((x) => x.closest('tr').dataset.id)), ['f1', 'f2', 'f6']);
    await page.fill('#queue-filter', 'JPG');
    await settle(page);
    assert.deepEqual(await rowIds(), ['f1', 'f5', 'f6']);
    assert.equal(await page.textContent('#btn-clean'), 'Clean 3 files', 'ticks of hidden rows stay');
    await page.fill('#queue-filter', '');
    await settle(page);
    assert.deepEqual(await rowIds(), ['f1', 'f2', 'f3', 'f4', 'f5', 'f6']);
  });
});

describe('moving through a long list', () => {
  it('scrolls the row each key moves to fully into view, zoomed too', async () => {
    // A zoomed window: 200% of 1280x820.
    await open({}, { width: 640, height: 410 });
    await page.evaluate((files) => window.__fake.deliver('files:added', { files, folderErrors: [], alreadyListed: 0, error: '' }), manyRecords(1000));
    await settle(page);
    await page.focus('#queue-grid');
    await settle(page);
    /** Where the focused row stands against the part of the list not under the header. */
    const where = () => page.evaluate(() => {
      const row = document.activeElement.closest('tr');
      const scroller = document.querySelector('.queue-scroll');
      const box = scroller.getBoundingClientRect();
      const top = box.top + scroller.clientTop + document.querySelector('.queue-table thead').getBoundingClientRect().height;
      const bottom = box.top + scroller.clientTop + scroller.clientHeight;
      const r = row.getBoundingClientRect();
      return { id: row.dataset.id, inView: r.top >= top - 0.5 && r.bottom <= bottom + 0.5 };
    });
    const steps = [['End', 'f1000'], ['PageUp', 'f990'], ['Home', 'f1'], ['PageDown', 'f11'], ['End', 'f1000'], ['ArrowUp', 'f999']];
    for (const [key, id] of steps) {
      await press(key);
      await settle(page);
      assert.deepEqual(await where(), { id, inView: true }, key);
    }
  });
});

describe('what the live region says', () => {
  it('says one short sentence per change, in the same node, and never the long lines', async () => {
    const queue = sampleQueue();
    const long = `${'Cleaned 1 of 3 files. '}${'Removed a stale work file left by a clean that was interrupted. '.repeat(40)}`;
    await open({
      files: queue.slice(0, 3),
      settings: { ...defaultSettings, lastOutputFolder: '/out' },
      answers: { AddFilesDialog: [{ files: queue.slice(3, 6) }] },
    });
    await recordLiveRegion();
    await click(page, '#btn-add-files');
    await page.click('tr[data-id="f4"] td.name-cell');
    await page.focus('#queue-grid');
    await press('Delete');
    for (const id of ['f1', 'f2', 'f3']) await page.click(`tr[data-id="${id}"] input`);
    await click(page, '#btn-clean');
    const first = cleanedPhotoResult();
    await emit(page, 'clean:progress', { index: 0, total: 3, result: first, file: first.inspection });
    await emit(page, 'clean:progress', { index: 1, total: 3, ...failedClean(queue[1], 'The file is damaged (ExifTool: Not a valid PDF).') });
    await emit(page, 'clean:progress', { index: 2, total: 3, ...cancelledClean(queue[2]) });
    await emit(page, 'clean:done', finished(long, { total: 3, cleaned: 1, cancelled: 1, copiesFolder: '/out' }));

    const { texts, sameNode } = await spoken();
    assert.ok(sameNode, 'the same node all along');
    assert.deepEqual(texts, [
      'Added 3 files.',
      // The click on its name inspects the file.
      'Inspecting notes.txt: this file type is not supported.',
      'Removed 1 file. Undo with Ctrl+Z.',
      'Cleaning 3 files.',
      'Cleaned 1 of 3 files.',
    ]);
    assert.equal(await page.textContent('#status-text'), long, 'the status line keeps the service\'s whole line');
  });
});

describe('the PDF note', () => {
  it('shows only while a PDF is queued', async () => {
    const queue = sampleQueue();
    await open({ files: [queue[0], queue[2]], answers: { AddFilesDialog: [{ files: [queue[1]] }] } });
    assert.equal(await isHidden('.pdf-warning'), true);
    await click(page, '#btn-add-files');
    assert.equal(await isHidden('.pdf-warning'), false);
    await page.focus('tr[data-id="f2"]');
    await press('Delete');
    assert.deepEqual(await calls(page, 'RemoveFiles'), [[['f2']]]);
    assert.equal(await isHidden('.pdf-warning'), true);
  });
});

describe('zoomed to 300%', () => {
  it('cuts no text without an ellipsis and keeps every status in sight', async () => {
    const queue = sampleQueue();
    const first = cleanedPhotoResult();
    queue[0] = first.inspection;
    queue[1] = failedClean(queue[1], 'The file is damaged (ExifTool: Not a valid PDF).').file;
    queue.push(fileRecord({
      id: 'f7', path: '/home/mara/Pictures/A holiday file with a long name IMG_0001.jpg', size: 123456789, status: 'sensitive_metadata_found',
    }));
    // 300% of 1280x820 lays out in a third of the CSS pixels.
    await open({ files: queue }, { width: 427, height: 273 });
    const cells = await page.$$eval('#queue-body td', (tds) => tds.map((td) => {
      const style = getComputedStyle(td);
      const badge = td.querySelector('.status-badge');
      const name = td.querySelector('.name-text');
      const cut = (node) => node.scrollWidth > node.clientWidth + 0.5;
      const visible = (node) => {
        const r = node.getBoundingClientRect();
        return r.width > 0 && r.right <= document.documentElement.clientWidth + 0.5;
      };
      return {
        text: td.textContent,
        hidden: style.display === 'none',
        cutWithoutEllipsis: (cut(td) && style.textOverflow !== 'ellipsis')
          || (badge !== null && cut(badge) && getComputedStyle(badge).textOverflow !== 'ellipsis')
          || (name !== null && cut(name) && getComputedStyle(name).textOverflow !== 'ellipsis'),
        badgeShown: badge === null || (visible(badge) && badge.getBoundingClientRect().width >= 40),
      };
    }));
    const shown = cells.filter((c) => !c.hidden);
    assert.ok(shown.length >= 7 * 4, `${shown.length} cells drawn`);
    assert.deepEqual(shown.filter((c) => c.cutWithoutEllipsis).map((c) => c.text), []);
    assert.deepEqual(shown.filter((c) => !c.badgeShown).map((c) => c.text), []);
    const sideways = await page.$eval('.queue-scroll', (node) => node.scrollWidth - node.clientWidth);
    assert.equal(sideways, 0);
  });
});
