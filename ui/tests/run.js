// Runs every page test file (tests/*.test.js) against one browser, started
// here once; each file connects to it instead of starting its own. Further
// arguments go to node's test runner (e.g. --test-name-pattern=...).
import { spawn } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { launch_shared } from './support/harness.js';

const here = import.meta.dirname;
const files = readdirSync(here)
  .filter((name) => name.endsWith('.test.js'))
  .sort()
  .map((name) => join(here, name));

const { server, env } = await launch_shared();
const runner = spawn(
  process.execPath,
  ['--test', '--test-concurrency=1', ...process.argv.slice(2), ...files],
  { stdio: 'inherit', env: { ...process.env, ...env } },
);
const code = await new Promise((done) => runner.on('exit', (status) => done(status ?? 1)));
await server.close();
process.exit(code);
