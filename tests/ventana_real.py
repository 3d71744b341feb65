#!/usr/bin/env python3
"""The window as a person meets it: the real program under Xvfb, real key presses (xdotool, through
the X server), and what a screen reader hears (AT-SPI, the accessibility bus).

    dbus-run-session -- ventana_real.py PUENTIA DOCUMENTO

Checks that no key pressed out of habit changes the tables, that the accessibility tree names the
window, its progress bar and its note (announced as it appears), that the working folder is shown
and kept current, and that a long box fits a small screen and a doubled scale.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

PUENTIA, EJEMPLO = (Path(a).resolve() for a in sys.argv[1:3])
del sys.argv[1:3]

TITULO = "Exportar e importar datos entre Vexlora y Dalmora"
SIN_CARPETA = "No existe la carpeta de trabajo"


def bombear(segundos=0.0):
    """Lets the accessibility events that arrived be delivered, for at least `segundos`."""
    fin = time.monotonic() + segundos
    while True:
        while GLib.MainContext.default().iteration(False):
            pass
        if time.monotonic() >= fin:
            return
        time.sleep(0.05)


def esperar(condicion, segundos=20, que=""):
    fin = time.monotonic() + segundos
    while time.monotonic() < fin:
        bombear()
        valor = condicion()
        if valor:
            return valor
        time.sleep(0.1)
    raise AssertionError("no ha llegado: " + que)


def nodos(raiz):
    """Every object under `raiz`, itself first."""
    pila = [raiz]
    while pila:
        nodo = pila.pop()
        if nodo is None:
            continue
        yield nodo
        try:
            pila.extend(nodo.get_child_at_index(i) for i in reversed(range(nodo.get_child_count())))
        except GLib.Error:
            continue


def estado(nodo, tipo):
    return nodo.get_state_set().contains(tipo)


class Pantalla:
    """An X server of its own, of the given size, with Puentia on it."""

    def __init__(self, casa, tamano="1024x768", escala=None):
        self.casa = casa
        # The server picks a free display and says which once it is ready.
        leer, escribir = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(escribir), "-screen", "0",
                                      tamano + "x24", "-nolisten", "tcp"], pass_fds=(escribir,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(escribir)
        with os.fdopen(leer) as numero:
            self.display = ":" + numero.readline().strip()
        entorno = dict(os.environ, DISPLAY=self.display, HOME=str(casa),
                       XDG_CONFIG_HOME=str(casa / ".config"), QT_QPA_PLATFORM="xcb",
                       QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1",
                       LANG="C.UTF-8", LC_ALL="C.UTF-8")
        entorno.pop("WINEPREFIX", None)
        if escala:
            entorno["QT_SCALE_FACTOR"] = str(escala)
        self.entorno = entorno
        self.programa = subprocess.Popen([str(PUENTIA)], env=entorno, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.PIPE)
        self.app = esperar(self._aplicacion, 30, "Puentia en el bus de accesibilidad")
        self.ventana = esperar(lambda: self.buscar(nombre=TITULO, rol="frame"), 20,
                               "la ventana, un marco con su título")
        self.xdotool("search", "--sync", "--name", TITULO, "windowfocus")
        esperar(lambda: estado(self.ventana, Atspi.StateType.ACTIVE), 10, "la ventana activa")

    def _aplicacion(self):
        escritorio = Atspi.get_desktop(0)
        for i in range(escritorio.get_child_count()):
            app = escritorio.get_child_at_index(i)
            try:
                if app is not None and app.get_process_id() == self.programa.pid:
                    return app
            except GLib.Error:
                continue
        return None

    def buscar(self, nombre=None, rol=None, contiene=None):
        for nodo in nodos(self.app):
            try:
                if rol and nodo.get_role_name() != rol:
                    continue
                if nombre is not None and nodo.get_name() != nombre:
                    continue
                if contiene is not None and contiene not in nodo.get_name():
                    continue
                return nodo
            except GLib.Error:
                continue
        return None

    def enfocado(self):
        for nodo in nodos(self.app):
            try:
                if estado(nodo, Atspi.StateType.FOCUSED):
                    return nodo
            except GLib.Error:
                continue
        return None

    def xdotool(self, *orden):
        return subprocess.run(["xdotool", *orden], env=self.entorno, check=True,
                              capture_output=True, text=True, timeout=30).stdout

    def tecla(self, *teclas):
        for t in teclas:
            self.xdotool("key", "--clearmodifiers", t)
            bombear(0.4)

    def escribir(self, texto):
        self.xdotool("type", "--delay", "5", texto)

    def sigue_abierta(self):
        return self.programa.poll() is None

    def cerrar(self):
        if self.programa.poll() is None:
            self.programa.kill()
        self.programa.wait()
        self.xvfb.terminate()
        self.xvfb.wait()


class VentanaReal(unittest.TestCase):
    def setUp(self):
        self.raiz = Path(tempfile.mkdtemp(prefix="puentia-ventana-"))
        self.casa = self.raiz / "casa"
        self.ktemp = self.raiz / "KTEMP"
        self.documento = self.raiz / "dalmora" / "centro.xml"
        self.documento.parent.mkdir(parents=True)
        shutil.copy(EJEMPLO, self.documento)
        ajustes = self.casa / ".config" / "puentia"
        ajustes.mkdir(parents=True)
        (ajustes / "ventana.ini").write_text(f"carpeta_de_trabajo={self.ktemp}\n"
                                             f"carpeta_de_documentos={self.documento.parent}\n")
        self.pantallas = []

    def tearDown(self):
        for p in self.pantallas:
            p.cerrar()
        shutil.rmtree(self.raiz, ignore_errors=True)

    def abrir(self, **como):
        pantalla = Pantalla(self.casa, **como)
        self.pantallas.append(pantalla)
        return pantalla

    def tablas(self):
        return sorted(p.name for p in self.ktemp.iterdir()) if self.ktemp.exists() else []

    def test_al_empezar_nada_se_cierra_y_se_oye_lo_que_importa(self):
        v = self.abrir()
        # The window, its bar and its note, named as a screen reader reads them.
        self.assertIsNotNone(v.buscar(nombre="Avance", rol="progress bar"))
        nota = esperar(lambda: v.buscar(rol="alert", contiene=SIN_CARPETA), 10, "la nota")
        self.assertTrue(estado(nota, Atspi.StateType.SHOWING))
        carpeta = v.buscar(contiene="Carpeta de trabajo:")
        self.assertIn(str(self.ktemp), carpeta.get_name())
        self.assertIn("(no existe)", carpeta.get_name())
        # The first focus is the export button: Enter opens its file dialog, never closes.
        enfocado = esperar(v.enfocado, 10, "el foco")
        self.assertEqual(enfocado.get_name(), "Exportar a Vexlora")
        v.tecla("Return")
        esperar(lambda: v.buscar(nombre="Archivo XML", rol="dialog"), 10, "el diálogo")
        self.assertTrue(v.sigue_abierta())
        v.tecla("Escape")
        esperar(lambda: v.buscar(nombre="Archivo XML", rol="dialog") is None, 10,
                "el diálogo cerrado")
        self.assertTrue(v.sigue_abierta())
        self.assertEqual(self.tablas(), [])
        # The folder made meanwhile: the note goes and the folder line says so, unasked.
        self.ktemp.mkdir()
        esperar(lambda: not estado(nota, Atspi.StateType.SHOWING), 10, "la nota quitada")
        esperar(lambda: "(no existe)" not in v.buscar(contiene="Carpeta de trabajo:").get_name(),
                10, "la carpeta al día")
        # Gone again: the note comes back, and a screen reader hears it.
        avisos = []
        oyente = Atspi.EventListener.new(
            lambda e: avisos.append((e.source.get_role_name(), e.source.get_name(), e.detail1)))
        oyente.register("object:state-changed:showing")
        try:
            bombear(1)
            self.ktemp.rmdir()
            esperar(lambda: any(r == "alert" and SIN_CARPETA in n and d == 1 for r, n, d in avisos),
                    10, "la nota anunciada al aparecer")
        finally:
            oyente.deregister("object:state-changed:showing")

    def test_comprobar_y_luego_intro_intro_no_exporta(self):
        self.ktemp.mkdir()
        v = self.abrir()
        v.tecla("ctrl+k")
        esperar(lambda: v.buscar(nombre="Archivo XML", rol="dialog"), 10, "el diálogo")
        v.escribir(str(self.documento))
        v.tecla("Return")
        esperar(lambda: v.buscar(contiene="no se ha cambiado nada"), 60, "la comprobación")
        # Enter on its box, then Enter on the offer to export: the offer's default is No.
        v.tecla("Return")
        esperar(lambda: v.buscar(contiene="¿Desea exportar ahora"), 10, "la pregunta")
        v.tecla("Return")
        esperar(lambda: v.buscar(contiene="¿Desea exportar ahora") is None, 10,
                "la pregunta contestada")
        bombear(2)
        self.assertTrue(v.sigue_abierta())
        self.assertFalse([t for t in self.tablas() if t.endswith(".DBF")])
        # Back in the window (given the focus as a window manager would), on the export button.
        v.xdotool("search", "--name", TITULO, "windowfocus")
        self.assertEqual(esperar(v.enfocado, 10, "el foco").get_name(), "Exportar a Vexlora")

    def test_una_caja_larga_cabe_en_la_pantalla(self):
        self.ktemp.mkdir()
        linea = "2026-12-13 09:41:07 exportar " + "centro.xml " * 20 + "\n"
        (self.ktemp / "puentia.log").write_text(linea * 3000)
        for como in ({"tamano": "1024x768"}, {"tamano": "1366x768", "escala": 2}):
            with self.subTest(**como):
                v = self.abrir(**como)
                v.tecla("ctrl+l")
                esperar(lambda: v.buscar(contiene="Registro de la carpeta de trabajo"), 20, "la caja")
                bombear(1)
                ancho, alto = (int(x) for x in como["tamano"].split("x"))
                ventanas = v.xdotool("search", "--onlyvisible", "--name", "^Puentia$").split()
                self.assertTrue(ventanas)
                for w in ventanas:
                    geometria = dict(
                        linea.split("=", 1)
                        for linea in v.xdotool("getwindowgeometry", "--shell", w).split())
                    x, y = int(geometria["X"]), int(geometria["Y"])
                    an, al = int(geometria["WIDTH"]), int(geometria["HEIGHT"])
                    self.assertTrue(0 <= x and 0 <= y and x + an <= ancho and y + al <= alto,
                                    f"{an}x{al}+{x}+{y} en {ancho}x{alto}")
                v.tecla("Return")
                v.cerrar()


if __name__ == "__main__":
    unittest.main(verbosity=2)
