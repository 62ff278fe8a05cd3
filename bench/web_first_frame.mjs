// Measures how long the page takes to draw its first frame over a slow mobile link (Chromium's
// network emulation: 1.6 Mbit/s each way, 150 ms round trip), on a first visit and on a reload
// (which the service worker serves when there is one). A measurement, not a test: it prints.
// Usage: node bench/web_first_frame.mjs [URL]   (default http://127.0.0.1:8080/, web-serve.sh)
// with playwright-core installed in web/test/ (scripts/web-test.sh does that); RUNS=N (3) loads.
import { createRequire } from 'node:module';

const { chromium } = createRequire(new URL('../web/test/package.json', import.meta.url))(
  'playwright-core');

const url = process.argv[2] ?? 'http://127.0.0.1:8080/';
const runs = Number(process.env.RUNS ?? 3);
const browser = await chromium.launch({
  executablePath: process.env.VOLTWING_CHROMIUM ?? '/usr/bin/chromium',
  args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
});

const link = { offline: false, latency: 150, downloadThroughput: 1.6e6 / 8,
  uploadThroughput: 1.6e6 / 8 };

// The page's emulated link does not hold for a service worker's own fetches (the page itself on
// a reload): each worker gets the same link through a session of its own. Its bytes over the
// wire are added to the count.
let workerBytes = 0;
async function slowWorkers() {
  const cdp = await browser.newBrowserCDPSession();
  const { targetInfos } = await cdp.send('Target.getTargets');
  cdp.on('Target.receivedMessageFromTarget', (e) => {
    const message = JSON.parse(e.message);
    if (message.method === 'Network.loadingFinished') {
      workerBytes += message.params.encodedDataLength;
    }
  });
  let id = 0;
  for (const t of targetInfos.filter((info) => info.type === 'service_worker')) {
    const { sessionId } = await cdp.send('Target.attachToTarget',
      { targetId: t.targetId, flatten: false });
    for (const [method, params] of [['Network.enable', {}], ['Network.emulateNetworkConditions', link]]) {
      await cdp.send('Target.sendMessageToTarget',
        { sessionId, message: JSON.stringify({ id: ++id, method, params }) });
    }
  }
  return cdp;
}

// Seconds from the start of the navigation to the first frame the game reports, and the bytes
// that came over the wire for it.
async function load(page, cdp, go) {
  let bytes = 0;
  workerBytes = 0;
  const count = (e) => { bytes += e.encodedDataLength; };
  cdp.on('Network.loadingFinished', count);
  await go();
  const ms = await page.waitForFunction(() => typeof Module !== 'undefined' && Module.calledRun &&
    Module._voltwing_frames_shown() > 0 && performance.now(), null,
  { timeout: 120000, polling: 'raf' });
  cdp.off('Network.loadingFinished', count);
  return { seconds: (await ms.jsonValue()) / 1000, bytes: bytes + workerBytes };
}

const first = [], again = [];
for (let i = 0; i < runs; ++i) {
  const context = await browser.newContext({
    viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true,
  });
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions', link);
  first.push(await load(page, cdp, () => page.goto(url)));
  // Let a service worker, if the page has one, settle before the reload.
  await page.evaluate(async () => {
    if (await navigator.serviceWorker?.getRegistration()) {
      await navigator.serviceWorker.ready;
      await new Promise((done) => setTimeout(done, 500));
    }
  });
  const workers = await slowWorkers();
  again.push(await load(page, cdp, () => page.reload()));
  await workers.detach();
  await context.close();
}
await browser.close();

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
for (const [name, list] of [['first visit', first], ['reload', again]]) {
  console.log(`${name}: first frame after ${median(list.map((r) => r.seconds)).toFixed(2)} s ` +
    `(median of ${list.length}: ${list.map((r) => r.seconds.toFixed(2)).join(', ')}), ` +
    `${median(list.map((r) => r.bytes))} bytes over the wire`);
}
