#!/usr/bin/python3
"""translated_output.py TS FRENCH_OUTPUT ENGLISH_OUTPUT: the two outputs of one command, under a French and an
English locale, agree with the translation file: every text of the file that the French output shows (whole
lines, or the parts between %-arguments) appears translated in the English output, and no such French text
is left in the English output. Prints what disagrees and exits 1, or exits 0."""

import re
import sys
import xml.etree.ElementTree as ET


def pieces(text):
    """The fixed parts of a text: what lies between its %-arguments, line by line, long enough to mean
    something on their own."""
    out = []
    for part in re.split(r"%L?\d+", text):
        for line in part.split("\n"):
            line = line.strip()
            if len(line) >= 8:
                out.append(line)
    return out


def main():
    ts, fr_path, en_path = sys.argv[1:4]
    fr = open(fr_path, encoding="utf-8").read()
    en = open(en_path, encoding="utf-8").read()
    problems = []
    shown = []
    for m in ET.parse(ts).iter("message"):
        source = m.findtext("source") or ""
        translation = m.findtext("translation") or ""
        if source == translation:
            continue
        src_pieces, tr_pieces = pieces(source), pieces(translation)
        if src_pieces and all(p in fr for p in src_pieces):
            shown.append((source, src_pieces, tr_pieces))
    checked = 0
    for source, src_pieces, tr_pieces in shown:
        # A text that is only seen inside a longer one shown (a reason quoted in the help) is that one's.
        if any(len(other) > len(source) and all(p in other for p in src_pieces) for other, _, _ in shown):
            continue
        checked += 1
        for p in tr_pieces:
            if p not in en:
                problems.append("missing in English: %r (for %r)" % (p, source))
        for p in src_pieces:
            if p in en and p not in tr_pieces:
                problems.append("left in French: %r" % p)
    if checked == 0:
        problems.append("none of the translated texts is in the French output")
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
