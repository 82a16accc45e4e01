// Operations on the window that shows the page. The native side answers each
// with null once it has been carried out.
import { invoke } from './channel.js';

/** @returns {Promise<null>} */
export const close = () => invoke('window:close');
/** @returns {Promise<null>} */
export const minimize = () => invoke('window:minimize');
/** @returns {Promise<null>} */
export const start_dragging = () => invoke('window:start_dragging');
// Toggling maximize is not offered here: it is granted only to the drag
// regions (a double press on one), which the native side handles itself.
