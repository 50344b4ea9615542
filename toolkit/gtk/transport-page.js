// The page world's end of the transport: a call goes out as a DOM event that only the host's own script
// world answers. Evaluates to { send(text) -> Promise<text> }.
(function () {
  const pending = new Map();
  let next = 1;
  const addListener = EventTarget.prototype.addEventListener;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const Custom = CustomEvent;
  addListener.call(window, "__talvoro_reply", function (event) {
    const detail = event.detail;
    if (typeof detail !== "string") return;
    const cut = detail.indexOf("\n");
    const id = Number(detail.slice(0, cut));
    const waiting = pending.get(id);
    if (!waiting) return;
    pending.delete(id);
    waiting(detail.slice(cut + 1));
  });
  return {
    send: function (text) {
      return new Promise(function (resolve) {
        const id = next++;
        pending.set(id, resolve);
        dispatch.call(window, new Custom("__talvoro_call", { detail: id + "\n" + text }));
      });
    },
  };
})()
