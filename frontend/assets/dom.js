// Small document helpers shared by the views. Every text that comes from a
// file or the service goes in as text (textContent, title), never as markup.

import { ids } from './ids.js';

/** The element of a name in the id table; an unknown name is a mistake in the code and throws. */
export function el(name) {
  const id = ids[name];
  if (id === undefined) throw new Error(`no element named ${name} in the id table`);
  return document.getElementById(id);
}

export function make(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

export function setTooltip(node, text) {
  if (text) node.title = text;
  else node.removeAttribute('title');
}

/** Sets a text only when it differs, so that a redraw of the same text changes nothing. */
export function setText(node, text) {
  if (node.textContent !== text) node.textContent = text;
}
