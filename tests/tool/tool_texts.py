#!/usr/bin/env python3
"""The texts kalvuna-tool passes through TranslateText, and its English file.

  tool_texts.py SOURCE... ENGLISH_XML    lists every German source text of
                                         the given folders and files (src/tool
                                         and the shared texts the tool prints)
                                         without a non-empty English value
                                         (status 1 when any) and every English
                                         item no source text uses.
"""
import pathlib
import re
import sys
import xml.etree.ElementTree as ET

# TranslateText(QStringLiteral("..." "...")): adjacent literals join.
CALL = re.compile(r'TranslateText\(\s*QStringLiteral\(\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\)', re.S)
LITERAL = re.compile(r'"((?:[^"\\]|\\.)*)"')
ESCAPES = {"n": "\n", "t": "\t", "r": "\r", '"': '"', "\\": "\\", "'": "'"}


def unescape(text):
    return re.sub(r"\\(.)", lambda m: ESCAPES[m.group(1)], text)


def source_texts(sources):
    texts = set()
    paths = []
    for source in map(pathlib.Path, sources):
        paths += sorted(source.glob("*.cpp")) if source.is_dir() else [source]
    for path in paths:
        for call in CALL.finditer(path.read_text(encoding="utf-8")):
            texts.add("".join(unescape(m.group(1)) for m in LITERAL.finditer(call.group(1))))
    return texts


def key(text):
    return "Item" + re.sub(r"[^A-Za-z0-9_]", "", text)


def main():
    texts = source_texts(sys.argv[1:-1])
    items = {e.tag: e.text or e.get("Value", "") for e in ET.parse(sys.argv[-1]).getroot().find("AdditionalStrings")}
    missing = sorted(t for t in texts if not items.get(key(t)))
    unused = sorted(set(items) - {key(t) for t in texts})
    for text in missing:
        print("no English text: " + repr(text))
    for item in unused:
        print("English text for no source text: " + item)
    print("%d texts, %d missing, %d unused" % (len(texts), len(missing), len(unused)))
    return 1 if missing or unused else 0


if __name__ == "__main__":
    sys.exit(main())
