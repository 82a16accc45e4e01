// The native folder and file picker.
import { invoke } from './channel.js';

/**
 * Opens the picker. Resolves with the chosen path, or null when the user
 * cancels. An empty or missing default path is left out of the call, so the
 * picker starts wherever the system chooses.
 * @param {{ directory?: boolean, multiple?: boolean, defaultPath?: string }} [options]
 * @returns {Promise<string | string[] | null>}
 */
export function open({ directory = false, multiple = false, defaultPath } = {}) {
  /** @type {{ directory: boolean, multiple: boolean, defaultPath?: string }} */
  const args = { directory, multiple };
  if (typeof defaultPath === 'string' && defaultPath !== '') args.defaultPath = defaultPath;
  return invoke('dialog:open', args);
}
