// Rendered on the client only; the build writes one fallback document and
// prerenders nothing, so every address reaches the client router.
export const ssr = false;
export const prerender = false;
