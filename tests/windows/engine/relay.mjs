// The Linux side of the stand-in runtime's engine mode: holds one headless Chromium per WebView2
// environment, drives it over the DevTools protocol (a pipe), and speaks to the stand-in DLL inside the
// program (under wine) over loopback: JSON lines, one connection per program process.
//
//   node relay.mjs --log DIR --home DIR --port-file FILE [--hosts FILE] [--chromium PATH]
//
// DLL -> relay: {"id": N, "op": ..., ...}; the relay answers {"reply": N, ...} or {"reply": N, "error": T}.
// Relay -> DLL: {"event": ..., "view": V, ...}, in the engine's order. The forms are in ../README.md.
// Writes DIR/engine.jsonl (a record per Chromium started and ended, per screenshot) and DIR/screenshots/.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const options = parseArguments(process.argv.slice(2));
const logDir = options.log;
fs.mkdirSync(path.join(logDir, 'screenshots'), { recursive: true });
const engineLog = fs.openSync(path.join(logDir, 'engine.jsonl'), 'a');
const started = Date.now();
const runtimeScript = fs.readFileSync(path.join(here, 'webview-runtime.js'), 'utf8');
const BINDING = '__talvoroWebViewPost';
const resolverRules = hostRules(options.hosts);

function parseArguments(argv) {
  const result = { chromium: findChromium() };
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i].replace(/^--/, '').replace(/-(.)/g, (_, c) => c.toUpperCase());
    result[key] = argv[i + 1];
  }
  for (const required of ['log', 'home', 'portFile']) {
    if (!result[required]) throw new Error(`relay: --${required} is required`);
  }
  return result;
}

function findChromium() {
  for (const dir of (process.env.PATH || '').split(':')) {
    const candidate = path.join(dir, 'chromium');
    if (fs.existsSync(candidate)) return candidate;
  }
  return '/usr/bin/chromium';
}

// "/etc/hosts" lines -> Chromium's resolver rules, so the names the tests use reach the fixture hub.
function hostRules(file) {
  if (!file) return '';
  const rules = [];
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    const [address, ...names] = line.replace(/#.*/, '').trim().split(/\s+/);
    if (!address) continue;
    for (const name of names) rules.push(`MAP ${name} ${address}`);
  }
  return rules.join(', ');
}

export function record(event, fields = {}) {
  const line = JSON.stringify({ event, ...fields, ms: Date.now() - started, time: Date.now() / 1000 }) + '\n';
  fs.writeSync(engineLog, line);
}

// --- What the runtime reports, in the host's terms ---

// net::ERR_* -> COREWEBVIEW2_WEB_ERROR_STATUS.
const WEB_ERROR_STATUS = {
  'net::ERR_CERT_COMMON_NAME_INVALID': 1,
  'net::ERR_CERT_DATE_INVALID': 2,
  'net::ERR_BAD_SSL_CLIENT_AUTH_CERT': 3,
  'net::ERR_CERT_REVOKED': 4,
  'net::ERR_ADDRESS_UNREACHABLE': 6,
  'net::ERR_CONNECTION_TIMED_OUT': 7,
  'net::ERR_TIMED_OUT': 7,
  'net::ERR_INVALID_RESPONSE': 8,
  'net::ERR_INVALID_HTTP_RESPONSE': 8,
  'net::ERR_EMPTY_RESPONSE': 8,
  'net::ERR_CONNECTION_ABORTED': 9,
  'net::ERR_CONNECTION_CLOSED': 9,
  'net::ERR_CONNECTION_RESET': 10,
  'net::ERR_INTERNET_DISCONNECTED': 11,
  'net::ERR_NETWORK_CHANGED': 11,
  'net::ERR_CONNECTION_REFUSED': 12,
  'net::ERR_CONNECTION_FAILED': 12,
  'net::ERR_NAME_NOT_RESOLVED': 13,
  'net::ERR_NAME_RESOLUTION_FAILED': 13,
  'net::ERR_ABORTED': 14,
  'net::ERR_TOO_MANY_REDIRECTS': 15,
  'net::ERR_UNSAFE_REDIRECT': 15,
  'net::ERR_INVALID_REDIRECT': 15,
};

function webErrorStatus(errorText) {
  if (errorText in WEB_ERROR_STATUS) return WEB_ERROR_STATUS[errorText];
  if (errorText.startsWith('net::ERR_CERT_') || errorText.startsWith('net::ERR_SSL_')) return 5;
  return 0;
}

// CDP resource types -> COREWEBVIEW2_WEB_RESOURCE_CONTEXT.
const RESOURCE_CONTEXT = {
  Document: 1, Stylesheet: 2, Image: 3, Media: 4, Font: 5, Script: 6, XHR: 7, Fetch: 8, TextTrack: 9,
  EventSource: 10, WebSocket: 11, Manifest: 12, SignedExchange: 13, Ping: 14, CSPViolationReport: 15,
};

const PROCESS_FAILED = { browser: 0, renderer: 1, frameRenderer: 3 };

// "Name: value" lines (CRLF) -> Fetch's header list.
function headerList(block) {
  const headers = [];
  for (const line of (block || '').split('\r\n')) {
    const colon = line.indexOf(':');
    if (colon > 0) headers.push({ name: line.slice(0, colon), value: line.slice(colon + 1).trim() });
  }
  return headers;
}

// Command-line text -> arguments, honouring double quotes as Windows' command line does.
function splitArguments(text) {
  const result = [];
  let current = '';
  let quoted = false;
  let any = false;
  for (const c of text || '') {
    if (c === '"') {
      quoted = !quoted;
      any = true;
    } else if (!quoted && /\s/.test(c)) {
      if (any) result.push(current);
      current = '';
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any) result.push(current);
  return result;
}

// --- One Chromium, over --remote-debugging-pipe ---

class Browser {
  constructor(connection, id, hostArguments, userDataFolder) {
    this.connection = connection;
    this.id = id;
    this.nextId = 1;
    this.pending = new Map();
    this.sessions = new Map(); // sessionId -> handler(message)
    this.exited = false;
    this.closing = false;
    this.buffer = Buffer.alloc(0);
    const profile = userDataFolder
      ? path.join(userDataFolder, 'EBWebView')
      : fs.mkdtempSync(path.join(options.home, 'profile-'));
    fs.mkdirSync(profile, { recursive: true });
    this.args = [
      '--headless',
      '--remote-debugging-pipe',
      `--user-data-dir=${profile}`,
      '--no-first-run',
      '--no-default-browser-check',
      // The machine's network is closed: no calls home, no updates, no sync.
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--disable-quic',
      '--disable-gpu',
      '--password-store=basic',
      // The runtime opens no window by itself: the host decides every one (NewWindowRequested).
      '--disable-popup-blocking',
      // An error page that reloads itself would hide whether the host brings the page back; the host
      // copes with an engine that does (a load it did not start decides), but it must not depend on one.
      '--disable-auto-reload',
      // The host's http pages must stay http, as in the runtime.
      '--disable-features=HttpsUpgrades,HttpsFirstBalancedModeAutoEnable',
      ...(resolverRules ? [`--host-resolver-rules=${resolverRules}`] : []),
      ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : []),
      ...splitArguments(hostArguments),
      'about:blank',
    ];
    const stderr = fs.openSync(path.join(logDir, `chromium-${connection.id}-${id}.stderr`), 'a');
    this.process = spawn(options.chromium, this.args, {
      stdio: ['ignore', stderr, stderr, 'pipe', 'pipe'],
      env: { ...process.env, HOME: options.home },
      // A group of its own, so what it leaves behind can be found and ended.
      detached: true,
    });
    fs.closeSync(stderr);
    this.pid = this.process.pid;
    browsers.add(this);
    record('chromium', { pid: this.pid, args: [options.chromium, ...this.args] });
    this.writer = this.process.stdio[3];
    this.process.stdio[4].on('data', (data) => this.received(data));
    this.writer.on('error', () => {});
    this.exitedPromise = new Promise((resolve) => {
      this.process.on('exit', async (code, signal) => {
        this.exited = true;
        for (const { reject } of this.pending.values()) reject(new Error('the browser process is gone'));
        this.pending.clear();
        connection.browserExited(this);
        // Its helpers (zygotes, renderers) notice a moment later; the record is written once they have.
        const drained = await groupDrained(this.pid, 5000);
        record('chromium-exit', { pid: this.pid, code, signal, how: this.closing ? 'closed' : 'died', drained });
        resolve();
      });
    });
  }

  received(data) {
    this.buffer = Buffer.concat([this.buffer, data]);
    let end;
    while ((end = this.buffer.indexOf(0)) >= 0) {
      const message = JSON.parse(this.buffer.subarray(0, end).toString('utf8'));
      this.buffer = this.buffer.subarray(end + 1);
      if (process.env.TALVORO_RELAY_DEBUG) process.stderr.write(`cdp <- ${JSON.stringify(message).slice(0, 200)}\n`);
      if (message.id !== undefined) {
        const waiting = this.pending.get(message.id);
        this.pending.delete(message.id);
        if (!waiting) continue;
        if (message.error) waiting.reject(new Error(`${message.error.message} (${message.error.code})`));
        else waiting.resolve(message.result);
      } else {
        const handler = this.sessions.get(message.sessionId || '');
        if (handler) handler(message);
      }
    }
  }

  send(method, params = {}, sessionId = undefined) {
    if (this.exited) return Promise.reject(new Error('the browser process is gone'));
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    this.writer.write(JSON.stringify(message) + '\0');
    return new Promise((resolve, reject) => this.pending.set(id, { resolve, reject }));
  }

  async version() {
    const { product } = await this.send('Browser.getVersion');
    return product;
  }

  // Browser.close lets Chromium write its profile (cookies) as the runtime does when the last web view
  // of an environment goes; a browser that does not end by itself is killed, and the record says so.
  close() {
    if (!this.closed) this.closed = this.closeNow();
    return this.closed;
  }

  async closeNow() {
    if (this.exited) return;
    this.closing = true;
    this.send('Browser.close').catch(() => {});
    const ended = await Promise.race([this.exitedPromise.then(() => true), sleep(8000).then(() => false)]);
    if (!ended) {
      record('chromium-kill', { pid: this.pid });
      this.kill();
      await this.exitedPromise;
    }
  }

  kill() {
    try {
      process.kill(-this.pid, 'SIGKILL');
    } catch {
      try {
        process.kill(this.pid, 'SIGKILL');
      } catch {}
    }
  }
}

// Whether every process of the group has ended within `ms`.
async function groupDrained(group, ms) {
  for (const deadline = Date.now() + ms; Date.now() < deadline; await sleep(50)) {
    try {
      process.kill(-group, 0);
    } catch {
      return true;
    }
  }
  return false;
}

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// --- One web view: a page target and the frames in it ---

class View {
  constructor(connection, id, browser) {
    this.connection = connection;
    this.id = id;
    this.browser = browser;
    this.scripts = [];
    this.patterns = [];
    this.sessions = new Set();
    this.frames = new Map(); // frameId -> {parent, url, context: {session, id} | null}
    this.requests = new Map(); // our id -> {session, requestId}
    this.nextRequest = 1;
    this.windows = []; // {id, decided, handled} in the order the page asked for them
    this.nextWindow = 1;
    this.popups = []; // popup targets waiting for the host's answer: {targetId}
    this.navigation = null; // {id, requestId, url, done, httpStatus}
    this.nextNavigation = 1;
    this.loads = 0;
    this.closed = false;
  }

  emit(event, fields = {}) {
    this.connection.emit(event, { view: this.id, ...fields });
  }

  async create() {
    const { targetId } = await this.browser.send('Target.createTarget', { url: 'about:blank' });
    this.targetId = targetId;
    this.mainFrame = targetId;
    this.frames.set(targetId, { parent: null, url: 'about:blank', context: null });
    const { sessionId } = await this.browser.send('Target.attachToTarget', { targetId, flatten: true });
    this.session = sessionId;
    await this.setUpSession(sessionId, 'page');
  }

  // Every target of this view (the page, and each out-of-process frame) gets the runtime's page object
  // and the host's scripts before its first document runs, and the same interception.
  async setUpSession(sessionId, kind) {
    this.sessions.add(sessionId);
    this.browser.sessions.set(sessionId, (message) => this.onSessionMessage(sessionId, message));
    const send = (method, params) => this.browser.send(method, params, sessionId);
    const steps = [
      send('Inspector.enable'),
      send('Runtime.addBinding', { name: BINDING }),
      send('Page.enable'),
      send('Page.setLifecycleEventsEnabled', { enabled: true }),
      send('Page.addScriptToEvaluateOnNewDocument', { source: runtimeScript }),
      ...this.scripts.map((source) => send('Page.addScriptToEvaluateOnNewDocument', { source })),
      send('Runtime.enable'),
      send('Network.enable'),
      send('Target.setAutoAttach', { autoAttach: true, waitForDebuggerOnStart: true, flatten: true }),
    ];
    if (this.patterns.length) steps.push(send('Fetch.enable', { patterns: this.patterns }));
    await Promise.all(steps);
    if (kind !== 'page') await send('Runtime.runIfWaitingForDebugger');
  }

  onSessionMessage(sessionId, { method, params }) {
    switch (method) {
      case 'Target.attachedToTarget':
        return this.attached(params);
      case 'Target.detachedFromTarget':
        this.sessions.delete(params.sessionId);
        this.browser.sessions.delete(params.sessionId);
        return;
      case 'Runtime.executionContextCreated': {
        const { id, auxData } = params.context;
        const frame = auxData && auxData.isDefault ? this.frames.get(auxData.frameId) : null;
        if (frame) frame.context = { session: sessionId, id };
        return;
      }
      case 'Runtime.executionContextDestroyed':
        for (const frame of this.frames.values()) {
          if (frame.context && frame.context.session === sessionId && frame.context.id === params.executionContextId)
            frame.context = null;
        }
        return;
      case 'Runtime.bindingCalled':
        return this.pageMessage(sessionId, params);
      case 'Page.frameAttached':
        return this.frameAttached(params.frameId, params.parentFrameId);
      case 'Page.frameDetached':
        // "swap": the frame moved to a process of its own and lives on there.
        if (params.reason !== 'swap') this.frameDetached(params.frameId);
        return;
      case 'Page.frameNavigated':
        return this.frameNavigated(params.frame);
      case 'Page.navigatedWithinDocument':
        return this.frameUrl(params.frameId, params.url);
      case 'Page.lifecycleEvent':
        if (params.name === 'load' && params.frameId === this.mainFrame) this.loaded(params.loaderId);
        return;
      case 'Page.windowOpen':
        return this.windowOpen(params);
      case 'Page.frameStartedNavigating':
        // What kind of navigation the next request of the main frame belongs to.
        if (params.frameId === this.mainFrame) this.pendingKind = params.navigationType;
        return;
      case 'Network.requestWillBeSent':
        return this.requestWillBeSent(params);
      case 'Network.responseReceived':
        if (this.navigation && params.requestId === this.navigation.requestId) {
          this.navigation.httpStatus = params.response.status;
          // The runtime reports every answer it receives; the host reads only the document's.
          this.emit('response', { uri: params.response.url, status: params.response.status, headers: params.response.headers });
        }
        return;
      case 'Network.loadingFailed':
        if (this.navigation && params.requestId === this.navigation.requestId) this.navigationFailed(params);
        return;
      case 'Fetch.requestPaused':
        return this.requestPaused(sessionId, params);
      case 'Inspector.targetCrashed':
        // The page's renderer, or one that held only frames of it.
        return this.emit('process-failed', {
          kind: sessionId === this.session ? PROCESS_FAILED.renderer : PROCESS_FAILED.frameRenderer,
        });
      default:
        return;
    }
  }

  attached({ sessionId, targetInfo, waitingForDebugger }) {
    if (targetInfo.type === 'iframe') {
      this.setUpSession(sessionId, 'iframe').catch((error) => record('error', { where: 'iframe', message: String(error) }));
    } else if (waitingForDebugger) {
      // Workers and the like: nothing of the host's reaches them; let them run.
      this.browser.send('Runtime.runIfWaitingForDebugger', {}, sessionId).catch(() => {});
    }
  }

  frameAttached(frameId, parentId) {
    if (this.frames.has(frameId) || !this.frames.has(parentId)) return;
    this.frames.set(frameId, { parent: parentId, url: 'about:blank', context: null });
    this.emit('frame-created', { frame: frameId, parent: parentId === this.mainFrame ? null : parentId });
  }

  frameDetached(frameId) {
    const frame = this.frames.get(frameId);
    if (!frame || frameId === this.mainFrame) return;
    for (const [childId, child] of this.frames) {
      if (child.parent === frameId) this.frameDetached(childId);
    }
    this.frames.delete(frameId);
    this.emit('frame-destroyed', { frame: frameId });
  }

  frameNavigated(frame) {
    // A failed load shows the engine's error page; the runtime keeps the address that failed.
    const url = (frame.unreachableUrl || frame.url) + (frame.urlFragment || '');
    if (frame.id === this.mainFrame) {
      // The old document's frames are gone with it.
      for (const [childId, child] of [...this.frames]) {
        if (child.parent === this.mainFrame) this.frameDetached(childId);
      }
    }
    this.frameUrl(frame.id, url);
  }

  frameUrl(frameId, url) {
    const frame = this.frames.get(frameId);
    if (!frame) return;
    frame.url = url;
    if (frameId === this.mainFrame) this.emit('source-changed', { uri: url });
  }

  // A call from a page: the sender is the frame whose context ran the binding, as the engine says.
  pageMessage(sessionId, { name, payload, executionContextId }) {
    if (name !== BINDING) return;
    for (const [frameId, frame] of this.frames) {
      if (frame.context && frame.context.session === sessionId && frame.context.id === executionContextId) {
        this.emit('message', { frame: frameId === this.mainFrame ? null : frameId, source: frame.url, json: payload });
        return;
      }
    }
    record('message-dropped', { view: this.id, reason: 'no frame for the calling context' });
  }

  post(frameId, json) {
    const frame = this.frames.get(frameId || this.mainFrame);
    if (!frame || !frame.context) {
      record('post-dropped', { view: this.id, frame: frameId, reason: frame ? 'no document' : 'no such frame' });
      return;
    }
    const expression = `__talvoroWebViewDeliver(${JSON.stringify(json)})`;
    this.browser
      .send('Runtime.evaluate', { expression, contextId: frame.context.id }, frame.context.session)
      .catch((error) => record('post-dropped', { view: this.id, frame: frameId, reason: String(error) }));
  }

  // --- top-level navigations ---

  requestWillBeSent(params) {
    if (params.type !== 'Document' || params.frameId !== this.mainFrame) return;
    if (params.redirectResponse && this.navigation && this.navigation.requestId === params.requestId) {
      this.navigation.url = params.request.url;
      this.emit('navigation-starting', {
        uri: params.request.url, navigation: this.navigation.id, user: false, redirected: true,
      });
      return;
    }
    this.navigation = { id: this.nextNavigation++, requestId: params.requestId, url: params.request.url, done: false, httpStatus: 0 };
    // COREWEBVIEW2_NAVIGATION_KIND: reload 0, back or forward 1, a new document 2.
    const kind = { reload: 0, reloadBypassingCache: 0, backForward: 1, restore: 1 }[this.pendingKind] ?? 2;
    this.pendingKind = undefined;
    this.emit('navigation-starting', {
      uri: params.request.url, navigation: this.navigation.id, user: !!params.hasUserGesture, redirected: false,
      kind, headers: params.request.headers || {},
    });
  }

  navigationFailed(params) {
    const navigation = this.navigation;
    if (navigation.done) return;
    navigation.done = true;
    this.emit('navigation-completed', {
      navigation: navigation.id, success: false, status: webErrorStatus(params.errorText),
      http_status: navigation.httpStatus, uri: navigation.url, error_text: params.errorText,
    });
  }

  loaded(loaderId) {
    const navigation = this.navigation;
    if (navigation && !navigation.done) {
      navigation.done = true;
      // The runtime counts a document the server answered with an error status as a failed navigation
      // (it says so for 4xx), with the status beside it.
      const success = !(navigation.httpStatus >= 400);
      this.emit('navigation-completed', {
        navigation: navigation.id, success, status: 0, http_status: navigation.httpStatus, uri: navigation.url,
      });
    }
    this.screenshot(loaderId);
  }

  async screenshot(loaderId) {
    const index = ++this.loads;
    const uri = this.frames.get(this.mainFrame).url; // the document that just loaded, not a later one
    try {
      const { data } = await this.browser.send('Page.captureScreenshot', { format: 'png' }, this.session);
      const file = path.join(logDir, 'screenshots', `c${this.connection.id}-v${this.id}-${String(index).padStart(4, '0')}.png`);
      fs.writeFileSync(file, Buffer.from(data, 'base64'));
      record('screenshot', { view: this.id, path: file, uri, loader: loaderId });
    } catch (error) {
      record('screenshot-failed', { view: this.id, message: String(error) });
    }
  }

  // --- requests the host's filters cover ---

  requestPaused(sessionId, params) {
    const id = this.nextRequest++;
    this.requests.set(id, { session: sessionId, requestId: params.requestId });
    this.emit('request', {
      request: id,
      uri: params.request.url,
      method: params.request.method,
      frame: !params.frameId || params.frameId === this.mainFrame ? null : params.frameId,
      context: RESOURCE_CONTEXT[params.resourceType] || 16,
    });
  }

  answerRequest(id, response) {
    const paused = this.requests.get(id);
    this.requests.delete(id);
    if (!paused) return;
    const command = response
      ? ['Fetch.fulfillRequest', {
          requestId: paused.requestId, responseCode: response.status, responsePhrase: response.reason || undefined,
          responseHeaders: headerList(response.headers), body: response.body,
        }]
      : ['Fetch.continueRequest', { requestId: paused.requestId }];
    this.browser.send(command[0], command[1], paused.session).catch((error) => record('error', { where: command[0], message: String(error) }));
  }

  async setFilters(patterns) {
    this.patterns = patterns.map((uri) => ({ urlPattern: uri, requestStage: 'Request' }));
    await Promise.all([...this.sessions].map((session) =>
      this.patterns.length
        ? this.browser.send('Fetch.enable', { patterns: this.patterns }, session)
        : this.browser.send('Fetch.disable', {}, session)));
  }

  // --- new windows: the host decides, the engine opens nothing it was told not to ---

  windowOpen({ url, userGesture }) {
    const window = { id: this.nextWindow++, decided: false, handled: false };
    this.windows.push(window);
    this.emit('new-window', { window: window.id, uri: url, user: !!userGesture });
  }

  answerNewWindow(id, handled) {
    const window = this.windows.find((w) => w.id === id);
    if (!window) return;
    window.decided = true;
    window.handled = handled;
    this.settlePopups();
  }

  popupOpened(targetId) {
    this.popups.push({ targetId });
    this.settlePopups();
    // A popup no request of the page accounts for is not the host's to keep.
    setTimeout(() => {
      if (this.popups.some((p) => p.targetId === targetId)) {
        this.popups = this.popups.filter((p) => p.targetId !== targetId);
        record('popup-closed', { view: this.id, reason: 'no new-window request answered for it' });
        this.browser.send('Target.closeTarget', { targetId }).catch(() => {});
      }
    }, 10000);
  }

  settlePopups() {
    while (this.popups.length && this.windows.length && this.windows[0].decided) {
      const popup = this.popups.shift();
      const window = this.windows.shift();
      if (window.handled) {
        record('popup-closed', { view: this.id, reason: 'handled by the host' });
        this.browser.send('Target.closeTarget', { targetId: popup.targetId }).catch(() => {});
      } else {
        record('popup-opened', { view: this.id });
      }
    }
  }

  async setBounds(width, height, scale) {
    const factor = scale > 0 ? scale : 1;
    await this.browser.send('Emulation.setDeviceMetricsOverride', {
      width: Math.max(1, Math.round(width / factor)), height: Math.max(1, Math.round(height / factor)),
      deviceScaleFactor: factor, mobile: false,
    }, this.session);
  }

  async execute(script) {
    const frame = this.frames.get(this.mainFrame);
    const params = { expression: script, returnByValue: true };
    if (frame.context) params.contextId = frame.context.id;
    const { result, exceptionDetails } = await this.browser.send('Runtime.evaluate', params, this.session);
    return exceptionDetails || result.value === undefined ? 'null' : JSON.stringify(result.value);
  }

  async close() {
    if (this.closed) return;
    this.closed = true;
    if (!this.browser.exited) await this.browser.send('Target.closeTarget', { targetId: this.targetId }).catch(() => {});
  }
}

// --- One program process (its stand-in DLL) ---

let nextConnection = 1;
const connections = new Set();
// Every browser ever started, so that none outlives the relay.
const browsers = new Set();

class Connection {
  constructor(socket) {
    this.id = nextConnection++;
    this.socket = socket;
    this.buffer = '';
    this.browsers = new Map();
    this.views = new Map();
    this.nextBrowser = 1;
    this.nextView = 1;
    connections.add(this);
    record('connection', { connection: this.id });
    socket.setNoDelay(true);
    socket.setEncoding('utf8');
    socket.on('data', (text) => this.received(text));
    socket.on('error', () => {});
    socket.on('close', () => this.closed());
  }

  received(text) {
    this.buffer += text;
    let end;
    while ((end = this.buffer.indexOf('\n')) >= 0) {
      const line = this.buffer.slice(0, end);
      this.buffer = this.buffer.slice(end + 1);
      if (line.trim()) this.handle(JSON.parse(line));
    }
  }

  send(message) {
    if (process.env.TALVORO_RELAY_DEBUG) process.stderr.write(`relay -> ${JSON.stringify(message).slice(0, 300)}\n`);
    if (!this.socket.destroyed) this.socket.write(JSON.stringify(message) + '\n');
  }

  emit(event, fields) {
    this.send({ event, ...fields });
  }

  handle(message) {
    if (process.env.TALVORO_RELAY_DEBUG) process.stderr.write(`relay <- ${JSON.stringify(message).slice(0, 300)}\n`);
    const reply = (fields = {}) => this.send({ reply: message.id, ...fields });
    this.run(message)
      .then((fields) => message.id !== undefined && reply(fields))
      .catch((error) => message.id !== undefined && reply({ error: String(error.message || error) }));
  }

  view(id) {
    const view = this.views.get(id);
    if (!view || view.closed) throw new Error(`no web view ${id}`);
    if (view.browser.exited) throw new Error('the browser process is gone');
    return view;
  }

  async run(message) {
    switch (message.op) {
      case 'environment': {
        const browser = new Browser(this, this.nextBrowser++, message.arguments, message.user_data_folder);
        this.browsers.set(browser.id, browser);
        browser.sessions.set('', (event) => this.browserEvent(browser, event));
        // Popups are seen as they are made, not paused: a paused popup holds up the renderer its opener
        // shares with it, and with it the opener's own load.
        await browser.send('Target.setDiscoverTargets', { discover: true });
        return { environment: browser.id, version: await browser.version() };
      }
      case 'controller': {
        const browser = this.browsers.get(message.environment);
        if (!browser || browser.exited) throw new Error('the browser process is gone');
        const view = new View(this, this.nextView++, browser);
        this.views.set(view.id, view);
        await view.create();
        if (message.width) await view.setBounds(message.width, message.height, message.scale);
        return { view: view.id };
      }
      case 'script': {
        const view = this.view(message.view);
        view.scripts.push(message.source);
        await Promise.all([...view.sessions].map((session) =>
          view.browser.send('Page.addScriptToEvaluateOnNewDocument', { source: message.source }, session)));
        return { script: view.scripts.length };
      }
      case 'cancel-navigation': {
        // The host cancelled the load in its NavigationStarting handler: the engine does not go there.
        const view = this.views.get(message.view);
        if (view && view.navigation && view.navigation.id === message.navigation && !view.browser.exited)
          await view.browser.send('Page.stopLoading', {}, view.session);
        return {};
      }
      case 'navigate':
        this.view(message.view).browser.send('Page.navigate', { url: message.uri }, this.view(message.view).session)
          .catch((error) => record('error', { where: 'navigate', message: String(error) }));
        return {};
      case 'reload':
        await this.view(message.view).browser.send('Page.reload', {}, this.view(message.view).session);
        return {};
      case 'post':
        this.view(message.view).post(message.frame, message.json);
        return {};
      case 'bounds':
        await this.view(message.view).setBounds(message.width, message.height, message.scale);
        return {};
      case 'filters':
        await this.view(message.view).setFilters(message.patterns);
        return {};
      case 'answer-request':
        this.views.get(message.view)?.answerRequest(message.request, message.response);
        return {};
      case 'answer-new-window':
        this.views.get(message.view)?.answerNewWindow(message.window, message.handled);
        return {};
      case 'execute':
        return { result: await this.view(message.view).execute(message.script) };
      case 'close-view':
        await this.views.get(message.view)?.close();
        return {};
      case 'close-environment': {
        const browser = this.browsers.get(message.environment);
        if (browser) await browser.close();
        return {};
      }
      default:
        throw new Error(`unknown op ${message.op}`);
    }
  }

  browserEvent(browser, { method, params }) {
    if (method !== 'Target.targetCreated') return;
    const { targetInfo } = params;
    const opener = targetInfo.type === 'page' && targetInfo.openerId
      && [...this.views.values()].find((v) => v.browser === browser && v.targetId === targetInfo.openerId);
    if (opener) opener.popupOpened(targetInfo.targetId);
  }

  // The runtime reports a gone browser process to every web view made from it.
  browserExited(browser) {
    if (browser.closing) return;
    for (const view of this.views.values()) {
      if (view.browser === browser && !view.closed) view.emit('process-failed', { kind: PROCESS_FAILED.browser });
    }
  }

  async closed() {
    connections.delete(this);
    record('disconnection', { connection: this.id });
    await Promise.all([...this.browsers.values()].map((browser) => browser.close()));
  }
}

const server = net.createServer((socket) => new Connection(socket));
server.listen(0, '127.0.0.1', () => {
  const { port } = server.address();
  record('relay', { port, pid: process.pid });
  fs.writeFileSync(options.portFile, String(port));
});

async function shutDown() {
  server.close();
  await Promise.all([...browsers].map((browser) => browser.close()));
  process.exit(0);
}
process.on('SIGTERM', shutDown);
process.on('SIGINT', shutDown);
