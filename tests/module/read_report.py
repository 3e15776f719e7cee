#!/usr/bin/env python3
"""Prints an exported report as JSON, read by independent readers: Python's
csv module for a .csv file, openpyxl for a .xlsx workbook."""
import csv
import datetime
import json
import sys

import openpyxl


def plain(value):
    if isinstance(value, datetime.datetime):
        return {"datetime": value.isoformat()}
    return value


path = sys.argv[1]
if path.endswith(".csv"):
    with open(path, encoding="utf-8-sig", newline="") as f:
        print(json.dumps({"rows": list(csv.reader(f, delimiter=";"))}))
else:
    book = openpyxl.load_workbook(path)
    sheet = book.active
    print(json.dumps({
        "rows": [[plain(v) for v in row] for row in sheet.iter_rows(values_only=True)],
        "formats": [cell.number_format for cell in sheet[2]] if sheet.max_row > 1 else [],
        "wrapped": [bool(cell.alignment.wrap_text) for cell in sheet[2]] if sheet.max_row > 1 else [],
        "widths": {k: v.width for k, v in sheet.column_dimensions.items()},
        "title": book.properties.title,
        "sheet": sheet.title,
        "frozen": sheet.freeze_panes,
    }))
