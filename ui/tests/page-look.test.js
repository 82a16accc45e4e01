// How the page looks: the document shell, the frame, colour tokens and page
// styles in light and dark mode, hover and disabled states, widths, scrolling,
// the error view, and screenshots of each state kept for people to look at.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import {
  artifacts_dir,
  build_dir,
  docs_dir,
  good_replies,
  launch,
  open_page,
  styles,
  until,
} from './support/harness.js';

let browser;
before(async () => (browser = await launch()));
after(() => browser?.close());

/** '#3b82f6' -> 'rgb(59, 130, 246)', the form computed styles use. */
function rgb(hex) {
  const n = parseInt(hex.slice(1), 16);
  return `rgb(${n >> 16}, ${(n >> 8) & 255}, ${n & 255})`;
}

/**
 * Opens the page in one of its states: idle, installing (the shutdown
 * request never answers), completed, or error (perform_install fails).
 */
async function open_in_state(state, color_scheme = 'light', viewport) {
  const replies = good_replies();
  if (state === 'installing') replies.try_shutdown_app = { hold: true };
  if (state === 'error') replies.perform_install = { err: '无法创建安装目录: Access denied. (os error 5)' };
  const session = await open_page(browser, { replies, color_scheme, viewport, fake_clock: true });
  const { page } = session;
  await page.clock.pauseAt(Date.now() + 60_000);
  if (state !== 'idle') {
    await page.click('.install-btn');
    await page.clock.runFor(5_000);
  }
  if (state !== 'idle') {
    // Move the pointer off the button it pressed and let the colour ease back,
    // so no hover state is captured by accident.
    await page.mouse.move(1, 300);
    await page.waitForTimeout(300);
  }
  return session;
}

async function walk(dir, out = []) {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) walk(path, out);
    else out.push(path);
  }
  return out;
}

describe('document', () => {
  test('the shell: language, charset, viewport, icon, title and one wrapper', async () => {
    const { page, context, foreign, page_errors } = await open_in_state('idle');
    const shell = await page.evaluate(() => ({
      lang: document.documentElement.lang,
      charset: document.characterSet,
      viewport: document.querySelector('meta[name=viewport]')?.content,
      icon: new URL(document.querySelector('link[rel=icon]').href).pathname,
      title: document.title,
      body_children: [...document.body.children].map((e) => [e.tagName, getComputedStyle(e).display]),
      frame_in_wrapper: document.body.firstElementChild.querySelector(':scope > .app-layout') !== null,
    }));
    assert.deepEqual(shell, {
      lang: 'zh-CN',
      charset: 'UTF-8',
      viewport: 'width=device-width, initial-scale=1',
      icon: '/favicon.png',
      title: 'Lumora 安装程序',
      body_children: [['DIV', 'contents']],
      frame_in_wrapper: true,
    });
    assert.deepEqual(foreign, [], 'requests outside the app origin');
    assert.deepEqual(page_errors, []);
    await context.close();
  });

  test('the build is small and its icon a 128 x 128 grey-and-alpha PNG', async () => {
    const files = await walk(build_dir);
    const total = files.reduce((sum, f) => sum + statSync(f).size, 0);
    assert.ok(total < 120 * 1024, `build is ${total} bytes`);
    assert.ok(files.every((f) => !/\.(woff2?|ttf|otf|map)$/.test(f)), 'no fonts or source maps');

    const png = readFileSync(join(build_dir, 'favicon.png'));
    assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    assert.equal(png.toString('latin1', 12, 16), 'IHDR');
    assert.deepEqual(
      [png.readUInt32BE(16), png.readUInt32BE(20), png[24], png[25]],
      [128, 128, 8, 4], // width, height, bit depth, grey + alpha
    );
  });
});

// [selector, exact text] for every static text of the frame and the page.
const texts = [
  ['.titlebar .title', 'Lumora 安装程序'],
  ['.spacer', ''],
  ['h1', '安装 Lumora'],
  ['.subtitle', '欢迎使用 Lumora 安装向导'],
  ['label[for=install-path]', '安装路径'],
  ['.browse-btn', '浏览'],
  ['.checkbox-label', '创建桌面快捷方式'],
  ['.custom-checkbox', ''],
  ['.install-btn', '立即安装'],
  ['.footer', '继续操作即视为您同意服务条款。'],
];

const CIRCLE =
  'M12 22C17.5228 22 22 17.5228 22 12C22 6.47715 17.5228 2 12 2C6.47715 2 2 6.47715 2 12C2 17.5228 6.47715 22 12 22Z';

// [selector, attribute, value] for the icons.
const icons = [
  ['.icon-placeholder svg', 'width', '64'],
  ['.icon-placeholder svg', 'height', '64'],
  ['.icon-placeholder svg', 'viewBox', '0 0 24 24'],
  ['.icon-placeholder svg', 'fill', 'none'],
  ['.icon-placeholder svg', 'stroke', '#3b82f6'],
  ['.icon-placeholder svg', 'stroke-width', '2'],
  ['.icon-placeholder svg', 'stroke-linecap', 'round'],
  ['.icon-placeholder svg', 'stroke-linejoin', 'round'],
  ['.icon-placeholder path:nth-of-type(1)', 'd', CIRCLE],
  ['.icon-placeholder path:nth-of-type(2)', 'd', 'M8 12L11 15L16 9'],
  ['.control-btn.minimize svg', 'viewBox', '0 0 10 1'],
  ['.control-btn.minimize rect', 'width', '10'],
  ['.control-btn.minimize rect', 'height', '1'],
  ['.control-btn.minimize rect', 'rx', '0.5'],
  ['.control-btn.minimize rect', 'fill', 'currentColor'],
  ['.control-btn.close svg', 'viewBox', '0 0 10 10'],
  ['.control-btn.close path', 'd', 'M1 1L9 9M9 1L1 9'],
  ['.control-btn.close path', 'stroke', 'currentColor'],
  ['.control-btn.close path', 'stroke-width', '1'],
  ['.control-btn.close path', 'stroke-linecap', 'round'],
  ['.control-btn.minimize', 'aria-label', 'Minimize'],
  ['.control-btn.close', 'aria-label', 'Close'],
];

describe('texts and icons', () => {
  test('every static text, and the icons drawn as specified', async () => {
    const { page, context } = await open_in_state('idle');
    const got_texts = [];
    for (const [selector] of texts) {
      const all = await page.$$eval(selector, (es) => es.map((e) => e.textContent.trim()));
      got_texts.push([selector, all.length === 1 ? all[0] : all]);
    }
    assert.deepEqual(got_texts, texts);
    const got_icons = [];
    for (const [selector, attribute] of icons) {
      const all = await page.$$eval(selector, (es, a) => es.map((e) => e.getAttribute(a)), attribute);
      got_icons.push([selector, attribute, all.length === 1 ? all[0] : all]);
    }
    assert.deepEqual(got_icons, icons);
    await context.close();
  });
});

// Values that differ by scheme are given as [light, dark].
const both = (light, dark = light) => ({ light, dark });

const tokens = {
  '--primary-color': both('#3b82f6'),
  '--primary-hover': both('#2563eb'),
  '--text-color': both('#1f2937', '#f3f4f6'),
  '--text-secondary': both('#6b7280', '#9ca3af'),
  '--border-color': both('#e5e7eb', '#374151'),
  '--input-bg': both('#f9fafb', '#111827'),
};

const T = (name) => Object.fromEntries(Object.entries(tokens[name]).map(([k, v]) => [k, rgb(v)]));

// [selector, property, value by scheme]
const computed = [
  // Base styles.
  ['html', 'line-height', both('24px')],
  ['html', 'tab-size', both('4')],
  ['html', 'color-scheme', both('light dark')],
  ['html', 'font-family',
    both('ui-sans-serif, system-ui, sans-serif, "Apple Color Emoji", "Segoe UI Emoji", "Segoe UI Symbol", "Noto Color Emoji"')],
  ['body', 'margin-top', both('0px')],
  // Frame.
  ['.app-layout', 'display', both('flex')],
  ['.app-layout', 'flex-direction', both('column')],
  ['.app-layout', 'height', both('600px')],
  ['.app-layout', 'background-color', both(rgb('#f6f6f6'), rgb('#1f1f1f'))],
  ['.app-layout', 'color', both(rgb('#0f0f0f'), rgb('#f6f6f6'))],
  ['.app-layout', 'border-left', both(`1px solid ${rgb('#dddddd')}`, `1px solid ${rgb('#333333')}`)],
  ['.app-layout', 'border-top-left-radius', both('8px')],
  ['.app-layout', 'overflow', both('hidden')],
  ['.titlebar', 'height', both('32px')],
  ['.titlebar', 'background-color', both(rgb('#ffffff'), rgb('#2f2f2f'))],
  ['.titlebar', 'user-select', both('none')],
  ['.titlebar', 'justify-content', both('space-between')],
  ['.titlebar', 'align-items', both('center')],
  ['.titlebar', 'position', both('fixed')],
  ['.titlebar', 'z-index', both('1000')],
  ['.titlebar', 'padding-left', both('12px')],
  ['.titlebar', 'border-bottom', both(`1px solid ${rgb('#eeeeee')}`, `1px solid ${rgb('#111111')}`)],
  ['.title', 'font-size', both('12px')],
  ['.title', 'font-weight', both('600')],
  ['.title', 'color', both(rgb('#333333'), rgb('#eeeeee'))],
  ['.title', 'padding-right', both('12px')],
  ['.control-btn', 'width', both('46px')],
  ['.control-btn', 'color', both(rgb('#333333'), rgb('#eeeeee'))],
  ['.control-btn', 'background-color', both('rgba(0, 0, 0, 0)')],
  ['.control-btn', 'border-top-style', both('none')],
  ['.control-btn', 'cursor', both('pointer')],
  ['.control-btn', 'transition', both('background-color 0.2s')],
  ['.spacer', 'flex-grow', both('1')],
  ['.content', 'margin-top', both('32px')],
  ['.content', 'overflow-y', both('auto')],
  ['.content', 'align-items', both('center')],
  // Page.
  ['main.container', 'padding-top', both('32px')],
  ['main.container', 'font-family', both('"Segoe UI", "Microsoft YaHei", sans-serif')],
  ['main.container', 'width', both('768px')],
  ['.main-content', 'justify-content', both('center')],
  ['.header', 'text-align', both('center')],
  ['.header', 'margin-bottom', both('32px')],
  ['.icon-placeholder', 'margin-bottom', both('16px')],
  ['.icon-placeholder svg', 'width', both('64px')],
  ['.icon-placeholder svg', 'stroke', both(rgb('#3b82f6'))],
  ['h1', 'font-size', both('28.8px')],
  ['h1', 'font-weight', both('600')],
  ['h1', 'color', T('--text-color')],
  ['.subtitle', 'color', T('--text-secondary')],
  ['.subtitle', 'margin-top', both('8px')],
  ['.subtitle', 'font-size', both('16px')],
  ['.installer-form', 'width', both('420px')],
  ['.installer-form', 'row-gap', both('24px')],
  ['.form-group', 'row-gap', both('8px')],
  ['label[for=install-path]', 'font-size', both('14.4px')],
  ['label[for=install-path]', 'font-weight', both('500')],
  ['label[for=install-path]', 'color', T('--text-color')],
  ['.checkbox-label', 'color', T('--text-color')],
  ['.checkbox-label', 'cursor', both('pointer')],
  ['.checkbox-label', 'user-select', both('none')],
  ['#install-path', 'padding', both('9.6px 12.8px')],
  ['#install-path', 'border-left-color', T('--border-color')],
  ['#install-path', 'border-top-left-radius', both('6px')],
  ['#install-path', 'background-color', T('--input-bg')],
  ['#install-path', 'color', T('--text-color')],
  ['#install-path', 'font-size', both('15.2px')],
  ['#install-path', 'outline-style', both('none')],
  ['#install-path', 'transition', both('border-color 0.2s')],
  ['.browse-btn', 'padding', both('0px 16px')],
  ['.browse-btn', 'background-color', both('rgba(0, 0, 0, 0)')],
  ['.browse-btn', 'border-left', { light: `1px solid ${T('--border-color').light}`, dark: `1px solid ${T('--border-color').dark}` }],
  ['.browse-btn', 'color', T('--text-color')],
  ['#create-shortcut', 'accent-color', both(rgb('#3b82f6'))],
  ['.actions', 'margin-top', both('16px')],
  ['.install-btn', 'width', both('420px')],
  ['.install-btn', 'padding-top', both('12.8px')],
  ['.install-btn', 'background-color', both(rgb('#3b82f6'))],
  ['.install-btn', 'color', both(rgb('#ffffff'))],
  ['.install-btn', 'border-top-style', both('none')],
  ['.install-btn', 'font-weight', both('600')],
  ['.install-btn', 'font-size', both('16px')],
  ['.install-btn', 'border-top-left-radius', both('6px')],
  ['.install-btn', 'border-bottom-right-radius', both('6px')],
  ['.install-btn', 'transition', both('background-color 0.2s, transform 0.1s')],
  ['.install-btn', 'background-image', both('none')],
  ['.install-btn', 'box-shadow',
    both('rgba(0, 0, 0, 0.1) 0px 4px 6px -1px, rgba(0, 0, 0, 0.06) 0px 2px 4px -1px')],
  ['.footer', 'font-size', both('12px')],
  ['.footer', 'color', T('--text-secondary')],
  ['.footer', 'opacity', both('0.6')],
  ['.footer', 'padding', both('16px 0px')],
];

describe('light and dark', () => {
  for (const scheme of ['light', 'dark']) {
    test(`tokens, frame and page styles (${scheme})`, async () => {
      const { page, context } = await open_in_state('idle', scheme);
      const token_values = await styles(page, 'html', Object.keys(tokens));
      assert.deepEqual(
        token_values,
        Object.fromEntries(Object.entries(tokens).map(([k, v]) => [k, v[scheme]])),
      );

      const got = [];
      const want = [];
      for (const [selector, property, value] of computed) {
        got.push([selector, property, (await styles(page, selector, [property]))[property]]);
        want.push([selector, property, value[scheme]]);
      }
      assert.deepEqual(got, want);

      const placeholder = await styles(page, '#install-path', ['color', 'opacity'], '::placeholder');
      assert.deepEqual(placeholder, { color: rgb('#9ca3af'), opacity: '1' });
      assert.equal(await page.getAttribute('#install-path', 'placeholder'), 'C:\\...');

      // Focus ring on the field.
      await page.focus('#install-path');
      assert.deepEqual(
        await until(() => styles(page, '#install-path', ['border-top-color', 'box-shadow']), {
          'border-top-color': rgb('#3b82f6'),
          'box-shadow': 'rgba(59, 130, 246, 0.1) 0px 0px 0px 2px',
        }),
        { 'border-top-color': rgb('#3b82f6'), 'box-shadow': 'rgba(59, 130, 246, 0.1) 0px 0px 0px 2px' },
      );

      // Switching the system scheme recolours the open page at once.
      const other = scheme === 'light' ? 'dark' : 'light';
      await page.emulateMedia({ colorScheme: other });
      assert.deepEqual(await styles(page, 'html', ['--text-color']), { '--text-color': tokens['--text-color'][other] });
      assert.equal(
        (await styles(page, '.app-layout', ['background-color']))['background-color'],
        computed.find(([s, p]) => s === '.app-layout' && p === 'background-color')[2][other],
      );
      await context.close();
    });

    test(`hover and pressed states (${scheme})`, async () => {
      const { page, context } = await open_in_state('idle', scheme);
      const hover_bg = async (selector) => {
        await page.hover(selector);
        const want = arguments_for[selector];
        return until(() => styles(page, selector, Object.keys(want)), want);
      };
      const arguments_for = {
        '.control-btn.minimize': {
          'background-color': rgb(scheme === 'light' ? '#e5e5e5' : '#444444'),
          color: rgb(scheme === 'light' ? '#333333' : '#eeeeee'),
        },
        '.control-btn.close': {
          'background-color': rgb(scheme === 'light' ? '#e81123' : '#c42b1c'),
          color: rgb('#ffffff'),
        },
        '.install-btn': { 'background-color': rgb('#2563eb') },
        '.browse-btn': { 'background-color': 'rgba(0, 0, 0, 0)' },
      };
      for (const selector of Object.keys(arguments_for)) {
        assert.deepEqual(await hover_bg(selector), arguments_for[selector], selector);
        if (selector === '.control-btn.close') {
          // The cross is drawn in the button's text colour.
          assert.equal((await styles(page, '.control-btn.close path', ['stroke'])).stroke, rgb('#ffffff'));
        }
      }

      // Pressing the enabled install button moves it down by one pixel.
      await page.hover('.install-btn');
      await page.mouse.down();
      assert.equal(
        await until(async () => (await styles(page, '.install-btn', ['transform'])).transform, 'matrix(1, 0, 0, 1, 0, 1)'),
        'matrix(1, 0, 0, 1, 0, 1)',
      );
      await page.mouse.up();
      await context.close();
    });
  }
});

describe('states', () => {
  for (const scheme of ['light', 'dark']) {
    test(`installing: disabled opacities, no hover or press on the button (${scheme})`, async () => {
      const { page, context } = await open_in_state('installing', scheme);
      assert.deepEqual(await styles(page, '.browse-btn', ['opacity', 'cursor']), { opacity: '0.6', cursor: 'not-allowed' });
      assert.deepEqual(await styles(page, '#install-path', ['opacity', 'cursor']), { opacity: '0.6', cursor: 'not-allowed' });
      assert.deepEqual(await styles(page, '.install-btn', ['opacity', 'cursor']), { opacity: '0.7', cursor: 'not-allowed' });
      assert.deepEqual(await styles(page, '#create-shortcut', ['cursor']), { cursor: 'default' });
      assert.equal((await styles(page, '.status', ['color'])).color, rgb('#10b981'));

      await page.hover('.install-btn', { force: true });
      await page.mouse.down();
      await page.waitForTimeout(300); // longer than both transitions
      assert.deepEqual(await styles(page, '.install-btn', ['background-color', 'transform']), {
        'background-color': rgb('#3b82f6'),
        transform: 'none',
      });
      await page.mouse.up();
      await context.close();
    });

    test(`completed and error colours (${scheme})`, async () => {
      const done = await open_in_state('completed', scheme);
      assert.equal((await styles(done.page, '.install-btn.complete', ['background-color']))['background-color'], rgb('#10b981'));
      assert.equal((await styles(done.page, '.status', ['color'])).color, rgb('#10b981'));
      // The path field looks as disabled as "浏览" beside it.
      assert.deepEqual(
        [await styles(done.page, '#install-path', ['opacity']), await styles(done.page, '.browse-btn', ['opacity'])],
        [{ opacity: '0.6' }, { opacity: '0.6' }],
      );
      await done.page.hover('.install-btn');
      assert.equal(
        await until(async () => (await styles(done.page, '.install-btn', ['background-color']))['background-color'], rgb('#059669')),
        rgb('#059669'),
      );
      await done.context.close();

      const failed = await open_in_state('error', scheme);
      assert.deepEqual(await styles(failed.page, '.status', ['color', 'text-align', 'font-size', 'margin']), {
        color: rgb('#ef4444'),
        'text-align': 'center',
        'font-size': '14.4px',
        margin: '0px',
      });
      await failed.context.close();
    });
  }

  for (const scheme of ['light', 'dark']) {
    test(`install progress fills the disabled button behind its text (${scheme})`, async () => {
      const replies = good_replies();
      replies.perform_install = { hold: true };
      const { page, context } = await open_page(browser, { replies, color_scheme: scheme, fake_clock: true });
      await page.clock.pauseAt(Date.now() + 60_000);
      const emit = (written, total) =>
        page.evaluate(([w, t]) => window.__mock.emit({ event: 'install_progress', written: w, total: t }), [written, total]);
      const look = () =>
        page.evaluate(() => {
          const button = document.querySelector('.install-btn');
          const style = getComputedStyle(button);
          const box = button.getBoundingClientRect();
          return {
            text: button.textContent.trim(),
            disabled: button.disabled,
            image: style.backgroundImage,
            colour: style.backgroundColor,
            opacity: style.opacity,
            box: [box.x, box.y, box.width, box.height],
            style_attribute: button.getAttribute('style'),
          };
        });

      // An event outside an installation changes nothing.
      await emit(1, 2);
      assert.equal((await look()).image, 'none');

      await page.click('.install-btn');
      await page.clock.runFor(1_000);
      await page.waitForFunction(() => window.__mock.calls.some((c) => c.cmd === 'perform_install'));
      await page.mouse.move(1, 300);
      const before = await look();
      // Until the first event the installing button is exactly as without events.
      assert.deepEqual(before, {
        text: '安装中...',
        disabled: true,
        image: 'none',
        colour: rgb('#3b82f6'),
        opacity: '0.7',
        box: before.box,
        style_attribute: null,
      });
      // One deep navy in both schemes: through the button's opacity it stands
      // 3:1 apart from the unfilled blue (tests/accessibility.test.js).
      const fill = (share) => `linear-gradient(to right, ${rgb('#00004d')} ${share}, rgba(0, 0, 0, 0) ${share})`;
      for (const [written, total, share] of [[0, 400, '0%'], [100, 400, '25%'], [300, 400, '75%'], [400, 400, '100%']]) {
        await emit(written, total);
        const now = await look();
        assert.deepEqual({ ...now, style_attribute: undefined }, { ...before, image: fill(share), style_attribute: undefined }, share);
        if (share === '75%') await page.screenshot({ path: join(artifacts_dir, `installing-progress-${scheme}.png`) });
      }

      // The rest of the flow: the completion button carries no fill.
      await page.evaluate(() => window.__mock.release('perform_install', { ok: 'D:\\Apps\\lumora\\Release\\velmar.exe' }));
      await page.clock.runFor(5_000);
      await page.locator('.install-btn.complete').waitFor();
      assert.equal((await styles(page, '.install-btn', ['background-image']))['background-image'], 'none');
      await context.close();
    });
  }

  test('screenshots of every state in light and dark', async () => {
    for (const scheme of ['light', 'dark']) {
      for (const state of ['idle', 'installing', 'completed', 'error']) {
        const { page, context } = await open_in_state(state, scheme);
        await page.screenshot({ path: join(artifacts_dir, `${state}-${scheme}.png`) });
        if (docs_dir && state === 'idle') await page.screenshot({ path: join(docs_dir, `installer-${scheme}.png`) });
        await context.close();
      }
    }
  });
});

describe('layout', () => {
  // [viewport width, column width, form width]; the frame's 1px border takes 2px.
  const widths = [
    [800, 768, 420],
    [1100, 1024, 420],
    [700, 640, 420],
    [1300, 1280, 420],
    [1600, 1536, 420],
    [500, 498, 420],
    [400, 398, 334],
  ];
  for (const [viewport, column, form] of widths) {
    test(`a ${viewport}px wide window`, async () => {
      const { page, context } = await open_in_state('idle', 'light', { width: viewport, height: 600 });
      const box = await page.evaluate(() => {
        const rect = (s) => document.querySelector(s).getBoundingClientRect();
        return {
          column: rect('main.container').width,
          centred: Math.abs(rect('main.container').left + rect('main.container').right - rect('.content').left - rect('.content').right) < 1,
          form: rect('.installer-form').width,
        };
      });
      assert.deepEqual(box, { column, centred: true, form });
      await context.close();
    });
  }

  test('the check box text sits two gaps (1rem) after the box', async () => {
    const { page, context } = await open_in_state('idle');
    const gap = await page.evaluate(() => {
      const label = document.querySelector('.checkbox-label');
      const range = document.createRange();
      range.selectNodeContents(label.lastChild);
      const box = document.querySelector('#create-shortcut').getBoundingClientRect();
      return {
        box: [Math.round(box.width * 10) / 10, Math.round(box.height * 10) / 10],
        marker: document.querySelector('.custom-checkbox').getBoundingClientRect().width,
        gap: range.getBoundingClientRect().left - document.querySelector('#create-shortcut').getBoundingClientRect().right,
        nodes: [...label.childNodes].map((n) => n.nodeName),
        text: label.textContent,
      };
    });
    // The native box keeps a small default margin of its own.
    assert.deepEqual(gap.box, [17.6, 17.6]); // 1.1rem square
    assert.equal(gap.marker, 0);
    assert.ok(gap.gap >= 16 && gap.gap < 24, `gap ${gap.gap}`);
    assert.deepEqual(gap.nodes, ['INPUT', 'SPAN', '#text']);
    assert.equal(gap.text, '创建桌面快捷方式');
    await context.close();
  });

  test('only the content area scrolls; the title bar stays', async () => {
    const { page, context } = await open_in_state('idle', 'light', { width: 800, height: 300 });
    const result = await page.evaluate(() => {
      const content = document.querySelector('.content');
      const page_scroll = document.scrollingElement;
      const before = { scroll: content.scrollHeight > content.clientHeight, page: page_scroll.scrollHeight - page_scroll.clientHeight };
      content.scrollTop = 100;
      window.scrollTo(0, 100);
      return {
        ...before,
        content_top: content.scrollTop,
        window_y: window.scrollY,
        titlebar_top: document.querySelector('.titlebar').getBoundingClientRect().top,
        content_bottom: content.getBoundingClientRect().bottom,
      };
    });
    assert.deepEqual(result, {
      scroll: true,
      page: 0,
      content_top: 100,
      window_y: 0,
      titlebar_top: 0,
      content_bottom: 299, // above the frame's bottom border
    });
    await page.screenshot({ path: join(artifacts_dir, 'scrolled-short-window.png') });
    await context.close();
  });

  test('the footer sits at the bottom of the column', async () => {
    const { page, context } = await open_in_state('idle');
    const gap = await page.evaluate(() => {
      const main = document.querySelector('main.container').getBoundingClientRect();
      return main.bottom - document.querySelector('.footer').getBoundingClientRect().bottom;
    });
    assert.equal(gap, 32);
    await context.close();
  });
});

describe('error view', () => {
  for (const scheme of ['light', 'dark']) {
    test(`an address without a route shows 404 inside the frame (${scheme})`, async () => {
      const { page, context } = await open_page(browser, { path: '/settings', color_scheme: scheme, wait_ready: false });
      await page.locator('.content h1').waitFor();
      const view = await page.evaluate(() => {
        const content = document.querySelector('.app-layout > .content');
        const [h1, p] = content.children;
        const frame = getComputedStyle(document.querySelector('.app-layout')).color;
        const c = content.getBoundingClientRect();
        const h = h1.getBoundingClientRect();
        return {
          children: [...content.children].map((e) => e.tagName),
          status: h1.textContent,
          message: p.textContent,
          colours_match: getComputedStyle(h1).color === frame && getComputedStyle(p).color === frame,
          sizes: [getComputedStyle(h1).fontSize, getComputedStyle(p).fontSize],
          centred: Math.abs(h.left + h.right - c.left - c.right) < 1,
          at_top: h.top === c.top,
          titlebar: document.querySelector('.titlebar .title')?.textContent,
          installer: document.querySelector('.installer-form') !== null,
        };
      });
      assert.deepEqual(view, {
        children: ['H1', 'P'],
        status: '404',
        message: 'Not Found',
        colours_match: true,
        sizes: ['16px', '16px'],
        centred: true,
        at_top: true,
        titlebar: 'Lumora 安装程序',
        installer: false,
      });
      await page.screenshot({ path: join(artifacts_dir, `not-found-${scheme}.png`) });
      await context.close();
    });
  }
});
