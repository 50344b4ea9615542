// Page member of the host notification interface: window.__SHELL__.notification,
// and a window.Notification that hands every notification to the host instead
// of the engine. Runs at document start, after the general page API and before
// any script of the document. Without the general page API it does nothing.
(function () {
  "use strict";

  var shell = window.__SHELL__;
  if (!shell || !shell.core || typeof shell.core.invoke !== "function") {
    return;
  }
  // Kept now, before any page script runs, so a page that later replaces them
  // (a Promise polyfill, say) cannot change what we call.
  var core = shell.core;
  var invoke = core.invoke;
  var PagePromise = Promise;

  // Always a promise, also when invoke throws or answers a plain value.
  function call(name, args) {
    return new PagePromise(function (resolve) {
      resolve(invoke.call(core, name, args));
    });
  }

  // One of "default", "granted", "denied"; it belongs to this document alone.
  var permission = "default";

  function Notification(title, options) {
    if (!new.target) {
      throw new TypeError("Failed to construct 'Notification': Please use the 'new' operator.");
    }
    if (arguments.length < 1) {
      throw new TypeError("Failed to construct 'Notification': 1 argument required, but only 0 present.");
    }
    if (options === undefined || options === null) {
      options = {};
    }
    title = String(title);
    // The record itself goes to the host, frozen so that what was shown is
    // what the page still holds. A record that is already frozen keeps
    // working as long as its title is the one asked for; strict mode turns
    // any other write into a TypeError rather than a silently wrong title.
    if (options.title !== title) {
      options.title = title;
    }
    Object.freeze(options);
    // Nobody waits for the host: the answer is dropped, and a refusal stays
    // an unhandled rejection of this promise.
    call("notification.notify", { options: options });
  }

  // Toasts cannot be withdrawn by the page; close() exists so pages written
  // for the web API keep running.
  Notification.prototype.close = function close() {};

  Notification.requestPermission = function requestPermission() {
    return call("notification.request_permission", {}).then(function (state) {
      permission = state === "prompt" || state === "prompt-with-rationale" ? "default" : state;
      return state;
    });
  };

  Object.defineProperty(Notification, "permission", {
    enumerable: true,
    configurable: false,
    get: function () {
      return permission;
    },
    set: function () {
      throw new Error("Readonly property");
    },
  });

  // Installing must not throw into the page either: a general page API that
  // cannot take the member (a frozen object, say) goes without it, and then
  // the web Notification stays the engine's.
  try {
    shell.notification = {
      isPermissionGranted: function isPermissionGranted() {
        if (permission !== "default") {
          return PagePromise.resolve(permission === "granted");
        }
        return call("notification.is_permission_granted", {});
      },
      requestPermission: function requestPermission() {
        return Notification.requestPermission();
      },
      sendNotification: function sendNotification(notification) {
        if (typeof notification === "string") {
          new Notification(notification);
        } else {
          new Notification(notification.title, notification);
        }
      },
    };

    Object.defineProperty(window, "Notification", {
      value: Notification,
      writable: true,
      enumerable: false,
      configurable: true,
    });
  } catch (ignored) {
    return;
  }

  // Right after the host's scripts have run, the document settles on "denied"
  // without asking the host: the engine's own prompt never applies here, and
  // the bridge script's one request_permission call then turns it "granted".
  PagePromise.resolve().then(function () {
    if (permission === "default") {
      permission = "denied";
    }
  });
})();
