// Stands in for WebView2's window.chrome.webview in the browser: records every
// call the page posts and answers it from a table of canned replies.
// Runs inside the page (serialised by addInitScript), so it must be
// self-contained.

/**
 * @param {Record<string, { ok?: unknown, err?: unknown, hold?: boolean }>} replies
 *   per command: `ok` or `err` is sent back; `hold` keeps the call waiting
 *   until the test calls `window.__mock.release(cmd, reply)`.
 */
export function install_mock_webview(replies) {
  const listeners = new Set();
  const held = new Map();
  const mock = {
    replies: { ...replies },
    calls: [],
    statuses: [],
    // Sends the page a message it did not ask for (an event).
    emit(data) {
      deliver(data);
    },
    release(cmd, reply) {
      const id = held.get(cmd);
      held.delete(cmd);
      deliver({ id, ...reply });
    },
  };
  window.__mock = mock;

  function deliver(data) {
    for (const listener of listeners) listener({ data });
  }

  window.chrome = window.chrome || {};
  window.chrome.webview = {
    addEventListener(type, listener) {
      if (type === 'message') listeners.add(listener);
    },
    removeEventListener(type, listener) {
      listeners.delete(listener);
    },
    postMessage(message) {
      // The native side reads the message as JSON; so does the mock.
      const call = JSON.parse(JSON.stringify(message));
      mock.calls.push({
        id: call.id,
        cmd: call.cmd,
        args: call.args,
        at: performance.now(),
        status: document.querySelector('.status')?.textContent ?? null,
      });
      const reply = mock.replies[call.cmd] ?? { ok: null };
      if (reply.hold) {
        held.set(call.cmd, call.id);
        return;
      }
      Promise.resolve().then(() => deliver({ id: call.id, ...reply }));
    },
  };

  // Every text the status line shows, with the time it appeared.
  const watch = () => {
    const text = document.querySelector('.status')?.textContent ?? null;
    const last = mock.statuses.at(-1);
    if (text !== null && (!last || last.text !== text)) {
      mock.statuses.push({ text, at: performance.now() });
    }
  };
  document.addEventListener('DOMContentLoaded', () => {
    new MutationObserver(watch).observe(document.body, {
      subtree: true,
      childList: true,
      characterData: true,
    });
  });
}
