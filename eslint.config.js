// The linter's rules for every script of the project: the page (browser
// modules), the bridge the window injects (a plain browser script) and the
// page's tests (node modules that also hand functions to the browser).
import js from '@eslint/js';
import globals from 'globals';

export default [
  {
    ignores: ['node_modules/', 'build*/', 'docs/', 'test-results/', 'bench-results/', 'fuzz/corpus/'],
  },
  js.configs.recommended,
  {
    files: ['frontend/**/*.js'],
    languageOptions: { sourceType: 'module', globals: globals.browser },
  },
  {
    files: ['src/shell/bridge.js'],
    languageOptions: { sourceType: 'script', globals: globals.browser },
  },
  {
    // Functions given to page.evaluate() run in the browser, so both sets apply.
    files: ['tests/**/*.mjs', 'eslint.config.js'],
    languageOptions: { sourceType: 'module', globals: { ...globals.node, ...globals.browser } },
  },
];
