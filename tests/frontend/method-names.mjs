// Fails unless the page's fake bridge answers exactly the methods of the
// service's table, as printed by the program given (tests/frontend/method_names.cpp).
// Usage: node tests/frontend/method-names.mjs build/nimbrel_method_names
import { execFileSync } from 'node:child_process';
import { installFakeBridge } from './fake-bridge.mjs';

const table = execFileSync(process.argv[2], { encoding: 'utf8' }).split('\n').filter(Boolean).sort();
globalThis.window = {};
installFakeBridge({});
const fake = window.__fake.methods;
const missing = table.filter((m) => !fake.includes(m));
const extra = fake.filter((m) => !table.includes(m));
if (table.length === 0 || missing.length > 0 || extra.length > 0) {
  console.error(`the fake bridge differs from the method table: missing ${JSON.stringify(missing)}, `
    + `not in the table ${JSON.stringify(extra)} (table: ${JSON.stringify(table)})`);
  process.exit(1);
}
console.log(`the fake bridge answers the ${table.length} methods of the table`);
