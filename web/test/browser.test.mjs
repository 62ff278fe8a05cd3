// The browser build in a phone-sized headless Chromium: it draws, a tap shoots, a drag steers, and
// the engine's HTTP client talks to a server of the test's own through the page's fetch.
// Needs web/dist/ (scripts/web-build.sh) and Chromium (VOLTWING_CHROMIUM, else /usr/bin/chromium).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const dist = fileURLToPath(new URL('../dist/', import.meta.url));
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream' };

let server, browser, page, base;
let api, apiBase, closedPort;
const apiHits = [];

// A server on another port, so the page's requests are cross-origin as a game service's are.
function apiServer() {
  return createServer((req, res) => {
    const cors = { 'access-control-allow-origin': '*', 'access-control-expose-headers': 'x-answer' };
    if (req.method === 'OPTIONS') {
      res.writeHead(204, { ...cors, 'access-control-allow-methods': 'GET, POST, PUT, DELETE',
        'access-control-allow-headers': '*' }).end();
      return;
    }
    let body = '';
    req.on('data', (chunk) => { body += chunk; });
    req.on('end', () => {
      apiHits.push(req.url);
      if (req.url === '/hello') {
        res.writeHead(200, { ...cors, 'content-type': 'text/plain', 'x-answer': 'yes' })
          .end('hello from the test server');
      } else if (req.url === '/echo') {
        res.writeHead(201, { ...cors, 'content-type': 'application/json' }).end(JSON.stringify({
          method: req.method, body, token: req.headers['x-token'] ?? null }));
      } else {
        res.writeHead(404, { ...cors, 'content-type': 'text/plain' }).end('no such thing');
      }
    });
  });
}

before(async () => {
  server = createServer(async (req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname));
    if (path.includes('..')) { res.writeHead(400).end(); return; }
    try {
      const body = await readFile(join(dist, path === '/' ? 'index.html' : path));
      res.writeHead(200, { 'content-type': types[extname(path)] ?? 'text/html' }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  base = `http://127.0.0.1:${server.address().port}/`;
  api = apiServer();
  await new Promise((done) => api.listen(0, '127.0.0.1', done));
  apiBase = `http://127.0.0.1:${api.address().port}`;
  // A port nothing listens on: taken, then given back.
  const probe = createServer();
  await new Promise((done) => probe.listen(0, '127.0.0.1', done));
  closedPort = probe.address().port;
  await new Promise((done) => probe.close(done));
  browser = await chromium.launch({
    executablePath: process.env.VOLTWING_CHROMIUM ?? '/usr/bin/chromium',
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
  });
  const context = await browser.newContext({
    viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true,
  });
  page = await context.newPage();
});

after(async () => {
  await browser?.close();
  server?.close();
  api?.close();
});

const state = () => page.evaluate(() => JSON.parse(UTF8ToString(Module._voltwing_test_state())));
const frames = () => page.evaluate(() => (Module._voltwing_frames_shown ? Module._voltwing_frames_shown() : 0));

// Synthetic touches on the canvas through the DevTools protocol, as a phone would send them.
let cdp;
async function touch(type, x, y) {
  cdp ??= await page.context().newCDPSession(page);
  await cdp.send('Input.dispatchTouchEvent', {
    type, touchPoints: type === 'touchEnd' ? [] : [{ x, y, id: 1 }],
  });
}

test('the page draws its first frame within 5 seconds', async () => {
  const started = Date.now();
  await page.goto(base);
  // The exports exist before the runtime does and throw if called then, which a slow machine sees.
  await page.waitForFunction(() => typeof Module !== 'undefined' && Module.calledRun &&
    Module._voltwing_frames_shown() > 0, null, { timeout: 5000 });
  assert.ok(Date.now() - started < 5000);
  const size = await page.evaluate(() => [Module.canvas.width, Module.canvas.height]);
  assert.deepEqual(size, [780, 1688], 'the canvas is the viewport at the device pixel ratio');
});

test('a tap fires a shot', async () => {
  // Shots are counted by the bullets in the air: the page sends no analytics to count them by.
  const before = (await state()).max_live_bullets;
  await touch('touchStart', 195, 500);
  await page.waitForTimeout(50);
  await touch('touchEnd', 195, 500);
  await page.waitForFunction(
    (n) => JSON.parse(UTF8ToString(Module._voltwing_test_state())).max_live_bullets > n,
    before, { timeout: 3000 });
});

test('a drag moves the fighter', async () => {
  const [x0] = (await state()).fighter;
  await touch('touchStart', 195, 600);
  for (let i = 1; i <= 10; ++i) {
    await touch('touchMove', 195 + i * 12, 600);
    await page.waitForTimeout(30);
  }
  await touch('touchEnd', 315, 600);
  const [x1] = (await state()).fighter;
  assert.notEqual(x1, x0, `the fighter stayed at x=${x0}`);
});

test('a screenshot is not blank', async () => {
  const shot = await page.screenshot();
  const colours = await page.evaluate(async (png) => {
    const img = new Image();
    img.src = `data:image/png;base64,${png}`;
    await img.decode();
    const c = new OffscreenCanvas(img.width, img.height);
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const d = g.getImageData(0, 0, img.width, img.height).data;
    const seen = new Set();
    for (let i = 0; i < d.length; i += 4 * 97) seen.add((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
    return seen.size;
  }, shot.toString('base64'));
  assert.ok(colours > 20, `only ${colours} colours on the screen`);
});

// Sends a request through the page's test hook and waits for the engine's answer.
async function request(description) {
  const id = await page.evaluate((d) => Module.ccall('voltwing_test_http_start', 'number',
    ['string'], [JSON.stringify(d)]), description);
  const result = (n) => JSON.parse(UTF8ToString(Module._voltwing_test_http_result(n)));
  await page.waitForFunction(`(${result})(${id}).done`, null, { timeout: 5000, polling: 20 })
    .catch(() => {});
  return page.evaluate(`(${result})(${id})`);
}

const httpCases = [
  {
    name: 'a GET answers the status, the exposed header and the body',
    request: () => ({ url: `${apiBase}/hello` }),
    hits: ['/hello'],
    check: (r) => {
      assert.equal(r.status, 200);
      assert.equal(r.error, '');
      assert.equal(r.body, 'hello from the test server');
      assert.deepEqual(r.headers.find(([n]) => n.toLowerCase() === 'x-answer')?.[1], 'yes');
    },
  },
  {
    name: 'a POST sends its body and headers',
    request: () => ({ method: 'POST', url: `${apiBase}/echo`, body: 'score=42',
      headers: [['Content-Type', 'text/plain'], ['X-Token', 'abc']] }),
    hits: ['/echo'],
    check: (r) => {
      assert.equal(r.status, 201);
      assert.deepEqual(JSON.parse(r.body), { method: 'POST', body: 'score=42', token: 'abc' });
    },
  },
  {
    name: 'an error status is a status, not a transport error',
    request: () => ({ url: `${apiBase}/missing` }),
    hits: ['/missing'],
    check: (r) => {
      assert.equal(r.status, 404);
      assert.equal(r.error, '');
      assert.equal(r.body, 'no such thing');
    },
  },
  {
    name: 'a refused connection is a transport error',
    request: () => ({ url: `http://127.0.0.1:${closedPort}/hello` }),
    hits: [],
    check: (r) => {
      assert.equal(r.status, 0);
      assert.match(r.error, /could not reach the server/);
    },
  },
  {
    name: 'a body over the size limit is a transport error',
    request: () => ({ url: `${apiBase}/hello`, maxBodyBytes: 5 }),
    hits: ['/hello'],
    check: (r) => {
      assert.equal(r.status, 0);
      assert.match(r.error, /larger than 5 bytes/);
    },
  },
  {
    name: 'a blocking request answers that the browser cannot wait, sending nothing',
    request: () => ({ url: `${apiBase}/hello`, blocking: true }),
    hits: [],
    check: (r) => {
      assert.equal(r.status, 0);
      assert.match(r.error, /the browser cannot wait for a response/);
    },
  },
  {
    name: 'a malformed header is refused before anything is sent',
    request: () => ({ url: `${apiBase}/hello`, headers: [['Bad Name', 'x']] }),
    hits: [],
    check: (r) => {
      assert.equal(r.invalidRequest, true);
      assert.match(r.error, /invalid HTTP header name 'Bad Name'/);
    },
  },
];

for (const c of httpCases) {
  test(`HTTP on the page's fetch: ${c.name}`, async () => {
    apiHits.length = 0;
    const r = await request(c.request());
    assert.equal(r.done, true, 'no answer within 5 seconds');
    c.check(r);
    assert.deepEqual(apiHits, c.hits);
  });
}

test('HTTP on the page\'s fetch: an unreadable test request is an error, not a crash', async () => {
  const r = await page.evaluate(() => {
    const id = Module.ccall('voltwing_test_http_start', 'number', ['string'], ['{"url": ']);
    return JSON.parse(UTF8ToString(Module._voltwing_test_http_result(id)));
  });
  assert.equal(r.done, true);
  assert.match(r.error, /cannot be read/);
  assert.ok(await frames() > 0);
});
