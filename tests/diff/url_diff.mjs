// Differential test: toolkit/url (through the url_json program) against whatwg-url, the
// reference implementation of the URL Standard, on a corpus generated from a fixed seed.
//
//   node url_diff.mjs --cli path/to/url_json [--count N] [--seed S] [--write-corpus FILE]
//
// Exit codes: 0 all agree, 1 some differ (the first ones are printed), 77 skipped (no reference
// installed: run `npm ci` here), 2 usage or program error.

import { spawnSync } from "node:child_process";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at >= 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
}

const cli = option("--cli", null);
const count = Number(option("--count", "4000"));
const seed = Number(option("--seed", "20260715"));
const corpusFile = option("--write-corpus", null);

if (!existsSync(join(here, "node_modules", "whatwg-url", "package.json"))) {
  console.log("SKIP: whatwg-url is not installed in tests/diff (run `npm ci` there)");
  process.exit(77);
}
if (!cli) {
  console.error("usage: node url_diff.mjs --cli path/to/url_json");
  process.exit(2);
}
const { URL: ReferenceURL } = await import("whatwg-url");

// mulberry32: small, fast and the same on every machine.
function random(state) {
  return () => {
    state |= 0;
    state = (state + 0x6d2b79f5) | 0;
    let t = Math.imul(state ^ (state >>> 15), 1 | state);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
const rand = random(seed);
const pick = (list) => list[Math.floor(rand() * list.length)];
const between = (low, high) => low + Math.floor(rand() * (high - low + 1));

const seeds = [
  "https://hub.talvoro.it/dashboard-login/",
  "https://hub.talvoro.it/wp-admin/admin-ajax.php?action=tlvh_check_new_messages",
  "https://Hub.Talvoro.IT:443/chat/../dashboard-login/?a=1&b=%20#top",
  "http://talvoro.localhost/index.html",
  "talvoro://localhost/index.html",
  "http://user:pass@example.com:8080/p/a/t/h?query=string#hash",
  "http://[2001:db8::1]:8080/",
  "http://[::ffff:192.168.1.1]/",
  "http://0x7f.0.0.1/", "http://0177.1/", "http://2130706433/", "http://127.1/",
  "http://b\u00fccher.de/", "https://\u65e5\u672c.jp/", "http://xn--nxasmm1c.com/",
  "file:///C:/Users/x/file.txt", "file://server/share/f", "file:c:\\foo\\bar", "file:///etc/hosts",
  "sc://opaque.host/path?q#f", "sc:opaque path ?q #f", "nonspecial:/.//p", "data:text/plain,hello world",
  "javascript:alert(1)", "blob:https://hub.talvoro.it/1234-5678", "about:blank", "mailto:a@b.c",
  "ws://example.com/socket", "wss://example.com:443/", "ftp://ftp.example.com:21/file",
  "http://example.com/a/./b/../c/%2e%2E/d", "http://example.com/%zz%41?%zz#%zz", "http://a/b\\c\\..\\d",
  "HTTP://EXAMPLE.COM/UPPER?Q#H", "  http://example.com/\t\n ", "//example.com/relative", "/absolute/path",
  "relative/path", "?query-only", "#fragment-only", "..", "./x", "http:example.com", "http:/example.com",
];
const bases = [
  null, null, null,
  "https://hub.talvoro.it/dashboard-login/",
  "http://example.com/a/b/c?q#f",
  "file:///C:/dir/file",
  "file://host/share/",
  "sc://h/a/b",
  "sc:opaque",
  "about:blank",
];
const tokens = [
  "/", "//", "\\", "?", "#", "@", ":", ".", "..", "%", "%2e", "%2E", "%00", "%41", "%zz", "[", "]", "::",
  " ", "\t", "\n", "\u0000", "\u007f", "^", "|", "'", "\"", "<", ">", "`", "{", "}", "+", "&", "=", ";", "$",
  "0x", "00", "0", "255", "256", "4294967295", "1.2.3.4", "8080", "65535", "65536", "[::1]", "[1::]",
  "localhost", "C:", "c|", "xn--", "-", "_", "\u00e9", "\u00df", "\u00fc", "\u65e5\u672c", "\u{1F4A9}",
  "\u200d", "\u3002", "\uff0e", "\u00ad", "\u0130", "\ufffd",
  "file:", "http:", "https:", "ws:", "sc:", "blob:", "data:", "javascript:", "a", "b", "x", "Z", "9",
];

// Every input from the WPT data, when it is there, seeds the mutations too.
const wptDir = process.env.TALVORO_WPT_DIR || join(here, "..", "..", "..", "shared", "wpt");
const wptFile = join(wptDir, "urltestdata.json");
if (existsSync(wptFile)) {
  for (const row of JSON.parse(readFileSync(wptFile, "utf8"))) {
    if (typeof row === "object") {
      seeds.push(row.input);
      if (row.base && !row.failure) bases.push(row.base);
    }
  }
}

function mutate(input) {
  const chars = Array.from(input);
  for (let i = between(1, 4); i > 0; --i) {
    const at = between(0, chars.length);
    switch (between(0, 5)) {
      case 0: chars.splice(at, 0, ...Array.from(pick(tokens))); break;
      case 1: chars.splice(at, between(1, 3)); break;
      case 2: if (chars.length) chars[Math.min(at, chars.length - 1)] = pick(tokens); break;
      case 3: { const from = between(0, chars.length); chars.splice(at, 0, ...chars.slice(from, from + between(1, 6))); break; }
      case 4: chars.splice(at, chars.length, ...Array.from(pick(seeds)).slice(between(0, 10))); break;
      default: { const c = chars[at]; if (c) chars[at] = rand() < 0.5 ? c.toUpperCase() : c.toLowerCase(); }
    }
  }
  return chars.join("");
}

function generate() {
  const corpus = [];
  for (let i = 0; i < count; ++i) {
    let input;
    if (i % 10 === 9) {
      input = Array.from({ length: between(1, 12) }, () => pick(tokens)).join("");
    } else {
      input = mutate(pick(seeds));
    }
    corpus.push({ input: input.toWellFormed(), base: pick(bases) });
  }
  return corpus;
}

function reference(input, base) {
  try {
    const url = base === null ? new ReferenceURL(input) : new ReferenceURL(input, base);
    return {
      href: url.href, protocol: url.protocol, username: url.username, password: url.password,
      host: url.host, hostname: url.hostname, port: url.port, pathname: url.pathname,
      search: url.search, hash: url.hash, origin: url.origin,
    };
  } catch {
    return { failure: true };
  }
}

const corpus = generate();
const lines = corpus.map((c) => JSON.stringify(c)).join("\n") + "\n";
if (corpusFile) writeFileSync(corpusFile, lines);

const run = spawnSync(cli, [], { input: lines, encoding: "utf8", maxBuffer: 256 * 1024 * 1024 });
if (run.status !== 0) {
  console.error(`url_json failed (status ${run.status}, signal ${run.signal}):\n${run.stderr}`);
  process.exit(2);
}
const ours = run.stdout.split("\n").filter((l) => l.length > 0).map((l) => JSON.parse(l));
if (ours.length !== corpus.length) {
  console.error(`url_json answered ${ours.length} of ${corpus.length} lines`);
  process.exit(2);
}

const fields = ["href", "protocol", "username", "password", "host", "hostname", "port", "pathname", "search", "hash", "origin"];
const differences = [];
let failures = 0;
corpus.forEach(({ input, base }, i) => {
  const expected = reference(input, base);
  const actual = ours[i];
  if (expected.failure) failures += 1;
  const differing = expected.failure || actual.failure
    ? (expected.failure === actual.failure ? [] : ["failure"])
    : fields.filter((f) => expected[f] !== actual[f]);
  if (differing.length) differences.push({ input, base, differing, expected, actual });
});

console.log(`corpus: ${corpus.length} inputs (seed ${seed}), ${failures} expected failures, ` +
  `${differences.length} differences`);
for (const d of differences.slice(0, 20)) {
  console.log(JSON.stringify({ input: d.input, base: d.base, differing: d.differing }));
  for (const f of d.differing)
    console.log(`  ${f}: reference ${JSON.stringify(d.expected[f])}, ours ${JSON.stringify(d.actual[f])}`);
}
process.exit(differences.length ? 1 : 0);
