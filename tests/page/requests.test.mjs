// Which requests the bridge watches: only an XMLHttpRequest whose last open had a text URL containing
// "admin-ajax.php" and whose send has a text body containing "tlvh_check_new_messages".

import { describe, before, after } from 'node:test';
import assert from 'node:assert/strict';

import { test, useEnvironment, openPage, notifyCalls, hostCalls, settle, bridgeSource, NOTIFY_ARGS } from './lib/harness.mjs';

const env = useEnvironment({ before, after });

const newMessage = '{"success":true,"data":{"new":true}}';
const action = 'action=tlvh_check_new_messages';

const requests = [
  // name, request for xhrPoll, whether it is watched (gets the listener and notifies)
  ['poll URL and action', { url: 'admin-ajax.php', body: action }, true],
  ['poll URL inside a longer path and query', { url: 'wp/admin-ajax.php?lang=it', body: action }, true],
  ['absolute poll URL', { url: 'ABSOLUTE/admin-ajax.php', body: action }, true],
  ['action among other fields', { url: 'admin-ajax.php', body: 'nonce=1&action=tlvh_check_new_messages&x=2' }, true],
  ['action inside a JSON text body', { url: 'admin-ajax.php', body: '{"action":"tlvh_check_new_messages"}' }, true],
  ['another action', { url: 'admin-ajax.php', body: 'action=tlvh_heartbeat' }, false],
  ['action in upper case', { url: 'admin-ajax.php', body: 'action=TLVH_CHECK_NEW_MESSAGES' }, false],
  ['URL in upper case', { url: 'ADMIN-AJAX.PHP', body: action }, false],
  ['other URL with the action', { url: 'api/messages', body: action }, false],
  ['action only in the query, no body', { url: 'admin-ajax.php?action=tlvh_check_new_messages', bodyKind: 'none' }, false],
  ['URL object', { url: 'admin-ajax.php', urlKind: 'url-object', body: action }, false],
  ['FormData body', { url: 'admin-ajax.php', body: action, bodyKind: 'formdata' }, false],
  ['URLSearchParams body', { url: 'admin-ajax.php', body: action, bodyKind: 'urlsearchparams' }, false],
  ['ArrayBuffer body', { url: 'admin-ajax.php', body: action, bodyKind: 'arraybuffer' }, false],
  ['Uint8Array body', { url: 'admin-ajax.php', body: action, bodyKind: 'uint8array' }, false],
  ['Blob body', { url: 'admin-ajax.php', body: action, bodyKind: 'blob' }, false],
];

describe('requests in one document', () => {
  let shared;
  before(async () => {
    shared = { session: env.server.session() };
    Object.assign(shared, await openPage(env, shared.session, 'blank.html'));
  });
  after(() => shared.close());

  for (const [name, request, watched] of requests) {
    test(`${name}: ${watched ? 'watched' : 'not watched'}`, async () => {
      const { page, errors, session } = shared;
      const callsBefore = (await notifyCalls(page)).length;
      const requestsBefore = session.requests.length;
      const errorsBefore = errors.length;
      const resolved = { ...request, url: request.url.replace('ABSOLUTE/', session.base) };

      session.reply(newMessage);
      const seen = await page.evaluate((r) => xhrPoll(r), resolved);
      await settle(page, 20);

      assert.equal(session.requests.length, requestsBefore + 1, 'the request reached the hub');
      assert.deepEqual(seen.listenersAdded, watched ? ['load'] : []);
      const calls = (await notifyCalls(page)).slice(callsBefore);
      assert.deepEqual(calls.map((c) => c.args), watched ? [NOTIFY_ARGS] : []);
      assert.deepEqual(errors.slice(errorsBefore), []);
    });
  }

  test('the request body reaches the hub unchanged', async () => {
    const { page, session } = shared;
    const body = 'action=tlvh_check_new_messages&nonce=%C3%A8';
    await page.evaluate((b) => xhrPoll({ url: 'admin-ajax.php', body: b }), body);
    assert.equal(session.requests.at(-1).body, body);
  });

  test('a poll made with fetch is not seen', async () => {
    const { page, session } = shared;
    const callsBefore = (await notifyCalls(page)).length;
    session.reply(newMessage);
    const text = await page.evaluate(() =>
      fetch('admin-ajax.php', { method: 'POST', body: 'action=tlvh_check_new_messages' }).then((r) => r.text()),
    );
    await settle(page, 20);
    assert.equal(text, newMessage);
    assert.equal((await notifyCalls(page)).length, callsBefore);
  });
});

test('reopening a request for another URL clears its mark; the earlier listener stays and reads later replies', async () => {
  const session = env.server.session();
  const { page, errors, close } = await openPage(env, session, 'blank.html');
  try {
    session.reply(newMessage, newMessage, newMessage);
    // What each send of the one request object shows: the listeners it added and the notifications
    // the page has asked for once its reply has been read.
    const steps = await page.evaluate(async () => {
      const xhr = new XMLHttpRequest();
      const steps = [];
      let added = 0;
      xhr.addEventListener = function () {
        added++;
        return EventTarget.prototype.addEventListener.apply(this, arguments);
      };
      const notifications = () => window.__fakeHost.calls.filter((c) => c.name === 'notification.notify').length;
      const run = (url, body) =>
        new Promise((resolve) => {
          xhr.open('POST', url);
          const addedBefore = added;
          // The bridge's load listener has run by loadend.
          xhr.onloadend = () => {
            steps.push({ url, body, listenersAdded: added - addedBefore, notifications: notifications() });
            resolve();
          };
          xhr.send(body);
        });
      await run('admin-ajax.php', 'action=tlvh_check_new_messages');
      // Same object, now a URL that is not a poll URL, with the poll's body: no second listener.
      await run('api/other', 'action=tlvh_check_new_messages');
      await run('api/other', 'anything');
      return steps;
    });
    assert.deepEqual(steps, [
      { url: 'admin-ajax.php', body: 'action=tlvh_check_new_messages', listenersAdded: 1, notifications: 1 },
      { url: 'api/other', body: 'action=tlvh_check_new_messages', listenersAdded: 0, notifications: 2 },
      { url: 'api/other', body: 'anything', listenersAdded: 0, notifications: 3 },
    ]);
    // The one listener read all three replies, each of which reports a new message.
    assert.deepEqual((await notifyCalls(page)).map((c) => c.args), [NOTIFY_ARGS, NOTIFY_ARGS, NOTIFY_ARGS]);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('a poll request sent again notifies once per reply: the listener is never doubled', async () => {
  const session = env.server.session();
  const { page, close } = await openPage(env, session, 'blank.html');
  try {
    session.reply(newMessage, newMessage);
    await page.evaluate(async () => {
      const xhr = new XMLHttpRequest();
      for (let i = 0; i < 2; i++) {
        await new Promise((resolve) => {
          xhr.open('POST', 'admin-ajax.php');
          xhr.onloadend = resolve;
          xhr.send('action=tlvh_check_new_messages');
        });
      }
    });
    await settle(page);
    assert.equal((await notifyCalls(page)).length, 2);
  } finally {
    await close();
  }
});

test('a second run of the script in the same document changes nothing', async () => {
  const session = env.server.session();
  const { page, errors, close } = await openPage(env, session, 'blank.html');
  try {
    await page.waitForFunction(() => Notification.permission === 'granted');
    const hooksBefore = await page.evaluate(() => {
      window.__hooks = [XMLHttpRequest.prototype.open, XMLHttpRequest.prototype.send];
      return Object.getOwnPropertyNames(window).length;
    });
    const again = await page.evaluate((source) => {
      (0, eval)(source);
      return {
        same: XMLHttpRequest.prototype.open === window.__hooks[0] && XMLHttpRequest.prototype.send === window.__hooks[1],
        globals: Object.getOwnPropertyNames(window).length,
      };
    }, bridgeSource);
    assert.equal(again.same, true, 'the hooks are not replaced');
    assert.equal(again.globals, hooksBefore);

    session.reply(newMessage);
    const seen = await page.evaluate(() => xhrPoll({ url: 'admin-ajax.php', body: 'action=tlvh_check_new_messages' }));
    await settle(page);
    assert.deepEqual(seen.listenersAdded, ['load']);
    const calls = await hostCalls(page);
    assert.deepEqual(
      calls.map((c) => c.name),
      ['notification.request_permission', 'notification.notify'],
      'no second permission request, one notification for the reply',
    );
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test("each frame watches its own requests only", async () => {
  const session = env.server.session();
  const { page, close } = await openPage(env, session, 'framed.html');
  try {
    const child = page.frame({ name: 'child' });
    await child.waitForFunction(() => typeof xhrPoll === 'function');
    session.reply(newMessage);
    await child.evaluate(() => xhrPoll({ url: 'admin-ajax.php', body: 'action=tlvh_check_new_messages' }));
    await settle(child);
    assert.equal((await notifyCalls(child)).length, 1);
    assert.equal((await notifyCalls(page)).length, 0);
    assert.equal(await child.evaluate(() => window.__tlvhNotifyBridgeInstalled), true);
    assert.notEqual(
      await page.evaluate(() => XMLHttpRequest.prototype.open === frames[0].XMLHttpRequest.prototype.open),
      true,
      'each frame has hooks of its own',
    );
  } finally {
    await close();
  }
});
