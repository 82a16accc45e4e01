// Page build: a client-only single-page app whose one fallback document is
// embedded into the installer executable from ../build/ui.
import adapter from '@sveltejs/adapter-static';
import { execFileSync } from 'node:child_process';

// The version name is written into the page and its file names; by default it
// is the build's clock, which would make every build's bytes different. Use
// the same moment as the rest of the build: SOURCE_DATE_EPOCH, else the last
// commit's time.
function source_date_epoch() {
  if (process.env.SOURCE_DATE_EPOCH) return process.env.SOURCE_DATE_EPOCH;
  try {
    const dir = new URL('.', import.meta.url);
    return execFileSync('git', ['log', '-1', '--format=%ct'], { cwd: dir, stdio: ['ignore', 'pipe', 'ignore'] })
      .toString()
      .trim() || '0';
  } catch {
    return '0';
  }
}

export default {
  kit: {
    adapter: adapter({
      pages: '../build/ui',
      assets: '../build/ui',
      fallback: 'index.html',
      precompress: false,
      strict: true,
    }),
    // The native side serves the bundle at the root of its origin, so every
    // reference in the page is an absolute "/_app/..." path.
    paths: { relative: false },
    version: { name: source_date_epoch() },
  },
};
