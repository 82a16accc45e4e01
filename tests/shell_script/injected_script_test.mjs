// Loads the injected script into a Chromium page with a stand-in for the
// web view's message channel, fires the events of each case and checks which
// channel calls the script made and whether it cancelled the event.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const [script_path, chromium = "chromium"] = process.argv.slice(2);
const script = readFileSync(script_path, "utf8");

// Each case: markup, the element to hit, the event, and what must happen.
const cases = [
  // drag regions
  { name: "press on a drag region starts dragging", html: '<div id="t" data-quenlet-drag-region></div>', type: "mousedown", init: { detail: 1 }, calls: [["window:start_dragging", {}]] },
  { name: "double press toggles maximize", html: '<div id="t" data-quenlet-drag-region="true"></div>', type: "mousedown", init: { detail: 2 }, calls: [["window:internal_toggle_maximize", {}]] },
  { name: "any value but false marks a region", html: '<span id="t" data-quenlet-drag-region="yes"></span>', type: "mousedown", init: { detail: 1 }, calls: [["window:start_dragging", {}]] },
  { name: "value false is no region", html: '<div id="t" data-quenlet-drag-region="false"></div>', type: "mousedown", init: { detail: 1 }, calls: [] },
  { name: "secondary button does not drag", html: '<div id="t" data-quenlet-drag-region></div>', type: "mousedown", init: { detail: 1, button: 2 }, calls: [] },
  { name: "a button inside a region keeps its press", html: '<div data-quenlet-drag-region><button id="t">x</button></div>', type: "mousedown", init: { detail: 1 }, calls: [] },
  { name: "unmarked element", html: '<div id="t"></div>', type: "mousedown", init: { detail: 1 }, calls: [] },
  // link interception
  { name: "target _blank https opens outside", html: '<a id="t" href="https://example.com/a" target="_blank">x</a>', type: "click", init: {}, calls: [["opener:open_url", { url: "https://example.com/a" }]], prevented: true },
  { name: "ctrl click http opens outside", html: '<a id="t" href="http://example.com/">x</a>', type: "click", init: { ctrlKey: true }, calls: [["opener:open_url", { url: "http://example.com/" }]], prevented: true },
  { name: "shift click mailto opens outside", html: '<a id="t" href="mailto:a@example.com">x</a>', type: "click", init: { shiftKey: true }, calls: [["opener:open_url", { url: "mailto:a@example.com" }]], prevented: true },
  { name: "click on a child of a _blank tel link", html: '<a href="tel:+123" target="_blank"><span id="t">x</span></a>', type: "click", init: {}, calls: [["opener:open_url", { url: "tel:+123" }]], prevented: true },
  { name: "plain click stays in the page", html: '<a id="t" href="https://example.com/">x</a>', type: "click", init: {}, calls: [], prevented: false },
  { name: "meta held", html: '<a id="t" href="https://example.com/" target="_blank">x</a>', type: "click", init: { metaKey: true }, calls: [], prevented: false },
  { name: "alt held", html: '<a id="t" href="https://example.com/" target="_blank">x</a>', type: "click", init: { altKey: true }, calls: [], prevented: false },
  { name: "middle button", html: '<a id="t" href="https://example.com/" target="_blank">x</a>', type: "click", init: { button: 1 }, calls: [], prevented: false },
  { name: "cancelled by the page", html: '<a id="t" href="https://example.com/" target="_blank" onclick="event.preventDefault()">x</a>', type: "click", init: {}, calls: [], prevented: true },
  { name: "other scheme", html: '<a id="t" href="ftp://example.com/" target="_blank">x</a>', type: "click", init: {}, calls: [], prevented: false },
  { name: "javascript scheme", html: '<a id="t" href="javascript:void 0" target="_blank">x</a>', type: "click", init: {}, calls: [], prevented: false },
  { name: "anchor without address", html: '<a id="t" target="_blank">x</a>', type: "click", init: {}, calls: [], prevented: false },
];

const page = `<!doctype html><meta charset="utf-8"><body><pre id="result"></pre><div id="stage"></div>
<script>
  const sent = [];
  window.chrome = { webview: { postMessage: (m) => sent.push(m), addEventListener: () => {} } };
</script>
<script>${script}</script>
<script>
  const cases = ${JSON.stringify(cases)};
  const results = [];
  let prevented = null;
  // Registered after the script's own listener, so it sees its verdict; then
  // stops every link from navigating this test page away.
  window.addEventListener("click", (e) => { prevented = e.defaultPrevented; e.preventDefault(); });
  for (const c of cases) {
    const stage = document.getElementById("stage");
    stage.innerHTML = c.html;
    sent.length = 0;
    prevented = null;
    const init = Object.assign({ bubbles: true, cancelable: true, button: 0 }, c.init);
    document.getElementById("t").dispatchEvent(new MouseEvent(c.type, init));
    results.push({ name: c.name, calls: sent.map((m) => [m.cmd, m.args]), ids: sent.map((m) => m.id), prevented });
  }
  results.push({ name: "alert", calls: (sent.length = 0, alert("hi"), sent.map((m) => [m.cmd, m.args])) });
  results.push({ name: "confirm", calls: (sent.length = 0, confirm("sure?") instanceof Promise ? sent.map((m) => [m.cmd, m.args]) : "not a promise") });
  document.getElementById("result").textContent = JSON.stringify(results);
</script>`;

const dir = mkdtempSync(join(tmpdir(), "quenlet-injected-"));
try {
  const file = join(dir, "page.html");
  writeFileSync(file, page);
  // Chromium keeps crash reports and a dconf cache under the home folder
  // whatever its profile folder is: both stay in this test's folder.
  const home = join(dir, "home");
  const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, ".config"), XDG_CACHE_HOME: join(home, ".cache") };
  const dom = execFileSync(chromium, ["--headless", "--no-sandbox", "--disable-gpu", `--user-data-dir=${join(dir, "profile")}`, "--dump-dom", `file://${file}`], { encoding: "utf8", env, stdio: ["ignore", "pipe", "ignore"], timeout: 90000 });
  const match = dom.match(/<pre id="result">([\s\S]*?)<\/pre>/);
  assert.ok(match && match[1], "the page produced no result");
  const results = JSON.parse(match[1].replace(/&quot;/g, '"').replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&amp;/g, "&"));
  for (const c of cases) {
    const got = results.find((r) => r.name === c.name);
    assert.deepEqual(got.calls, c.calls, c.name);
    if ("prevented" in c) assert.equal(got.prevented, c.prevented, `${c.name}: defaultPrevented`);
    for (const id of got.ids) assert.ok(id >= 1e12, `${c.name}: id ${id} is in the script's own range`);
  }
  assert.deepEqual(results.find((r) => r.name === "alert").calls, [["dialog:message", { message: "hi" }]]);
  assert.deepEqual(results.find((r) => r.name === "confirm").calls, [["dialog:confirm", { message: "sure?" }]]);
  console.log(`injected script: ${cases.length + 2} cases passed`);
} finally {
  rmSync(dir, { recursive: true, force: true });
}
