// window.chrome.webview as WebView2 gives it to a document, for the Windows transport's page end: an
// event target whose postMessage takes the page's text and whose "message" events carry what the host
// posts back (PostWebMessageAsString: event.data is the text). The host's side is the router's
// recorded answers: a call "<id>\n<call>" is answered "<id>\n<answer>" a little later, as a round trip
// would, with the answer recorded for that call from the configured sender.
//
// The test prepends `const WEBVIEW_STANDIN_CONFIG = {...};` with `answers` (call text -> answer text,
// the rows of the configured sender) and `hold` (true: keep answers until the test releases them).
// window.__webviewStandin keeps every posted text (`posted`), the calls no recorded answer covers
// (`unanswered`), and lets the test release held answers in any order or deliver any message data.
(function () {
  const config = typeof WEBVIEW_STANDIN_CONFIG === 'object' ? WEBVIEW_STANDIN_CONFIG : {};
  const answers = new Map(Object.entries(config.answers || {}));
  const posted = [];
  const unanswered = [];
  const held = new Map();
  const rejections = [];

  class WebView extends EventTarget {
    postMessage(message) {
      posted.push(message);
      const text = String(message);
      const cut = text.indexOf('\n');
      const id = text.slice(0, cut);
      const call = text.slice(cut + 1);
      if (cut < 1 || !answers.has(call)) {
        unanswered.push(text);
        return;
      }
      const reply = id + '\n' + answers.get(call);
      if (config.hold) held.set(id, reply);
      else setTimeout(() => deliver(reply), 0);
    }
  }
  const webview = new WebView();
  // The engine's own dispatch, kept so page code replacing dispatchEvent cannot stop answers.
  const dispatch = EventTarget.prototype.dispatchEvent;
  function deliver(data) {
    dispatch.call(webview, new MessageEvent('message', { data }));
  }

  window.addEventListener('unhandledrejection', (event) => rejections.push(String(event.reason)));
  Object.defineProperty(window, '__webviewStandin', {
    value: {
      posted,
      unanswered,
      rejections,
      // Ids of the held answers, oldest first.
      held: () => [...held.keys()],
      release(id) {
        const reply = held.get(String(id));
        held.delete(String(id));
        if (reply !== undefined) deliver(reply);
      },
      deliver,
    },
  });
  if (!window.chrome) window.chrome = {};
  window.chrome.webview = webview;
})();
