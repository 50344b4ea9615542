// The host's script world in every frame. Page code cannot reach this world's post function, which the
// host's web-process module defines here before any script runs; the module sends each call with this
// frame's address as the engine knows it.
(function () {
  const post = window.__talvoroPost;
  if (typeof post !== "function") return;
  const answer = function (id, text) {
    window.dispatchEvent(new CustomEvent("__talvoro_reply", { detail: id + "\n" + text }));
  };
  window.addEventListener("__talvoro_call", function (event) {
    const detail = event.detail;
    if (typeof detail !== "string") return;
    const cut = detail.indexOf("\n");
    if (cut < 0) return;
    const id = detail.slice(0, cut);
    post(detail.slice(cut + 1), function (reply, error) {
      answer(id, error === undefined ? String(reply) : JSON.stringify({ ok: false, error: String(error) }));
    });
  });
})();
