#!/usr/bin/python3
"""An OAuth 2.0 provider for the tests, on 127.0.0.1. Prints "ready" when it
listens; stops on SIGTERM.

  token_server.py PORT [--client-id ID] [--client-secret S] [--expires-in N]
                  [--rotate] [--refuse-consent]

  GET  /authorize   the provider's page: answers at once as a user who signs
                    in and consents would, sending the browser back to the
                    redirect address with a code (or with error=access_denied
                    under --refuse-consent)
  POST /token       authorization_code (PKCE S256 checked) and refresh_token
                    grants; access tokens last --expires-in seconds; with
                    --rotate each refresh hands out a new refresh token
  POST /introspect  RFC 7662 for the mail servers: {"active": ..., "username": ...}
  POST /revoke      the test's: every grant (and its access tokens) ends
  POST /expire      the test's: every access token handed out so far ends
  GET  /stats       the test's: how many grants of each kind were given
"""
import argparse
import base64
import hashlib
import json
import secrets
import signal
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Provider:
    def __init__(self, args):
        self.args = args
        self.lock = threading.RLock()
        self.codes = {}      # code -> (client_id, redirect_uri, challenge, user)
        self.grants = {}     # refresh token -> {"user", "active"}
        self.access = {}     # access token -> {"user", "expires", "grant"}
        self.stats = {"authorization_code": 0, "refresh_token": 0, "refused": 0, "introspect": 0}

    def issue(self, user, grant):
        token = "at-" + secrets.token_urlsafe(24)
        self.access[token] = {"user": user, "expires": time.time() + self.args.expires_in, "grant": grant}
        return token

    def active(self, token):
        a = self.access.get(token)
        return a is not None and a["expires"] > time.time() and self.grants.get(a["grant"], {}).get("active", False)


def make_handler(provider):
    class Handler(BaseHTTPRequestHandler):
        def log_message(self, fmt, *args):
            sys.stderr.write("%s\n" % (fmt % args))

        def send_json(self, status, body):
            data = json.dumps(body).encode()
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def refuse(self, error, words):
            with provider.lock:
                provider.stats["refused"] += 1
            self.send_json(400, {"error": error, "error_description": words})

        def form(self):
            length = int(self.headers.get("Content-Length", "0"))
            return {k: v[0] for k, v in urllib.parse.parse_qs(self.rfile.read(length).decode()).items()}

        def do_GET(self):
            url = urllib.parse.urlsplit(self.path)
            q = {k: v[0] for k, v in urllib.parse.parse_qs(url.query).items()}
            if url.path == "/stats":
                with provider.lock:
                    return self.send_json(200, dict(provider.stats))
            if url.path != "/authorize":
                return self.send_json(404, {})
            a = provider.args
            if (q.get("response_type") != "code" or q.get("client_id") != a.client_id
                    or q.get("code_challenge_method") != "S256" or not q.get("code_challenge")
                    or not q.get("redirect_uri", "").startswith("http://127.0.0.1:")):
                return self.send_json(400, {"error": "invalid_request"})
            back = {"state": q.get("state", "")}
            if a.refuse_consent:
                back.update(error="access_denied", error_description="The user did not allow Brimwell to read mail.")
            else:
                code = "code-" + secrets.token_urlsafe(16)
                with provider.lock:
                    provider.codes[code] = (q["client_id"], q["redirect_uri"], q["code_challenge"],
                                            q.get("login_hint", "ann@example.org"))
                back["code"] = code
            self.send_response(302)
            self.send_header("Location", q["redirect_uri"] + "?" + urllib.parse.urlencode(back))
            self.send_header("Content-Length", "0")
            self.end_headers()

        def do_POST(self):
            path = urllib.parse.urlsplit(self.path).path
            f = self.form()
            a = provider.args
            with provider.lock:
                if path == "/revoke":
                    for g in provider.grants.values():
                        g["active"] = False
                    return self.send_json(200, {})
                if path == "/expire":
                    for t in provider.access.values():
                        t["expires"] = 0
                    return self.send_json(200, {})
                if path == "/introspect":
                    provider.stats["introspect"] += 1
                    token = f.get("token", "")
                    if provider.active(token):
                        return self.send_json(200, {"active": True, "username": provider.access[token]["user"],
                                                    "scope": "mail"})
                    return self.send_json(200, {"active": False})
            if path != "/token":
                return self.send_json(404, {})
            if f.get("client_id") != a.client_id or (a.client_secret and f.get("client_secret") != a.client_secret):
                return self.refuse("invalid_client", "The client is not known here.")
            kind = f.get("grant_type")
            with provider.lock:
                if kind == "authorization_code":
                    found = provider.codes.pop(f.get("code", ""), None)
                    if not found:
                        return self.refuse("invalid_grant", "The code is not valid.")
                    client, redirect, challenge, user = found
                    verifier = f.get("code_verifier", "").encode()
                    computed = base64.urlsafe_b64encode(hashlib.sha256(verifier).digest()).rstrip(b"=").decode()
                    if redirect != f.get("redirect_uri") or computed != challenge:
                        return self.refuse("invalid_grant", "The code was not issued for this request.")
                    refresh = "rt-" + secrets.token_urlsafe(24)
                    provider.grants[refresh] = {"user": user, "active": True}
                elif kind == "refresh_token":
                    refresh = f.get("refresh_token", "")
                    grant = provider.grants.get(refresh)
                    if not grant or not grant["active"]:
                        return self.refuse("invalid_grant", "Token has been expired or revoked.")
                    user = grant["user"]
                    if a.rotate:
                        grant["active"] = False
                        refresh = "rt-" + secrets.token_urlsafe(24)
                        provider.grants[refresh] = {"user": user, "active": True}
                else:
                    return self.refuse("unsupported_grant_type", "")
                provider.stats[kind] += 1
                reply = {"access_token": provider.issue(user, refresh), "token_type": "Bearer",
                         "expires_in": a.expires_in}
                if kind == "authorization_code" or a.rotate:
                    reply["refresh_token"] = refresh
            self.send_json(200, reply)

    return Handler


def main():
    p = argparse.ArgumentParser()
    p.add_argument("port", type=int)
    p.add_argument("--client-id", default="brimwell-test")
    p.add_argument("--client-secret", default="")
    p.add_argument("--expires-in", type=int, default=3600)
    p.add_argument("--rotate", action="store_true")
    p.add_argument("--refuse-consent", action="store_true")
    args = p.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", args.port), make_handler(Provider(args)))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("ready", flush=True)
    signal.sigwait([signal.SIGTERM, signal.SIGINT])
    server.shutdown()


if __name__ == "__main__":
    main()
