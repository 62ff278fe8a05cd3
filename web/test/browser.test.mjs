// The browser build in a phone-sized headless Chromium: it draws, a tap shoots, a drag steers.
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
  await page.waitForFunction(() => typeof Module !== 'undefined' && Module._voltwing_frames_shown &&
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
