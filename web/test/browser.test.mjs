// The browser build in a phone-sized headless Chromium (390x844 CSS pixels, touch, 3 device pixels
// to each): it draws, sounds after the first tap, a tap shoots, a drag steers, the page takes its
// settings from its address, analytics reach a collector signed, replays record and play, bad
// input shows a message, and the engine's HTTP client talks to a server of the test's own through
// the page's fetch. Needs web/dist-test/ (scripts/web-build.sh --test-hooks) and Chromium
// (VOLTWING_CHROMIUM, else /usr/bin/chromium).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash, createHmac } from 'node:crypto';
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const dist = fileURLToPath(new URL('../dist-test/', import.meta.url));
const playersDist = fileURLToPath(new URL('../dist/', import.meta.url));
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream' };
const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, hasTouch: true,
  isMobile: true };
// Files the test serves beside the page, by path: replays to play.
const served = new Map();

let server, browser, page, base;
const consoleLines = [];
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

// Holds play.js back, so that the game's downloads end before the page's own script has run.
let slowPageScript = false;

before(async () => {
  server = createServer(async (req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname));
    if (path.includes('..')) { res.writeHead(400).end(); return; }
    if (served.has(path)) {
      res.writeHead(200, { 'content-type': 'application/x-ndjson' }).end(served.get(path));
      return;
    }
    if (path === '/play.js' && slowPageScript) await new Promise((done) => setTimeout(done, 2000));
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
    // Sound only after a gesture, as on a phone.
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
      '--autoplay-policy=user-gesture-required'],
  });
  const context = await browser.newContext(phone);
  page = await context.newPage();
  page.on('console', (m) => consoleLines.push({ type: m.type(), text: m.text() }));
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

// The exports exist before the runtime does and throw if called then, which a slow machine sees.
const drawing = () => typeof Module !== 'undefined' && Module.calledRun &&
  Module._voltwing_frames_shown() > 0;

test('the page draws its first frame within 5 seconds, at most 2 pixels per CSS pixel', async () => {
  const started = Date.now();
  await page.goto(base);
  await page.waitForFunction(drawing, null, { timeout: 5000 });
  assert.ok(Date.now() - started < 5000);
  const [w, h] = await page.evaluate(() => [Module.canvas.width, Module.canvas.height]);
  // Two to begin with, lower while frames run long; the same in both directions.
  const ratio = w / 390;
  assert.ok(ratio >= 1 && ratio <= 2, `the canvas is ${w}x${h}`);
  assert.ok(Math.abs(h / 844 - ratio) < 0.01, `the canvas is ${w}x${h}, not the page's shape`);
});

test('the engine\'s info lines reach the console as info, not as errors', async () => {
  const line = consoleLines.find((l) => l.text.includes('Canvas open with'));
  assert.equal(line?.type, 'info');
  assert.deepEqual(consoleLines.filter((l) => l.type === 'error' && /^\[(info|debug)\]/.test(l.text)),
    []);
});

// The loudest sample the game's mix reaches over `ms`, read from an analyser on its output.
async function loudest(p, ms) {
  return p.evaluate(async (ms) => {
    const { context, output } = Module.voltwingAudio;
    const analyser = context.createAnalyser();
    analyser.fftSize = 2048;
    output.connect(analyser);
    const samples = new Float32Array(analyser.fftSize);
    let peak = 0;
    for (const end = performance.now() + ms; performance.now() < end;) {
      await new Promise((r) => setTimeout(r, 20));
      analyser.getFloatTimeDomainData(samples);
      for (const v of samples) peak = Math.max(peak, Math.abs(v));
    }
    output.disconnect(analyser);
    return peak;
  }, ms);
}

test('the sound waits for the first tap, then plays the game\'s mix', async (t) => {
  const audioState = () => page.evaluate(() => Module.voltwingAudio?.context.state ?? 'none');
  assert.equal(await audioState(), 'suspended', 'the sound ran before any touch');
  await tap(195, 500);
  await page.waitForFunction(() => Module.voltwingAudio.context.state === 'running', null,
    { timeout: 3000 });
  // The music and the shot's sound: taps keep it busy while the analyser listens.
  const listening = loudest(page, 1500);
  for (let i = 0; i < 4; ++i) await tap(150 + i * 30, 450);
  const peak = await listening;
  t.diagnostic(`the loudest sample of the mix: ${peak.toFixed(3)}`);
  assert.ok(peak > 0.01, `the loudest sample was ${peak}`);
});

test('a hidden tab holds the sound and a shown one resumes it', async () => {
  const setHidden = (hidden) => page.evaluate((hidden) => {
    Object.defineProperty(document, 'visibilityState', { value: hidden ? 'hidden' : 'visible',
      configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await setHidden(true);
  await page.waitForFunction(() => Module.voltwingAudio.context.state === 'suspended', null,
    { timeout: 3000 });
  await setHidden(false);
  await page.waitForFunction(() => Module.voltwingAudio.context.state === 'running', null,
    { timeout: 3000 });
});

test('frames per second over 10 seconds of play at 3 device pixels per CSS pixel', async (t) => {
  // Reported, not judged: the figure is the machine's as much as the page's.
  const sample = () => page.evaluate(() => [Module._voltwing_frames_shown(), performance.now(),
    Module.canvas.width]);
  const [f0, t0] = await sample();
  await page.waitForTimeout(10000);
  const [f1, t1, width] = await sample();
  const fps = ((f1 - f0) * 1000) / (t1 - t0);
  t.diagnostic(`${fps.toFixed(1)} frames a second, the canvas at ${(width / 390).toFixed(2)} ` +
    'pixels per CSS pixel');
  console.log(`web-test: ${fps.toFixed(1)} frames a second at a device pixel ratio of 3 ` +
    `(canvas ${(width / 390).toFixed(2)}x)`);
  assert.ok(fps > 0);
});

async function tap(x, y) {
  await touch('touchStart', x, y);
  await page.waitForTimeout(50);
  await touch('touchEnd', x, y);
}

test('a tap fires a shot', async () => {
  const before = (await state()).shots;
  await tap(195, 500);
  await page.waitForFunction(
    (n) => JSON.parse(UTF8ToString(Module._voltwing_test_state())).shots > n,
    before, { timeout: 10000 });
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

// --- Pages of their own: settings from the address ---

// A fresh phone page at `address` (relative to the site), with its console kept.
async function openPage(address, options = {}) {
  const context = await browser.newContext({ ...phone, ...options });
  const p = await context.newPage();
  p.lines = [];
  p.on('console', (m) => p.lines.push(m.text()));
  await p.goto(new URL(address, base).href);
  return p;
}
const stateOf = (p) => p.evaluate(() => JSON.parse(UTF8ToString(Module._voltwing_test_state())));
const messageOf = (p) => p.evaluate(() => document.getElementById('message')?.textContent ?? '');

test('the address sets the seed and flies the pilot, which shoots without a touch', async () => {
  const p = await openPage('?seed=3&autoplay');
  try {
    await p.waitForFunction(drawing, null, { timeout: 10000 });
    const first = await stateOf(p);
    assert.equal(first.seed, 3);
    assert.equal(first.autoplay, true);
    await p.waitForFunction(() => JSON.parse(UTF8ToString(Module._voltwing_test_state())).shots > 2,
      null, { timeout: 15000 });
  } finally {
    await p.context().close();
  }
});

test("the address's settings hold when the page's own script arrives after the game's", async () => {
  slowPageScript = true;
  const p = await openPage('?seed=5');
  try {
    await p.waitForFunction(drawing, null, { timeout: 15000 });
    assert.equal((await stateOf(p)).seed, 5);
  } finally {
    slowPageScript = false;
    await p.context().close();
  }
});

// A collector on a port of its own, checking each batch's signature as a server would: the
// digest of the body, and the HMAC over the date (sent as X-Date, since a page may not set Date)
// and the digest.
const secret = 'k3y0fTheTestCollector000000000042';
function collector(answer) {
  const batches = [];
  const server = createServer((req, res) => {
    const cors = { 'access-control-allow-origin': '*' };
    if (req.method === 'OPTIONS') {
      res.writeHead(204, { ...cors, 'access-control-allow-methods': 'POST',
        'access-control-allow-headers': 'content-type, x-date, digest, authorization' }).end();
      return;
    }
    let body = '';
    req.on('data', (chunk) => { body += chunk; });
    req.on('end', () => {
      const date = req.headers['x-date'];
      const digest = `SHA-256=${createHash('sha256').update(body, 'utf8').digest('base64')}`;
      const expected = createHmac('sha256', secret).update(`date: ${date}\ndigest: ${digest}`)
        .digest('base64');
      const auth = req.headers.authorization ?? '';
      batches.push({
        date, digestMatches: req.headers.digest === digest,
        user: /username="([^"]*)"/.exec(auth)?.[1],
        signatureMatches: /signature="([^"]*)"/.exec(auth)?.[1] === expected,
        events: JSON.parse(body).events, batch: JSON.parse(body).batch,
      });
      if (answer === 'never') return;  // holds the request open
      res.writeHead(answer, cors).end('{}');
    });
  });
  return new Promise((done) => server.listen(0, '127.0.0.1', () => done({ server, batches,
    url: `http://127.0.0.1:${server.address().port}/collect` })));
}

test('analytics reach the address\'s collector in batches signed with the key after the #',
  async () => {
    const c = await collector(200);
    const p = await openPage(`?seed=2&autoplay&analytics-url=${encodeURIComponent(c.url)}` +
      `#hmac-user=tester&hmac-secret=${secret}`);
    try {
      assert.ok(!p.url().includes(secret), 'the key stayed in the address');
      await p.waitForFunction(drawing, null, { timeout: 10000 });
      // A batch holds one fight's events: the first, sent as the fight starts, has GameOpen
      // alone; the fight's shots follow in the next.
      const shot = (b) =>
        b.events.some((e) => e.kind === 'design' && e.name === 'PlayerNormalShoot');
      for (let i = 0; i < 300 && !c.batches.some(shot); ++i) await p.waitForTimeout(100);
      assert.ok(c.batches.some(shot),
        `no batch with a shot arrived in 30 seconds (${c.batches.length} batches)`);
      for (const batch of c.batches) {
        assert.match(batch.date, /^[A-Z][a-z]{2}, \d\d [A-Z][a-z]{2} \d{4} \d\d:\d\d:\d\d GMT$/);
        assert.equal(batch.digestMatches, true);
        assert.equal(batch.user, 'tester');
        assert.equal(batch.signatureMatches, true);
      }
      assert.ok(!p.lines.some((l) => l.includes(secret)), 'the key was written to the console');
    } finally {
      await p.context().close();
      c.server.close();
    }
  });

test('a headless run in the page gets every event to the collector, the last after the run',
  async () => {
    // The run's loop gives the page no turn to deliver answers; what waits goes after it.
    const c = await collector(200);
    const p = await openPage(`?seed=2&autoplay&headless&seconds=120` +
      `&analytics-url=${encodeURIComponent(c.url)}#hmac-user=tester&hmac-secret=${secret}`);
    try {
      const resultLine = () => p.lines.find((l) => l.startsWith('{') && l.includes('"digest"'));
      for (let i = 0; i < 600 && !resultLine(); ++i) await p.waitForTimeout(100);
      assert.ok(resultLine(), 'the run printed no result');
      const events = JSON.parse(resultLine()).analytics_events;
      assert.ok(events > 40, `only ${events} events: too short a run to need several batches`);
      // Each batch once: one on its way as the run ended goes again with its id.
      const received = () => {
        const seen = new Map();
        for (const b of c.batches) seen.set(b.batch, b.events.length);
        return [...seen.values()].reduce((a, n) => a + n, 0);
      };
      for (let i = 0; i < 100 && received() < events; ++i) await p.waitForTimeout(100);
      assert.equal(received(), events);
      assert.ok(c.batches.every((b) => b.signatureMatches && b.digestMatches));
    } finally {
      await p.context().close();
      c.server.close();
    }
  });

for (const answer of [500, 'never']) {
  test(`a collector that ${answer === 500 ? 'answers 500' : 'never answers'} holds up no frame`,
    async () => {
      const c = await collector(answer);
      const p = await openPage(`?seed=2&autoplay&analytics-url=${encodeURIComponent(c.url)}` +
        `#hmac-user=tester&hmac-secret=${secret}`);
      try {
        await p.waitForFunction(drawing, null, { timeout: 10000 });
        for (let i = 0; i < 300 && c.batches.length === 0; ++i) await p.waitForTimeout(100);
        assert.ok(c.batches.length > 0, 'no batch was sent');
        // The fight goes on while the batch failed or hangs, its events still counted.
        const before = await stateOf(p);
        await p.waitForFunction((n) => Module._voltwing_frames_shown() > n + 60, before.frames,
          { timeout: 10000 });
        const afterwards = await stateOf(p);
        assert.ok(afterwards.analytics_events >= before.analytics_events);
      } finally {
        await p.context().close();
        c.server.close();
      }
    });
}

test('a run recorded from the address is offered for download and plays back the same fight',
  async () => {
    const p = await openPage('?seed=5&autoplay&seconds=4&record=run.jsonl',
      { acceptDownloads: true });
    let recorded;
    let figures;
    try {
      // 240 frames, which a loaded machine may draw at a dozen a second.
      const download = await p.waitForEvent('download', { timeout: 90000 });
      assert.equal(download.suggestedFilename(), 'run.jsonl');
      recorded = await readFile(await download.path(), 'utf8');
      figures = await stateOf(p);
      assert.equal(figures.run_ended, true);
    } finally {
      await p.context().close();
    }
    const lines = recorded.trim().split('\n').map((l) => JSON.parse(l));
    assert.equal(lines[0].format, 'voltwing-replay 1');
    assert.equal(lines[0].seed, 5);
    assert.deepEqual(lines.at(-1), { frame: 240, kind: 'end' });
    assert.ok(lines.some((l) => l.kind === 'touch-begin' || l.kind === 'press'));

    served.set('/run.jsonl', recorded);
    const again = await openPage('?replay=run.jsonl');
    try {
      await again.waitForFunction(() => Module.calledRun &&
        JSON.parse(UTF8ToString(Module._voltwing_test_state())).run_ended === true, null,
        { timeout: 90000 });
      const replayed = await stateOf(again);
      for (const key of ['frames', 'shots', 'kills', 'level', 'player_hp']) {
        assert.equal(replayed[key], figures[key], `${key} differs after the replay`);
      }
      assert.match(await messageOf(again), /The run is over/);
    } finally {
      await again.context().close();
    }
  });

test('a headless run recorded in the page is offered for download too', async () => {
  const p = await openPage('?headless&seed=4&autoplay&seconds=2&record=quiet.jsonl',
    { acceptDownloads: true });
  try {
    const download = await p.waitForEvent('download', { timeout: 60000 });
    const lines = (await readFile(await download.path(), 'utf8')).trim().split('\n')
      .map((l) => JSON.parse(l));
    assert.equal(lines[0].seed, 4);
    assert.deepEqual(lines.at(-1), { frame: 120, kind: 'end' });
    // The result went to the console, as a headless run's does.
    assert.ok(p.lines.some((l) => l.startsWith('{"frames":120,')), p.lines.join('\n'));
  } finally {
    await p.context().close();
  }
});

const badReplays = [
  { name: 'missing', path: '/nothing-here.jsonl', body: null,
    message: /cannot be loaded: the server answered 404/ },
  { name: 'foreign', path: '/foreign.jsonl', body: '{"hello":"world"}\n',
    message: /foreign\.jsonl/ },
  { name: 'truncated', path: '/truncated.jsonl',
    body: '{"format":"voltwing-replay 1","seed":3,"dt":0.016666668,"width":390,"hei',
    message: /truncated\.jsonl/ },
];
for (const c of badReplays) {
  test(`a ${c.name} replay shows a message on the page and starts nothing`, async () => {
    if (c.body !== null) served.set(c.path, c.body);
    const p = await openPage(`?replay=${c.path.slice(1)}`);
    try {
      await p.waitForFunction(() => document.getElementById('message')?.textContent, null,
        { timeout: 15000 });
      assert.match(await messageOf(p), c.message);
      assert.equal(await p.evaluate(() => (typeof Module._voltwing_frames_shown === 'function' &&
        Module.calledRun ? Module._voltwing_frames_shown() : 0)), 0);
    } finally {
      await p.context().close();
    }
  });
}

test('a browser without WebGL 2 is told so instead of a black canvas', async () => {
  const context = await browser.newContext(phone);
  await context.addInitScript(() => {
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
      return kind === 'webgl2' ? null : getContext.call(this, kind, ...rest);
    };
  });
  const p = await context.newPage();
  try {
    const lines = [];
    p.on('console', (m) => lines.push(m.text()));
    await p.goto(base);
    assert.match(await messageOf(p), /needs WebGL 2/);
    // The game's main never runs: no canvas is opened, no frame drawn.
    await p.waitForFunction(() => Module.calledRun, null, { timeout: 10000 });
    assert.equal(await p.evaluate(() => Module._voltwing_frames_shown()), 0);
    assert.ok(!lines.some((l) => l.includes('Canvas open')), lines.join('\n'));
  } finally {
    await context.close();
  }
});

test('the players\' bundle carries no test hooks', { skip: !existsSync(playersDist) },
  async () => {
    const script = await readFile(join(playersDist, 'voltwing.js'), 'utf8');
    assert.ok(script.includes('_voltwing_frames_shown'));
    for (const hook of ['voltwing_test_state', 'voltwing_test_http_start']) {
      assert.ok(!script.includes(hook), `${hook} is in web/dist/voltwing.js`);
    }
  });
