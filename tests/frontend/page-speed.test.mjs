// The page keeps up with ten thousand queued rows: during an add (a stream of
// "files:progress" reports, then the records) and during a clean (one
// "clean:progress" per file, then "clean:done") no stretch of its own work
// (one frame's drawing, or the handling of the events of one task) comes
// near 100 ms. The clean's events come far faster than the service sends
// them, fifty per task, so every frame has a burst to draw.
//
// The wall-clock long tasks and frame gaps are reported too, but the
// assertions are on the page's own work: on a busy two-core machine the wall
// clock also counts the time other processes take.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { click, settle, startHarness } from './page-harness.mjs';
import { defaultSettings, photoMetadata } from './fixtures.mjs';

const ROWS = 10000;
const ADDED = 1000;
const LIMIT_MS = 100;

let harness;
let page;

before(async () => {
  harness = await startHarness();
  page = await harness.openPage({ settings: { ...defaultSettings, lastOutputFolder: '/home/mara/Clean' } });
  // The records are built in the page: ten thousand are too many for the fake's stored config.
  await page.evaluate(([metadata, rows]) => {
    const other = metadata.filter((e) => e.category === 'other');
    window.__record = (id, n, cleaned) => {
      const name = cleaned ? `DSC_${n}_clean.jpg` : `DSC_${n}.jpg`;
      return {
        id, path: cleaned ? `/home/mara/Clean/${name}` : `/home/mara/Pictures/${name}`, name, ext: '.jpg',
        size: 3_000_000 + n * 7, status: cleaned ? 'metadata_found' : 'sensitive_metadata_found', writable: true,
        metadata: cleaned ? other : metadata, sensitiveCategories: cleaned ? null : ['gps', 'author', 'camera'],
      };
    };
    const files = Array.from({ length: rows }, (_, i) => window.__record(`f${i + 1}`, i + 1, false));
    window.__fake.deliver('files:added', { files, folderErrors: [], alreadyListed: 0, error: '' });
  }, [photoMetadata, ROWS]);
  await settle(page);
  assert.equal(await page.textContent('#queue-summary'), `${ROWS.toLocaleString('en-US')} files, ${ROWS.toLocaleString('en-US')} inspectable`);
  await page.click(`#queue-body tr[data-id="f2"] td.name-cell`);
  await settle(page);
});

after(async () => {
  const problems = page?.problems ?? [];
  await harness?.stop();
  assert.deepEqual(problems, [], 'the page logged no errors');
});

/**
 * Starts measuring in the page. The page's work is timed in stretches that
 * run without a break: the drawing of one frame (every animation-frame
 * callback), and the handling of the events delivered in one task. Events go
 * through meter.deliver, which times the page's handlers without the test's
 * own cost of building them, and meter.endTask closes a task's stretch.
 */
function startMeter() {
  return page.evaluate(() => {
    const meter = { task: 0, tasks: [], draws: [], longTasks: [], gaps: [], running: true };
    const raf = window.__raf ||= window.requestAnimationFrame.bind(window);
    let frameTime = null;
    let drawing = 0;
    const closeFrame = () => { if (frameTime !== null) meter.draws.push(drawing); };
    window.requestAnimationFrame = (callback) => raf((time) => {
      if (time !== frameTime) {
        closeFrame();
        frameTime = time;
        drawing = 0;
      }
      const start = performance.now();
      try {
        callback(time);
      } finally {
        drawing += performance.now() - start;
      }
    });
    meter.deliver = (name, ...items) => {
      const start = performance.now();
      window.__fake.deliver(name, ...items);
      meter.task += performance.now() - start;
    };
    meter.endTask = () => {
      meter.tasks.push(meter.task);
      meter.task = 0;
    };
    meter.observer = new PerformanceObserver((list) => {
      for (const task of list.getEntries()) meter.longTasks.push(task.duration);
    });
    meter.observer.observe({ type: 'longtask' });
    let last = performance.now();
    const watch = (time) => {
      meter.gaps.push(time - last);
      last = time;
      if (meter.running) raf(watch);
    };
    raf(watch);
    meter.stop = () => {
      meter.running = false;
      closeFrame();
      meter.observer.disconnect();
      window.requestAnimationFrame = raf;
      const most = (list) => Math.round(Math.max(0, ...list) * 10) / 10;
      return {
        frames: meter.draws.length,
        maxDraw: most(meter.draws),
        maxEvents: most(meter.tasks),
        longTasks: meter.longTasks.length,
        maxLongTask: most(meter.longTasks),
        maxFrameGap: most(meter.gaps),
      };
    };
    window.__meter = meter;
  });
}

async function stopMeter(t, what) {
  const figures = await page.evaluate(() => window.__meter.stop());
  t.diagnostic(`${what}: ${JSON.stringify(figures)}`);
  return figures;
}

/** Runs the body (given meter and i) count times in the page, batch times per task, and waits for the last batch. */
function inTasks(count, batch, send) {
  return page.evaluate(([n, size, body]) => new Promise((resolve, reject) => {
    const step = new Function('meter', 'i', body);
    let i = 0;
    const next = () => {
      try {
        for (let k = 0; k < size && i < n; k += 1, i += 1) step(window.__meter, i);
        window.__meter.endTask();
      } catch (err) {
        reject(err);
        return;
      }
      if (i < n) setTimeout(next, 0);
      else resolve();
    };
    next();
  }), [count, batch, send]);
}

describe('ten thousand rows', () => {
  it('keeps up with a clean reporting every file', async (t) => {
    await page.click('#select-all');
    await click(page, '#btn-clean');
    assert.equal(await page.textContent('#status-text'), `Cleaning 1 of ${ROWS.toLocaleString('en-US')}: DSC_1.jpg`);

    await startMeter();
    // Every seventh file is cancelled: a good many rows change their badge to "Not cleaned".
    await inTasks(ROWS, 50, `
      const n = i + 1;
      const cancelled = n % 7 === 0;
      const result = cancelled
        ? { fileId: 'f' + n, success: false, error: 'cancelled', cancelled: true, beforeCount: 0, afterCount: 0 }
        : { fileId: 'f' + n, success: true, outputPath: '/home/mara/Clean/DSC_' + n + '_clean.jpg',
            beforeCount: 16, afterCount: 2, remaining: [], inspection: window.__record('f' + n, n, true) };
      const file = cancelled
        ? { ...window.__record('f' + n, n, false), cleanError: 'cancelled', cleanCancelled: true }
        : result.inspection;
      (window.__results ||= []).push(result);
      meter.deliver('clean:progress', { index: i, total: ${ROWS}, result, file });`);
    const failed = Math.floor(ROWS / 7);
    const finish = `Cleaned ${(ROWS - failed).toLocaleString('en-US')} of ${ROWS.toLocaleString('en-US')} files. `
      + `${failed.toLocaleString('en-US')} were not cleaned (cancelled). Cleaned copies are in /home/mara/Clean.`;
    await page.evaluate((text) => {
      window.__meter.deliver('clean:done', {
        results: window.__results, text, copiesFolder: '/home/mara/Clean', backups: 0,
        total: window.__results.length, cleaned: window.__results.filter((r) => r.success).length,
        cancelled: window.__results.filter((r) => r.cancelled).length, failures: [],
      });
      window.__meter.endTask();
    }, finish);
    await settle(page);
    const figures = await stopMeter(t, 'clean');

    assert.equal(await page.textContent('#status-text'), finish);
    assert.equal(await page.textContent('#btn-status-action'), 'Open folder');
    assert.equal(await page.textContent('tr[data-id="f7"] .status-badge'), 'Not cleaned');
    assert.equal(await page.textContent('#inspector-title'), 'DSC_2_clean.jpg');
    assert.equal(await page.textContent('tr[data-id="f1"] td.name-cell'), 'DSC_1_clean.jpg');
    assert.equal(await page.$eval('#progress-fill', (el) => el.style.width), '0%');
    assert.equal(await page.$eval('#btn-cancel', (el) => el.classList.contains('hidden')), true);
    assert.ok(figures.frames > 10, `${figures.frames} frames were drawn during the clean`);
    assert.ok(figures.maxDraw < LIMIT_MS, `one frame's drawing took ${figures.maxDraw} ms`);
    assert.ok(figures.maxEvents < LIMIT_MS, `the events of one task took ${figures.maxEvents} ms`);
  });

  it('keeps up with an add reporting its progress and then its records', async (t) => {
    await startMeter();
    const widths = await page.evaluate(({ added }) => new Promise((resolve) => {
      const seen = [];
      let done = 0;
      // The bar is read once the frame after each report is drawn (the page's
      // own frame runs first: it asked for it during the report).
      const report = () => {
        window.__meter.deliver('files:progress', { done, total: added });
        window.__meter.endTask();
        window.__raf(() => {
          seen.push(document.getElementById('progress-fill').style.width);
          done += added / 20;
          if (done <= added) {
            setTimeout(report, 20);
            return;
          }
          const files = Array.from({ length: added }, (_, i) => window.__record(`g${i + 1}`, 20000 + i, false));
          window.__meter.deliver('files:added', { files, folderErrors: [], alreadyListed: 0, error: '' });
          window.__meter.endTask();
          resolve(seen);
        });
      };
      report();
    }), { added: ADDED });
    await settle(page);
    const figures = await stopMeter(t, 'add');

    // The last report ends a drop's add, and the bar empties.
    assert.deepEqual(widths, [...Array.from({ length: 20 }, (_, i) => `${i * 5}%`), '0%']);
    assert.equal(await page.textContent('#status-text'), `Added ${ADDED.toLocaleString('en-US')} files.`);
    assert.equal(await page.textContent('#queue-summary'), `${(ROWS + ADDED).toLocaleString('en-US')} files, ${(ROWS + ADDED).toLocaleString('en-US')} inspectable`);
    assert.ok(figures.frames > 10, `${figures.frames} frames were drawn during the add`);
    assert.ok(figures.maxDraw < LIMIT_MS, `one frame's drawing took ${figures.maxDraw} ms`);
    assert.ok(figures.maxEvents < LIMIT_MS, `the events of one task took ${figures.maxEvents} ms`);
  });
});
