// Operations on the window that shows the page. The native side answers each
// with null once it has been carried out.
import { invoke } from './channel.js';

/** @returns {Promise<null>} */
export const close = () => invoke('window:close');
/** @returns {Promise<null>} */
export const minimize = () => invoke('window:minimize');
/** @returns {Promise<null>} */
export const start_dragging = () => invoke('window:start_dragging');
/** @returns {Promise<null>} */
export const toggle_maximize = () => invoke('window:toggle_maximize');
