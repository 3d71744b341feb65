"""Writes base/code_pages.cpp: the code pages a dBase table may declare, and the closest
windows-1252 letters of the characters windows-1252 lacks, from Python's codecs and Unicode data.

Run it again only to add a code page or to change what counts as close; the program itself never
needs Python. The output depends on the Unicode version of the Python that runs it (only for
characters added since), so keep the committed file unless the data is meant to change.

Usage: python3 base/code_pages.py > base/code_pages.cpp
"""
import re
import sys
import unicodedata

# Windows' number of each page and Python's codec for it. Single-byte pages first, then the
# two-byte East Asian pages.
PAGES = [
    (437, "cp437"), (737, "cp737"), (850, "cp850"), (852, "cp852"), (857, "cp857"),
    (860, "cp860"), (861, "cp861"), (863, "cp863"), (865, "cp865"), (866, "cp866"),
    (874, "cp874"), (1250, "cp1250"), (1251, "cp1251"), (1253, "cp1253"), (1254, "cp1254"),
    (1255, "cp1255"), (1256, "cp1256"), (1257, "cp1257"), (10000, "mac_roman"),
    (10006, "mac_greek"), (10007, "mac_cyrillic"), (10029, "mac_latin2"),
    (932, "cp932"), (936, "gbk"), (949, "cp949"), (950, "cp950"),
]
UNDEFINED = 0x0000
LEAD_BYTE = 0xFFFF

# Close characters that no decomposition and no letter name gives: dashes and the minus sign
# as a hyphen, primes and modifier apostrophes as the quotes they look like.
PUNCTUATION = {
    0x2010: "-", 0x2011: "-", 0x2012: "-", 0x2015: "-", 0x2212: "-",
    0x02B9: "'", 0x02BA: '"', 0x02BC: "'", 0x02C8: "'", 0x2032: "'", 0x2033: '"',
    0x201B: "'", 0x201F: '"', 0x02CB: "`", 0x2035: "`",
    0x2044: "/", 0x2215: "/", 0x2216: "\\", 0x2217: "*", 0x2223: "|", 0x2236: ":",
    0x223C: "~", 0x02C2: "<", 0x02C3: ">", 0x02C4: "^", 0x02CD: "_", 0x02D0: ":",
}

CP1252 = {}  # character -> its windows-1252 byte
for byte in range(256):
    try:
        CP1252[bytes([byte]).decode("cp1252")] = byte
    except UnicodeDecodeError:
        CP1252[chr(byte)] = byte  # the five undefined bytes stand for the C1 control alike


def page_row(codec):
    """Code points of bytes 0x80..0xFF: UNDEFINED for a byte the page leaves undefined,
    LEAD_BYTE for the first byte of a two-byte character."""
    for byte in range(0x80):
        assert bytes([byte]).decode(codec) == chr(byte), (codec, byte)
    row = []
    for byte in range(0x80, 0x100):
        try:
            text = bytes([byte]).decode(codec)
            assert len(text) == 1 and ord(text) < 0xFFFF, (codec, byte)
            row.append(ord(text))
            continue
        except UnicodeDecodeError:
            pass
        lead = False
        for trail in range(0x40, 0x100):
            try:
                if len(bytes([byte, trail]).decode(codec)) == 1:
                    lead = True
                    break
            except UnicodeDecodeError:
                pass
        row.append(LEAD_BYTE if lead else UNDEFINED)
    return row


LETTER_WITH = re.compile(r"^LATIN (CAPITAL|SMALL) LETTER ([A-Z]) WITH ")
DOTLESS = re.compile(r"^LATIN SMALL LETTER DOTLESS ([IJ])$")


def closest(code_point):
    """The closest windows-1252 character, or None when nothing is close."""
    char = chr(code_point)
    if code_point in PUNCTUATION:
        return PUNCTUATION[code_point]
    # The base of a decomposition: "Ż" -> "Z", "Ｍ" -> "M"; "ǆ" has none (two letters). Marks go
    # only from a letter or digit: "≠" (= and a stroke) is no "=", nor "‾" (a blank and a bar) a
    # blank.
    decomposed = unicodedata.normalize("NFKD", char)
    base = "".join(c for c in decomposed if not unicodedata.combining(c))
    if len(base) == 1 and base in CP1252 and ord(base) >= 0x20:
        if base == decomposed or base.isalnum():
            return base
    name = unicodedata.name(char, "")
    match = LETTER_WITH.match(name)
    if match:
        letter = match.group(2)
        return letter if match.group(1) == "CAPITAL" else letter.lower()
    match = DOTLESS.match(name)
    if match:
        return match.group(1).lower()
    return None


def best_fit():
    pairs = []
    for code_point in range(0x80, 0x10000):
        if 0xD800 <= code_point <= 0xDFFF or chr(code_point) in CP1252:
            continue
        if unicodedata.combining(chr(code_point)):
            continue  # a combining mark joins the letter before it, or goes
        target = closest(code_point)
        if target is not None:
            pairs.append((code_point, CP1252[target]))
    return pairs


def compositions():
    """(windows-1252 letter, combining mark, the windows-1252 letter they make together)."""
    triples = []
    for base, base_byte in sorted(CP1252.items(), key=lambda item: item[1]):
        if not base.isalpha():
            continue
        for mark in range(0x0300, 0x0370):
            composed = unicodedata.normalize("NFC", base + chr(mark))
            if len(composed) == 1 and composed in CP1252:
                triples.append((base_byte, mark, CP1252[composed]))
    return triples


def rows_of(values, per_line):
    line = []
    for value in values:
        line.append(value)
        if len(line) == per_line:
            yield line
            line = []
    if line:
        yield line


def main():
    out = sys.stdout
    out.write("// Generated by base/code_pages.py from Python's codecs and Unicode data "
              f"(Unicode {unicodedata.unidata_version}).\n"
              "// Do not edit: change the generator and run it again.\n"
              "// clang-format off\n"
              '#include "base/code_pages.h"\n\n'
              "namespace puentia::code_pages {\n"
              "namespace {\n\n")
    out.write("constexpr Page kPagesData[] = {\n")
    for number, codec in PAGES:
        out.write(f"    {{{number}, {{  // {codec}\n")
        for line in rows_of(page_row(codec), 8):
            out.write("        " + " ".join(f"0x{v:04X}," for v in line) + "\n")
        out.write("    }},\n")
    out.write("};\n\n")
    pairs = best_fit()
    out.write("// Sorted by code point.\n")
    out.write("constexpr BestFit kBestFitData[] = {\n")
    for line in rows_of(pairs, 6):
        out.write("    " + " ".join(f"{{0x{cp:04X}, 0x{b:02X}}}," for cp, b in line) + "\n")
    out.write("};\n\n")
    out.write("// Sorted by letter, then by mark.\n")
    out.write("constexpr Composition kCompositionData[] = {\n")
    for line in rows_of(compositions(), 5):
        out.write("    " + " ".join(f"{{0x{b:02X}, 0x{m:04X}, 0x{c:02X}}}," for b, m, c in line)
                  + "\n")
    out.write("};\n\n"
              "}  // namespace\n\n"
              "std::span<const Page> Pages() { return kPagesData; }\n"
              "std::span<const BestFit> BestFits() { return kBestFitData; }\n"
              "std::span<const Composition> Compositions() { return kCompositionData; }\n\n"
              "}  // namespace puentia::code_pages\n")


if __name__ == "__main__":
    main()
