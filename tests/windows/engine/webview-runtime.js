// window.chrome.webview as the WebView2 runtime gives it to every document, for the engine mode of the
// stand-in runtime: the relay injects this before any other document-start script, in every frame. The
// engine tells the relay which frame called (the binding's execution context), never the page.
//
// postMessage serialises its argument as JSON, as the runtime does: the host reads a string message with
// TryGetWebMessageAsString and anything else only as JSON. Messages from the host arrive as "message"
// events whose data is the posted string (PostWebMessageAsString) or the parsed JSON (PostWebMessageAsJson).
(function () {
  const binding = globalThis.__talvoroWebViewPost;
  if (typeof binding !== 'function') return;
  // The page keeps only chrome.webview, as with the runtime.
  delete globalThis.__talvoroWebViewPost;

  const dispatch = EventTarget.prototype.dispatchEvent;
  const stringify = JSON.stringify;
  const parse = JSON.parse;

  class WebView extends EventTarget {
    postMessage(message) {
      const json = stringify(message);
      if (json === undefined) throw new TypeError('postMessage: the message cannot be serialised as JSON');
      binding(json);
    }
  }
  const webview = new WebView();

  // The relay's way in, kept apart from page code that might replace dispatchEvent or JSON.
  Object.defineProperty(globalThis, '__talvoroWebViewDeliver', {
    value: function (json) {
      dispatch.call(webview, new MessageEvent('message', { data: parse(json) }));
    },
  });

  if (!window.chrome) window.chrome = {};
  window.chrome.webview = webview;
})();
