// Keeps the page itself for offline use; the entries wait in the page's own storage.
const CACHE = 'qinghe-page-1';
const PAGE = ['/', '/app.js', '/style.css', '/manifest.webmanifest', '/icon.svg'];
self.addEventListener('install', (e) => e.waitUntil(caches.open(CACHE).then((c) => c.addAll(PAGE))));
self.addEventListener('activate', (e) => e.waitUntil(self.clients.claim()));
self.addEventListener('fetch', (e) => {
  const url = new URL(e.request.url);
  if (e.request.method !== 'GET' || url.pathname.startsWith('/api/')) return;
  e.respondWith(fetch(e.request).then((answer) => {
    const copy = answer.clone();
    caches.open(CACHE).then((c) => c.put(e.request, copy));
    return answer;
  }).catch(() => caches.match(e.request)));
});
