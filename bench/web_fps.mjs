// Measures the frames a second the page draws on a phone's screen in headless Chromium with
// software GL (390x844 CSS pixels, touch, a device pixel ratio of 3 unless DPR says otherwise),
// over 10 s of play after 2 s to settle, and the pixel ratio the canvas renders at by then. A
// measurement, not a test: it prints. Pin it to cores to compare (taskset -c 0-3 node ...).
// Usage: node bench/web_fps.mjs [URL]   (default http://127.0.0.1:8080/, web-serve.sh; add
// ?seed=3&autoplay to let the pilot fight) with playwright-core installed in web/test/
// (scripts/web-test.sh does that); RUNS=N (3) loads, DPR=R.
import { createRequire } from 'node:module';

const { chromium } = createRequire(new URL('../web/test/package.json', import.meta.url))(
  'playwright-core');

const url = process.argv[2] ?? 'http://127.0.0.1:8080/';
const runs = Number(process.env.RUNS ?? 3);
const ratio = Number(process.env.DPR ?? 3);
const browser = await chromium.launch({
  executablePath: process.env.VOLTWING_CHROMIUM ?? '/usr/bin/chromium',
  args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
});

for (let run = 1; run <= runs; ++run) {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 },
    deviceScaleFactor: ratio, hasTouch: true, isMobile: true });
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => typeof Module !== 'undefined' && Module.calledRun &&
    Module._voltwing_frames_shown() > 0, null, { timeout: 60000 });
  await page.waitForTimeout(2000);
  const sample = () => page.evaluate(() => [Module._voltwing_frames_shown(), performance.now(),
    Module.canvas.width]);
  const [f0, t0] = await sample();
  await page.waitForTimeout(10000);
  const [f1, t1, width] = await sample();
  console.log(`run ${run}: ${(((f1 - f0) * 1000) / (t1 - t0)).toFixed(1)} frames a second at a ` +
    `device pixel ratio of ${ratio}, the canvas at ${(width / 390).toFixed(2)} pixels per CSS pixel`);
  await context.close();
}
await browser.close();
