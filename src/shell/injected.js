// Runs at the start of every document in the web view: drag regions, link
// interception, and alert/confirm as native dialogs. Talks to the native side
// over the page channel with ids of its own range, far above the page's.
(function () {
  "use strict";
  var webview = window.chrome && window.chrome.webview;
  if (!webview || window.__quenlet_shell_installed) return;
  window.__quenlet_shell_installed = true;

  var next_id = 1e12;
  var pending = {};
  webview.addEventListener("message", function (event) {
    var reply = event.data;
    if (!reply || typeof reply.id !== "number" || !pending[reply.id]) return;
    var settle = pending[reply.id];
    delete pending[reply.id];
    if ("err" in reply) settle.reject(reply.err);
    else settle.resolve(reply.ok);
  });
  function call(cmd, args) {
    return new Promise(function (resolve, reject) {
      var id = next_id++;
      pending[id] = { resolve: resolve, reject: reject };
      webview.postMessage({ id: id, cmd: cmd, args: args || {} });
    });
  }
  function ignore() {}

  // Drag regions: the pressed element itself carries the marker, so buttons
  // inside a marked title bar keep their clicks.
  document.addEventListener("mousedown", function (event) {
    if (event.button !== 0) return;
    var target = event.target;
    if (!target || !target.getAttribute) return;
    var marker = target.getAttribute("data-quenlet-drag-region");
    if (marker === null || marker === "false") return;
    event.preventDefault();
    call(event.detail === 2 ? "window:internal_toggle_maximize" : "window:start_dragging").catch(ignore);
  });

  // Links meant for a new window go to the system's default handler; the
  // listener runs last (bubble phase on window) so the page can cancel first.
  var openable = /^(https?|mailto|tel):$/i;
  window.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var link = event.target && event.target.closest ? event.target.closest("a") : null;
    if (!link || !link.href) return;
    var url;
    try {
      url = new URL(link.href, document.baseURI);
    } catch (e) {
      return;
    }
    var new_window = link.target === "_blank" || event.ctrlKey || event.shiftKey;
    if (!new_window || !openable.test(url.protocol)) return;
    event.preventDefault();
    call("opener:open_url", { url: url.href }).catch(ignore);
  });

  window.alert = function (message) {
    call("dialog:message", { message: String(message === undefined ? "" : message) }).catch(ignore);
  };
  window.confirm = function (message) {
    return call("dialog:confirm", { message: String(message === undefined ? "" : message) });
  };
})();
