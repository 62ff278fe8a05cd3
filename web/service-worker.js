// Keeps the game's bundle so that it starts without a network after the first visit. Each build
// has its own cache, named from the content hash that scripts/web-bundle.sh writes in below, and
// the page asks for its files with that version in the query: a new build's page never mixes in
// an old build's files, and an old cache is dropped once a new worker takes over.
const version = /* version */ '';
const files = /* files */ [];
const cacheName = `voltwing-${version}`;

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(cacheName);
    // A versioned file is the same bytes for as long as its URL lives, so the copy the page has
    // just downloaded, still in the browser's HTTP cache, serves: a slow link fetches nothing
    // twice. The unversioned ones (the page, the icons) are asked of the server.
    await Promise.all(files.map((url) => cache.add(new Request(url, {
      cache: url.includes('?v=') ? 'force-cache' : 'no-cache',
    }))));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith('voltwing-') && name !== cacheName) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  if (request.mode === 'navigate') {
    // The page comes from the server when it answers, so the next load after a new build runs
    // that build; the kept one (whatever settings the address has) when the network is down.
    event.respondWith(fetch(request).catch(async () => {
      const kept = await caches.match('./', { cacheName });
      return kept ?? Response.error();
    }));
    return;
  }
  event.respondWith((async () => {
    const kept = await caches.match(request, { cacheName });
    return kept ?? fetch(request);
  })());
});
