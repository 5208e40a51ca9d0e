// Shared set-up for the browser tests and the screenshot script: one server,
// one browser and one tab, reloaded with a fresh fake bridge for every test.
import { after, afterEach, before } from 'node:test';
import assert from 'node:assert/strict';

import { serve } from './server.mjs';
import { launchBrowser } from './browser.mjs';
import { installFakeBridge } from './fake-bridge.mjs';
import { defaultSettings, readyEngine, serviceCatalog } from './fixtures.mjs';

const CONFIG_KEY = 'nimbrel-fake-config';

// Runs at document start of every load: installs the fake from the config
// that openPage left in the tab's session storage.
const initScript = `${installFakeBridge.toString()}
(() => {
  let raw = null;
  try { raw = sessionStorage.getItem(${JSON.stringify(CONFIG_KEY)}); } catch { /* about:blank */ }
  if (raw) installFakeBridge(JSON.parse(raw));
})();`;

export async function startHarness() {
  const server = await serve();
  const browser = await launchBrowser();
  // Dark unless a test asks for light: the palette the window opens with on most desktops.
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 }, colorScheme: 'dark' });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url });
  await context.addInitScript({ content: initScript });
  const page = await context.newPage();
  page.problems = [];
  page.on('pageerror', (err) => page.problems.push(`page error: ${err.message}`));
  // A file without a picture answers 404, and a picture asked for the file
  // inspected before is dropped: neither is a fault of the page.
  const isThumbnail = (url) => new URL(url ?? '', server.url).pathname.startsWith('/thumbnail/');
  page.on('console', (msg) => {
    if (msg.type() !== 'error') return;
    if (isThumbnail(msg.location().url) && /status of 404/.test(msg.text())) return;
    page.problems.push(`console error: ${msg.text()}`);
  });
  page.on('requestfailed', (req) => {
    if (isThumbnail(req.url()) && req.failure()?.errorText === 'net::ERR_ABORTED') return;
    page.problems.push(`request failed: ${req.url()}`);
  });
  await page.goto(`${server.url}/__blank`);

  /**
   * Loads the page with a fake bridge built from config ({ files, settings,
   * engine, catalog, suffixProblems, answers, failures, raw, hold }) and waits for start-up.
   * config.thumbnails names the row ids whose /thumbnail/ID answers a picture.
   */
  async function openPage(config = {}, viewport = { width: 1280, height: 820 }) {
    const { thumbnails = [], ...bridgeConfig } = config;
    server.thumbnails.clear();
    for (const id of thumbnails) server.thumbnails.add(id);
    const full = { settings: defaultSettings, engine: readyEngine, catalog: serviceCatalog, ...bridgeConfig };
    await page.setViewportSize(viewport);
    await page.evaluate(([key, value]) => sessionStorage.setItem(key, value), [CONFIG_KEY, JSON.stringify(full)]);
    page.problems = [];
    await page.goto(`${server.url}/index.html`);
    await page.waitForFunction(() => window.__fake && window.__fake.callsTo('GetFiles').length > 0);
    await settle(page);
    return page;
  }

  async function stop() {
    await context.close();
    await browser.close();
    await server.close();
  }

  return { server, browser, page, openPage, stop };
}

/**
 * Waits until every bridge call has been answered, the page has handled the
 * answers, and the frame that draws the result has run.
 */
export async function settle(page) {
  await page.waitForFunction(() => window.__fake.pending === 0);
  await nextFrame(page);
}

/** Waits for the page's next animation frame: what the page asked to draw before it is drawn. */
export async function nextFrame(page) {
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve())));
}

/** Emits a service event into the page and waits for what it triggers. */
export async function emit(page, name, ...items) {
  await page.evaluate(([n, i]) => window.__fake.emit(n, ...i), [name, items]);
  await settle(page);
}

export async function calls(page, method) {
  return page.evaluate((m) => window.__fake.callsTo(m), method);
}

/** Clicks and waits for the calls the click made. */
export async function click(page, selector) {
  await page.click(selector);
  await settle(page);
}

/**
 * One browser for the tests of a file: started before them and stopped after.
 * Each test opens its page through `open`; after the test, that page must
 * have logged no errors.
 */
export function usePageHarness() {
  let harness;
  let last = null;
  before(async () => {
    harness = await startHarness();
  });
  after(async () => {
    await harness?.stop();
  });
  afterEach(() => {
    if (!last) return;
    const problems = last.problems;
    last = null;
    assert.deepEqual(problems, [], 'the page logged no errors');
  });
  return {
    async open(config, viewport) {
      last = await harness.openPage(config, viewport);
      return last;
    },
  };
}
