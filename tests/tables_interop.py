"""Tables our codec writes, read by independent readers (dbfread, GDAL's ogrinfo), and tables
GDAL writes, read by ours.

Usage: tables_interop.py PROBE   (PROBE is the tables_probe program)
"""
import csv
import datetime
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import dbfread

PROBE = None

# The rows tables_probe writes, as they must read back: texts cut to their width and without
# trailing blanks, numbers as stored.
EXPECTED = [
    {"NOMBRE": "Matemáticas", "COD": "MATE", "DIA": 1, "PESO": 2.5},
    {"NOMBRE": "Peña Núñez", "COD": "PÑ", "DIA": -3, "PESO": -0.125},
    {"NOMBRE": "  Ángel", "COD": "A'B", "DIA": 1234567890, "PESO": 123456789.0625},
    {"NOMBRE": "€ “x”", "COD": "", "DIA": 0, "PESO": 0.0},
]


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def ogrinfo_features(path):
    """The features ogrinfo lists, as dicts of field name to the text after "=" ("" for null)."""
    features = []
    for line in run("ogrinfo", "-ro", "-al", "-q", path).splitlines():
        if line.startswith("OGRFeature("):
            features.append({})
            continue
        match = re.match(r"^  (\w+) \((\w+)\) = (.*)$", line)
        if match and features:
            value = match.group(3)
            features[-1][match.group(1)] = "" if value == "(null)" else value
    return features


def probe_dump(path, *fields):
    lines = run(PROBE, "dump", path, *fields).split("\n")
    assert lines[-1] == "", lines
    count = lines[-2]
    return [line.split("\t") for line in lines[:-2]], count


class InteropTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="puentia-interop-")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def written_by_us(self):
        run(PROBE, "write", self.folder)
        return os.path.join(self.folder, "MUESTRA.DBF")

    def test_dbfread_reads_what_we_write(self):
        table = dbfread.DBF(self.written_by_us(), char_decode_errors="strict")
        self.assertEqual(table.header.dbversion, 0x03)
        self.assertEqual(table.encoding, "cp1252")  # from the language driver byte alone
        self.assertEqual(table.date, datetime.date.today())
        self.assertEqual(table.field_names, ["NOMBRE", "COD", "DIA", "PESO"])
        self.assertEqual([(f.type, f.length, f.decimal_count) for f in table.fields],
                         [("C", 12, 0), ("C", 4, 0), ("N", 11, 0), ("N", 20, 4)])
        self.assertEqual([dict(r) for r in table], EXPECTED)

    def test_ogrinfo_reads_what_we_write(self):
        features = ogrinfo_features(self.written_by_us())
        self.assertEqual(len(features), len(EXPECTED))
        for feature, expected in zip(features, EXPECTED):
            with self.subTest(expected["NOMBRE"]):
                # GDAL drops leading blanks too; dbfread above shows they are stored.
                self.assertEqual(feature["NOMBRE"], expected["NOMBRE"].lstrip())
                self.assertEqual(feature["COD"], expected["COD"])
                self.assertEqual(int(feature["DIA"]), expected["DIA"])
                self.assertEqual(float(feature["PESO"]), expected["PESO"])

    def written_by_gdal(self):
        source = os.path.join(self.folder, "entrada.csv")
        with open(source, "w", newline="", encoding="utf-8") as out:
            writer = csv.writer(out)
            writer.writerow(["PROF", "HORAS", "PESO"])
            writer.writerow(["Peña Núñez", "12", "2.5"])
            writer.writerow(["José", "-3", "0.125"])
            writer.writerow(['Ana, la "Rubia"', "0", "-1"])
            writer.writerow(["O'Neil", "7", "1000000"])
        target = os.path.join(self.folder, "GDAL.dbf")
        run("ogr2ogr", "-f", "ESRI Shapefile", target, source, "-oo", "AUTODETECT_TYPE=YES")
        return target

    GDAL_ROWS = [
        ["Peña Núñez", "12", "2.5"],
        ["José", "-3", "0.125"],
        ['Ana, la "Rubia"', "0", "-1"],
        ["O'Neil", "7", "1000000"],
    ]

    def test_we_read_what_gdal_writes(self):
        rows, count = probe_dump(self.written_by_gdal(), "PROF", "horas", "Peso")
        self.assertEqual(rows, self.GDAL_ROWS)
        self.assertEqual(count, "registros 4")

    # Texts of the pages a timetabler may write its tables in, by language driver, and how they
    # read as windows-1252: the closest letter where windows-1252 lacks one, "?" when none is.
    CODE_PAGES = [
        (0x01, ["Peña Núñez", "Ñandú ÄÖ"], ["Peña Núñez", "Ñandú ÄÖ"]),
        (0x02, ["Peña Núñez", "José Ñú", "1ºA"], ["Peña Núñez", "José Ñú", "1ºA"]),
        (0x64, ["Łukasz", "Żółć", "Dvořák"], ["Lukasz", "Zólc", "Dvorák"]),
        (0x65, ["Иван"], ["????"]),
        (0x6B, ["İstanbul", "Işık"], ["Istanbul", "Isik"]),
        (0xC8, ["Łukasz", "Ştefan"], ["Lukasz", "Stefan"]),
    ]

    def test_we_read_every_code_page_gdal_writes(self):
        for driver, texts, as_cp1252 in self.CODE_PAGES:
            with self.subTest(driver=hex(driver)):
                source = os.path.join(self.folder, "paginas.csv")
                with open(source, "w", newline="", encoding="utf-8") as out:
                    writer = csv.writer(out)
                    writer.writerow(["NOMBRE", "ORDEN"])  # one column alone is no CSV to GDAL
                    writer.writerows([text, n] for n, text in enumerate(texts))
                target = os.path.join(self.folder, f"P{driver:02X}.dbf")
                run("ogr2ogr", "-f", "ESRI Shapefile", target, source,
                    "-lco", f"ENCODING=LDID/{driver}")
                # GDAL wrote the texts whole, in the page the driver names.
                table = dbfread.DBF(target, char_decode_errors="strict")
                self.assertEqual(table.header.language_driver, driver)
                self.assertEqual([r["NOMBRE"] for r in table], texts)
                rows, _ = probe_dump(target, "NOMBRE")
                self.assertEqual([row[0] for row in rows], as_cp1252)
                lines = run(PROBE, "dump-as-written", target, "NOMBRE").split("\n")
                self.assertEqual(lines[:-2], texts)

    def test_we_skip_deleted_records(self):
        path = self.written_by_gdal()
        with open(path, "r+b") as table:
            header = table.read(12)
            header_length = int.from_bytes(header[8:10], "little")
            record_length = int.from_bytes(header[10:12], "little")
            for index in (1, 3):  # the second and the fourth
                table.seek(header_length + index * record_length)
                table.write(b"*")
        rows, count = probe_dump(path, "PROF", "HORAS", "PESO")
        self.assertEqual(rows, [self.GDAL_ROWS[0], self.GDAL_ROWS[2]])
        self.assertEqual(count, "registros 2")
        # dbfread agrees on which records are gone.
        self.assertEqual([r["PROF"] for r in dbfread.DBF(path)], ["Peña Núñez", 'Ana, la "Rubia"'])


if __name__ == "__main__":
    PROBE = os.path.abspath(sys.argv.pop(1))
    unittest.main()
