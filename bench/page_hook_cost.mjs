// What the bridge's hooks cost a page: the time one open + send pair takes with the hooks in place,
// less the time it takes without them, in headless Chromium (the engine family of WebView2).
//
// Only the hooks are measured: the page's own open and send are replaced, before the bridge is
// installed, by trivial functions, so no request is made and the network stays out of the figure.
// The bridge keeps those functions as the page's own, exactly as it keeps the engine's. Two
// same-origin frames run side by side, one with the bridge and one without, each with its own
// XMLHttpRequest prototype and its own compiled loop; their samples alternate so that drift on a
// busy machine hits both. The figure is the median, over the runs, of the per-pair difference.
//
// Usage: node bench/page_hook_cost.mjs   (needs tests/page's npm packages and Debian's chromium)
// Prints one JSON line. Goal: at most 1 µs per open + send for the hook's own work.

import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';

const require = createRequire(new URL('../tests/page/package.json', import.meta.url));
const { chromium } = require('playwright-core');

const bridgeSource = readFileSync(new URL('../bridge/notify-bridge.js', import.meta.url), 'utf8');
const GOAL_NS = 1000;
const RUNS = 31;

// What pages send: a REST call that is not a poll, a call to the poll endpoint for another action,
// and the poll itself (which also adds the load listener; the engine ignores the repeated one).
const cases = [
  { name: 'non_poll_url', url: '/wp-json/wp/v2/posts?per_page=10&context=view', body: '{"status":"publish"}' },
  { name: 'poll_url_other_action', url: '/wp-admin/admin-ajax.php', body: 'action=heartbeat&_nonce=4f3c2a1b0e&interval=60' },
  { name: 'poll_request', url: '/wp-admin/admin-ajax.php', body: 'action=tlvh_check_new_messages&nonce=4f3c2a1b0e' },
];

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});
try {
  const page = await browser.newPage();
  await page.goto('about:blank');
  const engine = await page.evaluate(() => /HeadlessChrome\/[\d.]+|Chrome\/[\d.]+/.exec(navigator.userAgent)?.[0]);

  const results = await page.evaluate(
    async ({ source, cases, runs }) => {
      // One frame's set-up: trivial page functions, the bridge or not, and a loop compiled in the frame.
      const setup = (withBridge) => `
        var sink = 0;
        XMLHttpRequest.prototype.open = function open(method, url) { sink += url.length; };
        XMLHttpRequest.prototype.send = function send() { sink += 1; };
        var pageOpen = XMLHttpRequest.prototype.open;
        ${withBridge ? '(0, eval)(window.__bridgeSource);' : ''}
        var hooked = XMLHttpRequest.prototype.open !== pageOpen;
        var xhr = new XMLHttpRequest();
        var loop = function (n, url, body) {
          for (var i = 0; i < n; i++) { xhr.open("POST", url); xhr.send(body); }
          return sink;
        };`;
      const frame = async (withBridge) => {
        const iframe = document.createElement('iframe');
        document.body.append(iframe);
        await new Promise((resolve) => setTimeout(resolve, 0));
        const w = iframe.contentWindow;
        w.__bridgeSource = source;
        w.eval(setup(withBridge));
        if (w.hooked !== withBridge) throw new Error('the bridge did not install its hooks as expected');
        return w;
      };
      const unhooked = await frame(false);
      const hooked = await frame(true);

      // Nanoseconds per pair; n is chosen so one sample lasts far longer than the timer's steps.
      const time = (w, n, c) => {
        const start = performance.now();
        w.loop(n, c.url, c.body);
        return ((performance.now() - start) * 1e6) / n;
      };
      const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];

      const out = {};
      for (const c of cases) {
        for (let i = 0; i < 5; i++) {
          unhooked.loop(100000, c.url, c.body);
          hooked.loop(100000, c.url, c.body);
        }
        // A single sizing sample may be inflated by a pause; the median of three is not.
        let n = 10000;
        while (median([0, 1, 2].map(() => time(hooked, n, c))) * n < 20e6) n *= 2;
        const samples = { unhooked: [], hooked: [], difference: [] };
        for (let run = 0; run < runs; run++) {
          const u = time(unhooked, n, c);
          const h = time(hooked, n, c);
          samples.unhooked.push(u);
          samples.hooked.push(h);
          samples.difference.push(h - u);
        }
        out[c.name] = {
          iterations: n,
          unhooked_ns: +median(samples.unhooked).toFixed(2),
          hooked_ns: +median(samples.hooked).toFixed(2),
          hook_ns: +median(samples.difference).toFixed(2),
        };
      }
      out.sink = unhooked.sink + hooked.sink;
      return out;
    },
    { source: bridgeSource, cases, runs: RUNS },
  );
  delete results.sink;

  // Every request pays the hook's tests; only a poll request also registers the load listener, whose
  // cost is the engine's addEventListener (about a microsecond here) and is reported beside them.
  const testsOnly = ['non_poll_url', 'poll_url_other_action'].map((name) => results[name].hook_ns);
  console.log(
    JSON.stringify({
      benchmark: 'page_hook_cost',
      engine,
      unit: 'ns per open+send',
      runs: RUNS,
      hook_ns_per_open_send: results.non_poll_url.hook_ns,
      goal_ns: GOAL_NS,
      within_goal: Math.max(...testsOnly) <= GOAL_NS,
      poll_request_with_listener_ns: results.poll_request.hook_ns,
      cases: results,
    }),
  );
} finally {
  await browser.close();
}
