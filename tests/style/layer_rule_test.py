#!/usr/bin/env python3
"""The layer check on a throw-away tree: every wrong-way include is named,
allowed ones are not, and a clean tree passes."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "check-layers.py")

# path -> includes; the comment names what the checker must say about it.
TREE = {
    "platform/core/Value.h": ["<QString>", '"platform/core/Other.h"'],
    "platform/core/Other.h": [],
    "platform/widgets/Grid.h": ['"platform/core/Value.h"', "<QWidget>"],
    "host/Base.h": ['"platform/widgets/Grid.h"'],
    "module/Entry.cpp": ['"screens/Screen.h"', '"host/Base.h"'],
    "screens/Screen.h": ['"host/Base.h"', '"Local.h"'],
    "screens/Local.h": [],
    "hostapp/Frame.cpp": ['"host/Base.h"', "<QMainWindow>"],
    "appserver/Server.cpp": ['"db/Schema.h"', '"platform/core/Value.h"', "<QSqlQuery>"],
    "db/Schema.h": ['"platform/core/Value.h"'],
    "tests/module/ScreenTest.cpp": ['"screens/Screen.h"', '"hostapp/Frame.h"', '"appserver/Server.h"'],
    "bench/ServerBench.cpp": ['"appserver/Server.h"'],
}

WRONG_WAY = {
    "platform/core/Value.h": '"host/Base.h"',
    "platform/core/Other.h": '"screens/Screen.h"',
    "platform/widgets/Grid.h": '"module/Entry.h"',
    "host/Base.h": '"screens/Screen.h"',
    "hostapp/Frame.cpp": '"screens/Screen.h"',
    "appserver/Server.cpp": "<QWidget>",
    "db/Schema.h": '"platform/widgets/Grid.h"',
    "module/Entry.cpp": '"appserver/Server.h"',
    "screens/Screen.h": "<QtWidgets/QDialog>",  # allowed: the module has widgets
    "tools/Harness.cpp": '"hostapp/Frame.h"',
}
ALLOWED_ONES = {"screens/Screen.h"}


def write_tree(root, extra):
    for path, includes in TREE.items():
        lines = [f"#include {name}" for name in includes + extra.get(path, [])]
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), "w", encoding="utf-8") as out:
            out.write("\n".join(lines) + "\n")
    for path in extra:
        if path not in TREE:
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as out:
                out.write("".join(f"#include {name}\n" for name in extra[path]))
    widgets = os.path.join(root, "qt", "QtWidgets")
    os.makedirs(widgets)
    for header in ("QWidget", "QMainWindow", "QDialog", "qwidget.h"):
        open(os.path.join(widgets, header), "w").close()
    subprocess.run(["git", "init", "-q", root], check=True)
    return widgets


def run_checker(root, widgets):
    return subprocess.run([sys.executable, CHECKER, "--qt-widgets-dir", widgets, root],
                          capture_output=True, text=True)


class LayerRule(unittest.TestCase):
    def test_a_tree_that_keeps_the_layers_passes(self):
        with tempfile.TemporaryDirectory() as root:
            result = run_checker(root, write_tree(root, {}))
            self.assertEqual(result.returncode, 0, result.stderr)

    def test_every_wrong_way_include_is_named(self):
        with tempfile.TemporaryDirectory() as root:
            extra = {path: [name] for path, name in WRONG_WAY.items()}
            result = run_checker(root, write_tree(root, extra))
            self.assertEqual(result.returncode, 1, "wrong-way includes must fail the check")
            for path, name in WRONG_WAY.items():
                named = f"{path}:" in result.stderr and f"#include {name}" in result.stderr
                if path in ALLOWED_ONES:
                    self.assertFalse(f"#include {name}" in result.stderr, f"{path} may include {name}")
                else:
                    self.assertTrue(named, f"{path} including {name} must be named:\n{result.stderr}")

    def test_an_empty_folder_is_an_error_not_a_pass(self):
        with tempfile.TemporaryDirectory() as root:
            subprocess.run(["git", "init", "-q", root], check=True)
            result = run_checker(root, root)
            self.assertEqual(result.returncode, 1, "a folder without sources must not pass")


if __name__ == "__main__":
    unittest.main()
