// The bridge as the page sees it: the dashboard's own jQuery poll runs as before, a page without the
// host object keeps working, refusals add nothing of ours, and the script leaves no trace beyond its
// markers and hooks, throws nothing of its own and lets the page's own errors through unchanged.

import { before, after } from 'node:test';
import assert from 'node:assert/strict';

import { test, useEnvironment, openPage, notifyCalls, hostCalls, settle, bridgeSource, NOTIFY_ARGS } from './lib/harness.mjs';

const env = useEnvironment({ before, after });

const newMessage = '{"success":true,"data":{"new":true}}';

test("the dashboard's jQuery poll: its success handler runs first and unchanged, then one notification", async () => {
  const session = env.server.session();
  const { page, errors, close } = await openPage(env, session, 'dashboard.html');
  try {
    session.reply(newMessage);
    const log = await page.evaluate(() => checkMessages());
    await settle(page);
    assert.deepEqual(log, [
      { handler: 'success', response: { success: true, data: { new: true } }, status: 'success', notifiesBefore: 0 },
      { handler: 'alert' },
    ]);
    assert.match(session.requests.at(-1).body, /^action=tlvh_check_new_messages&nonce=abc123$/);
    assert.deepEqual((await notifyCalls(page)).map((c) => c.args), [NOTIFY_ARGS]);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test("the dashboard's quiet poll and its error path run as before", async () => {
  const session = env.server.session();
  const { page, errors, close } = await openPage(env, session, 'dashboard.html');
  try {
    session.reply('{"success":true,"data":{"new":false}}', { status: 500, body: newMessage });
    const quiet = await page.evaluate(() => checkMessages());
    assert.deepEqual(quiet, [
      { handler: 'success', response: { success: true, data: { new: false } }, status: 'success', notifiesBefore: 0 },
    ]);
    const failed = await page.evaluate(() => checkMessages());
    await settle(page);
    // jQuery calls a 500 a failure; the bridge reads only the body, which reports a new message.
    assert.deepEqual(failed.at(-1), { handler: 'fail', status: 'error', code: 500 });
    assert.deepEqual((await notifyCalls(page)).map((c) => c.args), [NOTIFY_ARGS]);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('a dashboard without __SHELL__ keeps working and asks for nothing', async () => {
  const session = env.server.session();
  const { page, errors, close } = await openPage(env, session, 'dashboard.html', { shell: false });
  try {
    session.reply(newMessage);
    const log = await page.evaluate(() => checkMessages());
    await settle(page);
    assert.deepEqual(log.map((entry) => entry.handler), ['success', 'alert']);
    const state = await page.evaluate(() => ({
      installed: window.__tlvhNotifyBridgeInstalled,
      shell: '__SHELL__' in window,
      hooked: !/\[native code\]/.test(Function.prototype.toString.call(XMLHttpRequest.prototype.send)),
    }));
    assert.deepEqual(state, { installed: true, shell: false, hooked: true });
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('a refused notify adds only its unhandled rejection to the page', async () => {
  const session = env.server.session();
  const { page, errors, close } = await openPage(env, session, 'dashboard.html', { shell: { refuse: ['notification.notify'] } });
  try {
    await page.waitForFunction(() => Notification.permission === 'granted');
    const bodyBefore = await page.evaluate(() => document.documentElement.outerHTML);
    session.reply(newMessage);
    const log = await page.evaluate(() => checkMessages());
    await page.waitForFunction(() => window.__fakeHost.rejections.length > 0);
    await settle(page);
    assert.deepEqual(log.map((entry) => entry.handler), ['success', 'alert']);
    assert.deepEqual(await page.evaluate(() => window.__fakeHost.rejections), ['Command notification.notify not allowed by ACL']);
    assert.equal(await page.evaluate(() => document.documentElement.outerHTML), bodyBefore, 'the document is untouched');
    assert.equal((await notifyCalls(page)).length, 1);
    // The engine reports the unhandled rejection itself; nothing else reaches the console.
    assert.deepEqual(errors, ['Command notification.notify not allowed by ACL']);
  } finally {
    await close();
  }
});

test('the script installs nothing but its marker and the two prototype hooks', async () => {
  const session = env.server.session();
  const { page, close } = await openPage(env, session, 'blank.html', { bridge: false });
  try {
    const diff = await page.evaluate((source) => {
      const descriptors = (object) =>
        Object.fromEntries(
          Reflect.ownKeys(object).map((key) => {
            const d = Object.getOwnPropertyDescriptor(object, key);
            return [String(key), { ...d, value: 'value' in d ? d.value : undefined }];
          }),
        );
      const watched = {
        window,
        document,
        'XMLHttpRequest.prototype': XMLHttpRequest.prototype,
        'XMLHttpRequestEventTarget.prototype': XMLHttpRequestEventTarget.prototype,
        'EventTarget.prototype': EventTarget.prototype,
        'Object.prototype': Object.prototype,
        'Function.prototype': Function.prototype,
        'String.prototype': String.prototype,
        XMLHttpRequest,
        JSON,
      };
      const snapshot = () => Object.fromEntries(Object.entries(watched).map(([name, object]) => [name, descriptors(object)]));
      const shape = () => [XMLHttpRequest.prototype.open, XMLHttpRequest.prototype.send].map((f) => `${f.name}/${f.length}`);
      const nativeShape = shape();
      const before = snapshot();
      (0, eval)(source);
      const after = snapshot();

      const changes = [];
      for (const name of Object.keys(watched)) {
        for (const key of new Set([...Object.keys(before[name]), ...Object.keys(after[name])])) {
          const b = before[name][key];
          const a = after[name][key];
          if (!b) changes.push(`${name}.${key} added`);
          else if (!a) changes.push(`${name}.${key} removed`);
          else {
            for (const field of ['value', 'get', 'set', 'writable', 'enumerable', 'configurable']) {
              if (!Object.is(a[field], b[field])) changes.push(`${name}.${key} ${field} changed`);
            }
          }
        }
      }
      const xhr = new XMLHttpRequest();
      const ownBeforeOpen = Object.getOwnPropertyNames(xhr);
      xhr.open('GET', 'elsewhere');
      return {
        changes,
        nativeShape,
        hookShape: shape(),
        ownBeforeOpen,
        ownAfterOpen: Object.getOwnPropertyNames(xhr),
      };
    }, bridgeSource);
    assert.deepEqual(diff.changes.sort(), [
      'XMLHttpRequest.prototype.open value changed',
      'XMLHttpRequest.prototype.send value changed',
      'window.__tlvhNotifyBridgeInstalled added',
    ]);
    assert.deepEqual(diff.hookShape, diff.nativeShape, 'the hooks keep the names and lengths of the functions they wrap');
    assert.deepEqual(diff.ownBeforeOpen, []);
    assert.deepEqual(diff.ownAfterOpen, ['__tlvhIsPollUrl']);
  } finally {
    await close();
  }
});

// Page's own functions that the bridge finds in place: they record what they got and return a token,
// so the hooks can be seen passing everything through and handing the result back.
const pageOwnFunctions = `
  window.__pageCalls = [];
  XMLHttpRequest.prototype.open = function () {
    __pageCalls.push({ fn: 'open', self: this instanceof XMLHttpRequest, args: Array.from(arguments, String) });
    return 'open-result';
  };
  XMLHttpRequest.prototype.send = function () {
    __pageCalls.push({ fn: 'send', self: this instanceof XMLHttpRequest, args: Array.from(arguments, String) });
    return 'send-result';
  };
`;

test("the hooks hand every argument to the page's own functions and return their results", async () => {
  const session = env.server.session();
  const { page, close } = await openPage(env, session, 'blank.html', { beforeBridge: [pageOwnFunctions] });
  try {
    const seen = await page.evaluate(() => {
      const xhr = new XMLHttpRequest();
      const results = [
        xhr.open('POST', 'admin-ajax.php', true, 'user', 'secret', 'extra'),
        xhr.send('action=tlvh_check_new_messages', 'extra'),
        xhr.open(),
        xhr.send(),
      ];
      return { results, calls: __pageCalls };
    });
    assert.deepEqual(seen, {
      results: ['open-result', 'send-result', 'open-result', 'send-result'],
      calls: [
        { fn: 'open', self: true, args: ['POST', 'admin-ajax.php', 'true', 'user', 'secret', 'extra'] },
        { fn: 'send', self: true, args: ['action=tlvh_check_new_messages', 'extra'] },
        { fn: 'open', self: true, args: [] },
        { fn: 'send', self: true, args: [] },
      ],
    });
  } finally {
    await close();
  }
});

// Misuse that the engine's own open and send reject: with the hooks in place the page must get
// exactly the error it gets without them.
const misuses = [
  ['open on a non-request', () => XMLHttpRequest.prototype.open.call({}, 'GET', 'admin-ajax.php')],
  ['open on undefined', () => XMLHttpRequest.prototype.open.call(undefined, 'GET', 'admin-ajax.php')],
  ['send on a non-request', () => XMLHttpRequest.prototype.send.call({ __tlvhIsPollUrl: true }, 'action=tlvh_check_new_messages')],
  ['open with one argument', () => new XMLHttpRequest().open('GET')],
  ['open with an invalid method', () => new XMLHttpRequest().open('BAD METHOD', 'admin-ajax.php')],
  ['open with a forbidden method', () => new XMLHttpRequest().open('TRACE', 'admin-ajax.php')],
  ['open with an invalid URL', () => new XMLHttpRequest().open('GET', 'http://[::1')],
  ['send before open', () => new XMLHttpRequest().send('action=tlvh_check_new_messages')],
  [
    'send twice',
    () => {
      const xhr = new XMLHttpRequest();
      xhr.open('POST', 'admin-ajax.php');
      xhr.send('action=tlvh_check_new_messages');
      xhr.send('action=tlvh_check_new_messages');
    },
  ],
  [
    'open on a sealed request',
    () => {
      const xhr = new XMLHttpRequest();
      Object.preventExtensions(xhr);
      xhr.open('POST', 'admin-ajax.php');
      xhr.send('action=tlvh_check_new_messages');
      return 'sent';
    },
  ],
];

test("the page's own errors from open and send come through unchanged, and the hooks add none", async () => {
  const withBridge = await openPage(env, env.server.session(), 'blank.html');
  const without = await openPage(env, env.server.session(), 'blank.html', { bridge: false });
  try {
    const run = (page) =>
      page.evaluate((sources) => {
        return sources.map((source) => {
          try {
            return { outcome: String((0, eval)(`(${source})`)()) };
          } catch (error) {
            return { thrown: `${error.constructor.name} ${error.name}: ${error.message}` };
          }
        });
      }, misuses.map(([, f]) => f.toString()));
    const hooked = await run(withBridge.page);
    const native = await run(without.page);
    misuses.forEach(([name], i) => assert.deepEqual(hooked[i], native[i], name));
    assert.ok(native.filter((r) => r.thrown).length >= 8, 'the native functions really throw in these cases');
    await settle(withBridge.page);
    assert.deepEqual(withBridge.errors, []);
  } finally {
    await withBridge.close();
    await without.close();
  }
});

test('a broken page or host object breaks nothing: errors inside the bridge stay inside', async () => {
  const session = env.server.session();
  const brokenHost = `
    __SHELL__.notification.sendNotification = function () { throw new Error('host object broken'); };
    __SHELL__.notification.isPermissionGranted = function () { throw new Error('host object broken'); };
  `;
  const { page, errors, close } = await openPage(env, session, 'blank.html', { initScripts: [brokenHost] });
  try {
    session.reply(newMessage, newMessage);
    const seen = await page.evaluate(async () => {
      const plain = await xhrPoll({ url: 'admin-ajax.php', body: 'action=tlvh_check_new_messages' });
      // A request whose addEventListener throws: it is still sent, and its own handler still runs.
      const guarded = await new Promise((resolve) => {
        const xhr = new XMLHttpRequest();
        xhr.addEventListener = () => {
          throw new Error('page broke addEventListener');
        };
        xhr.open('POST', 'admin-ajax.php');
        xhr.onload = () => resolve(xhr.responseText);
        xhr.send('action=tlvh_check_new_messages');
      });
      return { plain: plain.pageOnload, guarded };
    });
    await settle(page);
    assert.deepEqual(seen, { plain: newMessage, guarded: newMessage });
    assert.deepEqual(await hostCalls(page), []);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});
