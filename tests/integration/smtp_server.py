#!/usr/bin/python3
"""An SMTP server for the tests: Debian's aiosmtpd on 127.0.0.1, storing what
it receives. Prints "ready" when it listens; stops on SIGTERM.

  smtp_server.py PORT OUTDIR [--user U --password P] [--auth-required]
                 [--cert C --key K [--implicit-tls]] [--plain-only] [--refuse ADDRESS]
                 [--oauth-introspect URL]

With --cert the server offers STARTTLS; with --implicit-tls as well it
speaks TLS from the first byte instead. With --oauth-introspect it also
takes OAuth 2.0 access tokens (XOAUTH2), asking the provider's introspection
address about each, and refuses a bad one as Google does: a challenge with
the reasons in JSON, then 535 after the client's empty answer.
"""
import argparse
import asyncio
import hmac
import json
import os
import signal
import ssl
import sys
import urllib.parse
import urllib.request

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword, auth_mechanism


class Handler:
    def __init__(self, outdir, refuse):
        self.outdir = outdir
        self.refuse = refuse
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address == self.refuse:
            return "550 5.1.1 <%s>: Recipient address rejected: no such user" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.outdir, "%d" % self.count)
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
        with open(base + ".json", "w") as f:
            json.dump({"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos,
                       "auth": session.authenticated,
                       "token_user": session.auth_data if isinstance(session.auth_data, str) else None}, f)
        return "250 Message accepted for delivery"


def token_user(introspect, token):
    """The user an access token stands for, or None when it is not good."""
    data = urllib.parse.urlencode({"token": token}).encode()
    with urllib.request.urlopen(introspect, data, timeout=10) as answer:
        reply = json.load(answer)
    return reply.get("username") if reply.get("active") else None


def make_server_class(user, password, introspect):
    class CramSMTP(SMTP):
        @auth_mechanism("XOAUTH2")
        async def auth_XOAUTH2(self, server, args):
            import base64
            if not introspect:
                return AuthResult(success=False, handled=False)
            if len(args) > 1:
                blob = base64.b64decode(args[1])
            else:
                blob = await self.challenge_auth("", encode_to_b64=False)
                if not isinstance(blob, bytes):
                    return AuthResult(success=False, handled=False)
            fields = dict(part.split("=", 1) for part in blob.decode().split("\x01") if "=" in part)
            token = fields.get("auth", "").partition("Bearer ")[2]
            name = fields.get("user", "")
            if token and token_user(introspect, token) == name:
                return AuthResult(success=True, handled=False, auth_data=name)
            reasons = json.dumps({"status": "401", "schemes": "Bearer", "scope": "https://mail.google.com/"})
            await self.challenge_auth(reasons)
            return AuthResult(success=False, handled=False)

        @auth_mechanism("CRAM-MD5")
        async def auth_CRAM__MD5(self, server, args):
            challenge = b"<1896.697170952@brimwell.test>"
            import base64
            answer = await self.challenge_auth(base64.b64encode(challenge), encode_to_b64=False)
            if answer is None:
                return AuthResult(success=False, handled=False)
            name, _, digest = answer.decode().partition(" ")
            expected = hmac.new(password.encode(), challenge, "md5").hexdigest()
            return AuthResult(success=(name == user and digest == expected), handled=False)
    return CramSMTP


def main():
    p = argparse.ArgumentParser()
    p.add_argument("port", type=int)
    p.add_argument("outdir")
    p.add_argument("--user", default="ann")
    p.add_argument("--password", default="secret")
    p.add_argument("--auth-required", action="store_true")
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--implicit-tls", action="store_true")
    p.add_argument("--plain-only", action="store_true")
    p.add_argument("--refuse")
    p.add_argument("--oauth-introspect")
    a = p.parse_args()

    # handled=False: aiosmtpd then answers a refusal with 535 itself (its
    # default, handled=True, would leave the client waiting for a reply).
    def authenticator(server, session, envelope, mechanism, auth_data):
        if isinstance(auth_data, LoginPassword):
            ok = auth_data.login.decode() == a.user and auth_data.password.decode() == a.password
            return AuthResult(success=ok, handled=False)
        return AuthResult(success=False, handled=False)

    tls = None
    if a.cert:
        tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls.load_cert_chain(a.cert, a.key)
    implicit = tls if a.implicit_tls else None
    kwargs = dict(authenticator=authenticator, auth_require_tls=False,
                  auth_required=a.auth_required, tls_context=None if implicit else tls, require_starttls=False)
    excluded = [] if a.oauth_introspect else ["XOAUTH2"]
    if a.plain_only:
        excluded += ["LOGIN", "CRAM-MD5"]
    if excluded:
        kwargs["auth_exclude_mechanism"] = excluded
    server_class = make_server_class(a.user, a.password, a.oauth_introspect)

    class MyController(Controller):
        def factory(self):
            return server_class(self.handler, **kwargs)

    controller = MyController(Handler(a.outdir, a.refuse), hostname="127.0.0.1", port=a.port, ssl_context=implicit)
    controller.start()
    print("ready", flush=True)
    signal.sigwait([signal.SIGTERM, signal.SIGINT])
    controller.stop()


if __name__ == "__main__":
    main()
