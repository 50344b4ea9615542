// Shared set-up of the page tests: one headless Chromium and one fixture hub per test file, and pages
// that receive the host's scripts the way the host injects them: the general page API, then the
// notification interface's page member, then the bridge script, each at document start in every frame.

import { chromium } from 'playwright-core';
import * as nodeTest from 'node:test';
import { beforeEach, afterEach } from 'node:test';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { startServer } from './server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.join(here, '..', '..', '..');

export const bridgeSource = readFileSync(path.join(repo, 'bridge', 'notify-bridge.js'), 'utf8');
export const notificationApiSource = readFileSync(path.join(repo, 'bridge', 'notification-api.js'), 'utf8');
const fakeShellSource = readFileSync(path.join(here, 'fake-shell.js'), 'utf8');
const webviewStandinSource = readFileSync(path.join(here, 'webview-standin.js'), 'utf8');
const shellApiSource = readFileSync(path.join(repo, 'toolkit', 'page', 'shell-api.js'), 'utf8');
const windowsTransportSource = readFileSync(path.join(repo, 'toolkit', 'win32', 'transport-page.js'), 'utf8');
const routerAnswers = JSON.parse(readFileSync(path.join(here, '..', 'fixtures', 'router-answers.json'), 'utf8'));

// Every test ends within this time. A bridge fault that stops the page's own handlers leaves a page
// promise pending forever (Playwright's evaluate waits without a limit), which would hang the suite
// instead of failing the one test. Far above what any test takes, so it never judges speed.
export const TEST_TIME_LIMIT_MS = 30000;

// node:test's test with the time limit. Suites (describe) get none of their own: each of their tests
// has its limit, and a long table is never cut off as a whole.
export function test(name, options, fn) {
  if (typeof options === 'function') [options, fn] = [{}, options];
  return nodeTest.test(name, { timeout: TEST_TIME_LIMIT_MS, ...options }, fn);
}

export const TITLE = 'Talvoro';
export const BODY = 'Hai un nuovo messaggio in chat.';
export const NOTIFY_ARGS = { options: { title: TITLE, body: BODY } };

export const chromiumArgs = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// Playwright gives every launch a fresh temporary profile and removes it afterwards.
export function launchChromium() {
  return chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args: chromiumArgs });
}

export function fakeShell(config = {}) {
  return `const FAKE_HOST_CONFIG = ${JSON.stringify(config)};\n${fakeShellSource}`;
}

// The general page API on the Windows transport, put together as the host does (compose_shell_api).
export const windowsShellApiSource = `(function (transport) {\n${shellApiSource}\n})(${windowsTransportSource});\n`;

// The window.chrome.webview stand-in, answering with the router's recorded answers for a document at
// `sender` ("hub" or "other"); `hold` keeps the answers until the test releases them.
export function webviewStandin({ sender = 'hub', hold = false } = {}) {
  const answers = Object.fromEntries(routerAnswers.answers.filter((row) => row.sender === sender).map((row) => [row.call, row.answer]));
  return `const WEBVIEW_STANDIN_CONFIG = ${JSON.stringify({ answers, hold })};\n${webviewStandinSource}`;
}

// Browser and hub for one test file: call from the file's top level. The pages of a file share one
// browser context (a new context costs a renderer start); they share nothing else that these tests
// touch, since every test has its own hub session and every document its own fake host.
//
// A test that waits on a page for longer than TALVORO_PAGE_TEST_LIMIT_S seconds (default 60) fails: its
// pages are closed, so whatever it awaits there rejects, and the file goes on with the next test.
export function useEnvironment({ before, after }) {
  const env = {};
  const limit = Number(process.env.TALVORO_PAGE_TEST_LIMIT_S || 60) * 1000;
  let timer;
  beforeEach(() => {
    timer = setTimeout(() => {
      console.error(`page tests: a test ran past ${limit / 1000} s; its pages are closed`);
      for (const page of env.context?.pages() ?? []) page.close().catch(() => {});
    }, limit);
  });
  afterEach(() => clearTimeout(timer));
  before(async () => {
    env.browser = await launchChromium();
    env.context = await env.browser.newContext();
    env.server = await startServer();
  });
  after(async () => {
    await env.browser?.close();
    await env.server?.close();
  });
  return env;
}

// Opens `fixture` in a new page with the host's scripts.
//   shell:  true (the fake general page API), false (no __SHELL__ at all), or a fake config object
//   webview: instead of the fake: the real general page API on the Windows transport, over the
//            chrome.webview stand-in made with these options (or over no chrome.webview: null)
//   beforeHost: document-start scripts after the stand-in and before the host's scripts
//   api, bridge: whether the notification interface and the bridge script are injected
//   beforeBridge: document-start scripts between the interface and the bridge (the "page's own"
//                 functions the bridge finds)
//   initScripts: further document-start scripts, after the others
export async function openPage(env, session, fixture, options = {}) {
  const { shell = true, webview, beforeHost = [], api = true, bridge = true, beforeBridge = [], initScripts = [], waitUntil = 'load' } = options;
  const page = await env.context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => {
    // The engine's own notes about failed resources (HTTP error statuses the tests ask for) are not
    // errors of any script.
    if (message.type() === 'error' && !/Failed to load resource/.test(message.text())) errors.push(message.text());
  });

  if (webview !== undefined) {
    if (webview !== null) await page.addInitScript({ content: webviewStandin(webview) });
    for (const script of beforeHost) await page.addInitScript({ content: script });
    await page.addInitScript({ content: windowsShellApiSource });
  } else if (shell) {
    await page.addInitScript({ content: fakeShell(shell === true ? {} : shell) });
  }
  if (api) await page.addInitScript({ content: notificationApiSource });
  for (const script of beforeBridge) await page.addInitScript({ content: script });
  if (bridge) await page.addInitScript({ content: bridgeSource });
  for (const script of initScripts) await page.addInitScript({ content: script });

  await page.goto(session.url(fixture), { waitUntil });
  return {
    page,
    errors,
    close: () => page.close(),
  };
}

// The host calls one document made so far, or null when it has no fake host.
export function hostCalls(frame) {
  return frame.evaluate(() => (window.__fakeHost ? window.__fakeHost.calls.map((c) => ({ ...c })) : null));
}

export async function notifyCalls(frame) {
  return (await hostCalls(frame)).filter((c) => c.name === 'notification.notify');
}

// Waits until the document has answered its permission step, then a little longer, so that a call
// that should not happen has had the time to happen.
export async function settle(frame, ms = 50) {
  await frame.evaluate((delay) => new Promise((resolve) => setTimeout(resolve, delay)), ms);
}
