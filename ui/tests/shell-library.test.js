// The page-side shell library speaking the channel protocol, run in node with
// a stand-in for window.chrome.webview.
import { beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';

/** A channel whose posted messages the test answers by hand. */
function fake_webview() {
  const listeners = [];
  return {
    posted: [],
    addEventListener(type, listener) {
      if (type === 'message') listeners.push(listener);
    },
    removeEventListener(type, listener) {
      const at = listeners.indexOf(listener);
      if (type === 'message' && at >= 0) listeners.splice(at, 1);
    },
    postMessage(message) {
      this.posted.push(structuredClone(message));
    },
    reply(data) {
      for (const listener of listeners) listener({ data });
    },
    listener_count: () => listeners.length,
  };
}

let webview;
beforeEach(() => {
  webview = fake_webview();
  globalThis.window = { chrome: { webview } };
});

const { invoke, UNAVAILABLE } = await import('../src/lib/shell/channel.js');
const app_window = await import('../src/lib/shell/window.js');
const dialog = await import('../src/lib/shell/dialog.js');
const { on_install_progress } = await import('../src/lib/shell/events.js');

/** Resolves to ['ok', value] or ['err', reason] once the promise settles. */
const outcome = (promise) => promise.then((v) => ['ok', v], (e) => ['err', e]);

describe('invoke', () => {
  test('posts one call and settles with the reply value unchanged', async () => {
    const cases = [
      [{ ok: 'D:\\Apps\\lumora\\Release\\velmar.exe' }, ['ok', 'D:\\Apps\\lumora\\Release\\velmar.exe']],
      [{ ok: null }, ['ok', null]],
      [{ ok: '' }, ['ok', '']],
      [{ err: '无法创建安装目录: Access denied. (os error 5)' }, ['err', '无法创建安装目录: Access denied. (os error 5)']],
      [{ err: '' }, ['err', '']],
    ];
    for (const [reply, expected] of cases) {
      const pending = outcome(invoke('perform_install', { installPath: 'D:\\Apps' }));
      const call = webview.posted.at(-1);
      assert.deepEqual(Object.keys(call).sort(), ['args', 'cmd', 'id']);
      assert.equal(call.cmd, 'perform_install');
      assert.deepEqual(call.args, { installPath: 'D:\\Apps' });
      assert.ok(Number.isInteger(call.id) && call.id > 0);
      webview.reply({ id: call.id, ...reply });
      assert.deepEqual(await pending, expected);
    }
    assert.equal(webview.listener_count(), 1, 'one listener for all calls');
  });

  test('a call without arguments sends an empty object', async () => {
    const pending = invoke('get_default_install_path');
    const call = webview.posted[0];
    assert.deepEqual(call.args, {});
    webview.reply({ id: call.id, ok: 'C:\\' });
    assert.equal(await pending, 'C:\\');
  });

  test('replies are matched by id, in any order; strays are ignored', async () => {
    const first = outcome(invoke('a'));
    const second = outcome(invoke('b'));
    const [a, b] = webview.posted;
    assert.notEqual(a.id, b.id);

    // Not replies to these calls: no id, unknown id, neither ok nor err, not an object.
    webview.reply({ ok: 'no id' });
    webview.reply({ id: 9999, ok: 'unknown id' });
    webview.reply({ id: a.id });
    webview.reply('text');
    webview.reply(null);
    webview.reply({ id: String(a.id), ok: 'id as text' });

    webview.reply({ id: b.id, err: 'second failed' });
    webview.reply({ id: a.id, ok: 'first done' });
    webview.reply({ id: a.id, ok: 'a duplicate reply changes nothing' });
    assert.deepEqual(await first, ['ok', 'first done']);
    assert.deepEqual(await second, ['err', 'second failed']);
  });

  test('ids of pending calls stay unique', () => {
    for (let i = 0; i < 50; i++) invoke('x');
    const ids = webview.posted.map((c) => c.id);
    assert.equal(new Set(ids).size, ids.length);
  });

  test('without window.chrome.webview every call rejects with a clear text', async () => {
    for (const missing of [{}, { chrome: {} }, undefined]) {
      globalThis.window = missing;
      assert.deepEqual(await outcome(invoke('get_default_install_path')), ['err', UNAVAILABLE]);
      assert.deepEqual(await outcome(app_window.close()), ['err', UNAVAILABLE]);
    }
    assert.match(UNAVAILABLE, /window\.chrome\.webview/);
  });

  test('a message that cannot be posted rejects the call', async () => {
    webview.postMessage = () => {
      throw new Error('channel closed');
    };
    assert.deepEqual(await outcome(invoke('x')), ['err', 'Error: channel closed']);
  });
});

describe('window and dialog operations', () => {
  test('window operations send their names with empty arguments', () => {
    assert.equal('toggle_maximize' in app_window, false);
    app_window.close();
    app_window.minimize();
    app_window.start_dragging();
    assert.deepEqual(
      webview.posted.map((c) => [c.cmd, c.args]),
      [
        ['window:close', {}],
        ['window:minimize', {}],
        ['window:start_dragging', {}],
      ],
    );
  });

  test('the folder picker leaves out an empty or missing default path', async () => {
    const cases = [
      [{ directory: true, multiple: false, defaultPath: 'D:\\Apps' },
        { directory: true, multiple: false, defaultPath: 'D:\\Apps' }],
      [{ directory: true, multiple: false, defaultPath: '' }, { directory: true, multiple: false }],
      [{ directory: true, multiple: false }, { directory: true, multiple: false }],
      [{ directory: true, multiple: false, defaultPath: ' ' },
        { directory: true, multiple: false, defaultPath: ' ' }],
    ];
    for (const [options, args] of cases) {
      const pending = dialog.open(options);
      const call = webview.posted.at(-1);
      assert.equal(call.cmd, 'dialog:open');
      assert.deepEqual(call.args, args);
      webview.reply({ id: call.id, ok: null });
      assert.equal(await pending, null);
    }
  });
});

describe('install progress events', () => {
  test('the handler gets progress events in order and nothing else', async () => {
    const seen = [];
    const stop = on_install_progress((p) => seen.push(p));
    const pending = outcome(invoke('perform_install', { installPath: 'D:\\Apps' }));
    const id = webview.posted.at(-1).id;
    const messages = [
      { event: 'install_progress', written: 0, total: 300 },
      { event: 'install_progress', written: 150, total: 300 },
      { event: 'other', written: 1, total: 2 },
      { event: 'install_progress', written: '5', total: 300 },
      { event: 'install_progress', written: 5 },
      { event: 'install_progress', written: -1, total: 300 },
      { written: 1, total: 2 },
      null,
      'install_progress',
      { event: 'install_progress', written: 300, total: 300 },
    ];
    for (const data of messages) webview.reply(data);
    // A reply is not an event, and an event does not settle a call.
    assert.deepEqual(seen, [
      { written: 0, total: 300 },
      { written: 150, total: 300 },
      { written: 300, total: 300 },
    ]);
    webview.reply({ id, ok: 'D:\\Apps\\lumora\\Release\\velmar.exe' });
    assert.deepEqual(await pending, ['ok', 'D:\\Apps\\lumora\\Release\\velmar.exe']);
    assert.equal(seen.length, 3);

    stop();
    webview.reply({ event: 'install_progress', written: 1, total: 2 });
    assert.equal(seen.length, 3, 'nothing after stopping');
  });

  test('outside the installer window nothing arrives and stopping is harmless', () => {
    globalThis.window = {};
    const stop = on_install_progress(() => assert.fail('no events without a channel'));
    assert.equal(typeof stop, 'function');
    stop();
  });
});
