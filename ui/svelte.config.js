// Page build: a client-only single-page app whose one fallback document is
// embedded into the installer executable from ../build/ui.
import adapter from '@sveltejs/adapter-static';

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
  },
};
