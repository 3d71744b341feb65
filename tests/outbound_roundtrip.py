#!/usr/bin/env python3
"""The whole round trip on the example school, checked with outside readers.

    outbound_roundtrip.py PUENTIA_CLI PUENTIA_HORARIO DOCUMENTO

Runs `puentia-cli exportar`, `puentia-horario` and `puentia-cli importar` in a temporary folder,
then reads the working tables with dbfread and the result document with xml.etree, and checks
that the result holds the status block, one teacher entry per PROFT row and, for each placed
SOLUC row of each teacher, a lesson entry whose six values are those the tables give.
"""

import json
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
from pathlib import Path

from dbfread import DBF

CLI, HORARIO, EJEMPLO = (Path(a) for a in sys.argv[1:4])
del sys.argv[1:4]


def tabla(carpeta, nombre):
    return list(DBF(str(carpeta / (nombre + ".DBF")), encoding="cp1252", char_decode_errors="strict"))


def texto(valor):
    """A field as the table layer reads it as text: trailing blanks gone, a number in plain decimals."""
    if valor is None:
        return ""
    if isinstance(valor, float) and valor.is_integer():
        return str(int(valor))
    return str(valor).rstrip(" ")


def entero(valor):
    return int(texto(valor) or "0")


def primera(filas, **claves):
    """The first row, in table order, whose fields equal the keys exactly; None when none does."""
    for fila in filas:
        if all(texto(fila[campo]) == valor for campo, valor in claves.items()):
            return fila
    return None


def salidas(elemento):
    return [(s.get("dato"), s.text or "") for s in elemento.findall("salida")]


def ejecutar(*orden):
    r = subprocess.run([str(a) for a in orden], capture_output=True, text=True)
    if r.returncode != 0:
        raise AssertionError(f"{orden} terminó con {r.returncode}:\n{r.stdout}\n{r.stderr}")
    return r.stdout


class IdaYVuelta(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = Path(tempfile.mkdtemp(prefix="puentia_outbound_e2e_"))
        cls.carpeta = cls.tmp / "KTEMP"
        cls.carpeta.mkdir()
        (cls.tmp / "dalmora").mkdir()
        cls.documento = cls.tmp / "dalmora" / EJEMPLO.name
        shutil.copyfile(EJEMPLO, cls.documento)
        cls.original = cls.documento.read_bytes()

        ejecutar(CLI, "exportar", cls.documento, "--directorio", cls.carpeta)
        ejecutar(HORARIO, cls.carpeta)
        cls.resumen_json = cls.tmp / "resumen.json"
        cls.salida = ejecutar(CLI, "importar", cls.documento, "--directorio", cls.carpeta,
                              "--resumen-json", cls.resumen_json)
        cls.resultado = cls.tmp / "dalmora" / ("ResultadoQuimbar" + EJEMPLO.name)

        cls.t = {n: tabla(cls.carpeta, n)
                 for n in ("PROFT", "SOLUC", "ASIGT", "DIASHORAST", "AULAT", "GRUPOST")}
        cls.raiz = ET.parse(cls.resultado).getroot()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_timetabler_stand_in_asked_for_help_answers_and_succeeds(self):
        self.assertIn("Uso: puentia-horario CARPETA", ejecutar(HORARIO, "--help"))

    def test_exchange_document_is_untouched(self):
        self.assertEqual(self.documento.read_bytes(), self.original)
        self.assertTrue(self.salida.startswith("Proceso Terminado\n"), self.salida)

    def test_summary_for_scripts_counts_what_the_result_holds(self):
        resumen = json.loads(self.resumen_json.read_text(encoding="utf-8"))
        entradas = self.raiz.find("SALIDAS").findall("listasal")
        self.assertEqual(resumen["profesores"], len(entradas))
        self.assertEqual(resumen["sesiones"], sum(len(e.findall("listasal")) for e in entradas))
        sin_colocar = sum(1 for f in self.t["SOLUC"] if entero(f["DIA"]) == 0)
        self.assertEqual(resumen["cuentas"], [{"lista": "SOLUC", "leidas": len(self.t["SOLUC"]),
                                               "con_sesion": len(self.t["SOLUC"]) - sin_colocar,
                                               "omitidas": sin_colocar}])
        self.assertFalse(resumen["hay_problemas"])

    def test_timetable_is_plausible_and_deterministic(self):
        soluc = self.t["SOLUC"]
        tramos = {(entero(f["DIA"]), entero(f["HORA"])) for f in self.t["DIASHORAST"]}
        colocadas = [f for f in soluc if entero(f["DIA"]) != 0]
        self.assertTrue(colocadas, "no lesson placed")
        self.assertLess(len(colocadas), len(soluc), "no unplaced row")
        profesores = {texto(f["ABREV"]) for f in self.t["PROFT"]}
        for clase in ("CODGRUPO", "PROF", "AULA"):
            ocupado = [(entero(f["DIA"]), entero(f["HORA"]), texto(f[clase])) for f in colocadas]
            self.assertEqual(len(ocupado), len(set(ocupado)), f"{clase} en dos sitios a la vez")
        for f in colocadas:
            self.assertIn(entero(f["DIA"]), range(1, 6))
            self.assertIn((entero(f["DIA"]), entero(f["HORA"])), tramos)
            self.assertIn(texto(f["PROF"]), profesores)

        otra = self.tmp / "otra"
        shutil.copytree(self.carpeta, otra)
        ejecutar(HORARIO, otra)
        self.assertEqual(tabla(otra, "SOLUC"), soluc)

    def test_status_block_and_one_entry_per_teacher(self):
        bloques = self.raiz.findall("SALIDAS")
        self.assertEqual(len(bloques), 1)
        self.assertIs(self.raiz[-1], bloques[0])
        bloque = bloques[0]
        self.assertEqual(bloque[0].tag, "ERROR")
        self.assertEqual(salidas(bloque[0]), [
            ("CN_ERROR", "0"),
            ("TE_ERROR", "Servicio finalizado Correctamente"),
            ("REGISTROS RECUPERADOS", str(len(self.t["PROFT"]))),
        ])
        entradas = bloque.findall("listasal")
        self.assertEqual(len(bloque), 1 + len(entradas))
        self.assertEqual([e.get("seq") for e in entradas],
                         [f"EMP_{n}" for n in range(1, len(self.t["PROFT"]) + 1)])
        for entrada, prof in zip(entradas, self.t["PROFT"]):
            self.assertEqual(salidas(entrada), [("X_EMPLEADO", texto(prof["X_EMPLEADO"])),
                                                ("F_TOMAPOS", texto(prof["F_TOMAPOS"]))])

    def test_lessons_carry_the_values_of_the_tables(self):
        t = self.t
        entradas = self.raiz.find("SALIDAS").findall("listasal")
        total = 0
        for entrada, prof in zip(entradas, t["PROFT"]):
            placed = [f for f in t["SOLUC"]
                      if texto(f["PROF"]) == texto(prof["ABREV"]) and entero(f["DIA"]) != 0]
            lecciones = entrada.findall("listasal")
            self.assertEqual([l.get("seq") for l in lecciones],
                             [f"TRAMO_{m}" for m in range(1, len(placed) + 1)])
            for leccion, f in zip(lecciones, placed):
                asig = primera(t["ASIGT"], CASIG=texto(f["ASIG"]), CGRUP=texto(f["CODGRUPO"]))
                tramo = primera(t["DIASHORAST"],
                                DIHO=texto(f["DIA"]) + str(entero(f["HORA"])))
                aula = primera(t["AULAT"], ABREV=texto(f["AULA"]))
                grupo = primera(t["GRUPOST"], ABREV=texto(f["CODGRUPO"]))
                # The stand-in timetabler only uses codes the tables hold: every look-up finds.
                for fila in (asig, tramo, aula, grupo):
                    self.assertIsNotNone(fila, f)
                self.assertEqual(salidas(leccion), [
                    ("X_ACTIVIDAD", texto(asig["TAREA"])),
                    ("N_DIASEMANA", texto(tramo["DIA"])),
                    ("X_TRAMO", texto(tramo["CODDIHO"])),
                    ("X_DEPCENTRO", texto(aula["DEPCENTRO"])),
                    ("X_MATERIAOMC", texto(asig["CLAVE"])),
                    ("X_UNIDAD", texto(grupo["CLAVE"])),
                ])
            total += len(lecciones)
        self.assertGreater(total, 0)
        self.assertIn(f"Sesiones escritas: {total}\n", self.salida)


if __name__ == "__main__":
    unittest.main()
