#!/usr/bin/env python3
"""Talks to a real appserver with nothing but http.client and the JSON written
in docs/protocol.md, to prove the protocol page is enough for any client."""
import datetime
import gzip
import http.client
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from appserver_process import AppServer

APPSERVER = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/appserver"
TARGET = "/KPU51200.rdmGerenciaProcessoUnidade"


def automation_today():
    """Today as an automation date: days since 1899-12-30 (local date)."""
    return (datetime.date.today() - datetime.date(1899, 12, 30)).days


class PlainHttpTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.server = AppServer(APPSERVER, "sqlite:" + os.path.join(cls.dir.name, "demo.sqlite"), "--init-demo")
        cls.server.__enter__()
        cls.connection = http.client.HTTPConnection("127.0.0.1", cls.server.port, timeout=10)

    @classmethod
    def tearDownClass(cls):
        cls.connection.close()
        cls.server.__exit__(None, None, None)
        cls.dir.cleanup()

    def post(self, body, headers=None):
        self.connection.request("POST", TARGET, body=body.encode(),
                                headers={"Content-Type": "application/json", **(headers or {})})
        response = self.connection.getresponse()
        self.last_headers = response.headers
        return response.status, response.read()

    def month_of_activities(self):
        today = automation_today()
        return json.dumps({"jsonrpc": "2.0", "id": 9, "method": "GetAtividades", "params": [
            "0001", {"$date": today - 30}, {"$date": today}, "T", "T", "T", "T", "T", "T"]})

    def test_a_client_that_accepts_gzip_gets_the_same_reply_compressed(self):
        body = self.month_of_activities()
        status, plain = self.post(body)
        self.assertEqual(status, 200)
        self.assertIsNone(self.last_headers.get("Content-Encoding"), "no Accept-Encoding, no coding")
        self.assertGreater(len(plain), 2048, "the month must be large enough to be compressed")
        status, packed = self.post(body, {"Accept-Encoding": "gzip"})
        self.assertEqual(status, 200)
        self.assertEqual(self.last_headers.get("Content-Encoding"), "gzip")
        self.assertEqual(self.last_headers.get("Vary"), "Accept-Encoding")
        self.assertLess(len(packed) * 4, len(plain))
        self.assertEqual(json.loads(gzip.decompress(packed)), json.loads(plain))

        self.post(body, {"Accept-Encoding": "gzip, zstd"})
        self.assertEqual(self.last_headers.get("Content-Encoding"), "zstd", "zstd first when both are accepted")
        self.post('{"jsonrpc":"2.0","id":1,"method":"rpc.ping","params":[]}', {"Accept-Encoding": "gzip"})
        self.assertIsNone(self.last_headers.get("Content-Encoding"), "a small reply goes plain")

    def test_curl_compressed_reads_the_same_json(self):
        self.assertIsNotNone(shutil.which("curl"), "curl is installed by scripts/install-deps.sh")
        body = self.month_of_activities()
        _, plain = self.post(body)
        url = "http://127.0.0.1:%d%s" % (self.server.port, TARGET)
        output = subprocess.run(["curl", "-s", "--compressed", "-D", "-", url, "-H", "Content-Type: application/json",
                                 "-d", body], capture_output=True, check=True, timeout=30).stdout
        head, _, reply = output.partition(b"\r\n\r\n")
        self.assertIn(b"content-encoding:", head.lower(), "curl --compressed must get a coded reply")
        self.assertEqual(json.loads(reply), json.loads(plain))

    def call(self, body):
        status, data = self.post(body)
        self.assertEqual(status, 200)
        return json.loads(data)

    def packet(self, reply):
        envelope = reply["result"]["return"]
        self.assertIs(envelope["ok"], True, reply)
        self.assertEqual(len(envelope["data"]), 1)
        return envelope["data"][0]

    def test_get_filiais_as_documented(self):
        reply = self.call('{"jsonrpc":"2.0","id":1,"method":"GetFiliais","params":[{"$ref":"[\\"SUL\\"]"},{"$ref":"T"}]}')
        self.assertEqual(reply["id"], 1)
        packet = self.packet(reply)
        self.assertEqual(packet["fields"], [{"name": "CDFILIAL", "type": "string", "size": 4},
                                            {"name": "NMFILIAL", "type": "string", "size": 30}])
        self.assertEqual([row[0] for row in packet["rows"]], ["0001", "0002", "0003", "0004"])
        self.assertEqual(reply["result"]["refs"], {}, "arguments the method left unchanged are not echoed")

    def test_get_atividades_as_documented(self):
        today = automation_today()
        body = json.dumps({"jsonrpc": "2.0", "id": 2, "method": "GetAtividades", "params": [
            "0001", {"$ref": {"$date": today}}, {"$ref": {"$date": today}}, {"$ref": "T"}, {"$ref": "T"},
            {"$ref": "T"}, {"$ref": "T"}, {"$ref": "T"}, {"$ref": "T"}]})
        reply = self.call(body)
        packet = self.packet(reply)
        names = [field["name"] for field in packet["fields"]]
        self.assertEqual(names, ["DTLOGATIVFILIAL", "DTPROCESSA", "NMATIVIDADEFILIAL", "NMPROCESSOFILIAL",
                                 "NMOPERCONCL", "NMOPERVALID", "DSLOGATIVFILIAL", "NMOPERATU", "NMOPERADOR",
                                 "DSGRUPOPER", "DTCONCLUSAO", "DTVALIDACAO", "CDFILIAL", "NRORDENAATIVIDADE",
                                 "NRATIVIDADEFILIAL", "NRRESPATIVFILIAL", "DTATUALIZACAO"])
        self.assertTrue(packet["rows"], "today's activities must show with the default filter")
        for row in packet["rows"]:
            self.assertEqual(int(row[0]), today)
        self.assertEqual(reply["result"]["refs"], {})

    def test_get_processo_and_get_grupo_filial_as_documented(self):
        processes = self.packet(self.call('{"jsonrpc":"2.0","id":3,"method":"GetProcesso","params":[]}'))
        self.assertEqual([f["name"] for f in processes["fields"]],
                         ["COD", "NMPROCESSOFILIAL", "INICIO", "FIM", "NRPROCESSOFILIAL", "DTINIVIGENCIA", "DTFINVIGENCIA"])
        groups = self.packet(self.call('{"jsonrpc":"2.0","id":4,"method":"GetGrupoFilial"}'))
        self.assertEqual([row[0] for row in groups["rows"]], ["CENTRO", "NORDESTE", "SUDESTE", "SUL"])

    def test_errors_and_notifications_as_documented(self):
        self.assertEqual(self.call('{"jsonrpc":"2.0",')["error"]["code"], -32700)
        self.assertEqual(self.call('{"jsonrpc":"2.0","id":5,"method":"GetXyz"}')["error"]["code"], -32601)
        wrong = self.call('{"jsonrpc":"2.0","id":6,"method":"GetAtividades","params":["0001",46009,46009,"T","T","T","T","T","T"]}')
        self.assertEqual(wrong["error"]["code"], -32602)
        self.assertIn("dtDataIni", wrong["error"]["message"])
        status, data = self.post('{"jsonrpc":"2.0","method":"GetGrupoFilial"}')
        self.assertEqual((status, data), (204, b""))


if __name__ == "__main__":
    unittest.main()
