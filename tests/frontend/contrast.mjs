// Contrast of what the page shows, read from the computed styles of the real
// elements and measured with the WCAG 2 formula. The functions run in the page.

// The WCAG 2 colour maths, written once; it runs in the page, so it reaches
// each measurement as an argument (see inPage).
function colourMaths() {
  const parse = (text) => {
    const m = /rgba?\(([^)]+)\)/.exec(text);
    if (!m) return null;
    const parts = m[1].split(/[ ,/]+/).filter(Boolean).map(Number);
    return [parts[0], parts[1], parts[2], parts.length > 3 ? parts[3] : 1];
  };
  const over = (top, bottom) => {
    const a = top[3];
    return [0, 1, 2].map((i) => top[i] * a + bottom[i] * (1 - a)).concat(1);
  };
  const luminance = (c) => {
    const lin = c.slice(0, 3).map((v) => {
      const s = v / 255;
      return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2];
  };
  const ratio = (a, b) => {
    const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return Math.round(((hi + 0.05) / (lo + 0.05)) * 100) / 100;
  };
  const hex = (c) => `#${c.slice(0, 3).map((v) => Math.round(v).toString(16).padStart(2, '0')).join('')}`;
  /** The colour behind node's own box: the backgrounds of its ancestors (not its own) over white. */
  const behind = (node, includeSelf) => {
    const chain = [];
    for (let at = includeSelf ? node : node.parentElement; at; at = at.parentElement) chain.push(at);
    let colour = [255, 255, 255, 1];
    for (const at of chain.reverse()) {
      const bg = parse(getComputedStyle(at).backgroundColor);
      if (bg && bg[3] > 0) colour = over(bg, colour);
    }
    return colour;
  };
  return { parse, over, ratio, hex, behind };
}

/** Runs measure(colourMaths()) in the page. */
function inPage(page, measure) {
  return page.evaluate(`(${measure})((${colourMaths})())`);
}

/**
 * Every visible text of the page with its colour and the colour behind it
 * (the backgrounds of its ancestors laid over each other), and the visual
 * boundary of every enabled control against what surrounds it. Disabled
 * controls are left out: WCAG sets no minimum for inactive components.
 */
export function measurePage(page) {
  return inPage(page, ({ parse, over, ratio, hex, behind }) => {
    const shown = (node) => node.getClientRects().length > 0 && getComputedStyle(node).visibility === 'visible'
      && !node.closest('.hidden') && !node.closest('[aria-hidden="true"]');
    const inactive = (node) => Boolean(node.closest(':disabled'));
    const name = (node) => {
      const id = node.id ? `#${node.id}` : '';
      const cls = typeof node.className === 'string' && node.className ? `.${node.className.trim().split(/\s+/).join('.')}` : '';
      return `${node.tagName.toLowerCase()}${id}${cls}`;
    };

    const texts = [];
    const addText = (node, what, colourText, size) => {
      const bg = behind(node, true);
      const fg = over(parse(colourText), bg);
      texts.push({ what, fg: hex(fg), bg: hex(bg), ratio: ratio(fg, bg), size });
    };
    for (const node of document.querySelectorAll('body *')) {
      if (!shown(node) || inactive(node)) continue;
      const style = getComputedStyle(node);
      const size = parseFloat(style.fontSize);
      const own = [...node.childNodes].some((child) => child.nodeType === Node.TEXT_NODE && child.textContent.trim() !== '');
      if (own) addText(node, `${name(node)} "${node.textContent.trim().slice(0, 30)}"`, style.color, size);
      if (node.matches('input[type="text"]')) {
        if (node.value) addText(node, `${name(node)} value`, style.color, size);
        else if (node.placeholder) addText(node, `${name(node)} placeholder`, getComputedStyle(node, '::placeholder').color, size);
      }
      if (node.matches('select')) addText(node, `${name(node)} value`, style.color, size);
    }

    const bounds = [];
    for (const node of document.querySelectorAll('button, input[type="text"], select')) {
      if (!shown(node) || inactive(node)) continue;
      const style = getComputedStyle(node);
      const outside = behind(node, false);
      const fill = behind(node, true);
      const border = parseFloat(style.borderTopWidth) > 0 ? over(parse(style.borderTopColor), outside) : fill;
      // The boundary is seen in the border or in the fill, whichever stands out more.
      const best = Math.max(ratio(border, outside), ratio(fill, outside));
      // A control drawn without border or fill (an icon-like button) is seen by its text.
      if (ratio(border, outside) === 1 && ratio(fill, outside) === 1) continue;
      bounds.push({ what: name(node), border: hex(border), fill: hex(fill), outside: hex(outside), ratio: best });
    }
    return { texts, bounds };
  });
}

/** The focus ring of the focused element against the colour around it, or null when it has none. */
export function measureFocusRing(page) {
  return inPage(page, ({ parse, over, ratio, behind }) => {
    const node = document.activeElement;
    if (!node || node === document.body) return null;
    const style = getComputedStyle(node);
    const label = `${node.tagName.toLowerCase()}${node.id ? `#${node.id}` : ''}`;
    if (style.outlineStyle === 'none' || parseFloat(style.outlineWidth) === 0) return { what: label, ring: false };
    // An inset ring is drawn over the element's own fill, an outset one over its surroundings.
    const inset = parseFloat(style.outlineOffset) < 0;
    const colour = behind(node, inset);
    const ring = over(parse(style.outlineColor), colour);
    return { what: label, ring: true, width: parseFloat(style.outlineWidth), ratio: ratio(ring, colour) };
  });
}
