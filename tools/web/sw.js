// The service worker: keeps every file the page loads in a cache of this build, and
// answers from it first, so that after one visit the page opens and boots offline. Each
// build of the page names its files and their version below; a new one replaces the
// cache of the old.
const version = "@VERSION@";
const files = @FILES@;

// The caches of this copy of the page only: another copy on the same host (another
// folder) keeps its own.
const prefix = "rowbreaker " + registration.scope + " ";
const cache_name = prefix + version;

self.addEventListener("install", (event) => {
    // Checked with the host: the browser's HTTP cache may still hold an older build's
    // files, and the page has just loaded this build's.
    const requests = files.map((file) => new Request(file, { cache: "no-cache" }));
    event.waitUntil(caches.open(cache_name).then((cache) => cache.addAll(requests))
        .then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
    event.waitUntil(caches.keys()
        .then((names) => Promise.all(names.filter((n) => n.startsWith(prefix) && n !== cache_name)
                                          .map((n) => caches.delete(n))))
        .then(() => self.clients.claim()));
});

// The page's query (?image=demo.elf) chooses what it boots, not which file it is.
self.addEventListener("fetch", (event) => {
    if (event.request.method !== "GET") return;
    event.respondWith(caches.open(cache_name)
        .then((cache) => cache.match(event.request, { ignoreSearch: true }))
        .then((kept) => kept || fetch(event.request)));
});
