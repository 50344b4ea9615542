// The page world's end of the transport on WebView2. Evaluates to { send(text) -> Promise<text> }.
// Calls go out through window.chrome.webview, which the engine gives every document that may talk to the
// host; the engine, not the page, tells the host which frame sent each message.
(function () {
  const webview = window.chrome && window.chrome.webview;
  if (!webview || typeof webview.postMessage !== "function") {
    return {
      send: function () {
        return Promise.resolve(JSON.stringify({ ok: false, error: "the host cannot be reached from this document" }));
      },
    };
  }
  // Kept now, so page code that replaces them later changes nothing here.
  const post = webview.postMessage.bind(webview);
  const listen = webview.addEventListener.bind(webview);
  const pending = new Map();
  let next = 1;
  listen("message", function (event) {
    const data = event.data;
    if (typeof data !== "string") return;
    const cut = data.indexOf("\n");
    if (cut < 0) return;
    const id = Number(data.slice(0, cut));
    const waiting = pending.get(id);
    if (!waiting) return;
    pending.delete(id);
    waiting(data.slice(cut + 1));
  });
  return {
    send: function (text) {
      return new Promise(function (resolve) {
        const id = next++;
        pending.set(id, resolve);
        post(id + "\n" + text);
      });
    },
  };
})()
