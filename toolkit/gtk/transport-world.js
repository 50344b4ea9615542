// The host's script world in every frame. Page code cannot reach this world's message handler; the
// address sent with each call is this frame's own, as the engine knows it.
(function () {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.talvoro;
  if (!handler) return;
  const answer = function (id, text) {
    window.dispatchEvent(new CustomEvent("__talvoro_reply", { detail: id + "\n" + text }));
  };
  window.addEventListener("__talvoro_call", function (event) {
    const detail = event.detail;
    if (typeof detail !== "string") return;
    const cut = detail.indexOf("\n");
    if (cut < 0) return;
    const id = detail.slice(0, cut);
    handler.postMessage(location.href + "\n" + detail.slice(cut + 1)).then(
      function (reply) { answer(id, String(reply)); },
      function (error) { answer(id, JSON.stringify({ ok: false, error: String(error && error.message || error) })); });
  });
})();
