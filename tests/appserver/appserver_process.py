"""A real appserver process on a free loopback port, for the Python tests."""
import os
import signal
import subprocess
import tempfile
import time


def read(path):
    with open(path, encoding="utf-8") as file:
        return file.read()


class AppServer:
    """Starts `binary` over `database` (an --database argument) with the extra
    arguments; `port` is set once it accepts. Stops it with SIGTERM on exit.
    Its log goes to a file (`log()`): a pipe nobody reads would stop the
    server once a busy test filled it."""

    def __init__(self, binary, database, *arguments):
        self.binary = binary
        self.database = database
        self.arguments = list(arguments)
        self.port = None

    def __enter__(self):
        self.dir = tempfile.TemporaryDirectory()
        port_file = os.path.join(self.dir.name, "port")
        self.log_path = os.path.join(self.dir.name, "appserver.log")
        with open(self.log_path, "w") as log:
            self.process = subprocess.Popen(
                [self.binary, "--insecure", "--listen", "127.0.0.1:0", "--port-file", port_file, "--database",
                 self.database]
                + self.arguments,
                stderr=log)
        deadline = time.monotonic() + 60
        while not (os.path.exists(port_file) and read(port_file).strip()):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.process.kill()
                self.process.wait()
                raise RuntimeError("appserver did not start: " + self.log())
            time.sleep(0.02)
        self.port = int(read(port_file))
        return self

    def __exit__(self, *exc):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(timeout=15)
        self.dir.cleanup()

    def log(self):
        return read(self.log_path)
