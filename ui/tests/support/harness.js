// Opens the built page in Debian's Chromium under the app origin, with the
// native side replaced by the mock channel.
import { readFile, stat } from 'node:fs/promises';
import { existsSync, mkdirSync } from 'node:fs';
import { extname, join, normalize, resolve } from 'node:path';
import { chromium } from 'playwright-core';
import { install_mock_webview } from './mock-webview.js';

const root = resolve(import.meta.dirname, '../../..');
export const build_dir = join(root, 'build/ui');
export const artifacts_dir = join(root, 'build/ui-test-artifacts');
/** Where the README's pictures live; written only when QUENLET_DOCS_SCREENSHOTS=1. */
export const docs_dir = process.env.QUENLET_DOCS_SCREENSHOTS === '1' ? join(root, 'docs') : null;
export const origin = 'http://quenlet.localhost';

export const EXE = 'D:\\Apps\\lumora\\Release\\velmar.exe';
export const DEFAULT_PATH = 'C:\\Users\\lin\\AppData\\Local';

/** Replies of a machine where everything works. */
export function good_replies() {
  return {
    get_default_install_path: { ok: DEFAULT_PATH },
    try_shutdown_app: { ok: '已发送关闭请求，软件已退出' },
    perform_install: { ok: EXE },
    create_shortcut: { ok: '快捷方式已创建: C:\\Users\\lin\\Desktop\\Lumora.lnk' },
    save_install_path: { ok: '安装路径已保存' },
    'dialog:open': { ok: 'E:\\Picked' },
  };
}

const content_types = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.json': 'application/json',
  '.png': 'image/png',
};

/** Where tests/run.js tells the test files to find the browser it started. */
const SHARED_BROWSER = 'QUENLET_PAGE_TEST_BROWSER';

/** Debian's Chromium as the tests use it. */
export function browser_options() {
  // Chromium keeps its crash reports and dconf cache under the home folder
  // whatever its profile folder is: give it one inside the artifacts.
  const home = join(artifacts_dir, 'chromium-home');
  mkdirSync(home, { recursive: true });
  return {
    executablePath: '/usr/bin/chromium',
    env: {
      ...process.env,
      HOME: home,
      XDG_CONFIG_HOME: join(home, '.config'),
      XDG_CACHE_HOME: join(home, '.cache'),
      XDG_DATA_HOME: join(home, '.local/share'),
    },
    args: [
      '--no-sandbox',
      '--headless',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
    ],
  };
}

/**
 * The browser for one test file: the one tests/run.js started for all of
 * them, else one of its own (a file run alone).
 */
export async function launch() {
  if (!existsSync(join(build_dir, 'index.html'))) {
    throw new Error(`no page build in ${build_dir}: run "npm run build" first`);
  }
  mkdirSync(artifacts_dir, { recursive: true });
  const shared = process.env[SHARED_BROWSER];
  if (shared) return chromium.connect(shared);
  return chromium.launch(browser_options());
}

/** Starts the browser every test file of one run connects to. */
export async function launch_shared() {
  mkdirSync(artifacts_dir, { recursive: true });
  const server = await chromium.launchServer(browser_options());
  return { server, env: { [SHARED_BROWSER]: server.wsEndpoint() } };
}

/** Serves build/ui the way the installer does: exact file, else index.html. */
export async function serve(route, foreign) {
  const url = new URL(route.request().url());
  if (url.origin !== origin) {
    foreign.push(url.href);
    return route.abort();
  }
  let path = normalize(decodeURIComponent(url.pathname)).replace(/^\/+/, '');
  let file = join(build_dir, path);
  const is_file = await stat(file).then((s) => s.isFile(), () => false);
  if (!is_file) file = join(build_dir, 'index.html');
  return route.fulfill({
    status: 200,
    contentType: content_types[extname(file)] ?? 'application/octet-stream',
    body: await readFile(file),
  });
}

/**
 * @param {import('playwright-core').Browser} browser
 * @param {{ replies?: object, path?: string, color_scheme?: 'light' | 'dark',
 *           viewport?: { width: number, height: number }, fake_clock?: boolean,
 *           wait_ready?: boolean }} [options]
 */
export async function open_page(browser, options = {}) {
  const context = await browser.newContext({
    viewport: options.viewport ?? { width: 800, height: 600 },
    colorScheme: options.color_scheme ?? 'light',
  });
  const foreign = [];
  await context.route('**/*', (route) => serve(route, foreign));
  const page = await context.newPage();
  const console_errors = [];
  const page_errors = [];
  page.on('console', async (message) => {
    if (message.type() !== 'error') return;
    console_errors.push(await Promise.all(message.args().map((arg) => arg.jsonValue())));
  });
  page.on('pageerror', (error) => page_errors.push(error));
  await page.addInitScript(install_mock_webview, options.replies ?? good_replies());
  if (options.fake_clock) await page.clock.install();
  await page.goto(origin + (options.path ?? '/'));
  if (options.wait_ready !== false) {
    await page.locator('.install-btn').waitFor();
    await page.waitForFunction(() => window.__mock.calls.length > 0);
  }
  return { page, context, foreign, console_errors, page_errors };
}

/** What the mock has recorded so far. */
export const calls = (page) => page.evaluate(() => window.__mock.calls);
export const statuses = (page) => page.evaluate(() => window.__mock.statuses);
export const set_reply = (page, cmd, reply) =>
  page.evaluate(([c, r]) => (window.__mock.replies[c] = r), [cmd, reply]);

/** Computed style properties of the first element matching selector. */
export function styles(page, selector, properties, pseudo = null) {
  return page.locator(selector).first().evaluate(
    (element, [props, pseudo_element]) => {
      const style = getComputedStyle(element, pseudo_element);
      return Object.fromEntries(props.map((p) => [p, style.getPropertyValue(p).trim()]));
    },
    [properties, pseudo],
  );
}

/** Polls fn until it returns expected (deep-equal via JSON) or the time runs out. */
export async function until(fn, expected, timeout_ms = 2000) {
  const want = JSON.stringify(expected);
  const end = Date.now() + timeout_ms;
  let got;
  while (Date.now() < end) {
    got = await fn();
    if (JSON.stringify(got) === want) return got;
    await new Promise((r) => setTimeout(r, 25));
  }
  return got;
}
