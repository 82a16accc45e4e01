// Messages the native side sends without being asked. There is one: install
// progress while perform_install unpacks (docs/channel-protocol.md).

/**
 * @typedef {{ written: number, total: number }} InstallProgress
 *   bytes of the application written so far, out of `total`
 */

/**
 * Calls `handler` for every install progress event, in the order they
 * arrive. Returns the function that stops it. Outside the installer window
 * (no native channel) nothing ever arrives.
 * @param {(progress: InstallProgress) => void} handler
 * @returns {() => void}
 */
export function on_install_progress(handler) {
  const channel = globalThis.window?.chrome?.webview ?? null;
  if (!channel) return () => {};
  /** @param {{ data: unknown }} event */
  const listener = (event) => {
    const data = /** @type {any} */ (event.data);
    if (data === null || typeof data !== 'object' || data.event !== 'install_progress') return;
    const { written, total } = data;
    if (!Number.isFinite(written) || !Number.isFinite(total) || written < 0 || total < 0) return;
    handler({ written, total });
  };
  channel.addEventListener('message', listener);
  return () => channel.removeEventListener('message', listener);
}
