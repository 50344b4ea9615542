// Talvoro Chat notification bridge.
//
// Injected at document start into every document of the main window, after the
// host's own page scripts. It watches the dashboard's own new-message poll (an
// XMLHttpRequest to admin-ajax.php naming the action tlvh_check_new_messages),
// reads each reply and asks the host for a desktop notification when the reply
// reports a new message. It never changes a request, a reply or the page's own
// handling of them, and whatever fails inside it is swallowed: the page must
// never see an error of ours. Errors thrown by the page's own open/send (for
// example an InvalidStateError) still reach the page unchanged.
(function () {
  "use strict";

  var POLL_URL_PART = "admin-ajax.php";
  var POLL_ACTION = "tlvh_check_new_messages";
  var TITLE = "Talvoro";
  var DEFAULT_BODY = "Hai un nuovo messaggio in chat.";

  try {
    // A second run in the same document must not hook the requests twice.
    if (window.__tlvhNotifyBridgeInstalled) {
      return;
    }
    window.__tlvhNotifyBridgeInstalled = true;

    // The page's own functions, kept before anything else can replace them.
    var PageXMLHttpRequest = window.XMLHttpRequest;
    var pageOpen = PageXMLHttpRequest.prototype.open;
    var pageSend = PageXMLHttpRequest.prototype.send;

    // The page-side notification interface, or null while the host's object
    // is missing: then permission and notification steps do nothing.
    var notificationInterface = function () {
      var shell = window.__SHELL__;
      return shell && shell.notification ? shell.notification : null;
    };

    var notify = function (body) {
      var notification = notificationInterface();
      if (!notification) {
        return;
      }
      notification.sendNotification({ title: TITLE, body: body || DEFAULT_BODY });
    };

    // One shared listener for every poll request: adding the same function to
    // the same request again is a no-op, so a request never reports twice.
    var onPollReply = function () {
      try {
        var reply = JSON.parse(this.responseText);
        if (reply && reply.success && reply.data && reply.data.new) {
          notify(DEFAULT_BODY);
        }
      } catch (ignored) {
        // Not JSON, an unreadable response text or a failing host object:
        // no notification and nothing reported.
      }
    };

    // The lengths and names of the page's functions are kept, so the hooks
    // look like the functions they stand in for.
    PageXMLHttpRequest.prototype.open = function open(method, url) {
      try {
        this.__tlvhIsPollUrl = typeof url === "string" && url.indexOf(POLL_URL_PART) !== -1;
      } catch (ignored) {
        // Not a request object (or a frozen one): the page's open below
        // reports the misuse as it always would.
      }
      return pageOpen.apply(this, arguments);
    };

    // The body is read from arguments: send's own length is 0 and so stays the hook's.
    PageXMLHttpRequest.prototype.send = function send() {
      try {
        var body = arguments[0];
        if (this.__tlvhIsPollUrl && typeof body === "string" && body.indexOf(POLL_ACTION) !== -1) {
          // A listener, not onload: the page's own handlers stay as they are
          // and, registered before send, run before ours.
          this.addEventListener("load", onPollReply);
        }
      } catch (ignored) {
        // As in open: leave any complaint to the page's own send.
      }
      return pageSend.apply(this, arguments);
    };

    // Ask once per document; the host answers without asking the user.
    // A refused call stays an unhandled rejection of the page's promise.
    var requestPermissionOnce = function () {
      try {
        var notification = notificationInterface();
        if (!notification) {
          return;
        }
        notification.isPermissionGranted().then(function (granted) {
          if (!granted) {
            notification.requestPermission();
          }
        });
      } catch (ignored) {
        // A broken host object must not break the page.
      }
    };

    if (document.readyState === "complete" || document.readyState === "interactive") {
      requestPermissionOnce();
    } else {
      document.addEventListener("DOMContentLoaded", requestPermissionOnce, { once: true });
    }
  } catch (ignored) {
    // A document without XMLHttpRequest or document (an unusual frame): nothing to hook.
  }
})();
