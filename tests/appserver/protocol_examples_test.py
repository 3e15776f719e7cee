#!/usr/bin/env python3
"""Sends every example request of docs/protocol.md, as the page writes it, to a
real appserver over a database holding the rows the page shows, and compares
each reply with the one the page shows after it. The examples are read from the
page itself, so the page cannot drift from the program.

    protocol_examples_test.py APPSERVER PROTOCOL_MD SCHEMA_SQL FIXTURE_SQL
"""
import http.client
import json
import os
import re
import shutil
import socket
import sqlite3
import subprocess
import sys
import tempfile
import unittest

from appserver_process import AppServer, read

APPSERVER, PAGE, SCHEMA, FIXTURE = sys.argv[1:5]
del sys.argv[1:5]
TARGET = "/KPU51200.rdmGerenciaProcessoUnidade"
DOCUMENTED_PORT = "127.0.0.1:8211"


def code_blocks(text):
    """(language, text) of each fenced block, in order."""
    return re.findall(r"^```(\w*)\n(.*?)^```", text, re.MULTILINE | re.DOTALL)


def json_documents(text):
    """Every JSON value of a block, in order; a block may hold several."""
    decoder = json.JSONDecoder()
    documents, at = [], 0
    while text[at:].strip():
        at += len(text[at:]) - len(text[at:].lstrip())
        document, at = decoder.raw_decode(text, at)
        documents.append(document)
    return documents


def is_request(document):
    return isinstance(document, dict) and "method" in document


def is_reply(document):
    return isinstance(document, dict) and "jsonrpc" in document and ("result" in document or "error" in document)


def examples(page):
    """(kind, request, documented reply or None) for each example request:
    kind "json" (a request body), "http" (a whole raw request) or "curl"."""
    items = []
    for language, text in code_blocks(page):
        if language == "json" and "<" not in text:  # "<…>" marks a shape, not an example
            items += [("json", document) for document in json_documents(text)]
        elif language == "" and text.startswith("POST "):
            items.append(("http", text))
        elif language == "sh" and "curl " in text:
            items.append(("curl", text))
    found = []
    for i, (kind, item) in enumerate(items):
        if kind == "json" and not is_request(item):
            continue
        following = items[i + 1][1] if i + 1 < len(items) and items[i + 1][0] == "json" else None
        found.append((kind, item, following if is_reply(following) else None))
    return found


class ProtocolExamplesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        database = os.path.join(cls.dir.name, "exemplos.sqlite")
        with sqlite3.connect(database) as db:  # the with commits; the server reads it afterwards
            db.executescript(read(SCHEMA))
            db.executescript(read(FIXTURE))
        # A database made from schema.sql by hand gets what the text cannot hold (the
        # version table, the triggers of the names' version) as a deployment does.
        subprocess.run([APPSERVER, "--upgrade-schema", "--database", "sqlite:" + database], check=True,
                       capture_output=True, timeout=60)
        cls.server = AppServer(APPSERVER, "sqlite:" + database)
        cls.server.__enter__()
        cls.examples = examples(read(PAGE))

    @classmethod
    def tearDownClass(cls):
        cls.server.__exit__(None, None, None)
        cls.dir.cleanup()

    def post(self, body):
        connection = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=10)
        connection.request("POST", TARGET, body=body.encode(), headers={"Content-Type": "application/json"})
        response = connection.getresponse()
        self.assertEqual(response.status, 200, body)
        reply = json.loads(response.read())
        connection.close()
        return reply

    def send_raw(self, request):
        """The raw request exactly as written, the lines ended by CRLF as HTTP wants."""
        head, body = request.split("\n\n", 1)
        body = body.rstrip("\n")
        length = re.search(r"^Content-Length: (\d+)$", head, re.MULTILINE | re.IGNORECASE)
        self.assertIsNotNone(length, "the raw example must say its Content-Length")
        self.assertEqual(int(length.group(1)), len(body.encode()), "Content-Length must be the body's length in bytes")
        with socket.create_connection(("127.0.0.1", self.server.port), timeout=10) as sock:
            sock.sendall(("\r\n".join(head.split("\n")) + "\r\n\r\n" + body).encode())
            response = http.client.HTTPResponse(sock)
            response.begin()
            self.assertEqual(response.status, 200)
            self.assertEqual(response.getheader("Content-Type"), "application/json")
            return json.loads(response.read())

    def run_curl(self, command):
        self.assertIsNotNone(shutil.which("curl"), "curl is installed by scripts/install-deps.sh")
        self.assertIn(DOCUMENTED_PORT, command)
        output = subprocess.run(["bash", "-c", command.replace(DOCUMENTED_PORT, "127.0.0.1:%d" % self.server.port)],
                                capture_output=True, check=True, timeout=30).stdout
        return json.loads(output)

    def test_the_page_has_an_example_of_every_method(self):
        methods = set()
        for kind, request, _ in self.examples:
            if kind == "json":
                methods.add(request["method"])
            elif kind == "http":
                methods.add(json.loads(request.split("\n\n", 1)[1])["method"])
        self.assertLessEqual({"rpc.ping", "GetFiliais", "GetAtividades", "GetProcesso", "GetGrupoFilial"}, methods)
        self.assertIn("curl", [kind for kind, _, _ in self.examples])

    def test_every_example_gets_the_reply_the_page_shows(self):
        for kind, request, documented in self.examples:
            with self.subTest(kind=kind, request=request[:80] if isinstance(request, str) else request["method"]):
                if kind == "json":
                    reply = self.post(json.dumps(request))
                elif kind == "http":
                    reply = self.send_raw(request)
                else:
                    reply = self.run_curl(request)
                if documented is not None:
                    self.assertEqual(reply, documented)
                else:
                    self.assertIs(reply["result"]["return"]["ok"], True, reply)


if __name__ == "__main__":
    unittest.main()
