// The Windows transport's page end (toolkit/win32/transport-page.js) under the general page API, the
// notification member and the bridge, in the order the host injects them, talking to a chrome.webview
// stand-in that answers with the router's recorded answers.

import { before, after } from 'node:test';
import assert from 'node:assert/strict';

import { test, useEnvironment, openPage, settle } from './lib/harness.mjs';

const env = useEnvironment({ before, after });

const newMessage = '{"success":true,"data":{"new":true}}';
const notifyCall = '{"cmd":"notification.notify","args":{"options":{"title":"Talvoro","body":"Hai un nuovo messaggio in chat."}}}';
// The document settles on "denied" at start and the bridge then asks the host once.
const permissionCall = '{"cmd":"notification.request_permission","args":{}}';
const unreachable = 'the host cannot be reached from this document';

function standin(page) {
  return page.evaluate(() => ({
    posted: [...__webviewStandin.posted],
    unanswered: [...__webviewStandin.unanswered],
    rejections: [...__webviewStandin.rejections],
  }));
}

// The posted texts split into id and call.
function split(posted) {
  return posted.map((text) => ({ id: Number(text.slice(0, text.indexOf('\n'))), call: text.slice(text.indexOf('\n') + 1) }));
}

// Starts calls in the page and reports how each settled, as {value} or {error}.
const startCalls = (names) =>
  names.map((name) => {
    const slot = { name };
    window.__outcomes = window.__outcomes || [];
    window.__outcomes.push(slot);
    __SHELL__.core.invoke(name).then((value) => (slot.value = value), (error) => (slot.error = error));
    return name;
  });

test('answers go to their own call by id, in any order; unknown ids and other data change nothing', async () => {
  const session = env.server.session();
  const { page, errors, close } = await openPage(env, session, 'blank.html', { webview: { hold: true }, api: false, bridge: false });
  try {
    await page.evaluate(startCalls, ['app.name', 'app.version', 'shell.execute']);
    const ids = await page.evaluate(() => __webviewStandin.held());
    assert.equal(ids.length, 3);
    assert.equal(new Set(ids).size, 3, 'every call has an id of its own');

    // Noise first: none of it may settle a call.
    await page.evaluate((known) => {
      const unknown = String(Math.max(...known.map(Number)) + 100);
      for (const data of [
        unknown + '\n{"ok":true,"value":"intruder"}',
        '\n{"ok":true,"value":"no id"}',
        'no line feed at all',
        { id: Number(known[0]), ok: true, value: 'a record, not a text' },
        [known[0] + '\n{"ok":true,"value":"an array"}'],
        42,
        null,
        undefined,
      ]) {
        __webviewStandin.deliver(data);
      }
    }, ids);
    await settle(page);
    assert.deepEqual(await page.evaluate(() => __outcomes), [{ name: 'app.name' }, { name: 'app.version' }, { name: 'shell.execute' }]);

    // The host answers the last call first.
    for (const id of [...ids].reverse()) await page.evaluate((i) => __webviewStandin.release(i), id);
    await settle(page);
    assert.deepEqual(await page.evaluate(() => __outcomes), [
      { name: 'app.name', value: 'Talvoro Chat' },
      { name: 'app.version', value: '0.1.0' },
      { name: 'shell.execute', error: 'Command shell.execute not allowed by ACL' },
    ]);

    // A second answer for a settled call is an unknown id by now.
    await page.evaluate((id) => __webviewStandin.deliver(id + '\n{"ok":true,"value":"late"}'), ids[0]);
    await settle(page);
    assert.equal(await page.evaluate(() => __outcomes[0].value), 'Talvoro Chat');
    const seen = await standin(page);
    assert.deepEqual(seen.unanswered, []);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('every document has its own chrome.webview and ids: an answer reaches only the document it is posted to', async () => {
  const session = env.server.session();
  const { page, errors, close } = await openPage(env, session, 'framed.html', { webview: { hold: true }, api: false, bridge: false });
  try {
    const child = page.frame({ name: 'child' });
    await child.waitForLoadState('load');
    await page.evaluate(startCalls, ['app.name']);
    await child.evaluate(startCalls, ['app.version']);
    const [topIds, childIds] = [await page.evaluate(() => __webviewStandin.held()), await child.evaluate(() => __webviewStandin.held())];
    // Both documents count from the same start, so the same id means different calls.
    assert.deepEqual(topIds, childIds);
    await child.evaluate((id) => __webviewStandin.deliver(id + '\n{"ok":true,"value":"meant for the frame"}'), topIds[0]);
    await settle(page);
    assert.deepEqual(await child.evaluate(() => __outcomes), [{ name: 'app.version', value: 'meant for the frame' }]);
    assert.deepEqual(await page.evaluate(() => __outcomes), [{ name: 'app.name' }]);
    await page.evaluate((id) => __webviewStandin.release(id), topIds[0]);
    await settle(page);
    assert.deepEqual(await page.evaluate(() => __outcomes), [{ name: 'app.name', value: 'Talvoro Chat' }]);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('page code that replaces chrome.webview afterwards changes nothing: calls still go out and answers come back', async () => {
  const session = env.server.session();
  const tamper = `
    window.__tampered = [];
    const webview = window.chrome.webview;
    webview.postMessage = function (text) { window.__tampered.push(['postMessage', text]); };
    webview.addEventListener = function (type) { window.__tampered.push(['addEventListener', type]); };
    EventTarget.prototype.addEventListener = function (type) { window.__tampered.push(['prototype', type]); };
  `;
  const { page, errors, close } = await openPage(env, session, 'blank.html', { webview: {}, api: false, bridge: false, initScripts: [tamper] });
  try {
    const answers = await page.evaluate(() => Promise.all([__SHELL__.app.getName(), __SHELL__.app.getVersion()]));
    assert.deepEqual(answers, ['Talvoro Chat', '0.1.0']);
    assert.deepEqual(await page.evaluate(() => __tampered), []);
    assert.deepEqual(split((await standin(page)).posted).map((m) => m.call), ['{"cmd":"app.name","args":{}}', '{"cmd":"app.version","args":{}}']);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

const recordRejections = "window.__rejections = []; window.addEventListener('unhandledrejection', (e) => __rejections.push(String(e.reason)));";

for (const [name, webview, beforeHost] of [
  ['no chrome.webview', null, [recordRejections]],
  // Taken away before the host's scripts run, as in a document whose bridge object is broken.
  ['a chrome.webview without postMessage', {}, [recordRejections, 'window.chrome.webview.postMessage = undefined;']],
]) {
  test(`a document with ${name}: every call gets the documented refusal, the dashboard's poll runs as before`, async () => {
    const session = env.server.session();
    const { page, errors, close } = await openPage(env, session, 'dashboard.html', { webview, beforeHost });
    try {
      const refusal = await page.evaluate(() => __SHELL__.app.getName().then(() => 'answered', (error) => error));
      assert.equal(refusal, unreachable);
      session.reply(newMessage);
      const log = await page.evaluate(() => checkMessages());
      assert.deepEqual(log.map((entry) => entry.handler), ['success', 'alert']);
      await settle(page);
      // The bridge's permission step and the notification are refused alike, and nothing else happens.
      assert.deepEqual(await page.evaluate(() => window.__rejections), [unreachable, unreachable]);
      if (webview !== null) assert.deepEqual((await standin(page)).posted, []);
      assert.deepEqual(errors.filter((e) => !e.includes(unreachable)), []);
    } finally {
      await close();
    }
  });
}

test("the dashboard's jQuery poll reporting a new message: exactly one notification.notify message", async () => {
  const session = env.server.session();
  const { page, errors, close } = await openPage(env, session, 'dashboard.html', { webview: {} });
  try {
    await settle(page);
    // The bridge's one permission request.
    assert.deepEqual(split((await standin(page)).posted).map((m) => m.call), [permissionCall]);

    session.reply('{"success":true,"data":{"new":false}}', newMessage);
    await page.evaluate(() => checkMessages());
    await settle(page);
    assert.deepEqual(split((await standin(page)).posted).map((m) => m.call), [permissionCall], 'a quiet poll notifies nothing');

    const log = await page.evaluate(() => checkMessages());
    assert.deepEqual(log.at(-1), { handler: 'alert' });
    await settle(page);
    const seen = await standin(page);
    const messages = split(seen.posted);
    assert.deepEqual(messages.map((m) => m.call), [permissionCall, notifyCall]);
    assert.ok(messages[1].id > messages[0].id);
    assert.match(session.requests.at(-1).body, /^action=tlvh_check_new_messages&nonce=abc123$/);
    assert.deepEqual(seen.unanswered, []);
    assert.deepEqual(seen.rejections, []);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('a document the router refuses gets the exact refusal text and sends nothing more', async () => {
  const session = env.server.session();
  const { page, close } = await openPage(env, session, 'dashboard.html', { webview: { sender: 'other' } });
  try {
    session.reply(newMessage);
    await page.evaluate(() => checkMessages());
    await settle(page);
    const seen = await standin(page);
    assert.deepEqual(split(seen.posted).map((m) => m.call), [permissionCall, notifyCall]);
    // Both refusals stay the page's unhandled rejections, word for word; the bridge asks nothing more.
    assert.deepEqual(seen.rejections, [
      'Command notification.request_permission not allowed by ACL',
      'Command notification.notify not allowed by ACL',
    ]);
    assert.deepEqual(seen.unanswered, []);
  } finally {
    await close();
  }
});
