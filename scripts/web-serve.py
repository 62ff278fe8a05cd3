"""Serves a browser build folder the way the page expects a web server to: each file with its
content type, the precompressed copy (.br, else .gz) that the browser accepts sent with its
Content-Encoding and Vary: Accept-Encoding, and Cache-Control: no-cache with Last-Modified, so a
browser revalidates instead of running an old build. Query strings (the page's ?v= version) are
ignored. Started by scripts/web-serve.sh.

Usage: web-serve.py DIR BIND PORT   (PORT 0 picks a free port; the address used is printed)
"""

import email.utils
import os
import sys
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import unquote, urlsplit

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".webmanifest": "application/manifest+json",
    ".json": "application/json",
    ".svg": "image/svg+xml",
    ".png": "image/png",
    ".ico": "image/x-icon",
}

# Preferred first: brotli is about a fifth smaller than gzip on the WebAssembly.
ENCODINGS = (("br", ".br"), ("gzip", ".gz"))


def accepted_encodings(header):
    """The content codings an Accept-Encoding header allows (those not given q=0)."""
    accepted = set()
    for part in (header or "").split(","):
        name, _, params = part.strip().partition(";")
        name = name.strip().lower()
        if not name:
            continue
        quality = 1.0
        for param in params.split(";"):
            key, _, value = param.strip().partition("=")
            if key.strip().lower() == "q":
                try:
                    quality = float(value)
                except ValueError:
                    quality = 0.0
        if quality > 0:
            accepted.add(name)
    return accepted


class Handler(BaseHTTPRequestHandler):
    root = "."
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        self.serve(send_body=True)

    def do_HEAD(self):
        self.serve(send_body=False)

    def resolve(self):
        """The file a request path names inside the root, or None when it names none there."""
        path = unquote(urlsplit(self.path).path)
        if path.endswith("/"):
            path += "index.html"
        try:
            full = os.path.realpath(os.path.join(self.root, path.lstrip("/")))
        except ValueError:  # a NUL byte names no file
            return None
        if os.path.commonpath([full, self.root]) != self.root or not os.path.isfile(full):
            return None
        return full

    def serve(self, send_body):
        full = self.resolve()
        if full is None:
            self.send_error(HTTPStatus.NOT_FOUND)
            return
        headers = {
            "Content-Type": TYPES.get(os.path.splitext(full)[1], "application/octet-stream"),
            "Cache-Control": "no-cache",
        }
        body_path = full
        variants = [(coding, full + suffix) for coding, suffix in ENCODINGS
                    if os.path.isfile(full + suffix)]
        if variants:
            headers["Vary"] = "Accept-Encoding"
            accepted = accepted_encodings(self.headers.get("Accept-Encoding"))
            for coding, path in variants:
                if coding in accepted:
                    headers["Content-Encoding"] = coding
                    body_path = path
                    break
        stat = os.stat(body_path)
        modified = int(os.stat(full).st_mtime)
        headers["Last-Modified"] = email.utils.formatdate(modified, usegmt=True)
        since = self.headers.get("If-Modified-Since")
        if since:
            try:
                unchanged = email.utils.parsedate_to_datetime(since).timestamp() >= modified
            except (TypeError, ValueError):
                unchanged = False
            if unchanged:
                self.send_response(HTTPStatus.NOT_MODIFIED)
                for name in ("Cache-Control", "Vary", "Last-Modified"):
                    if name in headers:
                        self.send_header(name, headers[name])
                self.end_headers()
                return
        self.send_response(HTTPStatus.OK)
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(stat.st_size))
        self.end_headers()
        if send_body:
            with open(body_path, "rb") as f:
                while chunk := f.read(1 << 16):
                    self.wfile.write(chunk)


def main():
    if len(sys.argv) != 4:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    root, bind, port = sys.argv[1], sys.argv[2], int(sys.argv[3])
    Handler.root = os.path.realpath(root)
    try:
        server = ThreadingHTTPServer((bind, port), Handler)
    except OSError as error:
        print(f"web-serve: cannot listen on {bind}:{port}: {error.strerror}", file=sys.stderr)
        return 1
    server.daemon_threads = True
    print(f"web-serve: open http://{bind}:{server.server_address[1]}/ (Ctrl-C stops)",
          file=sys.stderr, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
