#!/usr/bin/env python3
"""Fails when an #include crosses the tree's layers the wrong way.

The dependencies point one way: platform/core -> platform/widgets -> host ->
the module (module/, screens/); beside them hostapp/ (the host program) and
appserver/ with db/ (the server, which never sees widgets). Each folder below
may include only the folders its row names; tests/ and bench/ may include
everything, since they drive the programs they test; so may fuzz/.

Usage: check-layers.py [--qt-widgets-dir DIR] [SOURCE_DIR]
Without SOURCE_DIR the tree this script belongs to is checked. DIR is Qt's
QtWidgets include folder: every header in it counts as a widgets header.
"""

import argparse
import os
import re
import subprocess
import sys

# Layer of a file: the first prefix of its path that matches.
LAYERS = [
    ("platform/core/", "platform/core"),
    ("platform/widgets/", "platform/widgets"),
    ("host/", "host"),
    ("module/", "module"),
    ("screens/", "module"),
    ("hostapp/", "hostapp"),
    ("appserver/", "appserver"),
    ("db/", "db"),
    ("tests/", "tests"),
    ("bench/", "bench"),
    ("fuzz/", "fuzz"),
]

# What each layer may include from the tree; None: anything.
ALLOWED = {
    "platform/core": {"platform/core"},
    "platform/widgets": {"platform/core", "platform/widgets"},
    "host": {"platform/core", "platform/widgets", "host"},
    "module": {"platform/core", "platform/widgets", "host", "module"},
    "hostapp": {"platform/core", "platform/widgets", "host", "hostapp"},
    "appserver": {"platform/core", "db", "appserver"},
    "db": {"platform/core", "db"},
    "tests": None,
    "bench": None,
    "fuzz": None,
}
# How the messages name a layer.
NAMES = {"module": "o módulo (module/, screens/)"}

# Any other folder may include anything but the two programs.
OTHER_FORBIDDEN = {"hostapp", "appserver"}

# Layers that must not see a widgets header of Qt.
NO_WIDGETS = {"platform/core", "appserver", "db"}

SOURCE_SUFFIXES = (".cpp", ".h", ".cpp.in", ".h.in")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


def named(layer):
    return NAMES.get(layer, layer)


def layer_of(path):
    for prefix, layer in LAYERS:
        if path.startswith(prefix):
            return layer
    return None


def tree_files(root):
    listing = subprocess.run(
        ["git", "ls-files", "--cached", "--others", "--exclude-standard"],
        cwd=root, check=True, capture_output=True, text=True).stdout
    return [f for f in listing.splitlines()
            if f.endswith(SOURCE_SUFFIXES) and os.path.isfile(os.path.join(root, f))]


def resolve(root, including, name, quoted):
    """The tree path an include names, or None for a header from outside."""
    candidates = [name]
    if quoted:
        candidates.insert(0, os.path.normpath(os.path.join(os.path.dirname(including), name)))
    for candidate in candidates:
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    # A generated header still belongs to the folder it names.
    return name if layer_of(name) else None


def widgets_headers(qt_widgets_dir):
    if not qt_widgets_dir:
        return set()
    if not os.path.isdir(qt_widgets_dir):
        raise SystemExit(f"A pasta de cabeçalhos QtWidgets não existe: {qt_widgets_dir}")
    return set(os.listdir(qt_widgets_dir))


def is_widgets_header(name, widgets):
    return name.startswith("QtWidgets/") or name in widgets


def check(root, qt_widgets_dir):
    widgets = widgets_headers(qt_widgets_dir)
    faults = []
    files = tree_files(root)
    includes_seen = 0
    for path in files:
        layer = layer_of(path)
        allowed = ALLOWED.get(layer, "other")
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                includes_seen += 1
                quoted, name = match.group(1) == '"', match.group(2)
                where = f"{path}:{number}: {line.strip()}"
                if layer in NO_WIDGETS and is_widgets_header(name, widgets):
                    faults.append(f"{where} — {named(layer)} não pode incluir cabeçalhos de widgets")
                    continue
                target = resolve(root, path, name, quoted)
                target_layer = layer_of(target) if target else None
                if target_layer is None or target_layer == layer:
                    continue
                if allowed == "other":
                    if target_layer in OTHER_FORBIDDEN:
                        faults.append(f"{where} — só {target_layer}/ e os testes incluem {target_layer}/")
                elif allowed is not None and target_layer not in allowed:
                    faults.append(f"{where} — {named(layer)} não pode incluir {named(target_layer)}")
    return files, includes_seen, faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--qt-widgets-dir")
    parser.add_argument("source_dir", nargs="?", default=os.path.join(os.path.dirname(__file__), ".."))
    args = parser.parse_args()
    root = os.path.abspath(args.source_dir)

    files, includes_seen, faults = check(root, args.qt_widgets_dir)
    if not files or not includes_seen:
        print(f"Nenhum arquivo C++ com #include em {root}: esta pasta é um checkout git do projeto?",
              file=sys.stderr)
        return 1
    if faults:
        print("Inclusões que atravessam as camadas no sentido proibido:", file=sys.stderr)
        for fault in faults:
            print("  " + fault, file=sys.stderr)
        print("Regra das camadas: docs/conventions.md", file=sys.stderr)
        return 1
    print(f"{len(files)} arquivos, {includes_seen} inclusões: as camadas estão respeitadas.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
