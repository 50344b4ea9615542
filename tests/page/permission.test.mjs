// The permission step: once per loaded document, at DOMContentLoaded when the script ran while the
// document was loading, at once otherwise; and the page permission value it leaves behind.

import { before, after } from 'node:test';
import assert from 'node:assert/strict';

import { test, useEnvironment, openPage, hostCalls, settle, bridgeSource, notificationApiSource } from './lib/harness.mjs';

const env = useEnvironment({ before, after });

const names = (calls) => calls.map((c) => c.name);

test('a loading document asks once, on DOMContentLoaded, and then reads "granted"', async () => {
  const session = env.server.session();
  session.release();
  const { page, errors, close } = await openPage(env, session, 'probe.html');
  try {
    await page.waitForFunction(() => Notification.permission === 'granted');
    await settle(page, 100);
    const probe = await page.evaluate(() => window.probe);
    // Nothing was asked before the document's own scripts ran ...
    assert.deepEqual(probe.firstScript, { readyState: 'loading', calls: [], permission: 'denied' });
    assert.deepEqual(probe.bodyScript.calls, []);
    // ... and the request was out before the document's own DOMContentLoaded listener ran.
    assert.deepEqual(probe.domContentLoaded, { calls: ['notification.request_permission'], permission: 'denied' });
    const calls = await hostCalls(page);
    assert.deepEqual(calls, [{ name: 'notification.request_permission', args: {}, readyState: 'interactive' }]);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('every loaded document asks exactly once, also after a reload and in each frame', async () => {
  const session = env.server.session();
  const { page, errors, close } = await openPage(env, session, 'framed.html');
  try {
    for (let load = 0; load < 2; load++) {
      if (load > 0) await page.reload({ waitUntil: 'load' });
      const child = page.frame({ name: 'child' });
      for (const frame of [page.mainFrame(), child]) {
        await frame.waitForFunction(() => Notification.permission === 'granted');
      }
      await settle(page, 100);
      for (const frame of [page.mainFrame(), child]) {
        assert.deepEqual(names(await hostCalls(frame)), ['notification.request_permission'], `load ${load}: ${frame.url()}`);
      }
    }
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('the script run into an "interactive" document asks at once', async () => {
  const session = env.server.session();
  // The image "slow" holds the load event back, so the document stays interactive.
  const { page, errors, close } = await openPage(env, session, 'probe.html', { bridge: false, waitUntil: 'domcontentloaded' });
  try {
    assert.equal(await page.evaluate(() => document.readyState), 'interactive');
    await page.evaluate((source) => (0, eval)(source), bridgeSource);
    await page.waitForFunction(() => Notification.permission === 'granted');
    const calls = await hostCalls(page);
    assert.deepEqual(calls, [{ name: 'notification.request_permission', args: {}, readyState: 'interactive' }]);
    session.release();
    await page.waitForLoadState('load');
    await settle(page, 50);
    assert.equal((await hostCalls(page)).length, 1, 'DOMContentLoaded does not come back for a second ask');
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('the script run into a "complete" document asks at once', async () => {
  const session = env.server.session();
  session.release();
  const { page, errors, close } = await openPage(env, session, 'probe.html', { bridge: false });
  try {
    await settle(page, 50);
    assert.equal(await page.evaluate(() => document.readyState), 'complete');
    assert.deepEqual(await hostCalls(page), [], 'without the bridge nobody asks');
    await page.evaluate((source) => (0, eval)(source), bridgeSource);
    await page.waitForFunction(() => Notification.permission === 'granted');
    assert.deepEqual(await hostCalls(page), [{ name: 'notification.request_permission', args: {}, readyState: 'complete' }]);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('the value is "default" at document start and "denied" once the host scripts have run', async () => {
  const session = env.server.session();
  session.release();
  // The probe runs in the same script as the interface, before anything asynchronous could happen.
  const withProbe = `${notificationApiSource}\nwindow.__permissionAtStart = Notification.permission;`;
  const { page, close } = await openPage(env, session, 'probe.html', { api: false, bridge: false, initScripts: [withProbe] });
  try {
    await settle(page, 50);
    const seen = await page.evaluate(async () => ({
      atStart: window.__permissionAtStart,
      firstScript: probe.firstScript.permission,
      now: Notification.permission,
      granted: await __SHELL__.notification.isPermissionGranted(),
      calls: window.__fakeHost.calls.length,
    }));
    assert.deepEqual(seen, { atStart: 'default', firstScript: 'denied', now: 'denied', granted: false, calls: 0 });
  } finally {
    await close();
  }
});

test('a refused permission request stays an unhandled rejection and leaves "denied"', async () => {
  const session = env.server.session();
  session.release();
  const { page, close } = await openPage(env, session, 'probe.html', {
    shell: { refuse: ['notification.request_permission'] },
  });
  try {
    await page.waitForFunction(() => window.__fakeHost.rejections.length > 0);
    await settle(page, 50);
    const seen = await page.evaluate(() => ({
      rejections: window.__fakeHost.rejections,
      permission: Notification.permission,
      calls: window.__fakeHost.calls.map((c) => c.name),
    }));
    assert.deepEqual(seen, {
      rejections: ['Command notification.request_permission not allowed by ACL'],
      permission: 'denied',
      calls: ['notification.request_permission'],
    });
  } finally {
    await close();
  }
});

test('a document whose general page API lacks the notification member asks nothing and works', async () => {
  const session = env.server.session();
  session.release();
  // The general page API alone: __SHELL__ without notification.
  const { page, errors, close } = await openPage(env, session, 'probe.html', { api: false });
  try {
    await settle(page, 100);
    assert.equal(await page.evaluate(() => '__SHELL__' in window && !('notification' in __SHELL__)), true);
    assert.deepEqual(await hostCalls(page), []);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('isPermissionGranted asks the host only while the value is "default"', async () => {
  const session = env.server.session();
  session.release();
  const { page, close } = await openPage(env, session, 'probe.html', {
    bridge: false,
    shell: { answers: { 'notification.request_permission': 'prompt' } },
  });
  try {
    await settle(page, 50);
    const seen = await page.evaluate(async () => {
      const n = __SHELL__.notification;
      const steps = [];
      steps.push(['denied', await n.isPermissionGranted(), __fakeHost.calls.length]);
      steps.push(['request', await n.requestPermission(), Notification.permission]);
      steps.push(['default', await n.isPermissionGranted(), __fakeHost.calls.map((c) => c.name)]);
      return steps;
    });
    assert.deepEqual(seen, [
      ['denied', false, 0],
      ['request', 'prompt', 'default'],
      ['default', true, ['notification.request_permission', 'notification.is_permission_granted']],
    ]);
  } finally {
    await close();
  }
});
