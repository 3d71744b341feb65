#!/usr/bin/env python3
"""A stored timetable is read against the tables it was made on, or refused: never handed back
with lessons other than it meant.

    horario_vigente.py PUENTIA_CLI PUENTIA_HORARIO DOCUMENTO

The school works as schools do: exports its document, lets the timetabler store a timetable,
exports a corrected document (a room, a group or a subject added before others that share its
first letters, a group taken away, or nothing changed), sometimes undoes, and imports. Each
timetable's meaning is read when it is stored, with dbfread, from the tables then in force: for
each placed lesson, the teacher's employee code and the six values the result gives it. Every
importar that goes through must give exactly those lessons; every refusal must be needed: a code
the timetable uses means something else now, or the tables it was made on are no longer kept.
"""

import collections
import json
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET
from pathlib import Path

from dbfread import DBF

CLI, HORARIO, EJEMPLO = (Path(a) for a in sys.argv[1:4])
del sys.argv[1:4]

KEPT = 5  # the kept sets a working folder holds

# Changes to the document, each a (before, after) replacement of the example's text.
LAB_FISICA = ('<listasal><salida>1010</salida>',
              '<listasal><salida>1009</salida><salida>Laboratorio de Física</salida>'
              '<salida>LABFIS</salida></listasal>\n      <listasal><salida>1010</salida>')
CAMBIOS = {
    # A room listed before the lab whose code it shares: it takes LABF, the lab LA1.
    "aula": LAB_FISICA,
    # A group before 1ESO A: it takes 1ESO, the others move along.
    "grupo": ('<listasal><salida>70011</salida>',
              '<listasal><salida>70013</salida><salida>1ESO C</salida><salida>60001</salida>'
              '</listasal>\n      <listasal><salida>70011</salida>'),
    # 1ESO A taken away: 1ESO B becomes 1ESO.
    "sin_grupo": ('<listasal><salida>70011</salida><salida>1ESO A</salida><salida>60001</salida>'
                  '</listasal>', ''),
    # A subject whose long code starts as MATEMATICAS does, first for its course.
    "materia": ('<listasal><salida>Matemáticas</salida><salida>80102</salida>',
                '<listasal><salida>Matemáticas aplicadas</salida><salida>80199</salida>'
                '<salida>MATEAPLI</salida><salida>60001</salida><salida>60</salida></listasal>\n'
                '      <listasal><salida>Matemáticas</salida><salida>80102</salida>'),
}


def texto(valor):
    if valor is None:
        return ""
    if isinstance(valor, float) and valor.is_integer():
        return str(int(valor))
    return str(valor).rstrip(" ")


def tabla(carpeta, nombre):
    archivo = carpeta / (nombre + ".DBF")
    if not archivo.exists():
        return []
    return [{k: texto(v) for k, v in fila.items()}
            for fila in DBF(str(archivo), encoding="cp1252", char_decode_errors="strict")]


def primera(filas, clave):
    """Each key's first row, in table order: the look-up the result is built by."""
    vistas = {}
    for fila in filas:
        vistas.setdefault(clave(fila), fila)
    return vistas


def lecciones(carpeta):
    """What the SOLUC of `carpeta` means against the tables of `carpeta`: each placed lesson as
    (employee code, X_ACTIVIDAD, N_DIASEMANA, X_TRAMO, X_DEPCENTRO, X_MATERIAOMC, X_UNIDAD)."""
    asigt = primera(tabla(carpeta, "ASIGT"), lambda f: (f["CASIG"], f["CGRUP"]))
    tramos = primera(tabla(carpeta, "DIASHORAST"), lambda f: f["DIHO"])
    aulas = primera(tabla(carpeta, "AULAT"), lambda f: f["ABREV"])
    grupos = primera(tabla(carpeta, "GRUPOST"), lambda f: f["ABREV"])
    profesores = collections.defaultdict(list)
    for p in tabla(carpeta, "PROFT"):
        profesores[p["ABREV"]].append(p["X_EMPLEADO"])
    todas = collections.Counter()
    for s in tabla(carpeta, "SOLUC"):
        if s["DIA"] in ("", "0") or s["HORA"] == "":
            continue
        a = asigt.get((s["ASIG"], s["CODGRUPO"]), {})
        t = tramos.get(s["DIA"] + str(int(s["HORA"])), {})
        valores = (a.get("TAREA", ""), t.get("DIA", ""), t.get("CODDIHO", ""),
                   aulas.get(s["AULA"], {}).get("DEPCENTRO", ""), a.get("CLAVE", ""),
                   grupos.get(s["CODGRUPO"], {}).get("CLAVE", ""))
        for empleado in profesores.get(s["PROF"], []):
            todas[(empleado,) + valores] += 1
    return todas


def lecciones_del_resultado(resultado):
    todas = collections.Counter()
    salidas = ET.parse(resultado).getroot().find("SALIDAS")
    for entrada in salidas.findall("listasal"):
        if not entrada.get("seq", "").startswith("EMP_"):
            continue
        empleado = entrada.find("salida[@dato='X_EMPLEADO']").text or ""
        for leccion in entrada.findall("listasal"):
            valores = {s.get("dato"): s.text or "" for s in leccion.findall("salida")}
            todas[(empleado,) + tuple(valores[d] for d in (
                "X_ACTIVIDAD", "N_DIASEMANA", "X_TRAMO", "X_DEPCENTRO", "X_MATERIAOMC",
                "X_UNIDAD"))] += 1
    return todas


def ejecutar(*orden):
    r = subprocess.run([str(a) for a in orden], capture_output=True, text=True)
    # Two acts of a person are never within one tick of the file clock.
    time.sleep(0.01)
    return r


class Escuela:
    """A working folder and what the school has done to it, modelled beside the program: which
    version of the tables is in force, which are kept, and what each stored timetable meant."""

    def __init__(self, tmp):
        self.tmp = tmp
        self.ktemp = tmp / "KTEMP"
        self.ktemp.mkdir()
        self.documento = tmp / "instituto.xml"
        shutil.copyfile(EJEMPLO, self.documento)
        self.resultado = tmp / "ResultadoQuimbarinstituto.xml"
        self.version = None   # the version of the tables in force
        self.guardadas = []   # the kept versions, newest first
        self.siguiente = 0
        self.horario = None   # (version it was made on, what it meant)

    def variante(self, cambios):
        nombre = self.tmp / ("doc-" + "-".join(sorted(cambios) or ["base"]) + ".xml")
        if not nombre.exists():
            contenido = EJEMPLO.read_text(encoding="utf-8")
            for cambio in sorted(cambios):
                antes, despues = CAMBIOS[cambio]
                assert antes in contenido, cambio
                contenido = contenido.replace(antes, despues, 1)
            nombre.write_text(contenido, encoding="utf-8")
        return nombre

    def exportar(self, cambios=(), json=False):
        resumen = ["--resumen-json", self.tmp / "resumen.json"] if json else []
        r = ejecutar(CLI, "exportar", self.variante(cambios), "--directorio", self.ktemp, *resumen)
        assert r.returncode == 0, r.stderr
        self.guardadas = ([self.version] + self.guardadas)[:KEPT]
        self.version, self.siguiente = self.siguiente, self.siguiente + 1
        return r

    def guardar_horario(self):
        subprocess.run([str(HORARIO), str(self.ktemp)], check=True, capture_output=True)
        time.sleep(0.01)
        self.horario = (self.version, lecciones(self.ktemp))

    def deshacer(self, numero):
        r = ejecutar(CLI, "deshacer", "--conjunto", numero, "--directorio", self.ktemp)
        assert r.returncode == 0, r.stderr
        vuelve = self.guardadas.pop(numero - 1)
        self.guardadas = [self.version] + self.guardadas
        self.version = vuelve

    def importar(self):
        if self.resultado.exists():
            self.resultado.unlink()
        return ejecutar(CLI, "importar", self.documento, "--directorio", self.ktemp)


class HorarioVigente(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="puentia-horario-vigente-")
        self.escuela = Escuela(Path(self._tmp.name))

    def tearDown(self):
        self._tmp.cleanup()

    def comprobar_importar(self, donde):
        """importar gives what the stored timetable meant, or refuses only when it must."""
        e = self.escuela
        r = e.importar()
        hecho_sobre, significaba = e.horario
        if r.returncode == 0:
            self.assertEqual(lecciones_del_resultado(e.resultado), significaba,
                             f"{donde}: importar dio otras sesiones de las que el horario "
                             f"significaba\n{r.stdout}")
            return r
        self.assertEqual(r.returncode, 1, f"{donde}: {r.stderr}")
        self.assertFalse(e.resultado.exists(), f"{donde}: rechazado, pero dejó un resultado")
        if "ya no están entre los juegos guardados" in r.stderr:
            self.assertNotIn(hecho_sobre, [e.version] + e.guardadas,
                             f"{donde}: dice que las tablas del horario ya no se guardan\n"
                             f"{r.stderr}")
        else:
            self.assertIn("cambiado de significado", r.stderr, f"{donde}: {r.stderr}")
            self.assertNotEqual(lecciones(e.ktemp), significaba,
                                f"{donde}: rechazado sin necesidad: todos los códigos "
                                f"significan lo mismo\n{r.stderr}")
        return r

    def test_la_nueva_aula_que_toma_el_codigo_del_laboratorio(self):
        e = self.escuela
        e.exportar()
        e.guardar_horario()
        r = e.exportar({"aula"}, json=True)
        self.assertIn("A revisar:\n  El horario guardado en SOLUC tiene ", r.stdout)
        linea = "AULA «LABF»: era 1010 Laboratorio de Física y Química, ahora 1009 Laboratorio de Física"
        self.assertIn(linea, r.stdout)
        # The same facts for scripts.
        resumen = json.loads((e.tmp / "resumen.json").read_text(encoding="utf-8"))
        self.assertEqual([c["linea"] for c in resumen["codigos_cambiados"]], [linea])
        self.assertEqual(resumen["codigos_cambiados"][0]["tipo"], "aula")
        self.assertGreater(resumen["sesiones_de_soluc_afectadas"], 0)
        r = self.comprobar_importar("tras la nueva aula")
        self.assertEqual(r.returncode, 1, r.stdout)
        self.assertIn(linea, r.stderr)
        self.assertIn('"puentia-cli deshacer --conjunto 1"', r.stderr)
        # The way out: back to the tables the timetable was made on, then importar again.
        e.deshacer(1)
        r = self.comprobar_importar("tras deshacer")
        self.assertEqual(r.returncode, 0, r.stderr)

    def test_un_documento_sin_cambios_no_se_rechaza(self):
        e = self.escuela
        e.exportar()
        e.guardar_horario()
        r = e.exportar()
        self.assertNotIn("cambian de significado", r.stdout)
        r = self.comprobar_importar("tras exportar lo mismo")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("pero todos los códigos que usa significan lo mismo", r.stdout)

    def test_secuencias_al_azar(self):
        azar = random.Random(20261213)
        importados = rechazados = 0
        for secuencia in range(12):
            self.tearDown()
            self.setUp()
            e = self.escuela
            cambios = set()
            e.exportar()
            e.guardar_horario()
            actos = []
            for _ in range(8):
                acto = azar.choices(["exportar", "guardar", "deshacer", "importar"],
                                    weights=[4, 2, 2, 3])[0]
                if acto == "exportar":
                    cambios = {c for c in CAMBIOS if azar.random() < 0.35}
                    if {"grupo", "sin_grupo"} <= cambios:
                        cambios.discard("grupo")
                    e.exportar(cambios)
                    actos.append("exportar " + ("+".join(sorted(cambios)) or "igual"))
                elif acto == "guardar":
                    e.guardar_horario()
                    actos.append("guardar")
                elif acto == "deshacer" and any(v is not None for v in e.guardadas):
                    # Never back to the empty folder of before the first export.
                    numero = azar.choice([i + 1 for i, v in enumerate(e.guardadas)
                                          if v is not None])
                    e.deshacer(numero)
                    actos.append(f"deshacer {numero}")
                elif acto == "importar":
                    actos.append("importar")
                    r = self.comprobar_importar(f"secuencia {secuencia}: {', '.join(actos)}")
                    if r.returncode == 0:
                        importados += 1
                    else:
                        rechazados += 1
            actos.append("importar")
            r = self.comprobar_importar(f"secuencia {secuencia}: {', '.join(actos)}")
            importados += r.returncode == 0
            rechazados += r.returncode != 0
        # Both ways out were taken, or the sequences tell nothing.
        self.assertGreater(importados, 0)
        self.assertGreater(rechazados, 0)


if __name__ == "__main__":
    unittest.main()
