#!/usr/bin/env python3
"""tessaly-host.exe under Wine, as a user on Windows runs it, against servers
on the loopback interface: the bundled site over HTTPS and plain HTTP (the
site's host names pointed at them with --connect-to), pages sent compressed,
in chunks, a redirect that sets the cookie a later page asks for, certificate
checks, proxies, fetches that may pass, recordings, cookie files; beside it
the native tool on the same servers, whose standard output and exit status
it must match byte for byte. Also what the Windows build does at its edges:
names in UTF-8, "/" starting a path, LF line ends, a pipe whose reader has
gone.

What Wine cannot show of Windows: the user's proxy setting and the automatic
proxy (detection, script) are not set in the test's prefix, so the system
setting is seen through the machine-wide WinHTTP proxy, which Wine takes from
http_proxy; HTTP/2, which WinHTTP under Wine does not speak, so every
exchange here is HTTP/1.1.

Usage: tessaly_host_wine_test.py --emulator WINE --program tessaly-host.exe
           --fixtures DIR [--native tessaly-host] [--openssl openssl]
           [--nginx nginx]
Without --native (or when it is missing) the comparisons with the native
tool are skipped, and said so; without --nginx, the runs against nginx.
"""
import argparse
import base64
import gzip
import http.server
import json
import os
import re
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest

ARGS = None

LINK = "https://www.tessaly.com/en-us/download/details.aspx?id="
SITE_LINKS = [
    LINK + "1001",
    LINK + "1002",
    LINK + "1003",
    LINK + "1004",
    "https://www.tessaly.com/de-de/download/details.aspx?id=1005",
    LINK + "1006",
    "https://download.tessaly.com/download/9/9/9/file.zip",
    "https://www.tessaly.com/en-us/about.aspx",
]
EXIT_DONE, EXIT_FAILED, EXIT_USAGE, EXIT_MAY_PASS = 0, 1, 2, 3


# ---- The bundled site as servers answer it ----

def read_manifest(path):
    """The blocks of a fixture site: url, page (bytes or None), location, headers."""
    blocks = []
    folder = os.path.dirname(path)
    with open(path, encoding="utf-8") as manifest:
        for line in manifest.read().splitlines():
            if not line or line.startswith("#"):
                continue
            directive, _, value = line.partition(" ")
            if directive == "url":
                blocks.append({"url": value, "page": None, "location": value, "headers": []})
            elif directive == "page":
                with open(os.path.join(folder, value), "rb") as page:
                    blocks[-1]["page"] = page.read()
            elif directive == "location":
                blocks[-1]["location"] = value
            elif directive == "header":
                blocks[-1]["headers"].append(value)
    return blocks


def cookie_of(headers):
    """NAME=VALUE of the first Set-Cookie line, or None."""
    for line in headers:
        name, _, value = line.partition(":")
        if name.strip().lower() == "set-cookie":
            return value.strip().split(";")[0]
    return None


def site_routes(scheme):
    """url -> (status, [header lines], body, cookie the request must carry).

    A page whose site location differs from its address is reached through a
    302 from its address, which sets the page's cookie; a confirmation page
    is refused (403) without the cookie that its details page set."""
    routes = {}
    for block in read_manifest(os.path.join(ARGS.fixtures, "site", "manifest.txt")):
        url = scheme + block["url"][len("https"):]
        location = scheme + block["location"][len("https"):]
        headers = [h for h in block["headers"] if not h.lower().startswith("set-cookie")]
        cookies = [h for h in block["headers"] if h.lower().startswith("set-cookie")]
        if scheme == "http":  # a secure cookie from a plain address is refused
            cookies = [re.sub(r";\s*secure", "", h, flags=re.I) for h in cookies]
        body = block["page"] or b""
        needs = cookie_of(cookies) if "confirmation.aspx" in url else None
        if location != url:
            routes[url] = (302, cookies + ["Location: " + location], b"", None)
            routes[location] = (200, headers, body, None)
        else:
            routes[url] = (200, headers + cookies, body, needs)
    return routes


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        server = self.server
        target = self.path
        host = (self.headers.get("Host") or "").rsplit(":", 1)[0].lower()
        # The absolute form, as a proxy is asked (and as WinHTTP under Wine
        # also asks through a tunnel).
        absolute = re.match(r"^https?://([^/:]+)(?::\d+)?(/.*)?$", target)
        if absolute:
            host, target = absolute.group(1).lower(), absolute.group(2) or "/"
        url = "%s://%s%s" % (server.scheme, host, target)
        with server.lock:
            server.requests.append({"url": url, "proxied": bool(absolute),
                                    "headers": {k.lower(): v for k, v in self.headers.items()}})
            route = server.routes.get(url)
        if route is None:
            status, headers, body, needs = 404, [], b"", None
        else:
            status, headers, body, needs = route
        if needs and needs not in (self.headers.get("Cookie") or ""):
            status, headers, body = 403, [], b"no session"
        headers = list(headers)
        if body and (server.gzip == "always" or
                     (server.gzip == "asked" and
                      "gzip" in (self.headers.get("Accept-Encoding") or ""))):
            body = gzip.compress(body, mtime=0)
            headers.append("Content-Encoding: gzip")
        self.send_response_only(status)
        for line in headers:
            name, _, value = line.partition(":")
            self.send_header(name.strip(), value.strip())
        if server.chunked:
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for at in range(0, len(body), 1000):
                piece = body[at:at + 1000]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
        else:
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)


def start_server(scheme, routes, gzip_mode="never", chunked=False, tls=None):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.scheme = scheme
    server.routes = routes
    server.gzip = gzip_mode
    server.chunked = chunked
    server.requests = []
    server.lock = threading.Lock()
    if tls is not None:
        server.socket = tls.wrap_socket(server.socket, server_side=True)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    return server


def stop_server(server):
    server.shutdown()
    server.server_close()


def start_nginx(folder, routes, cert, key):
    """nginx from Debian on the loopback interface, over TLS, answering each
    of `routes` (url -> (status, [header lines], body, cookie needed)) with
    its Set-Cookie lines, its redirect, its page, or 403 without the session
    cookie its page needs; returns (process, port), or None when it did not
    start. Stopped by its process: stop_nginx."""
    pages = os.path.join(folder, "pages")
    os.makedirs(pages)
    entries = {"route": [], "cookie": [], "redirect": [], "needs": []}
    # nginx's maps ignore case: en-US and en-us are one key, the first kept.
    keys = set()
    for number, (url, (status, headers, body, needs)) in enumerate(sorted(routes.items())):
        route, address = str(number + 1), url.split("://", 1)[1].lower()
        if address in keys:
            continue
        keys.add(address)
        entries["route"].append((address, route))
        for line in headers:
            name, _, value = line.partition(":")
            if name.strip().lower() == "set-cookie":
                entries["cookie"].append((route, value.strip()))
            elif name.strip().lower() == "location" and status == 302:
                entries["redirect"].append((route, value.strip()))
        if needs:
            entries["needs"].append((route, needs.split("=", 1)[1]))
        with open(os.path.join(pages, route + ".html"), "wb") as file:
            file.write(body)

    def block(source, variable, pairs):
        lines = "".join('    "%s" "%s";\n' % pair for pair in pairs)
        return '  map "%s" %s {\n    default "";\n%s  }\n' % (source, variable, lines)

    refused = "".join('    "%s:%s" 0;\n' % (value, value)
                      for value in sorted({value for _, value in entries["needs"]}))
    for _ in range(5):  # a port free a moment ago may be taken by then
        port = free_port()
        config = ("daemon off;\nworker_processes 1;\npid %(f)s/nginx.pid;\n"
                  "error_log %(f)s/error.log;\nevents { worker_connections 64; }\n"
                  "http {\n  default_type text/html;\n  access_log off;\n"
                  "  client_body_temp_path %(f)s/body;\n  proxy_temp_path %(f)s/proxy;\n"
                  "  fastcgi_temp_path %(f)s/fastcgi;\n  uwsgi_temp_path %(f)s/uwsgi;\n"
                  "  scgi_temp_path %(f)s/scgi;\n  map_hash_bucket_size 256;\n"
                  % {"f": folder} +
                  block("$host$request_uri", "$route", entries["route"]) +
                  block("$route", "$set_cookie", entries["cookie"]) +
                  block("$route", "$redirect_to", entries["redirect"]) +
                  block("$route", "$needs", entries["needs"]) +
                  '  map "$needs:$cookie_tsl_session" $refused {\n    default 1;\n'
                  '    "~^:" 0;\n' + refused + "  }\n"
                  "  server {\n    listen 127.0.0.1:%d ssl;\n" % port +
                  "    server_name www.tessaly.com tessaly.com;\n"
                  "    ssl_certificate %s;\n    ssl_certificate_key %s;\n" % (cert, key) +
                  "    root %s;\n    add_header Set-Cookie $set_cookie;\n" % folder +
                  "    location / {\n"
                  "      if ($route = \"\") { return 404; }\n"
                  "      if ($redirect_to) { return 302 $redirect_to; }\n"
                  "      if ($refused) { return 403; }\n"
                  "      rewrite ^ /pages/$route.html last;\n    }\n"
                  "    location /pages/ { internal; }\n  }\n}\n")
        with open(os.path.join(folder, "nginx.conf"), "w") as file:
            file.write(config)
        with open(os.path.join(folder, "out.log"), "wb") as out:
            process = subprocess.Popen([ARGS.nginx, "-p", folder, "-c",
                                        os.path.join(folder, "nginx.conf"), "-e",
                                        os.path.join(folder, "error.log")],
                                       stdout=out, stderr=out, stdin=subprocess.DEVNULL)
        # Ready once it has written its pid file, after it bound its port.
        for _ in range(100):
            if os.path.exists(os.path.join(folder, "nginx.pid")):
                return process, port
            if process.poll() is not None:
                break
            time.sleep(0.05)
        stop_nginx(process)
    return None


def stop_nginx(process):
    if process.poll() is None:
        process.terminate()
        process.wait(10)


def free_port():
    """A loopback port where nothing listens."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def make_certificate(folder, name, hosts, extensions=()):
    subject = "/CN=" + hosts[0]
    names = ",".join("DNS:" + host for host in hosts)
    more = [word for extension in extensions for word in ("-addext", extension)]
    subprocess.run([ARGS.openssl, "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
                    "-keyout", os.path.join(folder, name + "-key.pem"),
                    "-out", os.path.join(folder, name + ".pem"), "-subj", subject,
                    "-addext", "subjectAltName=" + names] + more,
                   check=True, capture_output=True)
    return os.path.join(folder, name + ".pem")


# ---- The two tools ----

class Outcome:
    def __init__(self, completed):
        self.status = completed.returncode
        self.out = completed.stdout
        self.err = completed.stderr.decode("utf-8", "replace")

    def __repr__(self):
        return "status %d\nout:\n%s\nerr:\n%s" % (self.status, self.out.decode("utf-8",
                                                  "replace"), self.err)


def clean_environment(extra=None):
    environment = {k: v for k, v in os.environ.items() if "proxy" not in k.lower()
                   and k not in ("SSL_CERT_FILE", "SSL_CERT_DIR")}
    environment.update(extra or {})
    return environment


def run(command, arguments, cwd, extra_environment=None):
    completed = subprocess.run(command + arguments, cwd=cwd, stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=180,
                               env=clean_environment(extra_environment))
    return Outcome(completed)


def have_native():
    return bool(ARGS.native) and os.path.isfile(ARGS.native)


class WineHostTest(unittest.TestCase):
    """Runs the Windows tool, and the native one beside it, in a folder of the test's own."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tessaly-wine-test-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        os.makedirs(os.path.join(self.dir, "config"))
        self.options = os.path.join(self.dir, "options.ini")

    def windows(self, arguments, program=None, environment=None):
        command = [ARGS.emulator, program or ARGS.program] if ARGS.emulator else [program or
                                                                                 ARGS.program]
        return run(command, arguments, self.dir, environment)

    def native(self, arguments, environment=None):
        extra = {"XDG_CONFIG_HOME": os.path.join(self.dir, "config")}
        extra.update(environment or {})
        return run([ARGS.native], arguments, self.dir, extra)

    def both(self, arguments, environment=None):
        """The Windows tool's outcome, and the native one's on the same
        command line, checked to be the same; None for the native one when
        there is none to run."""
        windows = self.windows(arguments, environment=environment)
        if not have_native():
            print("  (no native tessaly-host to compare with)", file=sys.stderr)
            return windows, None
        native = self.native(arguments, environment)
        self.assertEqual(windows.status, native.status, "windows:\n%r\nnative:\n%r" %
                         (windows, native))
        self.assertEqual(windows.out, native.out, "windows:\n%r\nnative:\n%r" % (windows, native))
        return windows, native


def fetch_lines(err):
    return [line for line in err.splitlines() if line.startswith("fetch: ")]


# ---- --http against servers on loopback ----

class HttpTest(WineHostTest):
    @classmethod
    def setUpClass(cls):
        cls.certs = tempfile.mkdtemp(prefix="tessaly-wine-certs-")
        cls.cert = make_certificate(cls.certs, "site", ["www.tessaly.com", "tessaly.com"])
        cls.other_cert = make_certificate(cls.certs, "other", ["other.example"])
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(cls.cert, os.path.join(cls.certs, "site-key.pem"))
        # Every page compressed, asked or not, and in chunks, over HTTPS;
        # as it is over plain HTTP.
        cls.https = start_server("https", site_routes("https"), "always", True, tls)
        cls.http = start_server("http", site_routes("http"))

    @classmethod
    def tearDownClass(cls):
        stop_server(cls.https)
        stop_server(cls.http)
        shutil.rmtree(cls.certs, True)

    def setUp(self):
        super().setUp()
        with self.https.lock:
            self.https.requests.clear()
        with self.http.lock:
            self.http.requests.clear()

    def to(self, server, site_port):
        """--connect-to for both of the site's host names."""
        where = ":%d:127.0.0.1:%d" % (site_port, server.server_address[1])
        return ["--connect-to", "www.tessaly.com" + where, "--connect-to", "tessaly.com" + where]

    def https_arguments(self, *more):
        return (["resolve", "--http", "--options", self.options, "--timeout", "20"] +
                self.to(self.https, 443) + list(more))

    def test_the_bundled_site_over_https_gives_the_fixture_sites_results(self):
        fixture = self.windows(["resolve", "--options", self.options] + SITE_LINKS)
        self.assertEqual(fixture.status, EXIT_FAILED, fixture)  # 1004, 1006 and about give none
        self.assertIn(b"|0\n", fixture.out)
        self.assertNotIn(b"\r", fixture.out)  # LF line ends, as natively

        for trust in (["--cacert", self.cert], ["--insecure"]):
            with self.subTest(trust=trust[0]):
                windows, _ = self.both(self.https_arguments(*trust) + SITE_LINKS)
                self.assertEqual(windows.status, fixture.status, windows)
                self.assertEqual(windows.out, fixture.out, windows)

        # What the server saw: every encoding decoded asked for, the cookie
        # each details page set sent back with its confirmation page.
        with self.https.lock:
            seen = list(self.https.requests)
        self.assertTrue(seen)
        for request in seen:
            self.assertIn("gzip", request["headers"].get("accept-encoding", ""), request["url"])
            if "confirmation.aspx?id=1001" in request["url"]:
                self.assertIn("tsl_session=4f1c9a20e7", request["headers"].get("cookie", ""))

        # Every fetch with its status, size and final address, as natively.
        windows, native = self.both(self.https_arguments("--cacert", self.cert, "--json") +
                                    SITE_LINKS)
        objects = [json.loads(line) for line in windows.out.splitlines()]
        self.assertEqual([o["position"] for o in objects], list(range(1, len(SITE_LINKS) + 1)))
        details_1002 = objects[1]["fetches"][0]
        self.assertEqual(details_1002["status"], 200)
        self.assertEqual(details_1002["location"],
                         "https://tessaly.com/en-us/download/details.aspx?id=1002")

    def test_plain_http_follows_the_redirect_with_its_cookie(self):
        links = ["http://www.tessaly.com/en-us/download/details.aspx?id=1002",
                 "http://www.tessaly.com/de-de/download/details.aspx?id=1005"]
        windows, native = self.both(["resolve", "--http", "-v", "--options", self.options,
                                     "--user-agent", "tessaly-test/7"] +
                                    self.to(self.http, 80) + links)
        self.assertEqual(windows.status, EXIT_DONE, windows)
        with self.http.lock:
            agents = {r["headers"].get("user-agent") for r in self.http.requests}
            hosts = {r["headers"].get("host") for r in self.http.requests}
        self.assertEqual(agents, {"tessaly-test/7"})
        # Port 80 is plain HTTP's own: the Host line names none.
        self.assertEqual(hosts, {"www.tessaly.com", "tessaly.com"})
        self.assertEqual(windows.out.count(b"|0\n"), 4, windows)
        self.assertIn("fetch: " + links[0] + ": HTTP 200, ", windows.err)
        self.assertIn(", final address http://tessaly.com/en-us/download/details.aspx?id=1002\n",
                      windows.err)
        if native:
            self.assertEqual(fetch_lines(windows.err), fetch_lines(native.err))

    def test_a_domain_cookie_and_a_host_only_one_of_its_name_are_both_kept(self):
        # Through nginx: the redirect sets the session on the whole site
        # (Domain=), the page on the bare host it leads to one of the same
        # name for that host alone; the confirmation page on www wants the
        # first.
        if not ARGS.nginx:
            self.skipTest("no nginx")
        routes = site_routes("https")
        links = [LINK + "1002", "https://www.tessaly.com/de-de/download/details.aspx?id=1005"]
        for link in links:
            status, headers, body, needs = routes[link]
            self.assertEqual(status, 302)
            location = [h for h in headers if h.startswith("Location: ")][0][len("Location: "):]
            routes[link] = (302, [h + "; Domain=tessaly.com" if h.startswith("Set-Cookie") else h
                                  for h in headers], body, needs)
            status, headers, body, needs = routes[location]
            routes[location] = (status, headers + ["Set-Cookie: tsl_session=host-only; path=/; "
                                                   "secure; HttpOnly"], body, needs)
        folder = os.path.join(self.dir, "nginx")
        os.chmod(self.dir, 0o755)  # for nginx's workers, whoever they run as
        os.makedirs(folder, 0o755)
        started = start_nginx(folder, routes, self.cert, os.path.join(self.certs, "site-key.pem"))
        if started is None:
            logs = ""
            for name in ("error.log", "out.log"):
                if os.path.exists(os.path.join(folder, name)):
                    with open(os.path.join(folder, name), errors="replace") as file:
                        logs += file.read()
            self.fail("nginx did not start:\n" + logs)
        self.addCleanup(stop_nginx, started[0])
        where = ":443:127.0.0.1:%d" % started[1]
        # A run for each: nginx reads the first of the session cookies sent,
        # and one link's session would stand before the next's.
        for link in links:
            with self.subTest(link=link):
                fixture = self.windows(["resolve", "--options", self.options, link])
                windows, _ = self.both(["resolve", "--http", "--options", self.options,
                                        "--cacert", self.cert, "--connect-to",
                                        "www.tessaly.com" + where, "--connect-to",
                                        "tessaly.com" + where, link])
                self.assertEqual(windows.status, EXIT_DONE, windows)
                self.assertEqual(windows.out, fixture.out, windows)

    def test_nothing_from_a_cookie_file_breaks_a_header_on_the_wire(self):
        cookies = os.path.join(self.dir, "cookies.txt")
        with open(cookies, "wb") as file:
            file.write(b"\xef\xbb\xbf.tessaly.com\tTRUE\t/\tFALSE\t0\tfirst\tafter-the-mark\r\n"
                       b"www.tessaly.com\tFALSE\t/\tFALSE\t0\tinj\ts3cr3t-1\rX-Injected: yes\r\n"
                       b"www.tessaly.com FALSE / FALSE 0 spaced s3cr3t-2\r\n"
                       b"www.tessaly.com\tFALSE\t/\tFALSE\t0\tlast\tkept\r\r\n")
        link = "http://www.tessaly.com/en-us/download/details.aspx?id=1001"
        windows, native = self.both(["resolve", "--http", "--options", self.options,
                                     "--cookies", cookies] + self.to(self.http, 80) + [link])
        self.assertEqual(windows.status, EXIT_DONE, windows)
        warnings = [line for line in windows.err.splitlines() if "cookies.txt" in line]
        self.assertEqual(len(warnings), 2, windows.err)
        self.assertIn(": line 2 holds a control character; skipped", warnings[0])
        self.assertIn(": line 3 has 1 fields split by tabs", warnings[1])
        self.assertNotIn("s3cr3t", windows.err)
        if native:
            self.assertEqual(warnings, [line for line in native.err.splitlines()
                                        if "cookies.txt" in line])
        # A user agent that would break its line is refused before any request.
        refused = self.windows(["resolve", "--http", "--options", self.options, "--user-agent",
                                "tessaly\rX-Injected: yes"] + self.to(self.http, 80) + [link])
        self.assertEqual(refused.status, EXIT_FAILED, refused)
        self.assertIn("the user agent holds a line break", refused.err)
        with self.http.lock:
            seen = list(self.http.requests)
        self.assertTrue(seen)
        for request in seen:
            self.assertNotIn("x-injected", request["headers"], request)
            self.assertNotIn("s3cr3t", json.dumps(request["headers"]), request)
            if request["url"] == link:
                self.assertIn("first=after-the-mark", request["headers"].get("cookie", ""))
                self.assertIn("last=kept", request["headers"].get("cookie", ""))

    def test_a_certificate_not_trusted_ends_the_fetch(self):
        link = LINK + "1001"
        cases = {
            "the system's certificates": [],
            "another certificate given": ["--cacert", self.other_cert],
        }
        for name, trust in cases.items():
            with self.subTest(name):
                windows, _ = self.both(self.https_arguments(*trust) + [link])
                self.assertEqual(windows.status, EXIT_FAILED, windows)
                self.assertEqual(windows.out, b"")
                self.assertIn("certificate", windows.err)
        # A certificate for another name, trusted or not, is no certificate
        # for the site.
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(self.other_cert, os.path.join(self.certs, "other-key.pem"))
        elsewhere = start_server("https", site_routes("https"), tls=tls)
        self.addCleanup(stop_server, elsewhere)
        windows, _ = self.both(["resolve", "--http", "--options", self.options, "--cacert",
                                self.other_cert] + self.to(elsewhere, 443) + [link])
        self.assertEqual(windows.status, EXIT_FAILED, windows)
        self.assertIn("not for www.tessaly.com", windows.err)
        # A certificate trusted and for the site's name, but for clients
        # only, is no server's.
        for_clients = make_certificate(self.dir, "for-clients",
                                       ["www.tessaly.com", "tessaly.com"],
                                       ["extendedKeyUsage=clientAuth"])
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(for_clients, os.path.join(self.dir, "for-clients-key.pem"))
        clients_only = start_server("https", site_routes("https"), tls=tls)
        self.addCleanup(stop_server, clients_only)
        windows, _ = self.both(["resolve", "--http", "--options", self.options, "--cacert",
                                for_clients] + self.to(clients_only, 443) + [link])
        self.assertEqual(windows.status, EXIT_FAILED, windows)
        self.assertEqual(windows.out, b"")
        self.assertIn("certificate", windows.err)

    def test_a_cacert_file_of_no_certificate_is_refused_before_any_fetch(self):
        # The Windows tool reads its trusted store when its session starts: a
        # file with no PEM certificate in it, or only a broken one, is
        # refused then, by its name, before any request.
        begin, end = "-----BEGIN CERTIFICATE-----", "-----END CERTIFICATE-----"
        cases = {
            "no certificate": "a line of text\n",
            "a block never ended": begin + "\nMIIB\n",
            "a block that is no certificate": begin + "\nbm90IGEgY2VydGlmaWNhdGU=\n" + end + "\n",
        }
        for name, text in cases.items():
            with self.subTest(name):
                path = os.path.join(self.dir, "trusted.pem")
                with open(path, "w") as out:
                    out.write(text)
                windows = self.windows(self.https_arguments("--cacert", path) + [LINK + "1001"])
                self.assertEqual(windows.status, EXIT_FAILED, windows)
                self.assertEqual(windows.out, b"")
                self.assertIn(path + " holds no certificate (PEM)", windows.err)
                with self.https.lock:
                    self.assertEqual(self.https.requests, [])

    def test_fetches_that_may_pass_end_in_exit_status_3(self):
        link = LINK + "1001"
        silent = socket.socket()
        silent.bind(("127.0.0.1", 0))
        silent.listen(1)  # connections are made, nothing answers them
        self.addCleanup(silent.close)
        closing = socket.socket()
        closing.bind(("127.0.0.1", 0))
        closing.listen(8)
        self.addCleanup(closing.close)

        def close_each_unanswered():  # the request is read, the connection closed
            while True:
                try:
                    connection, _ = closing.accept()
                except OSError:
                    return
                with connection:
                    connection.recv(65536)
        threading.Thread(target=close_each_unanswered, daemon=True).start()
        busy_routes = {url: (503, ["Retry-After: 1"], b"busy", None)
                       for url in site_routes("https")}
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(self.cert, os.path.join(self.certs, "site-key.pem"))
        busy = start_server("https", busy_routes, tls=tls)
        self.addCleanup(stop_server, busy)
        cases = {
            "a refused connection": ["--connect-to", "www.tessaly.com:443:127.0.0.1:%d" %
                                     free_port()],
            "a name not known": ["--connect-to", "www.tessaly.com:443:no-such-host.invalid:443"],
            "no answer in time": ["--timeout", "2", "--connect-to",
                                  "www.tessaly.com:443:127.0.0.1:%d" % silent.getsockname()[1]],
            "HTTP 503, tried again after Retry-After": ["--retry", "1", "--cacert", self.cert] +
                                                       self.to(busy, 443),
        }
        for name, options in cases.items():
            with self.subTest(name):
                windows, _ = self.both(["resolve", "--http", "--options", self.options] +
                                       options + [link])
                self.assertEqual(windows.status, EXIT_MAY_PASS, windows)
        with self.subTest("a connection closed without an answer"):
            # Over plain HTTP, where nothing but the answer is missing.
            windows, _ = self.both(["resolve", "--http", "--options", self.options,
                                    "--connect-to", "www.tessaly.com:80:127.0.0.1:%d" %
                                    closing.getsockname()[1], link.replace("https:", "http:")])
            self.assertEqual(windows.status, EXIT_MAY_PASS, windows)
        with busy.lock:
            # Each tool tried twice.
            self.assertEqual(len(busy.requests), 4 if have_native() else 2)

    def test_proxies_given_and_of_the_system(self):
        link = "http://www.tessaly.com/en-us/download/details.aspx?id=1003"
        proxy = "http://127.0.0.1:%d" % self.http.server_address[1]
        cases = {
            "--proxy": (["--proxy", proxy], None),
            "the system's setting": ([], {"http_proxy": proxy}),
        }
        for name, (options, environment) in cases.items():
            with self.subTest(name):
                with self.http.lock:
                    self.http.requests.clear()
                windows, _ = self.both(["resolve", "--http", "--options", self.options] +
                                       options + [link], environment)
                self.assertEqual(windows.status, EXIT_DONE, windows)
                with self.http.lock:
                    self.assertTrue(self.http.requests)
                    self.assertTrue(all(r["proxied"] for r in self.http.requests))

    def test_a_proxy_reached_other_than_over_plain_http_is_a_usage_error(self):
        # The scheme named in the message as it is read, in any case.
        for proxy, scheme in [("socks5://127.0.0.1:1", "socks5"),
                              ("HTTPS://127.0.0.1:1", "https")]:
            with self.subTest(proxy):
                windows = self.windows(["resolve", "--http", "--proxy", proxy, LINK + "1001"])
                self.assertEqual(windows.status, EXIT_USAGE, windows)
                self.assertEqual(windows.out, b"", windows)
                self.assertIn("--proxy: cannot be a %s:// proxy in the Windows build" % scheme,
                              windows.err)

    def test_a_recording_replays_as_the_run_went(self):
        links = [LINK + "1001", LINK + "1002"]
        record = os.path.join(self.dir, "windows-record")
        windows = self.windows(self.https_arguments("--cacert", self.cert, "--record", record) +
                               links)
        self.assertEqual(windows.status, EXIT_DONE, windows)
        replay = self.windows(["resolve", "--options", self.options, "--site",
                               os.path.join(record, "manifest.txt")] + links)
        self.assertEqual(replay.status, EXIT_DONE, replay)
        self.assertEqual(replay.out, windows.out)
        with open(os.path.join(record, "manifest.txt"), encoding="utf-8") as manifest:
            recorded = manifest.read()
        self.assertIn("Set-Cookie: <redacted>", recorded)
        self.assertNotIn("8b07d3e511", recorded)
        if have_native():
            native_record = os.path.join(self.dir, "native-record")
            native = self.native(self.https_arguments("--cacert", self.cert, "--record",
                                                      native_record) + links)
            self.assertEqual(native.out, windows.out)
            for name in sorted(os.listdir(native_record)):
                with open(os.path.join(native_record, name), "rb") as a, \
                        open(os.path.join(record, name), "rb") as b:
                    self.assertEqual(b.read(), a.read(), name)

    def test_cookie_files_are_read_and_kept(self):
        # A confirmation page that asks for a cookie no page of the run sets.
        link = LINK + "1003"
        cookies = os.path.join(self.dir, "cookies.txt")
        with open(cookies, "w") as file:
            file.write("# Netscape HTTP Cookie File\n"
                       "www.tessaly.com\tFALSE\t/\tTRUE\t0\ttsl_session\tc2e94f0a36\n")
        routes = site_routes("https")
        for url, (status, headers, body, _) in list(routes.items()):
            if "?id=1003" in url:
                routes[url] = (status, [h for h in headers if "Set-Cookie" not in h] +
                               (["Set-Cookie: tsl_seen=1; Path=/en-us; Max-Age=3600"]
                                if "details" in url else []),
                               body, "tsl_session=c2e94f0a36" if "confirmation" in url else None)
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(self.cert, os.path.join(self.certs, "site-key.pem"))
        gated = start_server("https", routes, tls=tls)
        self.addCleanup(stop_server, gated)
        jars = {}
        for tool in ("windows", "native"):
            if tool == "native" and not have_native():
                continue
            jar = os.path.join(self.dir, tool + "-jar.txt")
            arguments = (["resolve", "--http", "--options", self.options, "--cacert", self.cert,
                          "--cookies", cookies, "--cookie-jar", jar] + self.to(gated, 443) +
                         [link])
            outcome = self.windows(arguments) if tool == "windows" else self.native(arguments)
            self.assertEqual(outcome.status, EXIT_DONE, outcome)
            with open(jar, encoding="utf-8") as file:
                jars[tool] = sorted(line for line in file.read().splitlines()
                                    if line and not line.startswith("# "))
        self.assertTrue(any("\ttsl_session\tc2e94f0a36" in line for line in jars["windows"]))
        self.assertTrue(any("\ttsl_seen\t1" in line for line in jars["windows"]))
        if "native" in jars:
            # The same cookies; an expiry the server gave in seconds may
            # differ by the second the two runs lie apart.
            def without_expiry(lines):
                return [re.sub(r"\t\d{9,}\t", "\tEXPIRY\t", line) for line in lines]
            self.assertEqual(without_expiry(jars["windows"]), without_expiry(jars["native"]))


    def test_a_cookies_expiry_date_is_read(self):
        # One cookie that expired long ago, which goes, and one for a date to
        # come, which the jar keeps with that date (4102444800 is 2100-01-01).
        dated = ["Set-Cookie: gone=1; Path=/; Expires=Thu, 01 Jan 1970 00:00:01 GMT",
                 "Set-Cookie: later=1; Path=/; Expires=Fri, 01 Jan 2100 00:00:00 GMT"]
        routes = {url: (status, headers + dated, body, needs)
                  for url, (status, headers, body, needs) in site_routes("http").items()}
        server = start_server("http", routes)
        self.addCleanup(stop_server, server)
        jars = {}
        for tool in ("windows", "native"):
            if tool == "native" and not have_native():
                continue
            jar = os.path.join(self.dir, tool + "-jar.txt")
            arguments = (["resolve", "--http", "--options", self.options, "--cookie-jar", jar] +
                         self.to(server, 80) + [LINK.replace("https:", "http:") + "1001"])
            outcome = getattr(self, tool)(arguments)
            self.assertEqual(outcome.status, EXIT_DONE, outcome)
            with open(jar, encoding="utf-8") as file:
                jars[tool] = sorted(line.split("\t")[4:] for line in file.read().splitlines()
                                    if line.endswith(("\tgone\t1", "\tlater\t1")))
        self.assertEqual(jars["windows"], [["4102444800", "later", "1"]])
        if "native" in jars:
            self.assertEqual(jars["windows"], jars["native"])

    def test_the_jar_replaces_a_file_in_one_step_and_is_written_into_a_device(self):
        link = LINK + "1001"
        jar = os.path.join(self.dir, "jar.txt")
        with open(jar, "w") as file:
            file.write("# the old jar, longer than the new one\n" * 20)
        outcome = self.windows(self.https_arguments("--cacert", self.cert, "--cookie-jar", jar,
                                                    link))
        self.assertEqual(outcome.status, EXIT_DONE, outcome)
        with open(jar, encoding="utf-8") as file:
            kept = file.read()
        self.assertTrue(kept.startswith("# Netscape HTTP Cookie File\n"), kept)
        self.assertNotIn("the old jar", kept)

        # The null device is written into, never made a file.
        outcome = self.windows(self.https_arguments("--cacert", self.cert, "--cookie-jar", "NUL",
                                                    link))
        self.assertEqual(outcome.status, EXIT_DONE, outcome)

        # A folder that is not there is named, and not made.
        missing = os.path.join(self.dir, "missing")
        outcome = self.windows(self.https_arguments("--cacert", self.cert, "--cookie-jar",
                                                    os.path.join(missing, "jar.txt"), link))
        self.assertEqual(outcome.status, EXIT_FAILED, outcome)
        self.assertIn("cannot write the cookie jar %s: its folder " % os.path.join(missing,
                                                                                "jar.txt"),
                      outcome.err)
        self.assertIn(" does not exist\n", outcome.err)
        self.assertFalse(os.path.exists(missing))
        self.assertEqual([name for name in os.listdir(self.dir)
                          if ".tmp-" in name or name.upper().startswith("NUL")], [])


# ---- The edges of the Windows build ----

class EdgesTest(WineHostTest):
    def test_the_options_file_is_by_default_in_the_users_application_data(self):
        # %APPDATA%\tessaly-host\options.ini, seen by making it a folder,
        # which the tool cannot read and names.
        wine = [ARGS.emulator] if ARGS.emulator else []
        echoed = subprocess.run(wine + ["cmd", "/c", "echo", "%APPDATA%"], capture_output=True,
                                check=True, timeout=120, stdin=subprocess.DEVNULL)
        app_data = echoed.stdout.decode().strip()
        self.assertNotIn("%", app_data)
        here = app_data
        if ARGS.emulator:
            here = subprocess.run(wine + ["winepath.exe", "-u", app_data], capture_output=True,
                                  check=True, timeout=120).stdout.decode().strip()
        folder = os.path.join(here, "tessaly-host")
        made = not os.path.isdir(folder)
        target = os.path.join(folder, "options.ini")
        self.assertFalse(os.path.exists(target), "a user's own options file is in the way")
        os.makedirs(target)
        self.addCleanup(shutil.rmtree, folder if made else target, True)
        outcome = self.windows(["resolve", LINK + "1001"])
        self.assertEqual(outcome.status, EXIT_FAILED, outcome)
        self.assertIn(app_data + "\\tessaly-host\\options.ini: cannot read the options file",
                      outcome.err)

    def test_names_in_utf8_reach_every_file_and_the_plugin(self):
        # The program, its plug-in and its add-on libraries in a folder whose
        # name lies outside any ANSI code page, and every file named so too.
        built = os.path.dirname(os.path.dirname(ARGS.program))
        home = os.path.join(self.dir, "Jörg 日本")
        os.makedirs(os.path.join(home, "bin"))
        for name in os.listdir(os.path.dirname(ARGS.program)):
            if name == "tessaly-host.exe" or (name.endswith(".dll") and
                                              name.split(".")[0] in ("tessaly_com", "orveladdon",
                                                                     "tarnwell")):
                shutil.copy(os.path.join(os.path.dirname(ARGS.program), name),
                            os.path.join(home, "bin"))
        shutil.copytree(os.path.join(built, "share"), os.path.join(home, "share"))
        program = os.path.join(home, "bin", "tessaly-host.exe")
        options = os.path.join(self.dir, "設定.ini")
        with open(options, "w", encoding="utf-8") as file:
            file.write("[tessaly_com]\nDescFileName=%filename%.情報.html\n")
        work = os.path.join(self.dir, "作業")
        saved = os.path.join(self.dir, "日本.exe")
        link = LINK + "1001"
        outcome = self.windows(["complete", "--debug", "--options", options, "--work-dir", work,
                                link, "key", saved], program)
        self.assertEqual(outcome.status, EXIT_DONE, outcome)
        self.assertEqual(outcome.out.count(b"|0\n"), 1, outcome)
        self.assertTrue(os.path.isfile(saved + ".情報.html"), os.listdir(self.dir))
        self.assertEqual(sorted(os.listdir(work)), ["tessaly1.html", "tessaly2.html"])

        record = os.path.join(self.dir, "記録")
        recorded = self.windows(["resolve", "--options", options, "--record", record, link],
                                program)
        replayed = self.windows(["resolve", "--options", options, "--site",
                                 os.path.join(record, "manifest.txt"), link], program)
        self.assertEqual((recorded.status, replayed.status), (EXIT_DONE, EXIT_DONE), replayed)
        self.assertEqual(replayed.out, recorded.out)

    def test_a_closed_pipe_ends_quietly(self):
        # Standard output a pipe whose reader has gone before the tool
        # starts: no more is written, nothing is said, as natively.
        reader, writer = os.pipe()
        os.close(reader)
        try:
            command = [ARGS.emulator, ARGS.program] if ARGS.emulator else [ARGS.program]
            completed = subprocess.run(command + ["resolve", LINK + "1002", LINK + "1001"],
                                       cwd=self.dir, stdin=subprocess.DEVNULL, stdout=writer,
                                       stderr=subprocess.PIPE, timeout=180,
                                       env=clean_environment())
        finally:
            os.close(writer)
        self.assertEqual((completed.returncode, completed.stderr), (EXIT_FAILED, b""))

    def test_a_word_that_starts_with_a_slash_is_a_path(self):
        with open(self.options, "w") as file:
            file.write("[tessaly_com]\nDescFileName=%filename%.info.html\n")
        saved = os.path.join(self.dir, "a.exe")  # an absolute path: it starts with "/"
        outcome = self.windows(["complete", "--options", self.options, LINK + "1001", "key",
                                saved])
        self.assertEqual(outcome.status, EXIT_DONE, outcome)
        self.assertTrue(os.path.isfile(saved + ".info.html"))
        # Not a call for help, a link like any other.
        outcome = self.windows(["resolve", "--options", self.options, "/help"])
        self.assertEqual(outcome.status, EXIT_FAILED, outcome)
        self.assertEqual(outcome.out, b"")
        self.assertIn("no file link for /help", outcome.err)

    def test_an_edited_marker_is_diagnosed_as_natively(self):
        # The address's marker edited inside: the window nearest it, with its
        # edits, in text and in JSON, byte for byte as the native tool says.
        site = os.path.join(self.dir, "site")
        shutil.copytree(os.path.join(ARGS.fixtures, "site"), site)
        page = os.path.join(site, "confirmation-1001-en-us.html")
        with open(page, "rb") as file:
            text = file.read()
        self.assertIn(b':{url:"', text)
        with open(page, "wb") as file:
            file.write(text.replace(b':{url:"', b':{href:"'))
        manifest = os.path.join(site, "manifest.txt")
        shown, _ = self.both(["diagnose", "--options", self.options, "--site", manifest,
                              LINK + "1001"])
        self.assertEqual(shown.status, EXIT_FAILED, shown)
        self.assertIn(b'closest: line 18, column 47 `:{href:"` (3 edits)\n', shown.out)
        written, _ = self.both(["diagnose", "--json", "--options", self.options, "--site",
                                manifest, LINK + "1001"])
        marker = [entry for entry in json.loads(written.out)["pages"][1]["markers"]
                  if entry["name"] == "address-start"][0]
        self.assertEqual((marker["near_miss"]["edits"], marker["near_miss"]["window"]),
                         (3, ':{href:"'), marker)


# ---- check: a recording of the bundled site against copies changed in one place ----

class CheckTest(WineHostTest):
    def setUp(self):
        super().setUp()
        self.recording = os.path.join(self.dir, "recorded")
        recorded = self.windows(["resolve", "--options", self.options, "--record",
                                 self.recording] + SITE_LINKS[:6])
        self.assertEqual(recorded.status, EXIT_FAILED, recorded)  # 1004 and 1006 give no file
        self.site = os.path.join(self.dir, "site")
        shutil.copytree(os.path.join(ARGS.fixtures, "site"), self.site)

    def change(self, name, find, replace):
        path = os.path.join(self.site, name)
        with open(path, "rb") as page:
            text = page.read()
        self.assertIn(find, text)
        with open(path, "wb") as page:
            page.write(text.replace(find, replace, 1))

    def check(self, *more):
        return self.both(["check", "--options", self.options, "--against",
                          os.path.join(self.recording, "manifest.txt"), "--site",
                          os.path.join(self.site, "manifest.txt")] + list(more))

    def test_each_change_gives_its_status_and_line_as_natively(self):
        english = b'<div class="language">English</div>'
        cases = [
            ("nothing changed", None, b"", b"", EXIT_DONE, None),
            ("a language added", "details-1001.html", b'      <option value="fr-fr">',
             b'      <option value="it-it">Italiano</option>\n      <option value="fr-fr">', 4,
             LINK + "1001: details page offers it-it as well"),
            ("a marker moved into a comment", "details-1003.html", english,
             b"<!-- " + english + b" -->", 4,
             LINK + "1003: details page: english-only marker now stands inside a comment that "
             "begins at line 12"),
            ("a marker doubled", "details-1003.html", english, english + english, 4,
             LINK + "1003: details page: english-only marker found 2 times, not 1"),
            ("a marker edited", "details-1003.html", b">English<", b">Anglais<", EXIT_FAILED,
             LINK + "1003: no longer resolves: details page: no language marker"),
        ]
        for what, name, find, replace, status, first_line in cases:
            with self.subTest(what):
                shutil.rmtree(self.site)
                shutil.copytree(os.path.join(ARGS.fixtures, "site"), self.site)
                if name:
                    self.change(name, find, replace)
                text, _ = self.check()
                self.assertEqual(text.status, status, text)
                lines = text.out.decode("utf-8").splitlines()
                if first_line is None:
                    self.assertEqual(lines, [])
                else:
                    self.assertTrue(lines and lines[0].startswith(first_line), text)
                as_json, _ = self.check("--json")
                self.assertEqual(as_json.status, status, as_json)
                objects = [json.loads(line) for line in as_json.out.decode("utf-8").splitlines()]
                self.assertEqual(len(objects), 6, as_json)
                changed = [o["link"] for o in objects if o["changes"]]
                self.assertEqual(changed, [] if name is None else [first_line.split(": ")[0]])

    def test_a_moved_marker_is_shown_with_verbose_only(self):
        self.change("details-1001.html", b"  <h1>", b"\n  <h1>")
        quiet, _ = self.check(LINK + "1001")
        self.assertEqual((quiet.status, quiet.out), (EXIT_DONE, b""), quiet)
        shown, _ = self.check("-v", LINK + "1001")
        self.assertEqual(shown.status, EXIT_DONE, shown)
        self.assertIn((LINK + "1001: details page: info-start marker at line 22, not 21\n").encode(),
                      shown.out)

    def test_a_recording_that_does_not_read_is_named(self):
        garbage = os.path.join(self.dir, "garbage.txt")
        with open(garbage, "w") as manifest:
            manifest.write("garbage before any url\n")
        outcome, _ = self.both(["check", "--options", self.options, "--against", garbage])
        self.assertEqual(outcome.status, EXIT_USAGE, outcome)
        self.assertEqual(outcome.out, b"")
        self.assertIn("the recording does not read: " + garbage + ":1:", outcome.err)


def write_large_capture(path, megabytes):
    """The bundled site as a browser's capture, its pages base64, and behind it
    entries of 2 MB bodies, alternately text and base64, up to `megabytes`."""
    entries = []
    for block in read_manifest(os.path.join(ARGS.fixtures, "site", "manifest.txt")):
        url = block["url"]
        if block["location"] != url:
            entries.append({"request": {"method": "GET", "url": url},
                            "response": {"status": 301, "redirectURL": block["location"],
                                         "headers": [{"name": "Location",
                                                      "value": block["location"]}]}})
            url = block["location"]
        headers = []
        for line in block["headers"]:
            name, _, value = line.partition(":")
            headers.append({"name": name.strip(), "value": value.strip()})
        content = {"size": 0, "mimeType": "text/html"}
        if block["page"] is not None:
            content = {"size": len(block["page"]), "mimeType": "text/html", "encoding": "base64",
                       "text": base64.b64encode(block["page"]).decode("ascii")}
        entries.append({"request": {"method": "GET", "url": url, "headers": []},
                        "response": {"status": 200, "headers": headers, "content": content},
                        "timings": {"send": 0, "wait": 1, "receive": 0}})
    with open(path, "w", encoding="ascii") as capture:
        capture.write('{"log": {"version": "1.2", "entries": [')
        capture.write(", ".join(json.dumps(entry) for entry in entries))
        body = "<p>a page of the capture</p>\n" * (2000000 // 29)
        coded = base64.b64encode(body.encode("ascii")).decode("ascii")
        number = 0
        while capture.tell() < megabytes * 1000000:
            content = {"mimeType": "text/html", "text": body}
            if number % 2:
                content = {"mimeType": "text/html", "encoding": "base64", "text": coded}
            capture.write(", " + json.dumps({
                "request": {"method": "GET", "url": "https://www.tessaly.com/filler/%d" % number},
                "response": {"status": 200, "headers": [], "content": content}}))
            number += 1
        capture.write("]}}\n")


class LargeCaptureTest(WineHostTest):
    def test_a_capture_of_250_mb_reads_in_the_32_bit_tool(self):
        capture = os.path.join(self.dir, "large.har")
        write_large_capture(capture, 250)
        link = LINK + "1001"
        from_site = self.windows(["resolve", "--options", self.options, link])
        self.assertEqual(from_site.status, EXIT_DONE, from_site)
        outcome = self.windows(["resolve", "--options", self.options, "--site", capture, link])
        self.assertEqual(outcome.status, EXIT_DONE, outcome)
        self.assertEqual(outcome.out, from_site.out)

    def test_a_capture_over_256_mib_is_refused_by_its_size(self):
        capture = os.path.join(self.dir, "huge.har")
        with open(capture, "wb") as sparse:
            sparse.write(b'{"log": {"entries": [')
            sparse.truncate(300 * 1000000)
        outcome = self.windows(["resolve", "--options", self.options, "--site", capture,
                                LINK + "1001"])
        self.assertEqual(outcome.status, EXIT_FAILED, outcome)
        self.assertEqual(outcome.out, b"")
        self.assertEqual(len(outcome.err.splitlines()), 1, outcome)
        self.assertIn("larger than 256 MiB", outcome.err)


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--emulator", default="")
    parser.add_argument("--program", required=True)
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("--native", default="")
    parser.add_argument("--openssl", default="openssl")
    parser.add_argument("--nginx", default="")
    ARGS, rest = parser.parse_known_args()
    ARGS.program = os.path.abspath(ARGS.program)
    ARGS.fixtures = os.path.abspath(ARGS.fixtures)
    ARGS.native = os.path.abspath(ARGS.native) if ARGS.native else ""
    if not have_native():
        print("no native tessaly-host at %r: the native comparisons are skipped" % ARGS.native,
              file=sys.stderr)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
