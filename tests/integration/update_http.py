#!/usr/bin/python3
"""Web servers for the online update's tests, on 127.0.0.1 only.

  update_http.py site  PORT DIR [USER PASSWORD]
      serves DIR; with USER and PASSWORD every request needs that Basic log-in
      and is answered 401 until it comes.
  update_http.py stall PORT DIR NAME
      serves DIR, except that the file NAME is answered with its headers and
      its first kilobyte and then nothing more: a server that stopped
      sending. The connection is held until the client leaves.
  update_http.py proxy PORT [USER PASSWORD]
      a forwarding web proxy (GET with a full address; CONNECT is answered
      but never tunnelled); with USER and PASSWORD it answers 407 until the
      Proxy-Authorization header carries that log-in.

Each request is written to stderr as one line: "<mode> <method> <target>
auth=<none|good|bad>", which the tests read to see where a request went; a
held transfer adds "stall <target> left" when its client goes.
"""

import base64
import os
import select
import http.client
import http.server
import sys
import urllib.parse


def refused(handler, mode, user, password):
    """Logs the request; without the right log-in answers 401 (the site) or
    407 (the proxy) with a page, as real servers do, and says so."""
    proxy = mode == "proxy"
    header = handler.headers.get("Proxy-Authorization" if proxy else "Authorization")
    expected = "Basic " + base64.b64encode(f"{user}:{password}".encode()).decode()
    state = "none" if not user or not header else "good" if header == expected else "bad"
    sys.stderr.write(f"{mode} {handler.command} {handler.path} auth={state}\n")
    sys.stderr.flush()
    if not user or state == "good":
        return False
    body = b"<html><body>Log in first.</body></html>"
    handler.send_response(407 if proxy else 401)
    handler.send_header("Proxy-Authenticate" if proxy else "WWW-Authenticate",
                        'Basic realm="proxy"' if proxy else 'Basic realm="Brimwell updates"')
    handler.send_header("Content-Type", "text/html")
    handler.send_header("Content-Length", str(len(body)))
    handler.end_headers()
    handler.wfile.write(body)
    return True


def site_handler(directory, user, password):
    class Site(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=directory, **kwargs)

        def do_GET(self):
            if not refused(self, "site", user, password):
                super().do_GET()

        def log_message(self, *args):
            pass

    return Site


def stall_handler(directory, name):
    class Stall(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=directory, **kwargs)

        def do_GET(self):
            refused(self, "stall", None, None)
            if self.path != "/" + name:
                super().do_GET()
                return
            with open(os.path.join(directory, name), "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[:1024])
            self.wfile.flush()
            # A client that gives up closes the connection: the socket turns
            # readable with nothing to read.
            try:
                while True:
                    readable, _, _ = select.select([self.connection], [], [], 0.1)
                    if readable and not self.connection.recv(1):
                        break
            except OSError:
                pass
            sys.stderr.write(f"stall {self.path} left\n")
            sys.stderr.flush()
            self.close_connection = True

        def log_message(self, *args):
            pass

    return Stall


def proxy_handler(user, password):
    class Proxy(http.server.BaseHTTPRequestHandler):
        # Keeps the connection after a 407, as proxies do: a client answers
        # a refused tunnel on the same connection.
        protocol_version = "HTTP/1.1"

        def do_GET(self):
            if refused(self, "proxy", user, password):
                return
            url = urllib.parse.urlsplit(self.path)
            upstream = http.client.HTTPConnection(url.hostname, url.port or 80, timeout=10)
            headers = {k: v for k, v in self.headers.items() if k.lower() not in ("proxy-authorization", "proxy-connection")}
            upstream.request("GET", url.path or "/", headers=headers)
            answer = upstream.getresponse()
            body = answer.read()
            self.send_response(answer.status)
            for k, v in answer.getheaders():
                if k.lower() not in ("connection", "transfer-encoding", "content-length"):
                    self.send_header(k, v)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_CONNECT(self):
            if not refused(self, "proxy", user, password):
                self.send_error(502, "no tunnels here")

        def log_message(self, *args):
            pass

    return Proxy


def main():
    mode, port = sys.argv[1], int(sys.argv[2])
    if mode == "site":
        directory, login = sys.argv[3], sys.argv[4:6]
        handler = site_handler(directory, *(login or [None, None]))
    elif mode == "stall":
        handler = stall_handler(sys.argv[3], sys.argv[4])
    else:
        login = sys.argv[3:5]
        handler = proxy_handler(*(login or [None, None]))
    http.server.ThreadingHTTPServer.allow_reuse_address = True
    with http.server.ThreadingHTTPServer(("127.0.0.1", port), handler) as server:
        server.serve_forever()


if __name__ == "__main__":
    main()
