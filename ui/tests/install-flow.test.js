// The installer page's behaviour against a mocked native side: the order of
// calls and their arguments, status texts, waits, failures and form states.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  DEFAULT_PATH,
  EXE,
  calls,
  good_replies,
  launch,
  open_page,
  set_reply,
  statuses,
} from './support/harness.js';

let browser;
before(async () => (browser = await launch()));
after(() => browser?.close());

/** Opens the page with the clock stopped, so a test moves time itself. */
async function open_paused(replies = good_replies()) {
  const session = await open_page(browser, { replies, fake_clock: true });
  await session.page.clock.pauseAt(Date.now() + 60_000);
  return session;
}

/** Presses the install button and lets every wait of the flow run out. */
async function run_install(page) {
  await page.click('.install-btn');
  await page.clock.runFor(5_000);
}

const command_calls = async (page) =>
  (await calls(page)).filter((c) => c.cmd !== 'get_default_install_path');

async function form_state(page) {
  return {
    path: await page.isDisabled('#install-path'),
    browse: await page.isDisabled('.browse-btn'),
    shortcut: await page.isDisabled('#create-shortcut'),
    button: await page.isDisabled('.install-btn'),
    label: (await page.textContent('.install-btn')).trim(),
    button_class: own_classes(await page.getAttribute('.install-btn', 'class')),
  };
}

/** The element's classes without the framework's style-scoping class. */
const own_classes = (names) =>
  names.split(/\s+/).filter((c) => c && !c.startsWith('svelte-')).join(' ');

const status_line = async (page) => {
  const line = await page.locator('.status').evaluate((p) => ({ text: p.textContent, class: p.className }));
  return { ...line, class: own_classes(line.class) };
};

describe('install flow', () => {
  const cases = [
    {
      name: 'with the desktop shortcut',
      shortcut: true,
      steps: [
        ['try_shutdown_app', {}, '正在尝试关闭运行中的软件...', 0],
        ['perform_install', { installPath: 'D:\\Apps' }, '正在安装...', 300],
        ['create_shortcut', { targetPath: EXE, shortcutName: 'Lumora' }, '正在创建桌面快捷方式...', 500],
        ['save_install_path', { installPath: 'D:\\Apps' }, '正在保存安装信息...', 500],
      ],
    },
    {
      name: 'without the desktop shortcut',
      shortcut: false,
      steps: [
        ['try_shutdown_app', {}, '正在尝试关闭运行中的软件...', 0],
        ['perform_install', { installPath: 'D:\\Apps' }, '正在安装...', 300],
        ['save_install_path', { installPath: 'D:\\Apps' }, '正在保存安装信息...', 500],
      ],
    },
  ];

  for (const { name, shortcut, steps } of cases) {
    test(name, async () => {
      const { page, context, console_errors } = await open_paused();
      assert.equal(await page.inputValue('#install-path'), DEFAULT_PATH);
      await page.fill('#install-path', 'D:\\Apps');
      if (!shortcut) await page.click('text=创建桌面快捷方式'); // the label's text toggles the box
      assert.equal(await page.isChecked('#create-shortcut'), shortcut);

      await run_install(page);

      const made = await command_calls(page);
      assert.deepEqual(
        made.map((c) => [c.cmd, c.args]),
        steps.map(([cmd, args]) => [cmd, args]),
      );
      const shown = await statuses(page);
      assert.deepEqual(
        shown.map((s) => s.text),
        [...steps.map((s) => s[2]), '安装完成！'],
      );
      // Each command starts its wait after its status text appeared; the
      // completion text follows the last reply after 300 ms.
      steps.forEach(([cmd, , text, wait], i) => {
        const shown_at = shown.find((s) => s.text === text).at;
        assert.equal(made[i].at - shown_at, wait, `wait before ${cmd}`);
      });
      assert.equal(shown.at(-1).at - made.at(-1).at, 300);
      assert.equal(shown.at(-1).at - shown[0].at, shortcut ? 1600 : 1100);

      assert.deepEqual(await status_line(page), { text: '安装完成！', class: 'status success' });
      assert.deepEqual(await form_state(page), {
        path: true,
        browse: true,
        shortcut: true,
        button: false,
        label: '完成安装',
        button_class: 'install-btn complete',
      });
      assert.deepEqual(console_errors, []);

      await page.click('.install-btn');
      assert.deepEqual((await calls(page)).at(-1).cmd, 'window:close');
      assert.deepEqual((await calls(page)).at(-1).args, {});
      await context.close();
    });
  }

  test('the status line shows the shutdown text while it runs, never its reply', async () => {
    const replies = good_replies();
    replies.try_shutdown_app = { hold: true };
    const { page, context } = await open_paused(replies);

    await page.click('.install-btn');
    await page.clock.runFor(10_000);
    assert.deepEqual(await status_line(page), {
      text: '正在尝试关闭运行中的软件...',
      class: 'status success',
    });
    assert.deepEqual(await form_state(page), {
      path: true,
      browse: true,
      shortcut: true,
      button: true,
      label: '安装中...',
      button_class: 'install-btn',
    });
    // The title bar stays usable during the install.
    assert.equal(await page.isDisabled('.control-btn.minimize'), false);
    assert.equal(await page.isDisabled('.control-btn.close'), false);
    // A second press on the disabled button starts nothing.
    await page.click('.install-btn', { force: true });
    assert.equal((await command_calls(page)).length, 1);

    const reply = '已发送关闭请求，软件已退出';
    await page.evaluate((text) => window.__mock.release('try_shutdown_app', { ok: text }), reply);
    await page.clock.runFor(5_000);
    const shown = (await statuses(page)).map((s) => s.text);
    assert.equal(shown.at(-1), '安装完成！');
    assert.ok(!shown.includes(reply), `status showed ${reply}`);
    assert.ok(!(await page.textContent('body')).includes(reply));
    await context.close();
  });

  const failures = [
    ['try_shutdown_app', '关闭软件失败: 管道已断开 (os error 109)'],
    ['perform_install', '无法创建安装目录: Access denied. (os error 5)'],
    ['create_shortcut', '创建快捷方式失败: io: The system cannot find the path specified. (os error 3)'],
    ['save_install_path', '无法写入安装记录: Disk full <b>&amp;</b> (os error 112)'],
  ];

  for (const [failing, text] of failures) {
    test(`an error from ${failing} ends the flow and re-enables the form`, async () => {
      const replies = good_replies();
      replies[failing] = { err: text };
      const { page, context, console_errors } = await open_paused(replies);

      await run_install(page);

      const order = ['try_shutdown_app', 'perform_install', 'create_shortcut', 'save_install_path'];
      assert.deepEqual(
        (await command_calls(page)).map((c) => c.cmd),
        order.slice(0, order.indexOf(failing) + 1),
      );
      assert.deepEqual(await status_line(page), {
        text: `安装失败: ${text}`,
        class: 'status error',
      });
      assert.ok(!(await statuses(page)).some((s) => s.text === '安装完成！'));
      assert.deepEqual(await form_state(page), {
        path: false,
        browse: false,
        shortcut: false,
        button: false,
        label: '立即安装',
        button_class: 'install-btn',
      });
      assert.deepEqual(console_errors, [['Installation failed:', text]]);

      // A new press repeats the whole flow, from the shutdown request on.
      await set_reply(page, failing, good_replies()[failing]);
      const before_retry = (await command_calls(page)).length;
      await run_install(page);
      const retry = (await command_calls(page)).slice(before_retry).map((c) => c.cmd);
      assert.deepEqual(retry, order);
      assert.equal(await page.textContent('.status'), '安装完成！');
      await context.close();
    });
  }

  test('an empty path calls nothing; a path of spaces is not empty', async () => {
    const replies = good_replies();
    replies.get_default_install_path = { ok: '' };
    const { page, context } = await open_paused(replies);

    await run_install(page);
    assert.deepEqual(await status_line(page), { text: '请选择安装路径', class: 'status success' });
    assert.deepEqual(await command_calls(page), []);
    assert.equal(await page.isDisabled('#install-path'), false);

    await page.fill('#install-path', '   ');
    await run_install(page);
    assert.deepEqual(
      (await command_calls(page)).find((c) => c.cmd === 'perform_install')?.args,
      { installPath: '   ' },
    );
    await context.close();
  });

  test('pressing Enter in the path field does not install', async () => {
    const { page, context } = await open_paused();
    await page.press('#install-path', 'Enter');
    await page.clock.runFor(5_000);
    assert.deepEqual(await command_calls(page), []);
    await context.close();
  });
});

describe('load and browse', () => {
  test('a failing default path leaves the field empty and the page usable', async () => {
    const replies = good_replies();
    replies.get_default_install_path = { err: '读取失败' };
    const { page, context, console_errors } = await open_paused(replies);

    assert.equal(await page.inputValue('#install-path'), '');
    assert.deepEqual(await status_line(page), { text: '无法获取默认路径', class: 'status success' });
    assert.deepEqual(console_errors, [['Failed to get default path:', '读取失败']]);

    await page.fill('#install-path', 'D:\\Apps');
    await run_install(page);
    assert.equal(await page.textContent('.status'), '安装完成！');
    await context.close();
  });

  // [name, path in the field, picker reply, expected picker args, field after, status after]
  const browse_cases = [
    ['a picked folder replaces the path', DEFAULT_PATH, { ok: 'E:\\Picked' },
      { directory: true, multiple: false, defaultPath: DEFAULT_PATH }, 'E:\\Picked', null],
    ['an empty field opens the picker without a default path', '', { ok: 'E:\\Picked' },
      { directory: true, multiple: false }, 'E:\\Picked', null],
    ['cancelling changes nothing', DEFAULT_PATH, { ok: null },
      { directory: true, multiple: false, defaultPath: DEFAULT_PATH }, DEFAULT_PATH, null],
    ['an empty answer changes nothing', DEFAULT_PATH, { ok: '' },
      { directory: true, multiple: false, defaultPath: DEFAULT_PATH }, DEFAULT_PATH, null],
    ['an answer that is not a text changes nothing', DEFAULT_PATH, { ok: ['E:\\A', 'E:\\B'] },
      { directory: true, multiple: false, defaultPath: DEFAULT_PATH }, DEFAULT_PATH, null],
    ['a picker that fails to open reports it', DEFAULT_PATH, { err: 'dialog plugin gone' },
      { directory: true, multiple: false, defaultPath: DEFAULT_PATH }, DEFAULT_PATH, '无法打开选择对话框'],
  ];

  for (const [name, field, reply, args, field_after, status_after] of browse_cases) {
    test(name, async () => {
      const replies = good_replies();
      replies['dialog:open'] = reply;
      const { page, context, console_errors } = await open_paused(replies);
      await page.fill('#install-path', field);

      await page.click('.browse-btn');
      await page.waitForFunction(() => window.__mock.calls.some((c) => c.cmd === 'dialog:open'));
      await page.clock.runFor(100);

      const picker = (await calls(page)).filter((c) => c.cmd === 'dialog:open');
      assert.equal(picker.length, 1);
      assert.deepEqual(picker[0].args, args);
      assert.equal(await page.inputValue('#install-path'), field_after);
      const status = await page.locator('.status').count() ? await page.textContent('.status') : null;
      assert.equal(status, status_after);
      assert.deepEqual(
        console_errors,
        reply.err ? [['Failed to open dialog:', reply.err]] : [],
      );
      await context.close();
    });
  }
});

describe('title bar', () => {
  test('its buttons minimize and close the window; title and spacer drag it', async () => {
    const { page, context } = await open_paused();
    await page.getByRole('button', { name: 'Minimize' }).click();
    await page.getByRole('button', { name: 'Close' }).click();
    await page.waitForFunction(() => window.__mock.calls.length >= 3);
    assert.deepEqual(
      (await command_calls(page)).map((c) => [c.cmd, c.args]),
      [['window:minimize', {}], ['window:close', {}]],
    );
    const regions = await page.$$eval('[data-quenlet-drag-region]', (all) =>
      all.map((e) => [e.className.split(' ')[0], e.getAttribute('data-quenlet-drag-region')]),
    );
    assert.deepEqual(regions, [['title', ''], ['spacer', '']]);
    assert.equal(await page.textContent('.titlebar .title'), 'Lumora 安装程序');
    await context.close();
  });
});
