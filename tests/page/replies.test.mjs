// Which poll replies ask the host for a notification. The reply is read by truthiness alone (the
// value, success, data, data.new) and the HTTP status is never looked at.

import { describe, before, after } from 'node:test';
import assert from 'node:assert/strict';

import { test, useEnvironment, openPage, notifyCalls, settle, NOTIFY_ARGS } from './lib/harness.mjs';

const env = useEnvironment({ before, after });

const html = { type: 'text/html; charset=utf-8' };

const replies = [
  // name, reply as the hub sends it, whether it notifies
  ['new true', '{"success":true,"data":{"new":true}}', true],
  ['new 1', '{"success":true,"data":{"new":1}}', true],
  ['new non-empty text', '{"success":true,"data":{"new":"x"}}', true],
  ['new text "0" is non-empty', '{"success":true,"data":{"new":"0"}}', true],
  ['success 1 and new as a record', '{"success":1,"data":{"new":{}}}', true],
  ['other members are ignored', '{"success":true,"data":{"new":true,"count":3,"html":"<b>x</b>"},"extra":null}', true],
  ['passing body with status 500', { status: 500, body: '{"success":true,"data":{"new":true}}' }, true],
  ['passing body with status 404 as text/html', { status: 404, body: '{"success":true,"data":{"new":true}}', ...html }, true],
  ['new false', '{"success":true,"data":{"new":false}}', false],
  ['new 0', '{"success":true,"data":{"new":0}}', false],
  ['new null', '{"success":true,"data":{"new":null}}', false],
  ['new empty text', '{"success":true,"data":{"new":""}}', false],
  ['new missing', '{"success":true,"data":{}}', false],
  ['success false', '{"success":false,"data":{"new":true}}', false],
  ['success missing', '{"data":{"new":true}}', false],
  ['data missing', '{"success":true}', false],
  ['data null', '{"success":true,"data":null}', false],
  ['data 0', '{"success":true,"data":0}', false],
  ['data is a text', '{"success":true,"data":"new"}', false],
  ['bare 0', '0', false],
  ['bare -1', '-1', false],
  ['bare 1', '1', false],
  ['bare true', 'true', false],
  ['bare null', 'null', false],
  ['bare text', '"new"', false],
  ['empty array', '[]', false],
  ['HTML error page', { status: 500, body: '<!doctype html><title>Errore</title><h1>500</h1>', ...html }, false],
  ['HTML page with status 200', { body: '<html><body>{"success":true,"data":{"new":true}}</body></html>', ...html }, false],
  ['empty body', '', false],
  ['invalid JSON', '{"success":true,"data":{"new":true}', false],
  ['JSON with trailing garbage', '{"success":true,"data":{"new":true}} x', false],
];

// The rows share one document, as the dashboard's polls do: each row is a request of its own, and its
// notifications are those the document gained while it ran.
describe('poll replies in one document', () => {
  let shared;
  before(async () => {
    shared = { session: env.server.session() };
    Object.assign(shared, await openPage(env, shared.session, 'blank.html'));
  });
  after(() => shared.close());

  for (const [name, reply, notifies] of replies) {
    test(`${name}: ${notifies ? 'notifies once' : 'does not notify'}`, async () => {
      const { page, errors, session } = shared;
      const callsBefore = (await notifyCalls(page)).length;
      const errorsBefore = errors.length;

      session.reply(reply);
      const seen = await page.evaluate(() => xhrPoll({ url: 'admin-ajax.php', body: 'action=tlvh_check_new_messages' }));
      await settle(page, 20);

      assert.deepEqual(seen.listenersAdded, ['load'], 'a poll request gets one load listener');
      const expectedBody = typeof reply === 'string' ? reply : reply.body;
      assert.equal(seen.pageOnload, expectedBody, "the page's own handler reads the reply unchanged");
      const calls = (await notifyCalls(page)).slice(callsBefore);
      assert.deepEqual(calls.map((c) => c.args), notifies ? [NOTIFY_ARGS] : []);
      assert.deepEqual(errors.slice(errorsBefore), []);
    });
  }
});

test('a reply whose text cannot be read (responseType "json") notifies nothing and throws nothing', async () => {
  const session = env.server.session();
  const { page, errors, close } = await openPage(env, session, 'blank.html');
  try {
    session.reply('{"success":true,"data":{"new":true}}');
    const seen = await page.evaluate(() =>
      xhrPoll({ url: 'admin-ajax.php', body: 'action=tlvh_check_new_messages', responseType: 'json' }),
    );
    await settle(page);
    assert.equal(seen.status, 200);
    assert.deepEqual(await notifyCalls(page), []);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('two qualifying replies notify twice: nothing is merged', async () => {
  const session = env.server.session();
  const { page, close } = await openPage(env, session, 'blank.html');
  try {
    session.reply('{"success":true,"data":{"new":true}}', '{"success":true,"data":{"new":true}}');
    await page.evaluate(() =>
      Promise.all([
        xhrPoll({ url: 'admin-ajax.php', body: 'action=tlvh_check_new_messages' }),
        xhrPoll({ url: 'admin-ajax.php', body: 'action=tlvh_check_new_messages' }),
      ]),
    );
    await settle(page);
    assert.deepEqual((await notifyCalls(page)).map((c) => c.args), [NOTIFY_ARGS, NOTIFY_ARGS]);
  } finally {
    await close();
  }
});

test('a request that fails fires no load and notifies nothing', async () => {
  const session = env.server.session();
  const { page, errors, close } = await openPage(env, session, 'blank.html');
  try {
    const outcome = await page.evaluate(
      (origin) =>
        new Promise((resolve) => {
          const xhr = new XMLHttpRequest();
          // A port nobody listens on: a network error, no load event.
          xhr.open('POST', origin.replace(/:\d+$/, ':9') + '/admin-ajax.php');
          xhr.onerror = () => resolve('error');
          xhr.onload = () => resolve('load');
          xhr.send('action=tlvh_check_new_messages');
        }),
      env.server.origin,
    );
    await settle(page);
    assert.equal(outcome, 'error');
    assert.deepEqual(await notifyCalls(page), []);
    assert.deepEqual(errors.filter((e) => !/ERR_|CORS|Access-Control/.test(e)), []);
  } finally {
    await close();
  }
});
