#!/usr/bin/env bash
# Rebuilds what the fuzz targets start from, out of the example school: its working tables,
# exchange document and result document (tests/datos/instituto/, which fuzz_importar and the fault
# tests work on, and the Windows build is compared with) and the seed corpora (corpus/*/).
# Needs the default build (build/puentia-cli, build/puentia-horario) and python3.
set -euo pipefail
cd "$(dirname "$0")"
root=..
cli=$root/build/puentia-cli
horario=$root/build/puentia-horario

base=$root/tests/datos/instituto
# The seeds are rewritten in place; the findings of earlier runs (hallazgo-*) stay.
rm -rf $base
mkdir -p $base corpus/exportar corpus/tabla corpus/importar

# The exchange documents: the example, a small one with two rows per list, and the small one in
# windows-1252 and in UTF-16.
cp $root/examples/instituto.xml corpus/exportar/instituto.xml
python3 - <<'PY'
import xml.etree.ElementTree as ET
tree = ET.parse("../examples/instituto.xml")
for lista in tree.getroot().iter("listasal"):
    if "seq" in lista.attrib:
        for fila in list(lista)[2:]:
            lista.remove(fila)
small = ET.tostring(tree.getroot(), encoding="unicode")
open("corpus/exportar/pequeno.xml", "w", encoding="utf-8").write(
    '<?xml version="1.0" encoding="UTF-8"?>\n' + small)
open("corpus/exportar/pequeno-1252.xml", "w", encoding="cp1252").write(
    '<?xml version="1.0" encoding="windows-1252"?>\n' + small)
open("corpus/exportar/pequeno-utf16.xml", "w", encoding="utf-16").write(
    '<?xml version="1.0" encoding="UTF-16"?>\n' + small)
# What a one-pass reading leaves to the tree (a declared attribute, an xml:id) and what it reads
# itself (a list named through a reference, a name holding "&").
rare = small.replace("<salida>", '<salida xml:id="v1">', 1)
open("corpus/exportar/pequeno-raro.xml", "w", encoding="utf-8").write(
    '<!DOCTYPE SERVICIO [<!ATTLIST salida dato CDATA "D">]>\n' + rare)
refs = small.replace('seq="MATERIAS"', 'seq="MATERI&#65;S"', 1).replace(
    "<salida>", '<salida dato="a &amp; b">', 1)
open("corpus/exportar/pequeno-referencias.xml", "w", encoding="utf-8").write(refs)
PY

# The working tables of the example and the timetable stand-in's solution.
cp $root/examples/instituto.xml $base/intercambio.xml
$cli exportar $base/intercambio.xml --directorio $base >/dev/null
$horario $base >/dev/null
# The result document the outbound command writes from them, which every build must write alike.
$cli importar $base/intercambio.xml --directorio $base >/dev/null
i=0
for t in ASIGNOMT PROFT DIASHORAST AULAT GRUPOST ASIGT SOLUC CURSOST; do
  # The first byte picks the table, as fuzz_importar reads it.
  { printf "\\x$(printf %02x $i)"; cat $base/$t.DBF; } > corpus/importar/$t
  cp $base/$t.DBF corpus/tabla/$t.DBF
  i=$((i + 1))
done

# Tables in the layouts the program reads but never writes: dBase 7 and Visual FoxPro.
python3 - <<'PY'
import struct
def table(version, fields, records, descriptor):
    body = b"".join(descriptor(*f) for f in fields)
    prefix = b"\0" * 36 if version == 0x04 else b""  # dBase 7: language driver name and reserved
    header_length = 32 + len(prefix) + len(body) + 1 + (263 if version == 0x30 else 0)
    record_length = 1 + sum(f[2] for f in fields)
    head = struct.pack("<B3BIHH20x", version, 126, 12, 12, len(records), header_length,
                       record_length)
    backlink = b"\0" * 263 if version == 0x30 else b""
    return head + prefix + body + b"\r" + backlink + b"".join(records) + b"\x1a"
dbase7 = lambda name, kind, length, dec: struct.pack("<32sBBB13x", name.encode(), ord(kind),
                                                        length, dec)
fox = lambda name, kind, length, dec: struct.pack("<11sBIBB14x", name.encode(), ord(kind), 0,
                                                     length, dec)
open("corpus/tabla/DBASE7.DBF", "wb").write(table(
    0x04, [("PROF", "C", 6, 0), ("DIA", "N", 3, 0), ("PESO", "F", 8, 2)],
    [b" FLAL    1    2.50", b"*GMLU    2   -1.25"], dbase7))
open("corpus/tabla/FOXPRO.DBF", "wb").write(table(
    0x30, [("PROF", "C", 6, 0), ("HORA", "I", 4, 0), ("ALTA", "D", 8, 0), ("SI", "L", 1, 0)],
    [b" FLAL  " + struct.pack("<i", 3) + b"20240901T"], fox))
PY

# The solution as a timetabler may keep it in a DOS code page (850, language driver 0x02), its
# codes with accents: a table read through its page, the bad-input fixture of the same.
cp $root/tests/entradas-erroneas/SOLUC--cp850.DBF corpus/tabla/SOLUC-850.DBF
{ printf '\x06'; cat corpus/tabla/SOLUC-850.DBF; } > corpus/importar/SOLUC-850  # 6: SOLUC
