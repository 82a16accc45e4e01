// Whether everyone can use the page: axe-core's WCAG 2.1 A/AA rules over every
// state, what the accessibility tree tells a screen reader, where keyboard
// focus lands, forced colours (Windows high contrast) and small windows.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { good_replies, launch, open_page } from './support/harness.js';

let browser;
before(async () => (browser = await launch()));
after(() => browser?.close());

const axe_source = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

const FAILURES = {
  try_shutdown_app: '关闭软件失败: 管道已断开 (os error 109)',
  perform_install: '无法创建安装目录: Access denied. (os error 5)',
  create_shortcut: '创建快捷方式失败: io: The system cannot find the path specified. (os error 3)',
  save_install_path: '无法写入安装记录: Disk full (os error 112)',
};

/**
 * Every state the page can be in, and how a keyboard user gets there:
 * replies changed from a good machine's, whether the install button is
 * pressed (Enter on it) or "浏览" is, and a progress event to send.
 */
const states = {
  initial: {},
  'status shown': { replies: { get_default_install_path: { ok: '' } }, press: true },
  'default path failure': { replies: { get_default_install_path: { err: '读取失败' } } },
  'picker failure': { replies: { 'dialog:open': { err: 'dialog plugin gone' } }, browse: true },
  'shutting down': { replies: { try_shutdown_app: { hold: true } }, press: true },
  progress: { replies: { perform_install: { hold: true } }, press: true, progress: [200, 400] },
  success: { press: true },
  ...Object.fromEntries(
    Object.entries(FAILURES).map(([cmd, text]) => [`failure in ${cmd}`, { replies: { [cmd]: { err: text } }, press: true }]),
  ),
  'error view': { path: '/settings' },
};

/** @param {keyof typeof states} name */
async function open_state(name, color_scheme = 'light', viewport = undefined) {
  const how = states[name];
  const replies = { ...good_replies(), ...how.replies };
  const session = await open_page(browser, {
    replies,
    color_scheme,
    viewport,
    path: how.path,
    fake_clock: true,
    wait_ready: !how.path,
  });
  const { page } = session;
  if (how.path) {
    await page.locator('.content h1').waitFor();
    return session;
  }
  await page.clock.pauseAt(Date.now() + 60_000);
  if (how.press || how.browse) {
    await page.focus(how.press ? '.install-btn' : '.browse-btn');
    await page.keyboard.press('Enter');
    await page.clock.runFor(5_000);
  }
  if (how.progress) {
    await page.waitForFunction(() => window.__mock.calls.some((c) => c.cmd === 'perform_install'));
    await page.evaluate(
      ([written, total]) => window.__mock.emit({ event: 'install_progress', written, total }),
      how.progress,
    );
  }
  return session;
}

/** Relative luminance and contrast ratio as WCAG 2.1 defines them. */
function luminance([r, g, b]) {
  const linear = (c) => ((c /= 255) <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}
function contrast(a, b) {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

/** The rendered colours at the given viewport points, read back from a screenshot. */
async function pixels(page, points) {
  const png = await page.screenshot();
  return page.evaluate(
    async ([data, at]) => {
      const image = new Image();
      image.src = `data:image/png;base64,${data}`;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.width;
      canvas.height = image.height;
      const g = canvas.getContext('2d');
      g.drawImage(image, 0, 0);
      return at.map(([x, y]) => [...g.getImageData(Math.round(x), Math.round(y), 1, 1).data.slice(0, 3)]);
    },
    [png.toString('base64'), points],
  );
}

// Contrasts axe reports that come from colours the page's design fixes; they
// stay. [selector, scheme, ratio axe measures]. Everything else is a fault.
const fixed_contrasts = [
  ['.subtitle', 'light', 4.47],
  ['.footer p', 'light', 2.23],
  ['.footer p', 'dark', 3.21],
  ['.install-btn:not(.complete)', 'light', 3.67],
  ['.install-btn:not(.complete)', 'dark', 3.67],
  ['.install-btn.complete', 'light', 2.53],
  ['.install-btn.complete', 'dark', 2.53],
  ['.status.success', 'light', 2.34],
  ['.status.error', 'light', 3.48],
  ['.status.error', 'dark', 4.38],
];

describe('axe-core, WCAG 2.1 A and AA', () => {
  for (const scheme of ['light', 'dark']) {
    test(`no violations in any state beyond the fixed colours (${scheme})`, async () => {
      const found = [];
      for (const name of Object.keys(states)) {
        const { page, context } = await open_state(name, scheme);
        await page.clock.resume(); // axe waits on timers of its own
        await page.addScriptTag({ content: axe_source });
        const violations = await page.evaluate(async (fixed) => {
          const result = await window.axe.run(document, {
            runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] },
          });
          return result.violations.flatMap((v) =>
            v.nodes.map((n) => {
              const element = document.querySelector(n.target[0]);
              const selector = v.id === 'color-contrast' ? fixed.find((s) => element?.matches(s)) : undefined;
              const ratio = n.any.find((c) => c.id === 'color-contrast')?.data?.contrastRatio;
              return { rule: v.id, target: n.target.join(' '), html: n.html, selector, ratio };
            }),
          );
        }, fixed_contrasts.filter(([, s]) => s === scheme).map(([selector]) => selector));
        for (const v of violations) found.push({ state: name, ...v });
        await context.close();
      }
      const faults = found.filter((v) => v.selector === undefined);
      assert.deepEqual(faults, [], 'violations not caused by the fixed colours');
      // Every listed contrast is still what it was measured as; a changed
      // ratio means a colour moved and the list needs a look.
      const measured = new Map(found.map((v) => [v.selector, v.ratio]));
      assert.deepEqual(
        [...measured].sort(),
        fixed_contrasts.filter(([, s]) => s === scheme).map(([selector, , ratio]) => [selector, ratio]).sort(),
      );
    });
  }
});

/** The accessibility tree as Chromium hands it to a screen reader. */
async function ax_tree(page) {
  // The tree is brought up to date with the next frame, which the paused
  // clock would hold back.
  await page.clock.resume();
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => done())));
  const cdp = await page.context().newCDPSession(page);
  const { nodes } = await cdp.send('Accessibility.getFullAXTree');
  await cdp.detach();
  const by_id = new Map(nodes.map((n) => [n.nodeId, n]));
  const prop = (n, key) => n.properties?.find((p) => p.name === key)?.value.value;
  const text = (n) =>
    n.role?.value === 'StaticText' ? n.name.value : (n.childIds ?? []).map((id) => text(by_id.get(id))).join('');
  const parent = new Map(nodes.flatMap((n) => (n.childIds ?? []).map((id) => [id, n])));
  const inside_main = (n) => parent.has(n.nodeId) && (parent.get(n.nodeId).role?.value === 'main' || inside_main(parent.get(n.nodeId)));
  // The router's own announcer sits outside the page's main element.
  const live_roots = nodes.filter(
    (n) => !n.ignored && prop(n, 'live') && !(parent.has(n.nodeId) && prop(parent.get(n.nodeId), 'live')) && inside_main(n),
  );
  const bars = nodes.filter((n) => !n.ignored && n.role?.value === 'progressbar');
  // The document reports focus too; the element holding it comes later.
  const focused = nodes.findLast((n) => prop(n, 'focused'));
  return {
    live: live_roots.map((n) => [n.role.value, prop(n, 'live'), text(n)]),
    progressbar: bars.map((n) => ({
      name: n.name?.value,
      min: prop(n, 'valuemin'),
      max: prop(n, 'valuemax'),
      now: n.value?.value,
    })),
    focus: focused ? [focused.role.value, focused.name?.value] : null,
  };
}

const polite = (text) => [['status', 'polite', text]];
const assertive = (text) => [['status', 'assertive', text]];
const BAR = { name: '安装中...', min: 0, max: 100 };

// [state, live regions (role, politeness, text), progress bars, focused node]
const tree_cases = [
  ['initial', polite(''), [], ['RootWebArea', 'Lumora 安装程序']],
  ['status shown', polite('请选择安装路径'), [], ['button', '立即安装']],
  ['default path failure', polite('无法获取默认路径'), [], ['RootWebArea', 'Lumora 安装程序']],
  ['picker failure', polite('无法打开选择对话框'), [], ['button', '浏览']],
  ['shutting down', polite('正在尝试关闭运行中的软件...'), [{ ...BAR, now: undefined }], ['progressbar', '安装中...']],
  ['progress', polite('正在安装...'), [{ ...BAR, now: 50 }], ['progressbar', '安装中...']],
  ['success', polite('安装完成！'), [], ['button', '完成安装']],
  ...Object.entries(FAILURES).map(([cmd, text]) => [
    `failure in ${cmd}`,
    assertive(`安装失败: ${text}`),
    [],
    ['button', '立即安装'],
  ]),
];

describe('screen readers and keyboard', () => {
  // The dark scheme is switched to on the page the light one opened: the
  // tree must not change with it.
  test('live region, progress bar and focus in each state (light and dark)', async () => {
    const got = { light: [], dark: [] };
    for (const [name] of tree_cases) {
      const { page, context } = await open_state(name, 'light');
      for (const scheme of ['light', 'dark']) {
        await page.emulateMedia({ colorScheme: scheme });
        const tree = await ax_tree(page);
        got[scheme].push([name, tree.live, tree.progressbar, tree.focus]);
      }
      await context.close();
    }
    assert.deepEqual(got, { light: tree_cases, dark: tree_cases });
  });

  test('after a failure Enter tries again and Shift+Tab walks back through the form', async () => {
    const { page, context } = await open_state('failure in perform_install');
    const active = () => page.evaluate(() => document.activeElement?.id || document.activeElement?.tagName);
    await page.keyboard.press('Shift+Tab');
    assert.equal(await active(), 'create-shortcut');
    await page.keyboard.press('Tab');
    await page.evaluate(() => (window.__mock.replies.perform_install = { ok: 'D:\\Apps\\lumora\\Release\\velmar.exe' }));
    await page.keyboard.press('Enter');
    await page.clock.runFor(5_000);
    assert.equal(await page.textContent('.status'), '安装完成！');
    assert.equal(await page.evaluate(() => document.activeElement.textContent), '完成安装');
    await context.close();
  });

  test('the same refusal twice is announced twice', async () => {
    // A live region speaks when its content changes; the same text set again
    // changes nothing, and a user who cannot see the page hears no answer to
    // the second press.
    const { page, context } = await open_state('status shown');
    await page.evaluate(() => {
      window.__added = 0;
      new MutationObserver((records) => {
        for (const r of records) window.__added += [...r.addedNodes].filter((n) => n.textContent).length;
      }).observe(document.querySelector('.status-region'), { childList: true, subtree: true, characterData: true });
    });
    await page.keyboard.press('Enter');
    await page.clock.runFor(1_000);
    assert.equal(await page.evaluate(() => window.__added), 1);
    assert.equal(await page.textContent('.status-region'), '请选择安装路径');
    await context.close();
  });

  test('the live region is in place before any status text', async () => {
    // Screen readers announce changes inside a region they already know;
    // a region that appears together with its text is often read out late
    // or not at all.
    const { page, context } = await open_state('initial');
    const region = await page.evaluate(() => {
      const live = document.querySelectorAll('main [aria-live], main [role=status], main [role=alert]');
      return [...live].map((e) => [e.getAttribute('role'), e.getAttribute('aria-live'), e.getAttribute('aria-atomic'), e.textContent]);
    });
    assert.deepEqual(region, [['status', 'polite', 'true', '']]);
    await context.close();
  });
});

describe('windows high contrast (forced colours)', () => {
  for (const scheme of ['light', 'dark']) {
    test(`the install button keeps an edge and the fill stays visible (${scheme})`, async () => {
      const idle = await open_state('initial', scheme);
      await idle.page.emulateMedia({ forcedColors: 'active' });
      const b = await idle.page.locator('.install-btn').boundingBox();
      const [outside, edge] = await pixels(idle.page, [
        [b.x - 4, b.y + b.height / 2],
        [b.x, b.y + b.height / 2],
      ]);
      assert.ok(contrast(outside, edge) >= 3, `edge ${edge} against the page ${outside}`);
      await idle.context.close();

      const busy = await open_state('progress', scheme);
      await busy.page.emulateMedia({ forcedColors: 'active' });
      const p = await busy.page.locator('.install-btn').boundingBox();
      const y = p.y + p.height - 4;
      const [filled, unfilled] = await pixels(busy.page, [
        [p.x + p.width * 0.2, y],
        [p.x + p.width * 0.8, y],
      ]);
      assert.ok(contrast(filled, unfilled) >= 3, `fill ${filled} against ${unfilled}`);
      await busy.context.close();
    });
  }
});

describe('progress fill', () => {
  for (const scheme of ['light', 'dark']) {
    test(`filled and unfilled parts differ by at least 3:1 (${scheme})`, async () => {
      const { page, context } = await open_state('progress', scheme);
      const p = await page.locator('.install-btn').boundingBox();
      const y = p.y + 6; // above the label
      const [filled, unfilled] = await pixels(page, [
        [p.x + p.width * 0.2, y],
        [p.x + p.width * 0.8, y],
      ]);
      const ratio = contrast(filled, unfilled);
      assert.ok(ratio >= 3, `fill ${filled} against ${unfilled}: ${ratio.toFixed(2)}:1`);
      await context.close();
    });
  }
});

describe('small windows', () => {
  // [state, viewport]: 800 x 600 at 200 % zoom lays out like 400 x 300.
  const cases = [
    ['failure in perform_install', { width: 400, height: 300 }],
    ['failure in save_install_path', { width: 800, height: 260 }],
    ['status shown', { width: 400, height: 300 }],
    ['success', { width: 400, height: 300 }],
  ];
  for (const [name, viewport] of cases) {
    test(`the status text is scrolled into view: ${name}, ${viewport.width} x ${viewport.height}`, async () => {
      const { page, context } = await open_state(name, 'light', viewport);
      const place = await page.evaluate(() => {
        const area = document.querySelector('.content').getBoundingClientRect();
        const line = document.querySelector('.status').getBoundingClientRect();
        // Scroll offsets are whole pixels; the line's edges need not be.
        const inside = line.top >= area.top - 1 && line.bottom <= area.bottom + 1;
        return { inside, line: [line.top, line.bottom], area: [area.top, area.bottom] };
      });
      assert.equal(place.inside, true, JSON.stringify(place));
      await context.close();
    });
  }
});
