// The general page API. It runs first in every document of every web view, wrapped in a function that
// receives the backend's transport: { send(text) -> Promise<text> }.
"use strict";
if (!window.__SHELL__) {
  const invoke = function (cmd, args) {
    let message;
    try {
      message = JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (error) {
      return Promise.reject("invalid call: the arguments cannot be sent as JSON");
    }
    return transport.send(message).then(function (text) {
      const answer = JSON.parse(text);
      if (answer.ok) return answer.value;
      throw answer.error;
    });
  };
  const call = function (name) {
    return function () { return invoke(name, {}); };
  };
  const shell = {
    core: Object.freeze({ invoke: invoke }),
    app: Object.freeze({
      getName: call("app.name"),
      getVersion: call("app.version"),
      getIdentifier: call("app.identifier"),
    }),
    window: Object.freeze({
      show: call("window.show"),
      hide: call("window.hide"),
      toggleMaximize: call("window.toggle_maximize"),
      title: call("window.title"),
      scaleFactor: call("window.scale_factor"),
      innerSize: call("window.inner_size"),
      isVisible: call("window.is_visible"),
      isMinimized: call("window.is_minimized"),
      isFocused: call("window.is_focused"),
      isMaximized: call("window.is_maximized"),
    }),
  };
  Object.defineProperty(window, "__SHELL__", { value: shell, enumerable: false, configurable: false, writable: false });
}
