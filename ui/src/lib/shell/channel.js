// Page side of the page <-> native channel (docs/channel-protocol.md): every
// call is a numbered message, answered by exactly one reply with that number.

/** @typedef {{ id: number, ok?: unknown, err?: unknown }} Reply */

export const UNAVAILABLE =
  'The native channel is not available: window.chrome.webview is missing (the page runs outside the installer window)';

/** @type {Map<number, { resolve: (value: unknown) => void, reject: (reason: unknown) => void }>} */
const pending = new Map();
let next_id = 1;
/** @type {object | null} */
let listening_on = null;

function webview() {
  return globalThis.window?.chrome?.webview ?? null;
}

/** @param {{ data: unknown }} event */
function on_message(event) {
  const reply = /** @type {Reply} */ (event.data);
  if (reply === null || typeof reply !== 'object' || !Number.isInteger(reply.id)) return;
  const call = pending.get(reply.id);
  // Replies to calls of another page instance, or duplicates, have no waiter.
  if (!call) return;
  if (Object.hasOwn(reply, 'ok')) {
    pending.delete(reply.id);
    call.resolve(reply.ok);
  } else if (Object.hasOwn(reply, 'err')) {
    pending.delete(reply.id);
    call.reject(reply.err);
  }
}

/**
 * Calls a native command (`perform_install`) or shell operation
 * (`window:close`). Resolves with the reply's success value; rejects with
 * its error text exactly as the native side sent it.
 * @param {string} cmd
 * @param {Record<string, unknown>} [args]
 * @returns {Promise<any>}
 */
export function invoke(cmd, args = {}) {
  const channel = webview();
  if (!channel) return Promise.reject(UNAVAILABLE);
  if (listening_on !== channel) {
    channel.addEventListener('message', on_message);
    listening_on = channel;
  }
  // Ids stay unique among pending calls: they only grow, and a wrap-around
  // (after 2^53 calls) skips any id still waiting.
  while (pending.has(next_id) || !Number.isSafeInteger(next_id)) {
    next_id = Number.isSafeInteger(next_id) ? next_id + 1 : 1;
  }
  const id = next_id++;
  return new Promise((resolve, reject) => {
    pending.set(id, { resolve, reject });
    try {
      channel.postMessage({ id, cmd, args });
    } catch (error) {
      pending.delete(id);
      reject(String(error));
    }
  });
}
