#!/usr/bin/env python3
"""Reads an exported table with independent readers and prints it as JSON.

CSV through Python's csv module (UTF-8); .xlsx through openpyxl, each cell as
{"s": text}, {"n": number} or {"d": "yyyy-mm-dd"}, with the frozen cell and
the filter range of the sheet.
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
    return {"rows": rows, "freeze": sheet.freeze_panes, "filter": sheet.auto_filter.ref}


def main():
    path = sys.argv[1]
    table = read_xlsx(path) if path.lower().endswith(".xlsx") else read_csv(path)
    json.dump(table, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
