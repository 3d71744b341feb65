#!/usr/bin/env python3
"""Two runs of puentia-cli at one working folder end as if run one after the other.

    turnos.py PUENTIA_CLI DOCUMENTO

One run is held in the middle of its commit (strace delays one of its renames, after its journal
is written and some tables have moved) while a second starts: the second waits for its turn,
saying so, and then either finds the first one's tables whole or, when the first was killed
there, finds the tables it started from put back. Also: a wait that runs out is refused and
changes nothing.
"""

import json
import os
import signal
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

CLI, EJEMPLO = (Path(a) for a in sys.argv[1:3])
del sys.argv[1:3]

ESPERA_DE_LA_PRIMERA = 4  # seconds the held run is held for
EN_ESPERA = "Otra ejecución de Puentia está usando la carpeta de trabajo"


def tablas(carpeta):
    return {p.name: p.read_bytes() for p in carpeta.iterdir() if p.suffix == ".DBF"}


def conjuntos(carpeta):
    return sorted(p.name for p in carpeta.iterdir() if p.name.startswith(".puentia-anterior"))


def privadas(carpeta):
    return [p.name for p in carpeta.iterdir()
            if p.name.startswith(".puentia-") and not p.name.startswith(".puentia-anterior")]


def matar(proceso):
    """Kills a run started under strace: the run itself first, then its tracer."""
    hijos = subprocess.run(["pgrep", "-P", str(proceso.pid)], capture_output=True,
                           text=True).stdout.split()
    for pid in hijos:
        os.kill(int(pid), signal.SIGKILL)
    proceso.kill()
    proceso.wait()


def ejecutar(*orden):
    return subprocess.run([str(CLI), *map(str, orden)], capture_output=True, text=True,
                          encoding="utf-8", timeout=120)


class Turnos(unittest.TestCase):
    def setUp(self):
        self.tmp = Path(tempfile.mkdtemp(prefix="puentia-turnos-"))
        self.ktemp = self.tmp / "KTEMP"
        self.ktemp.mkdir()
        self.a = self.tmp / "instituto.xml"
        shutil.copyfile(EJEMPLO, self.a)
        # The same school with one more room: every table but the rooms' is the same.
        texto = EJEMPLO.read_text(encoding="utf-8")
        self.b = self.tmp / "corregido.xml"
        self.b.write_text(texto.replace(
            "<listasal><salida>1010</salida>",
            "<listasal><salida>1009</salida><salida>Laboratorio de Física</salida>"
            "<salida>LABFIS</salida></listasal>\n      <listasal><salida>1010</salida>", 1),
            encoding="utf-8")
        self.assertEqual(ejecutar("exportar", self.a, "--directorio", self.ktemp).returncode, 0)
        self.tablas_a = tablas(self.ktemp)
        self.en_marcha = []

    def tearDown(self):
        for proceso in self.en_marcha:
            if proceso.poll() is None:
                matar(proceso)
            proceso.communicate()
        shutil.rmtree(self.tmp)

    def tablas_de(self, documento):
        """The tables a run of `documento` alone gives, in a folder of its own."""
        otra = self.tmp / ("sola-" + documento.stem)
        if not otra.exists():
            otra.mkdir()
            self.assertEqual(ejecutar("exportar", documento, "--directorio", otra).returncode, 0)
        return tablas(otra)

    def retenida(self, *orden, segundos=ESPERA_DE_LA_PRIMERA):
        """Starts `orden`, held for `segundos` at its third rename: inside its commit, with its
        journal written and some tables moved. Returns once it is held there."""
        proceso = subprocess.Popen(
            ["strace", "-f", "-qq", "-o", os.devnull, "-e", "trace=rename",
             "-e", f"inject=rename:delay_enter={segundos * 1000000}:when=3",
             str(CLI), *map(str, orden)],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, encoding="utf-8")
        self.en_marcha.append(proceso)
        limite = time.monotonic() + 30
        while not any((self.ktemp / p / "DIARIO").exists() for p in privadas(self.ktemp)):
            if proceso.poll() is not None:
                self.fail(f"the held run ended: {proceso.communicate()}")
            self.assertLess(time.monotonic(), limite, "the held run never reached its commit")
            time.sleep(0.02)
        time.sleep(0.3)  # past its journal, at its held rename
        return proceso

    def segunda(self, *orden):
        proceso = subprocess.Popen([str(CLI), *map(str, orden)], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True, encoding="utf-8")
        self.en_marcha.append(proceso)
        time.sleep(1)
        self.assertIsNone(proceso.poll(), "the second run did not wait for its turn")
        return proceso

    def test_un_exportar_muerto_en_su_confirmacion_y_otro_que_espera(self):
        primera = self.retenida("exportar", self.b, "--directorio", self.ktemp, segundos=30)
        segunda = self.segunda("exportar", self.a, "--directorio", self.ktemp)
        # The first dies where it is held.
        matar(primera)
        salida, errores = segunda.communicate(timeout=60)
        self.assertEqual(segunda.returncode, 0, errores)
        self.assertIn(EN_ESPERA, errores)
        # As if the killed run had never been: the second run's tables over the first export's.
        self.assertEqual(tablas(self.ktemp), self.tablas_de(self.a))
        self.assertEqual(len(conjuntos(self.ktemp)), 2)
        self.assertEqual(privadas(self.ktemp), [])
        # Nothing is left for a later run to put back over them.
        self.assertEqual(ejecutar("deshacer", "--lista", "--directorio", self.ktemp).returncode, 0)
        self.assertEqual(tablas(self.ktemp), self.tablas_de(self.a))

    def test_deshacer_al_lado_de_un_exportar(self):
        primera = self.retenida("exportar", self.b, "--directorio", self.ktemp)
        segunda = self.segunda("deshacer", "--directorio", self.ktemp)
        _, errores_primera = primera.communicate(timeout=60)
        _, errores = segunda.communicate(timeout=60)
        self.assertEqual(primera.returncode, 0, errores_primera)
        self.assertEqual(segunda.returncode, 0, errores)
        # The undo undid the export it waited for: the first tables are back, and the export's
        # are kept for undoing the undo.
        self.assertEqual(tablas(self.ktemp), self.tablas_a)
        r = ejecutar("deshacer", "--directorio", self.ktemp)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(tablas(self.ktemp), self.tablas_de(self.b))

    def test_comprobar_durante_una_confirmacion(self):
        resumen = self.tmp / "resumen.json"
        primera = self.retenida("exportar", self.b, "--directorio", self.ktemp)
        segunda = self.segunda("comprobar", self.b, "--directorio", self.ktemp,
                               "--resumen-json", resumen)
        primera.communicate(timeout=60)
        _, errores = segunda.communicate(timeout=60)
        self.assertEqual(primera.returncode, 0)
        self.assertEqual(segunda.returncode, 0, errores)
        # It compared with the tables the export left, never with a mix: nothing would change.
        for tabla in json.loads(resumen.read_text(encoding="utf-8"))["tablas"]:
            self.assertEqual(tabla["ahora"], tabla["despues"], tabla)

    def test_una_espera_que_se_agota_no_cambia_nada(self):
        self.retenida("exportar", self.b, "--directorio", self.ktemp, segundos=30)
        r = ejecutar("exportar", self.a, "--directorio", self.ktemp, "--espera", "1")
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn(EN_ESPERA, r.stderr)
        self.assertIn("no ha terminado en 1 segundo", r.stderr)
        self.assertIn("No se ha cambiado nada", r.stderr)


if __name__ == "__main__":
    unittest.main()
