// Vite configuration for the page build; the SvelteKit plugin does the work.
import { sveltekit } from '@sveltejs/kit/vite';
import { defineConfig } from 'vite';

export default defineConfig({
  plugins: [sveltekit()],
  build: { reportCompressedSize: false },
  // The development address the native debug build loads.
  server: { host: '127.0.0.1', port: 1420, strictPort: true },
});
