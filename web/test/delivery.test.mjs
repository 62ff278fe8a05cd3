// The bundle as scripts/web-serve.sh hands it out: compressed files with their types, one progress
// bar over every download, an installable page that keeps clear of a phone's notch, and a service
// worker that starts the game with the network cut and takes a new build on the next load.
// Serves a copy of web/dist/ (scripts/web-build.sh), so that a test may rewrite it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { cp, mkdtemp, readFile, readdir, rm, stat, writeFile } from 'node:fs/promises';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';
import { chromium } from 'playwright-core';

const repo = fileURLToPath(new URL('../../', import.meta.url));
const dist = join(repo, 'web/dist');
// The files the page downloads before the game can start.
const loaded = ['voltwing.js', 'voltwing.wasm', 'voltwing.data'];

let served, server, base, browser;
const requested = [];

async function startServer() {
  server = spawn('bash', [join(repo, 'scripts/web-serve.sh'), '--port', '0', '--dist', served],
    { stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  let partial = '';
  base = await new Promise((resolve, reject) => {
    server.stderr.setEncoding('utf8');
    server.stderr.on('data', (text) => {
      log += text;
      // Whole lines only: a chunk may end inside one.
      const lines = (partial + text).split('\n');
      partial = lines.pop();
      for (const line of lines) {
        const m = line.match(/"GET ([^ ]+) HTTP/);
        if (m) requested.push(m[1]);
      }
      const at = log.match(/open (http:\/\/127\.0\.0\.1:\d+\/)/);
      if (at) resolve(at[1]);
    });
    server.on('exit', (code) => reject(new Error(`web-serve.sh exited (${code}): ${log}`)));
  });
}

before(async () => {
  served = await mkdtemp(join(tmpdir(), 'voltwing-dist-'));
  await cp(dist, served, { recursive: true });
  await startServer();
  browser = await chromium.launch({
    executablePath: process.env.VOLTWING_CHROMIUM ?? '/usr/bin/chromium',
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
  });
});

after(async () => {
  await browser?.close();
  server?.kill();
  if (served) await rm(served, { recursive: true, force: true });
});

// A phone-sized page of its own, with nothing kept from another test.
async function phone() {
  const context = await browser.newContext({
    viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true,
  });
  const page = await context.newPage();
  return { context, page, cdp: await context.newCDPSession(page) };
}

const drawn = (page) => page.waitForFunction(() => typeof Module !== 'undefined' &&
  Module.calledRun && Module._voltwing_frames_shown() > 0, null, { timeout: 30000 });

// A GET straight to the server with the given Accept-Encoding, answering the status, headers and
// the body as sent.
function get(path, acceptEncoding, more = {}) {
  return new Promise((resolve, reject) => {
    const headers = acceptEncoding === undefined ? { ...more } :
      { 'accept-encoding': acceptEncoding, ...more };
    request(new URL(path, base), { headers }, (res) => {
      const parts = [];
      res.on('data', (part) => parts.push(part));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers,
        body: Buffer.concat(parts) }));
    }).on('error', reject).end();
  });
}

const types = [
  ['/', 'index.html', 'text/html'],
  ['/voltwing.js', 'voltwing.js', 'text/javascript'],
  ['/voltwing.wasm?v=any', 'voltwing.wasm', 'application/wasm'],
  ['/voltwing.data', 'voltwing.data', 'application/octet-stream'],
  ['/service-worker.js', 'service-worker.js', 'text/javascript'],
  ['/manifest.webmanifest', 'manifest.webmanifest', 'application/manifest+json'],
];
const encodings = [
  { accept: 'gzip, deflate, br', sent: 'br', decode: brotliDecompressSync },
  { accept: 'gzip;q=1.0, br;q=0', sent: 'gzip', decode: gunzipSync },
  { accept: 'identity', sent: undefined, decode: (b) => b },
  { accept: undefined, sent: undefined, decode: (b) => b },
];

test('the server sends each file in the encoding the browser accepts, with its type', async () => {
  for (const [path, file, type] of types) {
    const raw = await readFile(join(served, file));
    for (const e of encodings) {
      const r = await get(path, e.accept);
      const what = `${path} with Accept-Encoding ${e.accept}`;
      assert.equal(r.status, 200, what);
      assert.equal(r.headers['content-encoding'], e.sent, what);
      assert.equal(r.headers.vary, 'Accept-Encoding', what);
      assert.ok(r.headers['content-type'].startsWith(type), `${what}: ${r.headers['content-type']}`);
      assert.equal(Number(r.headers['content-length']), r.body.length, what);
      assert.ok(e.decode(r.body).equals(raw), `${what}: the body is not the file`);
    }
  }
  // Every answer must be checked again (a new build shows on the next load), and an unchanged
  // file is not sent again.
  const page = await get('/', 'br');
  assert.equal(page.headers['cache-control'], 'no-cache');
  const again = await get('/', 'br', { 'if-modified-since': page.headers['last-modified'] });
  assert.equal(again.status, 304);
  assert.equal(again.body.length, 0);
  const icon = await get('/favicon.ico', 'br');
  assert.equal(icon.status, 200);
  assert.equal(icon.headers['content-type'], 'image/x-icon');
  for (const path of ['/missing.js', '/../web-serve.sh', '/%2e%2e/%2e%2e/etc/passwd', '/a%00b']) {
    assert.equal((await get(path, 'br')).status, 404, path);
  }
});

test('the bundle stays within 2.6 MB raw and 0.75 MB with brotli', async () => {
  let raw = 0, brotli = 0;
  for (const f of await readdir(dist)) {
    if (f.endsWith('.br') || f.endsWith('.gz')) continue;
    const size = (await stat(join(dist, f))).size;
    raw += size;
    brotli += await stat(join(dist, `${f}.br`)).then((s) => s.size, () => size);
  }
  assert.ok(raw <= 2.6e6, `${raw} bytes raw`);
  assert.ok(brotli <= 0.75e6, `${brotli} bytes with brotli`);
});

test('one progress bar fills with every byte downloaded, the WebAssembly included', async () => {
  const { context, page, cdp } = await phone();
  // Slow enough that the download takes a good second, so the bar is seen on its way.
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 40,
    downloadThroughput: 500000, uploadThroughput: 500000 });
  const encodingOf = {};
  page.on('response', (r) => {
    encodingOf[new URL(r.url()).pathname.slice(1)] = r.headers()['content-encoding'];
  });
  await page.addInitScript(() => {
    window.barSeen = [];
    const sample = () => {
      const bar = document.getElementById('progress');
      if (bar) window.barSeen.push([bar.value, bar.max]);
      if (!window.Module?.calledRun) setTimeout(sample, 10);
    };
    sample();
  });
  await page.goto(base);
  await drawn(page);
  const seen = await page.evaluate(() => window.barSeen);
  const sizes = await Promise.all(loaded.map((f) => stat(join(served, f)).then((s) => s.size)));
  const total = sizes.reduce((a, b) => a + b);
  const [value, max] = seen.at(-1);
  assert.equal(max, total, 'the bar is out of the raw sizes of the script, data and WebAssembly');
  assert.equal(value, max, 'the bar is full once the game runs');
  for (let i = 1; i < seen.length; ++i) {
    assert.ok(seen[i][0] >= seen[i - 1][0], `the bar went back from ${seen[i - 1][0]} to ${seen[i][0]}`);
  }
  // The script and data are an eighth of the bytes: a bar seen between a quarter and three
  // quarters full was counting the WebAssembly as it came.
  assert.ok(seen.some(([v]) => v > total / 4 && v < (total * 3) / 4),
    `the bar jumped: ${JSON.stringify(seen.map(([v]) => Math.round((100 * v) / total)))}`);
  for (const f of loaded) assert.equal(encodingOf[`${f}`], 'br', `${f} came without brotli`);
  assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('progress')).display),
    'none', 'the bar is gone once the game runs');
  await context.close();
});

const brokenStarts = [
  { name: 'the WebAssembly answers 404',
    setup: (page) => page.route((url) => url.pathname.endsWith('/voltwing.wasm'),
      (r) => r.fulfill({ status: 404, body: '' })),
    message: /^The game could not be downloaded \(voltwing\.wasm answered 404\): check the connection/ },
  { name: 'the connection drops on the data',
    setup: (page) => page.route((url) => url.pathname.endsWith('/voltwing.data'),
      (r) => r.abort('connectionreset')),
    message: /^The game could not be downloaded \(voltwing\.data did not arrive: .*\): check the/ },
  { name: 'the WebAssembly is not WebAssembly',
    setup: (page) => page.route((url) => url.pathname.endsWith('/voltwing.wasm'),
      (r) => r.fulfill({ status: 200, contentType: 'application/wasm', body: 'not a module' })),
    message: /^The game could not start in this browser \(.+\)\.$/ },
];

for (const c of brokenStarts) {
  test(`when ${c.name}, the page says so and starts nothing`, async () => {
    const { context, page } = await phone();
    await c.setup(page);
    await page.goto(base);
    // The loading line, or the message box of play.js.
    const says = (pattern) => new RegExp(pattern).test(['status', 'message']
      .map((id) => document.getElementById(id)?.textContent ?? '').join(' ').trim());
    await page.waitForFunction(says, c.message.source, { timeout: 30000 });
    await page.waitForTimeout(300);  // nothing after the failure may overwrite it
    assert.ok(await page.evaluate(says, c.message.source), `the page no longer matches ${c.message}`);
    assert.notEqual(await page.evaluate(() => typeof Module !== 'undefined' && Module.calledRun),
      true, 'the game started anyway');
    await context.close();
  });
}

test('a WebAssembly served with a wrong content type still starts the game', async () => {
  const { context, page } = await phone();
  await page.route((url) => url.pathname.endsWith('/voltwing.wasm'), async (r) => {
    const answer = await r.fetch();
    await r.fulfill({ response: answer,
      headers: { ...answer.headers(), 'content-type': 'application/octet-stream' } });
  });
  await page.goto(base);
  await drawn(page);
  await context.close();
});

test('the page is installable, has its icons, and nothing it asks for is missing', async () => {
  const { context, page, cdp } = await phone();
  const failures = [];
  page.on('response', (r) => { if (r.status() >= 400) failures.push(`${r.status()} ${r.url()}`); });
  const start = requested.length;
  await page.goto(base);
  await drawn(page);
  const manifest = JSON.parse(await readFile(join(served, 'manifest.webmanifest'), 'utf8'));
  assert.equal(manifest.display, 'fullscreen');
  for (const icon of manifest.icons.filter((i) => i.type === 'image/png')) {
    const png = await readFile(join(served, icon.src));
    const size = `${png.readUInt32BE(16)}x${png.readUInt32BE(20)}`;
    assert.equal(size, icon.sizes, `${icon.src} is ${size}`);
  }
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null,
    { timeout: 30000 });
  // The worker keeps what the page has just downloaded without fetching it again.
  const version = await page.evaluate(() => bundle.version);
  await new Promise((done) => setTimeout(done, 200));  // the server's log lines
  assert.deepEqual(requested.slice(start).filter((p) => p.startsWith('/voltwing.')).sort(),
    loaded.map((f) => `/${f}?v=${version}`).sort());
  // The test's browser profile is a private one, where nothing installs; that is all it may say.
  const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
  assert.deepEqual(installabilityErrors.map((e) => e.errorId).filter((id) => id !== 'in-incognito'),
    []);
  assert.deepEqual(failures, []);
  await context.close();
});

// Insets as a notched phone reports them, upright and on its side.
const safeAreas = [
  { name: 'upright', viewport: { width: 390, height: 844 },
    insets: { top: 47, bottom: 34, left: 0, right: 0 } },
  { name: 'on its side', viewport: { width: 844, height: 390 },
    insets: { top: 0, bottom: 21, left: 47, right: 47 } },
];

for (const c of safeAreas) {
  test(`the canvas keeps clear of a notch and a home bar, ${c.name}`, async () => {
    const context = await browser.newContext({ viewport: c.viewport, deviceScaleFactor: 2,
      hasTouch: true, isMobile: true });
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send('Emulation.setSafeAreaInsetsOverride', { insets: c.insets });
    await page.goto(base);
    await drawn(page);
    const box = await page.evaluate(() => {
      const r = document.getElementById('canvas').getBoundingClientRect();
      return { left: r.left, top: r.top, width: r.width, height: r.height };
    });
    const { width, height } = c.viewport;
    const { top, bottom, left, right } = c.insets;
    assert.deepEqual(box, { left, top, width: width - left - right, height: height - top - bottom });
    // The game draws at the shape the canvas is shown at, not the whole screen's.
    await page.waitForFunction((shape) =>
      Math.abs(Module.canvas.width / Module.canvas.height - shape) < 0.01,
    box.width / box.height, { timeout: 10000 });
    await context.close();
  });
}

test('with the network cut a reload starts the game from the service worker, and a new build '
  + 'is taken on the next load', async () => {
  const { context, page } = await phone();
  await page.goto(base);
  await drawn(page);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null,
    { timeout: 30000 });
  const version = await page.evaluate(() => bundle.version);

  await context.setOffline(true);
  const before = requested.length;
  await page.reload();
  await drawn(page);
  assert.deepEqual(requested.slice(before), [], 'the offline reload reached the server');
  await context.setOffline(false);

  // A new build: the same files under another version, as the build would write them.
  const next = [...version].reverse().join('');
  for (const f of ['index.html', 'service-worker.js']) {
    const text = (await readFile(join(served, f), 'utf8')).replaceAll(version, next);
    await writeFile(join(served, f), text);
    await rm(join(served, `${f}.br`));
    await rm(join(served, `${f}.gz`));
  }
  await page.reload();
  await drawn(page);
  assert.equal(await page.evaluate(() => bundle.version), next);
  assert.ok(requested.includes(`/voltwing.wasm?v=${next}`), 'the new build\'s WebAssembly was not fetched');
  // The new worker takes over and drops the old build's cache.
  await page.waitForFunction((name) => caches.keys().then((k) => k.join() === name),
    `voltwing-${next}`, { timeout: 30000, polling: 100 });
  await context.close();
});
