// Small document helpers shared by the views. Every text that comes from a
// file or the service goes in as text (textContent, title), never as markup.

export const el = (id) => document.getElementById(id);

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
