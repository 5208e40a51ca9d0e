// The inspector, the first start and the shortcuts list, in Debian's chromium
// against the fake bridge: the values as one list for the keyboard, what is
// announced, coordinates in decimal degrees, the picture, the empty queue and
// the profiles' descriptions.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { measurePage } from './contrast.mjs';
import { calls, click, settle, usePageHarness } from './page-harness.mjs';
import { defaultSettings, entry, fileRecord, sampleQueue } from './fixtures.mjs';
import { makePng } from './server.mjs';

let page;
const browser = usePageHarness();

async function open(config, viewport) {
  page = await browser.open(config, viewport);
  return page;
}

const status = () => page.textContent('#status-text');
const spoken = () => page.textContent('#live-region');
const isHidden = (selector) => page.$eval(selector, (node) => node.classList.contains('hidden'));
const focusedId = () => page.evaluate(() => document.activeElement.closest('tr')?.dataset.id ?? document.activeElement.id);

async function press(key) {
  await page.keyboard.press(key);
  await settle(page);
}

async function inspect(id) {
  await page.click(`#queue-body tr[data-id="${id}"] td.name-cell`);
  await settle(page);
}

/** The value the list's keys are on: its Group:Tag, and whether it alone is marked selected. */
function current() {
  return page.evaluate(() => {
    const list = document.querySelector('#inspector-body [role="listbox"]');
    const option = document.getElementById(list.getAttribute('aria-activedescendant'));
    const selected = [...list.querySelectorAll('[role="option"][aria-selected="true"]')];
    return {
      tag: option.querySelector('.meta-tag').textContent,
      alone: selected.length === 1 && selected[0] === option,
      focused: document.activeElement === list,
    };
  });
}

/** The clipboard as the system holds it. */
const clipboard = () => page.evaluate(() => navigator.clipboard.readText());

/** A record whose values are given as [group, tag, value, category]; labels are the tags. */
function record(id, name, values) {
  const metadata = values.map(([group, tag, value, category]) => entry(group, tag, tag, value, category));
  return fileRecord({ id, path: `/home/mara/${name}`, size: 100, status: 'sensitive_metadata_found', metadata });
}

describe('the values for the keyboard', () => {
  it('are one Tab stop that the arrows move in and Ctrl+C copies from', async () => {
    await open({ files: sampleQueue() });
    await inspect('f1');
    // From the filter, Tab reaches the raw switch, then the list once, then leaves the pane.
    await page.focus('#metadata-search');
    const stops = [];
    for (let i = 0; i < 4; i += 1) {
      await press('Tab');
      stops.push(await page.evaluate(() => {
        const node = document.activeElement;
        return node.getAttribute('role') === 'listbox' ? 'list' : node.id || node.tagName;
      }));
    }
    assert.deepEqual(stops.slice(0, 2), ['show-raw-values', 'list']);
    assert.ok(!stops.slice(2).includes('list'), stops.join(' '));
    assert.equal(await page.$$eval('#inspector-body [tabindex="0"], #inspector-body button', (nodes) =>
      nodes.filter((node) => node.tabIndex >= 0).length), 1, 'only the list takes Tab');
    assert.equal(await page.getAttribute('#inspector-body [role="listbox"]', 'aria-label'), 'Metadata of photo.jpg');

    await page.focus('#inspector-body [role="listbox"]');
    // The photo's groups in catalog order: GPS first, with the GPS group's own entries before the computed ones.
    const steps = [
      [null, 'GPS:GPSAltitude'],
      ['ArrowDown', 'GPS:GPSAltitudeRef'],
      ['ArrowUp', 'GPS:GPSAltitude'],
      ['ArrowUp', 'GPS:GPSAltitude'], // the first stays
      ['PageDown', 'Composite:GPSDateTime'], // ten on
      ['End', 'Composite:Megapixels'],
      ['ArrowDown', 'Composite:Megapixels'], // the last stays
      ['PageUp', 'IFD0:XResolution'],
      ['Home', 'GPS:GPSAltitude'],
    ];
    for (const [key, tag] of steps) {
      if (key) await press(key);
      assert.deepEqual(await current(), { tag, alone: true, focused: true }, `${key}: ${tag}`);
    }

    await page.evaluate(() => navigator.clipboard.writeText('before'));
    for (let i = 0; i < 15; i += 1) await press('ArrowDown');
    assert.equal((await current()).tag, 'IFD0:Artist');
    await press('Control+c');
    await page.waitForFunction(() => document.getElementById('status-text').textContent.startsWith('Copied'));
    assert.equal(await clipboard(), 'Jane Doe');
    assert.equal(await status(), 'Copied Artist value to clipboard.');
    assert.equal(await focusedId(), '', 'the list keeps the focus');
    assert.equal((await current()).focused, true);
  });

  it('keeps the focus when Ctrl+C falls back on the selection copy', async () => {
    await open({ files: sampleQueue() });
    await inspect('f1');
    await page.evaluate(() => Object.defineProperty(navigator, 'clipboard', { value: undefined, configurable: true }));
    await page.focus('#inspector-body [role="listbox"]');
    await press('ArrowDown');
    await press('Control+c');
    await page.waitForFunction(() => document.getElementById('status-text').textContent.startsWith('Copied'));
    assert.equal(await status(), 'Copied GPSAltitudeRef value to clipboard.');
    assert.deepEqual(await current(), { tag: 'GPS:GPSAltitudeRef', alone: true, focused: true });
    const copied = await page.evaluate(() => Clipboard.prototype.readText.call(
      Object.getOwnPropertyDescriptor(Navigator.prototype, 'clipboard').get.call(navigator)));
    assert.equal(copied, 'Above Sea Level');
  });

  it('keeps its place when the filter redraws it, and is what F6 reaches', async () => {
    await open({ files: sampleQueue() });
    await inspect('f1');
    await page.focus('#queue-grid');
    await press('F6');
    assert.equal((await current()).focused, true, 'F6 lands on the list');
    await press('End');
    await page.fill('#metadata-search', 'e');
    await settle(page);
    assert.equal((await current()).tag, 'Composite:Megapixels', 'the same value after the redraw');
    await page.fill('#metadata-search', 'serial');
    await settle(page);
    assert.equal((await current()).tag, 'ExifIFD:SerialNumber', 'the first value when the old one is filtered away');
  });

  it('copies with the mouse through a button that is no Tab stop', async () => {
    await open({ files: sampleQueue() });
    await inspect('f1');
    const button = '.meta-row:has(.meta-tag:text-is("IFD0:Model")) .meta-copy';
    assert.equal(await page.$eval(button, (node) => node.tabIndex), -1);
    await page.hover('.meta-row:has(.meta-tag:text-is("IFD0:Model"))');
    assert.equal(await page.$eval(button, (node) => getComputedStyle(node).opacity), '1', 'shown on the hovered value');
    assert.equal(await page.$eval('.meta-row:has(.meta-tag:text-is("IFD0:Make")) .meta-copy',
      (node) => getComputedStyle(node).opacity), '0', 'hidden on the others');
    await page.click(button);
    await page.waitForFunction(() => document.getElementById('status-text').textContent.startsWith('Copied'));
    assert.equal(await clipboard(), 'Canon EOS 5D');
    assert.equal((await current()).tag, 'IFD0:Model', 'the clicked value becomes the current one');
  });
});

describe('announcing an inspection', () => {
  it('says the file, its entries and how many are sensitive, in the live region', async () => {
    const one = record('g1', 'one.jpg', [['IFD0', 'Make', 'Canon', 'camera']]);
    const three = record('g2', 'three.png', [['PNG', 'BitDepth', '8', 'other'], ['PNG', 'Gamma', '2.2', 'other'],
      ['PNG', 'Author', 'Mara', 'author']]);
    const blank = fileRecord({ id: 'g3', path: '/home/mara/blank.jpg', size: 22, status: 'clean' });
    const many = record('g4', 'many.tif', Array.from({ length: 1200 }, (_, i) =>
      [`XMP-x${i}`, 'Tag', String(i), i < 1001 ? 'comments' : 'other']));
    await open({ files: [...sampleQueue(), one, three, blank, many] });
    assert.deepEqual(await page.$eval('#live-region', (node) => [node.getAttribute('role'), node.getAttribute('aria-live')]),
      ['status', 'polite']);
    const cases = [
      ['f1', 'Inspecting photo.jpg: 61 entries, 45 sensitive.'], // 16 of them are Other
      ['g1', 'Inspecting one.jpg: 1 entry, 1 sensitive.'],
      ['g2', 'Inspecting three.png: 3 entries, 1 sensitive.'],
      ['g3', 'Inspecting blank.jpg: no metadata found.'],
      ['f4', 'Inspecting notes.txt: this file type is not supported.'],
      ['g4', 'Inspecting many.tif: 1,200 entries, 1,001 sensitive.'],
    ];
    for (const [id, said] of cases) {
      await inspect(id);
      assert.equal(await spoken(), said, id);
      assert.equal(await status(), 'Ready.', 'the status line is left as it was');
    }
    assert.deepEqual(await page.$$eval('.meta-group-title', (titles) => titles.map((t) => t.textContent)),
      ['Comments / Descriptions (1,001)', 'Other (199)']);
    // Clicking the inspected file again says nothing new.
    await inspect('f4');
    await page.evaluate(() => { document.getElementById('live-region').textContent = 'quiet'; });
    await inspect('f4');
    assert.equal(await spoken(), 'quiet');
  });
});

describe('coordinates', () => {
  /** Each GPS value as shown: [Group:Tag, value, its tooltip, computed badge]. */
  function gpsLines() {
    return page.$$eval('.meta-row', (rows) => rows
      .filter((row) => /GPS(Latitude|Longitude|Position|Altitude)$/.test(row.querySelector('.meta-tag').textContent))
      .map((row) => [
        row.querySelector('.meta-tag').textContent,
        row.querySelector('.meta-value').textContent,
        row.querySelector('.meta-value').getAttribute('title'),
        row.querySelector('.meta-computed')?.textContent ?? '',
      ]));
  }

  it('reads in decimal degrees, with the raw value on request and in the copy', async () => {
    await open({ files: sampleQueue() });
    await inspect('f1');
    const raw = { lat: '48 deg 51\' 30.24"', lon: '2 deg 17\' 40.20"' };
    assert.deepEqual(await gpsLines(), [
      ['GPS:GPSAltitude', '35.5 m', null, ''],
      ['GPS:GPSLatitude', '48.8584\u00b0 N', raw.lat, ''], // the hemisphere from GPS:GPSLatitudeRef
      ['GPS:GPSLongitude', '2.2945\u00b0 E', raw.lon, ''],
      ['Composite:GPSAltitude', '35.5 m Above Sea Level', null, 'computed'],
      ['Composite:GPSLatitude', '48.8584\u00b0 N', `${raw.lat} N`, 'computed'],
      ['Composite:GPSLongitude', '2.2945\u00b0 E', `${raw.lon} E`, 'computed'],
      ['Composite:GPSPosition', '48.8584\u00b0 N, 2.2945\u00b0 E', `${raw.lat} N, ${raw.lon} E`, 'computed'],
    ]);
    assert.equal(await page.$eval('.meta-row:has(.meta-tag:text-is("Composite:GPSPosition"))', (row) =>
      row.getAttribute('aria-label')),
    'GPS Position (Composite:GPSPosition): 48.8584\u00b0 N, 2.2945\u00b0 E, computed from the entries above, sensitive');

    await page.evaluate(() => navigator.clipboard.writeText('before'));
    await page.click('.meta-row:has(.meta-tag:text-is("Composite:GPSPosition")) .meta-copy');
    await page.waitForFunction(() => document.getElementById('status-text').textContent.startsWith('Copied'));
    assert.equal(await clipboard(), `48.8584\u00b0 N, 2.2945\u00b0 E (${raw.lat} N, ${raw.lon} E)`);

    await page.check('#show-raw-values');
    await settle(page);
    const shown = await gpsLines();
    assert.deepEqual(shown.map((line) => line[1]), [
      '35.5 m', raw.lat, raw.lon, '35.5 m Above Sea Level', `${raw.lat} N`, `${raw.lon} E`, `${raw.lat} N, ${raw.lon} E`,
    ]);
    assert.equal(shown[6][2], '48.8584\u00b0 N, 2.2945\u00b0 E', 'the decimal reading in the tooltip');
  });

  it('offers the raw switch only where a coordinate was converted', async () => {
    await open({ files: sampleQueue() });
    await inspect('f3');
    assert.equal(await page.$eval('#show-raw-values', (box) => box.closest('label').classList.contains('hidden')), true);
    await inspect('f2');
    assert.equal(await page.$eval('#show-raw-values', (box) => box.closest('label').classList.contains('hidden')), false);
  });

  it('marks only ExifTool\'s computed entries, after the ones they come from', async () => {
    await open({ files: sampleQueue() });
    await inspect('f1');
    const marks = await page.$$eval('.meta-group', (groups) => groups.map((group) =>
      [...group.querySelectorAll('.meta-row')].map((row) =>
        `${row.querySelector('.meta-tag').textContent.split(':')[0]}${row.querySelector('.meta-computed') ? '*' : ''}`)));
    for (const group of marks) {
      const first = group.findIndex((tag) => tag.endsWith('*'));
      const tail = first < 0 ? [] : group.slice(first);
      assert.ok(tail.every((tag) => tag === 'Composite*'), group.join(' '));
      assert.ok(!group.slice(0, first < 0 ? group.length : first).some((tag) => tag.startsWith('Composite')), group.join(' '));
    }
    assert.equal(marks.flat().filter((tag) => tag === 'Composite*').length, 8);
    assert.equal(await page.getAttribute('.meta-computed', 'title'), 'Computed from the entries above');
  });
});

describe('the picture', () => {
  it('is shown once loaded, and left out for a file without one', async () => {
    await open({ files: sampleQueue(), thumbnails: ['f1'] });
    await inspect('f1');
    await page.waitForSelector('#inspector-picture img', { state: 'visible' });
    assert.deepEqual(await page.$eval('#inspector-picture img', (img) =>
      [img.alt, new URL(img.src).pathname, img.naturalWidth, img.naturalHeight, img.complete]),
    ['Picture of photo.jpg', '/thumbnail/f1', 24, 16, true]);
    assert.equal(await isHidden('#inspector-picture'), false);

    await inspect('f2');
    await page.waitForFunction(() => document.querySelector('#inspector-picture img') === null);
    // The answer for f2 was a 404: nothing is shown, however long it is waited for.
    await page.waitForTimeout(200);
    assert.equal(await page.$('#inspector-picture img'), null);
    assert.equal(await isHidden('#inspector-picture'), true);
    assert.equal(await page.$$eval('img', (images) => images.length), 0, 'no broken picture anywhere');

    await inspect('f1');
    await page.waitForSelector('#inspector-picture img', { state: 'visible' });
  });

  it('shows nothing while the picture is on its way', async () => {
    await open({ files: sampleQueue() });
    for (const [id, answer] of [['f2', { status: 200, contentType: 'image/png', body: makePng(8, 8) }], ['f3', { status: 404 }]]) {
      let answerNow;
      let asking;
      const asked = new Promise((resolve) => { asking = resolve; });
      await page.route(`**/thumbnail/${id}`, (route) => {
        answerNow = () => route.fulfill(answer);
        asking();
      });
      await inspect(id);
      await asked;
      await page.waitForTimeout(100);
      assert.equal(await page.$('#inspector-picture img'), null, `${id}: no picture before the answer`);
      assert.equal(await isHidden('#inspector-picture'), true);
      await answerNow();
      if (answer.status === 200) {
        await page.waitForSelector('#inspector-picture img', { state: 'visible' });
        assert.equal(await page.getAttribute('#inspector-picture img', 'alt'), 'Picture of doc.pdf');
      } else {
        await page.waitForTimeout(100);
        assert.equal(await page.$('#inspector-picture img'), null, `${id}: none after a 404`);
        assert.equal(await isHidden('#inspector-picture'), true);
      }
      await page.unroute(`**/thumbnail/${id}`);
    }
  });
});

describe('the first start', () => {
  it('says what the app is for and adds from its own buttons', async () => {
    await open({});
    assert.equal(await isHidden('#drop-hint'), false);
    assert.equal(await page.textContent('#drop-hint .empty-purpose'),
      'Nimbrel finds the hidden metadata in your photos, videos, PDFs and documents, and removes it.');
    assert.deepEqual(await page.$$eval('#drop-hint button', (buttons) => buttons.map((b) => [b.textContent, b.disabled])),
      [['Add Files...', false], ['Add Folder...', false]]);
    assert.equal(await page.$eval('#empty-reading', (node) => node.getClientRects().length), 0, 'no reading line while empty');

    await click(page, '#btn-empty-add-files');
    assert.equal((await calls(page, 'AddFilesDialog')).length, 1);
    assert.equal(await status(), 'Ready.', 'a cancelled dialog says nothing');
    // Reached by Tab like any button, and passed by it.
    await page.focus('#btn-empty-add-files');
    await press('Tab');
    assert.equal(await focusedId(), 'btn-empty-add-folder');
    await press('Enter');
    assert.equal((await calls(page, 'AddFolderDialog')).length, 1);
    await press('Tab');
    assert.notEqual(await focusedId(), 'btn-empty-add-files');

    await page.evaluate(() => { document.getElementById('empty-reading').textContent = 'Reading 230 of 1,000 files...'; });
    assert.ok(await page.$eval('#empty-reading', (node) => node.getClientRects().length > 0), 'shown once filled');
  });

  it('goes once the list has files', async () => {
    await open({ files: sampleQueue() });
    assert.equal(await isHidden('#drop-hint'), true);
    assert.equal(await page.$$eval('#drop-hint button', (buttons) => buttons.filter((b) => b.getClientRects().length > 0).length), 0);
  });
});

describe('the profiles', () => {
  it('describe themselves in one line under the toolbar', async () => {
    await open({ settings: { ...defaultSettings, defaultProfile: 'privacy' } });
    assert.equal(await page.getAttribute('#profile-select', 'aria-describedby'), 'profile-description');
    const cases = [
      ['privacy', 'Removes GPS, people, camera, software, company and comments; timestamps too unless kept in Settings.', true],
      ['all', 'Removes everything that can be removed; the picture\'s orientation and colour profile stay.', true],
      ['custom', 'Removes only the categories you tick.', false],
    ];
    for (const [profile, line, stripHidden] of cases) {
      await page.selectOption('#profile-select', profile);
      await settle(page);
      assert.equal(await page.textContent('#profile-description'), line, profile);
      assert.equal(await isHidden('#custom-categories'), stripHidden, profile);
      // Above the strip.
      assert.equal(await page.$eval('#profile-description', (node) => node.nextElementSibling.id), 'custom-categories');
    }
  });
});

describe('the shortcuts list', () => {
  const expected = [
    ['Ctrl+O', 'Add files'],
    ['Ctrl+Shift+O', 'Add folder'],
    ['Ctrl+F', 'Filter the list (from the queue) or the metadata (from the inspector)'],
    ['Ctrl+A', 'Tick all files (again: untick)'],
    ['Space', 'Tick the focused file'],
    ['Enter', 'Inspect the focused file'],
    ['Up/Down/Home/End/Page Up/Page Down', 'Move in the list'],
    ['Delete', 'Remove the ticked (or focused) files'],
    ['Ctrl+Z', 'Undo the last removal'],
    ['Ctrl+C', 'Copy the focused value (inspector)'],
    ['F6 / Shift+F6', 'Next / previous region'],
    ['F1 or Ctrl+?', 'This list of shortcuts'],
    ['Escape', 'Close the dialog or clear the filter'],
  ];

  it('opens with F1 and with Ctrl+?, lists the keys, and gives the focus back when closed', async () => {
    await open({ files: sampleQueue() });
    const ways = [
      ['F1', 'Escape', 'btn-settings'],
      ['Control+Shift+Slash', 'Escape', 'f2'],
      ['Control+?', 'close', 'btn-add-files'],
    ];
    for (const [key, closeBy, opener] of ways) {
      if (opener.startsWith('f')) {
        await page.focus('#queue-grid');
        await press('ArrowDown');
      } else {
        await page.focus(`#${opener}`);
      }
      await press(key);
      assert.equal(await isHidden('#shortcuts-modal'), false, key);
      assert.equal(await page.getAttribute('#shortcuts-modal', 'role'), 'dialog');
      assert.equal(await page.textContent('#shortcuts-heading'), 'Keyboard shortcuts');
      assert.equal(await focusedId(), 'btn-shortcuts-close', `${key}: the focus is in the dialog`);
      assert.equal(await page.$eval('#app', (node) => node.inert), true, 'nothing behind it is reached');
      const listed = await page.$$eval('#shortcuts-modal dt', (terms) =>
        terms.map((dt) => [dt.textContent.trim(), dt.nextElementSibling.textContent.trim()]));
      assert.deepEqual(listed, expected);
      if (closeBy === 'Escape') await press('Escape');
      else await click(page, '#btn-shortcuts-close');
      assert.equal(await isHidden('#shortcuts-modal'), true, `${key}: closed by ${closeBy}`);
      assert.equal(await focusedId(), opener, `${key}: the focus is back`);
    }
  });

  it('keeps its text, the list and the empty queue at 4.5:1 and 12 px in both schemes', async () => {
    for (const scheme of ['dark', 'light']) {
      await open({});
      await page.emulateMedia({ colorScheme: scheme, reducedMotion: 'reduce' });
      const empty = await measurePage(page);
      await open({ files: sampleQueue(), thumbnails: ['f1'] });
      await page.emulateMedia({ colorScheme: scheme, reducedMotion: 'reduce' });
      await inspect('f1');
      await page.waitForSelector('#inspector-picture img', { state: 'visible' });
      await page.focus('#inspector-body [role="listbox"]');
      await press('End');
      const inspected = await measurePage(page);
      await press('F1');
      const dialog = await measurePage(page);
      const texts = [...empty.texts, ...inspected.texts, ...dialog.texts];
      assert.ok(texts.some((t) => t.what.startsWith('kbd')) && texts.some((t) => t.what.includes('meta-computed')));
      assert.deepEqual(texts.filter((t) => t.ratio < 4.5 || t.size < 12).map((t) => `${t.what} ${t.ratio} ${t.size}px`), [], scheme);
    }
  });

  it('does not open over another dialog, nor from F1 with a modifier', async () => {
    await open({ files: sampleQueue() });
    await page.focus('#queue-grid');
    await press('Shift+F1');
    assert.equal(await isHidden('#shortcuts-modal'), true);
    await click(page, '#btn-settings');
    await press('F1');
    assert.equal(await isHidden('#shortcuts-modal'), true);
    assert.equal(await isHidden('#settings-modal'), false);
  });
});
