// The same fight in the browser as natively: a seed and a frame time give the same headless
// result, digest included, in the WebAssembly build running in Chromium as in the native build,
// with the pilot flying and without; and the portable maths compiled by em++ gives the bits the
// desktop build's test records. Needs web/dist/ (scripts/web-build.sh), build/web/math-sweep.js
// (scripts/web-test.sh), Chromium, and a native voltwing (VOLTWING_NATIVE, else build/ci or
// build/release); the fights skip without the latter.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { createServer } from 'node:http';
import { existsSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { promisify } from 'node:util';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const repo = fileURLToPath(new URL('../../', import.meta.url));
const dist = join(repo, 'web/dist');
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream' };

const mathSweep = join(repo, 'build/web/math-sweep.js');
const native = [process.env.VOLTWING_NATIVE, join(repo, 'build/ci/app/voltwing'),
  join(repo, 'build/release/app/voltwing')].find((p) => p && existsSync(p));

// Runs the bundle's main with the given arguments, as a page whose script sets them would, and
// answers what it printed on standard output.
const harness = `<!doctype html><meta charset="utf-8"><canvas id="canvas"></canvas><script>
  var lines = [];
  var Module = { canvas: document.getElementById('canvas'), arguments: ARGS,
    print: function (t) { lines.push(t); }, printErr: function () {},
    onExit: function (status) { window.exitStatus = status; },
    onAbort: function (what) { window.exitStatus = 'abort: ' + what; } };
</script><script src="voltwing.js"></script>`;

let server, browser;

before(async () => {
  if (!native) return;
  server = createServer(async (req, res) => {
    const url = new URL(req.url, 'http://x');
    const path = normalize(decodeURIComponent(url.pathname));
    if (path.includes('..')) { res.writeHead(400).end(); return; }
    if (path === '/run.html') {
      const args = JSON.stringify(JSON.parse(url.searchParams.get('args')));
      res.writeHead(200, { 'content-type': 'text/html' }).end(harness.replace('ARGS', args));
      return;
    }
    try {
      const body = await readFile(join(dist, path));
      res.writeHead(200, { 'content-type': types[extname(path)] ?? 'text/html' }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  browser = await chromium.launch({
    executablePath: process.env.VOLTWING_CHROMIUM ?? '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-background-networking', '--disable-component-update'],
  });
});

after(async () => {
  await browser?.close();
  server?.close();
});

async function inBrowser(args) {
  const page = await browser.newPage();
  try {
    const base = `http://127.0.0.1:${server.address().port}/`;
    await page.goto(`${base}run.html?args=${encodeURIComponent(JSON.stringify(args))}`);
    await page.waitForFunction(() => window.exitStatus !== undefined ||
      lines.some((l) => l.startsWith('{')), null, { timeout: 120000 });
    const status = await page.evaluate(() => window.exitStatus);
    assert.ok(status === undefined || status === 0, `the browser run ended with ${status}`);
    return JSON.parse(await page.evaluate(() => lines.find((l) => l.startsWith('{'))));
  } finally {
    await page.close();
  }
}

async function natively(args) {
  const { stdout } = await promisify(execFile)(native, args, { maxBuffer: 1 << 24 });
  return JSON.parse(stdout);
}

// Long enough for the pilot to press, drag, fire the beam and launch missiles, whose steering
// reads the trigonometry that C libraries round differently (and differently again on
// processors with fused multiply-add).
const runs = [
  ['nobody flying', ['--headless', '--seconds', '30', '--seed', '1']],
  ['the pilot, seed 3', ['--headless', '--autoplay', '--seconds', '150', '--seed', '3']],
  ['the pilot, seed 4', ['--headless', '--autoplay', '--seconds', '150', '--seed', '4']],
  ['the pilot at 1/30 s frames', ['--headless', '--autoplay', '--seconds', '150', '--seed', '5',
    '--dt', '0.033333335']],
];

for (const [name, args] of runs) {
  test(`the browser's result equals the native one: ${name}`, { skip: !native && 'no native build' },
    async () => {
      const [web, here] = await Promise.all([inBrowser(args), natively(args)]);
      assert.equal(web.frames, here.frames);
      assert.deepEqual(web, here);
    });
}

test('the browser build computes the portable maths to the desktop build\'s bits',
  { skip: !existsSync(mathSweep) && 'build/web/math-sweep.js is missing: run scripts/web-test.sh' },
  async () => {
    const { stdout } = await promisify(execFile)(process.execPath, [mathSweep]).catch((e) => {
      assert.fail(`the sweep differs:\n${e.stdout}`);
    });
    assert.match(stdout, /sin_double/);
  });
