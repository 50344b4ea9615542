// The notification interface's page member and the replaced web Notification, without the bridge.

import { describe, before, after } from 'node:test';
import assert from 'node:assert/strict';

import { test, useEnvironment, openPage, hostCalls, settle, notificationApiSource } from './lib/harness.mjs';

const env = useEnvironment({ before, after });

describe('Notification and __SHELL__.notification in one document', () => {
  let shared;
  before(async () => {
    shared = { session: env.server.session() };
    Object.assign(shared, await openPage(env, shared.session, 'blank.html', { bridge: false }));
    await settle(shared.page, 20);
  });
  after(() => shared.close());

  // Runs `body` in the page and returns what it returned plus the host calls it caused.
  async function run(body, arg) {
    const { page } = shared;
    const before = (await hostCalls(page)).length;
    const result = await page.evaluate(body, arg);
    await settle(page, 20);
    return { result, calls: (await hostCalls(page)).slice(before).map(({ name, args }) => ({ name, args })) };
  }

  test('constructing with a record sets its title, freezes it and hands it to the host', async () => {
    const { result, calls } = await run(() => {
      const options = { body: 'Testo', title: 'old', tag: 'x' };
      const n = new Notification('Titolo', options);
      return { frozen: Object.isFrozen(options), title: options.title, isInstance: n instanceof Notification };
    });
    assert.deepEqual(result, { frozen: true, title: 'Titolo', isInstance: true });
    assert.deepEqual(calls, [{ name: 'notification.notify', args: { options: { body: 'Testo', title: 'Titolo', tag: 'x' } } }]);
  });

  for (const [name, expression] of [
    ['absent', 'new Notification("Solo titolo")'],
    ['undefined', 'new Notification("Solo titolo", undefined)'],
    ['null', 'new Notification("Solo titolo", null)'],
  ]) {
    test(`options ${name}: a fresh record with the title alone`, async () => {
      const { calls } = await run((e) => void (0, eval)(e), expression);
      assert.deepEqual(calls, [{ name: 'notification.notify', args: { options: { title: 'Solo titolo' } } }]);
    });
  }

  test('the title is taken as text', async () => {
    const { calls } = await run(() => void new Notification(42, {}));
    assert.deepEqual(calls, [{ name: 'notification.notify', args: { options: { title: '42' } } }]);
  });

  for (const [name, expression, errorName] of [
    ['called without new', 'Notification("x")', 'TypeError'],
    ['no title', 'new Notification()', 'TypeError'],
    ['a frozen record asked for another title', 'new Notification("b", Object.freeze({ title: "a" }))', 'TypeError'],
  ]) {
    test(`${name}: throws ${errorName} and asks the host nothing`, async () => {
      const { result, calls } = await run((e) => {
        try {
          (0, eval)(e);
          return 'no error';
        } catch (error) {
          return error.name;
        }
      }, expression);
      assert.equal(result, errorName);
      assert.deepEqual(calls, []);
    });
  }

  test('sendNotification: a text is the title alone, a record passes itself; nothing is returned', async () => {
    const { result, calls } = await run(() => {
      const record = { title: 'Talvoro', body: 'Hai un nuovo messaggio in chat.' };
      const returned = [__SHELL__.notification.sendNotification('Solo'), __SHELL__.notification.sendNotification(record)];
      // The same (now frozen) record can be sent again.
      returned.push(__SHELL__.notification.sendNotification(record));
      return { returned: returned.map((r) => r === undefined), frozen: Object.isFrozen(record) };
    });
    assert.deepEqual(result, { returned: [true, true, true], frozen: true });
    const talvoro = { name: 'notification.notify', args: { options: { title: 'Talvoro', body: 'Hai un nuovo messaggio in chat.' } } };
    assert.deepEqual(calls, [{ name: 'notification.notify', args: { options: { title: 'Solo' } } }, talvoro, talvoro]);
  });

  test('Notification.permission is enumerable and readable; assignment throws "Readonly property"', async () => {
    const { result, calls } = await run(() => {
      const attempt = (f) => {
        try {
          f();
          return 'no error';
        } catch (error) {
          return `${error.constructor.name}: ${error.message}`;
        }
      };
      return {
        keys: Object.keys(Notification).includes('permission'),
        sloppy: attempt(() => (0, eval)('Notification.permission = "granted"')),
        strict: attempt(() => (0, eval)('"use strict"; Notification.permission = "granted"')),
        redefine: attempt(() => Object.defineProperty(Notification, 'permission', { value: 'granted' })),
        value: Notification.permission,
      };
    });
    assert.deepEqual(result, {
      keys: true,
      sloppy: 'Error: Readonly property',
      strict: 'Error: Readonly property',
      redefine: 'TypeError: Cannot redefine property: permission',
      value: 'denied',
    });
    assert.deepEqual(calls, []);
  });

  test('window.Notification keeps the shape of the web API property', async () => {
    const { result } = await run(() => {
      const d = Object.getOwnPropertyDescriptor(window, 'Notification');
      return { writable: d.writable, enumerable: d.enumerable, configurable: d.configurable, closes: typeof Notification.prototype.close };
    });
    assert.deepEqual(result, { writable: true, enumerable: false, configurable: true, closes: 'function' });
  });

  for (const [answer, permission] of [
    ['granted', 'granted'],
    ['denied', 'denied'],
    ['prompt', 'default'],
    ['prompt-with-rationale', 'default'],
  ]) {
    test(`requestPermission answered "${answer}" resolves "${answer}" and sets "${permission}"`, async () => {
      const { result, calls } = await run(async (a) => {
        __fakeHost.answers['notification.request_permission'] = a;
        const viaShell = await __SHELL__.notification.requestPermission();
        const afterShell = Notification.permission;
        const viaWeb = await Notification.requestPermission();
        return { viaShell, afterShell, viaWeb, permission: Notification.permission };
      }, answer);
      assert.deepEqual(result, { viaShell: answer, afterShell: permission, viaWeb: answer, permission });
      assert.deepEqual(calls, [
        { name: 'notification.request_permission', args: {} },
        { name: 'notification.request_permission', args: {} },
      ]);
    });
  }

  test('refused requestPermission and isPermissionGranted reject with the refusal text', async () => {
    const { result } = await run(async () => {
      __fakeHost.answers['notification.request_permission'] = 'prompt';
      await Notification.requestPermission();
      __fakeHost.refuse.add('notification.request_permission');
      __fakeHost.refuse.add('notification.is_permission_granted');
      const outcome = (p) => p.then((v) => ['resolved', v], (e) => ['rejected', e]);
      const seen = {
        request: await outcome(__SHELL__.notification.requestPermission()),
        granted: await outcome(__SHELL__.notification.isPermissionGranted()),
        permission: Notification.permission,
      };
      __fakeHost.refuse.clear();
      return seen;
    });
    assert.deepEqual(result, {
      request: ['rejected', 'Command notification.request_permission not allowed by ACL'],
      granted: ['rejected', 'Command notification.is_permission_granted not allowed by ACL'],
      permission: 'default',
    });
  });

  test('a refused notify is not seen by the constructor and stays an unhandled rejection', async () => {
    const { result, calls } = await run(async () => {
      __fakeHost.refuse.add('notification.notify');
      const before = __fakeHost.rejections.length;
      let thrown = 'no error';
      try {
        new Notification('Talvoro', { body: 'x' });
      } catch (error) {
        thrown = error.message;
      }
      await new Promise((resolve) => setTimeout(resolve, 50));
      __fakeHost.refuse.clear();
      return { thrown, rejections: __fakeHost.rejections.slice(before) };
    });
    assert.deepEqual(result, { thrown: 'no error', rejections: ['Command notification.notify not allowed by ACL'] });
    assert.equal(calls.length, 1);
  });
});

test('without __SHELL__ the interface does nothing: the web Notification stays the engine\'s', async () => {
  const session = env.server.session();
  const { page, errors, close } = await openPage(env, session, 'blank.html', { shell: false, bridge: false });
  try {
    const seen = await page.evaluate(() => ({
      shell: '__SHELL__' in window,
      native: /\[native code\]/.test(Function.prototype.toString.call(window.Notification)),
    }));
    assert.deepEqual(seen, { shell: false, native: true });
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

// The general page API is replaced by hand here, so the interface runs after it from the test.
for (const [name, shell, expected] of [
  ['a __SHELL__ without core.invoke is left alone', '{ app: {} }', { keys: ['app'], native: true }],
  ['a __SHELL__ whose core has no invoke is left alone', '{ core: {} }', { keys: ['core'], native: true }],
  ['a frozen __SHELL__ goes without the member, silently', 'Object.freeze({ core: { invoke() {} } })', { keys: ['core'], native: true }],
]) {
  test(name, async () => {
    const session = env.server.session();
    const { page, errors, close } = await openPage(env, session, 'blank.html', { shell: false, api: false, bridge: false });
    try {
      const seen = await page.evaluate(
        ([shellText, api]) => {
          window.__SHELL__ = (0, eval)(`(${shellText})`);
          (0, eval)(api);
          return { keys: Object.keys(__SHELL__), native: /\[native code\]/.test(Function.prototype.toString.call(window.Notification)) };
        },
        [shell, notificationApiSource],
      );
      assert.deepEqual(seen, expected);
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });
}

test('an invoke that throws at once turns into a rejection, never an exception', async () => {
  const session = env.server.session();
  const { page, close } = await openPage(env, session, 'blank.html', { shell: false, api: false, bridge: false });
  try {
    const seen = await page.evaluate(async (api) => {
      const rejections = [];
      addEventListener('unhandledrejection', (event) => rejections.push(event.reason.message));
      window.__SHELL__ = {
        core: {
          invoke() {
            throw new Error('transport gone');
          },
        },
      };
      (0, eval)(api);
      let thrown = 'no error';
      try {
        new Notification('x');
      } catch (error) {
        thrown = error.message;
      }
      const request = await Notification.requestPermission().then(() => 'resolved', (e) => e.message);
      await new Promise((resolve) => setTimeout(resolve, 20));
      return { thrown, request, rejections };
    }, notificationApiSource);
    assert.deepEqual(seen, { thrown: 'no error', request: 'transport gone', rejections: ['transport gone'] });
  } finally {
    await close();
  }
});
