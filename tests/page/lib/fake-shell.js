// The general page API as the host gives it, reduced to what the notification interface uses:
// window.__SHELL__.core.invoke(name, args) -> Promise. It answers like the host's notification
// operations, a little later as a real round trip would, or refuses with the access-rule text.
// Every call is kept in window.__fakeHost.calls (a copy of its arguments and the document's ready
// state at the time) for the test to read; its answers and refusals may be changed there too, and
// the document's unhandled rejections are kept in window.__fakeHost.rejections.
//
// The test prepends `const FAKE_HOST_CONFIG = {...};` with `refuse` (call names to refuse) and
// `answers` (call name -> answer, overriding the host's own).
(function () {
  const config = typeof FAKE_HOST_CONFIG === 'object' ? FAKE_HOST_CONFIG : {};
  const answers = Object.assign(
    {
      'notification.is_permission_granted': true,
      'notification.request_permission': 'granted',
      'notification.notify': null,
    },
    config.answers || {},
  );
  const refuse = new Set(config.refuse || []);
  const calls = [];
  const rejections = [];

  window.addEventListener('unhandledrejection', (event) => rejections.push(event.reason));
  Object.defineProperty(window, '__fakeHost', { value: { calls, rejections, answers, refuse } });

  window.__SHELL__ = {
    core: {
      invoke(name, args) {
        calls.push({ name, args: JSON.parse(JSON.stringify(args)), readyState: document.readyState });
        return new Promise((resolve, reject) => {
          setTimeout(() => {
            if (refuse.has(name)) reject('Command ' + name + ' not allowed by ACL');
            else if (Object.prototype.hasOwnProperty.call(answers, name)) resolve(answers[name]);
            else reject('Command ' + name.slice(name.indexOf('.') + 1) + ' not found');
          }, 0);
        });
      },
    },
  };
})();
