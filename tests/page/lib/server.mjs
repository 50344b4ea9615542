// A tiny fixture hub on 127.0.0.1. Every test opens a session of its own under /t/<id>/, so its pages,
// its poll replies and its request log never meet another test's. A relative "admin-ajax.php" in a
// fixture page therefore lands in the session that served the page.

import http from 'node:http';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const fixtures = path.join(here, '..', 'fixtures');
const jqueryPath = path.join(here, '..', 'node_modules', 'jquery', 'dist', 'jquery.js');

// What the hub answers a poll when the test queued nothing: no new message.
const quietReply = { status: 200, body: '{"success":true,"data":{"new":false}}', type: 'application/json' };

class Session {
  constructor(id, origin) {
    this.id = id;
    this.base = `${origin}/t/${id}/`;
    this.requests = [];
    this.replies = [];
    this.heldResponses = [];
    this.released = false;
  }

  // Queue replies in the order the hub should give them: a text body, or {status, body, type}.
  reply(...replies) {
    for (const r of replies) {
      this.replies.push(typeof r === 'string' ? { status: 200, body: r, type: 'application/json' } : { status: 200, type: 'application/json', ...r });
    }
  }

  // Lets the responses held on "slow" go, so the page can finish loading.
  release() {
    this.released = true;
    for (const res of this.heldResponses.splice(0)) {
      res.writeHead(200, { 'Content-Type': 'image/gif', 'Cache-Control': 'no-store' });
      res.end(Buffer.from('R0lGODlhAQABAAAAACwAAAAAAQABAAA=', 'base64'));
    }
  }

  url(name) {
    return this.base + name;
  }
}

export async function startServer() {
  const sessions = new Map();
  let nextId = 1;

  const server = http.createServer(async (req, res) => {
    const chunks = [];
    for await (const chunk of req) chunks.push(chunk);
    const body = Buffer.concat(chunks).toString('latin1');

    const url = new URL(req.url, 'http://127.0.0.1');
    const match = /^\/t\/(\d+)\/(.*)$/.exec(url.pathname);
    const session = match && sessions.get(Number(match[1]));
    if (!session) {
      res.writeHead(url.pathname === '/favicon.ico' ? 204 : 404, { 'Cache-Control': 'no-store' });
      res.end();
      return;
    }
    const name = match[2];
    const noStore = { 'Cache-Control': 'no-store' };

    if (name.endsWith('.html') && !name.includes('/') && !name.toLowerCase().includes('admin-ajax')) {
      try {
        const page = await readFile(path.join(fixtures, name));
        res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', ...noStore });
        res.end(page);
      } catch {
        res.writeHead(404, noStore);
        res.end();
      }
      return;
    }
    if (name === 'jquery.js') {
      res.writeHead(200, { 'Content-Type': 'text/javascript; charset=utf-8' });
      res.end(await readFile(jqueryPath));
      return;
    }
    if (name === 'slow') {
      session.heldResponses.push(res);
      if (session.released) session.release();
      return;
    }

    // Everything else is the hub's endpoint (admin-ajax.php or any other URL a test polls).
    session.requests.push({ method: req.method, path: name + url.search, body });
    const reply = session.replies.length > 0 ? session.replies.shift() : quietReply;
    res.writeHead(reply.status, { 'Content-Type': reply.type, ...noStore });
    res.end(reply.body);
  });

  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;

  return {
    origin,
    session() {
      const session = new Session(nextId++, origin);
      sessions.set(session.id, session);
      return session;
    },
    async close() {
      for (const s of sessions.values()) s.release();
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}
