// The page's way to the native side: commands, window operations, dialogs.
export { invoke, UNAVAILABLE } from './channel.js';
export * as app_window from './window.js';
export * as dialog from './dialog.js';
export { on_install_progress } from './events.js';
