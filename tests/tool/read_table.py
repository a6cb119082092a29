#!/usr/bin/env python3
"""Reads an exported table with independent readers and prints it as JSON.

CSV through Python's csv module (UTF-8); .xlsx through openpyxl, each cell as
{"s": text}, {"n": number} or {"d": "yyyy-mm-dd"}, with the sheet's name, its frozen cell, its filter range
and whether the header row is bold.
"""
import csv
import datetime
import json
import sys


def read_csv(path):
    with open(path, newline="", encoding="utf-8", errors="strict") as f:
        return {"rows": [row for row in csv.reader(f)]}


def cell(value):
    if value is None:
        return None
    if isinstance(value, bool):
        return {"b": value}
    if isinstance(value, datetime.datetime):
        return {"d": value.date().isoformat()}
    if isinstance(value, datetime.date):
        return {"d": value.isoformat()}
    if isinstance(value, (int, float)):
        return {"n": float(value)}
    return {"s": str(value)}


def read_xlsx(path):
    import openpyxl
    book = openpyxl.load_workbook(path)
    sheet = book.worksheets[0]
    rows = [[cell(v) for v in row] for row in sheet.iter_rows(values_only=True)]
    bold = all(c.font.b for c in sheet[1] if c.value is not None)
    return {"rows": rows, "freeze": sheet.freeze_panes, "filter": sheet.auto_filter.ref, "header_bold": bold,
            "sheet": sheet.title}


def main():
    path = sys.argv[1]
    table = read_xlsx(path) if path.lower().endswith(".xlsx") else read_csv(path)
    json.dump(table, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
