#!/usr/bin/python3
"""Prints a workbook's sheets as JSON, read by openpyxl: each cell typed by its first letter
(D a date, N a number, T a text, with the sheet's _xHHHH_ escapes undone), null when empty.
A text that begins or ends with white space without xml:space="preserve", which spreadsheet
programs strip, is listed under "unpreserved"."""
import datetime
import json
import sys
import zipfile
import xml.etree.ElementTree as ElementTree

import openpyxl
from openpyxl.utils.escape import unescape

MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
SPACE = "{http://www.w3.org/XML/1998/namespace}space"


def typed(value):
    if value is None:
        return None
    if isinstance(value, datetime.datetime):
        return "D" + value.date().isoformat()
    if isinstance(value, (int, float)):
        return "N" + repr(value)
    return "T" + unescape(value)


def unpreserved(path):
    texts = []
    with zipfile.ZipFile(path) as archive:
        for name in archive.namelist():
            if name.startswith("xl/worksheets/"):
                for t in ElementTree.fromstring(archive.read(name)).iter(MAIN + "t"):
                    text = t.text or ""
                    if text != text.strip() and t.get(SPACE) != "preserve":
                        texts.append(text)
    return texts


book = openpyxl.load_workbook(sys.argv[1], read_only=True)
sheets = [{"name": sheet.title, "rows": [[typed(v) for v in row] for row in sheet.iter_rows(values_only=True)]}
          for sheet in book.worksheets]
json.dump({"sheets": sheets, "unpreserved": unpreserved(sys.argv[1])}, sys.stdout, ensure_ascii=False)
