// End to end with the real engine: the built page in Chromium, its native
// side answered by quenlet-invoke.exe running under Wine, installs the sample
// payload into a fresh folder; then the folder, the uninstall key and both
// shortcuts are checked on disk and in the Wine prefix.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { createInterface } from 'node:readline';
import { existsSync, mkdirSync, rmSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { userInfo } from 'node:os';
import { launch, origin, serve } from './support/harness.js';

const root = resolve(import.meta.dirname, '../..');
const windows_build = join(root, 'build/windows');
const invoke_exe = join(windows_build, 'quenlet-invoke.exe');
const wine_run = join(root, 'cmake/wine-run.sh');
const prefix = join(windows_build, 'wineprefix');
const env = { ...process.env, WINEPREFIX: prefix };

/** One quenlet-invoke.exe process: calls go in as JSON lines, replies come back in order. */
function start_engine() {
  const child = spawn('bash', [wine_run, invoke_exe], { env, stdio: ['pipe', 'pipe', 'inherit'] });
  const waiting = [];
  createInterface({ input: child.stdout }).on('line', (line) => waiting.shift()?.(JSON.parse(line)));
  return {
    call(cmd, args) {
      return new Promise((done) => {
        waiting.push(done);
        child.stdin.write(JSON.stringify({ cmd, args }) + '\n');
      });
    },
    stop() {
      child.stdin.end();
      return new Promise((done) => child.on('exit', done));
    },
  };
}

/** Stands in for window.chrome.webview: commands go to the engine, window operations are recorded. */
function install_bridge() {
  const listeners = new Set();
  window.__bridge = { window_ops: [] };
  window.chrome = window.chrome || {};
  window.chrome.webview = {
    addEventListener: (type, listener) => type === 'message' && listeners.add(listener),
    removeEventListener: (type, listener) => listeners.delete(listener),
    async postMessage(message) {
      const call = JSON.parse(JSON.stringify(message));
      const reply = call.cmd.includes(':')
        ? (window.__bridge.window_ops.push(call.cmd), { ok: null })
        : await window.__engine(call.cmd, call.args ?? {});
      for (const listener of listeners) listener({ data: { id: call.id, ...reply } });
    },
  };
}

/** A Windows path of the prefix (C:\...) or of the Unix root (Z:\...) as a Unix path. */
function unix_path(windows_path) {
  const rest = windows_path.slice(3).replaceAll('\\', '/');
  if (/^[Zz]:\\/.test(windows_path)) return '/' + rest;
  if (/^[Cc]:\\/.test(windows_path)) return join(prefix, 'drive_c', rest);
  throw new Error(`unexpected drive in ${windows_path}`);
}

let browser;
let engine;
const replies = [];
before(async () => {
  assert.ok(existsSync(invoke_exe), `${invoke_exe} is missing: run scripts/build.sh first`);
  browser = await launch();
  engine = start_engine();
});
after(async () => {
  await browser?.close();
  await engine?.stop();
});

test('the page installs the sample payload through the real engine', { timeout: 180_000 }, async () => {
  const unix_parent = `/tmp/quenlet-e2e-${process.pid}/安装 目录`;
  rmSync(`/tmp/quenlet-e2e-${process.pid}`, { recursive: true, force: true });
  mkdirSync(`/tmp/quenlet-e2e-${process.pid}`);
  const parent = 'Z:' + unix_parent.replaceAll('/', '\\');

  const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
  await context.route('**/*', (route) => serve(route, []));
  await context.exposeFunction('__engine', async (cmd, args) => {
    const reply = await engine.call(cmd, args);
    replies.push({ cmd, reply });
    return reply;
  });
  const page = await context.newPage();
  await page.addInitScript(install_bridge);
  await page.goto(origin + '/');

  // The field is filled from the engine's real default folder first.
  await page.waitForFunction(() => (document.querySelector('#install-path')?.value ?? '') !== '');
  await page.fill('#install-path', parent);
  await page.click('.install-btn');
  await page.waitForSelector('.install-btn.complete', { timeout: 150_000 });
  assert.equal((await page.textContent('.status')).trim(), '安装完成！');

  const by_cmd = Object.fromEntries(replies.map((r) => [r.cmd, r.reply]));
  const exe = `${parent}\\lumora\\Release\\velmar.exe`;
  assert.deepEqual(by_cmd.perform_install, { ok: exe });
  assert.deepEqual(by_cmd.save_install_path, { ok: '安装路径已保存' });
  assert.ok(by_cmd.create_shortcut.ok.startsWith('快捷方式已创建: '), JSON.stringify(by_cmd.create_shortcut));

  // The files on disk.
  assert.ok(existsSync(`${unix_parent}/lumora/Release/velmar.exe`));
  assert.ok(existsSync(`${unix_parent}/lumora/Release/data`));
  const script = readFileSync(`${unix_parent}/lumora/uninstall.bat`, 'utf8');
  assert.ok(script.includes(`set "TARGET_DIR=${parent}\\lumora"\r\n`));

  // The uninstall key, read back by Wine's reg.
  const key = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lumora';
  const values = execFileSync('bash', [wine_run, 'reg', 'query', key], { env, encoding: 'utf8' });
  for (const name of ['DisplayName', 'DisplayVersion', 'Publisher', 'InstallLocation', 'DisplayIcon',
    'UninstallString', 'QuietUninstallString', 'NoModify', 'NoRepair']) {
    assert.match(values, new RegExp(`\\b${name}\\s+REG_`), `${name} in\n${values}`);
  }
  assert.match(values, /DisplayVersion\s+REG_SZ\s+v3\.0\.21/);
  assert.match(values, new RegExp(`quenlet-e2e-${process.pid}`));

  // Both shortcuts.
  const desktop_link = by_cmd.create_shortcut.ok.slice('快捷方式已创建: '.length);
  assert.ok(desktop_link.endsWith('\\Lumora.lnk'));
  assert.ok(existsSync(unix_path(desktop_link)), desktop_link);
  const start_menu = join(prefix, 'drive_c/users', userInfo().username,
    'AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Lumora.lnk');
  assert.ok(existsSync(start_menu), start_menu);

  // The next run proposes the folder just used; the completion button closes the window.
  assert.deepEqual(await engine.call('get_default_install_path', {}), { ok: parent });
  await page.click('.install-btn.complete');
  assert.deepEqual(await page.evaluate(() => window.__bridge.window_ops), ['window:close']);
  await context.close();
  rmSync(`/tmp/quenlet-e2e-${process.pid}`, { recursive: true, force: true });
});
