"""Keeps docs/entradas-erroneas.md true.

Every row of its tables is checked. A row that links a file of tests/entradas-erroneas/ is run
with puentia-cli, once per command it names, on a copy of the example school (a .xml file takes
the exchange document's place; TABLA--nombre.DBF takes TABLA.DBF's, with TABLA--nombre.cpg beside
it as TABLA.cpg when there is one): the exit code must be the
row's, every text between backquotes must be in the output, its pieces around "…" in order, and
after an error the working folder must be byte-identical, with no result and no temporary file
beside the document. A row that names tests must name tests that exist.

Usage: entradas_erroneas.py PUENTIA_CLI RAIZ_DEL_PROYECTO
"""
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

CLI = sys.argv[1]
RAIZ = pathlib.Path(sys.argv[2])
DOC = RAIZ / "docs" / "entradas-erroneas.md"
CASOS = RAIZ / "tests" / "entradas-erroneas"
ESCUELA = RAIZ / "tests" / "datos" / "instituto"
EJEMPLO = RAIZ / "examples" / "instituto.xml"

fallos = []


def fallo(fila, texto):
    fallos.append(f"{fila}: {texto}")


def filas():
    """(Entrada, Orden, Resultado, Salida, Comprobado con) of every row of every table."""
    for linea in DOC.read_text(encoding="utf-8").splitlines():
        celdas = [c.strip() for c in linea.strip().strip("|").split("|")]
        if not linea.startswith("|") or len(celdas) != 5:
            continue
        if celdas[0] == "Entrada" or set(celdas[0]) <= set("-"):
            continue
        yield celdas


def contenido(carpeta):
    # The run log notes failed runs too, and the empty file the runs take turns by stays once a
    # run has made it: what an error must not change is everything else.
    return {p.relative_to(carpeta): p.read_bytes() if p.is_file() else None
            for p in sorted(carpeta.rglob("*")) if p.name not in ("puentia.log", ".puentia.turno")}


def contiene_en_orden(salida, texto):
    desde = 0
    for trozo in texto.split("…"):
        en = salida.find(trozo, desde)
        if en < 0:
            return False
        desde = en + len(trozo)
    return True


def ejecutar(fila, archivo, orden, salida_esperada, textos):
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        trabajo, documentos = tmp / "KTEMP", tmp / "documentos"
        shutil.copytree(ESCUELA, trabajo, ignore=shutil.ignore_patterns("*.xml"))
        # The timetable was stored on the example's tables, after they were written.
        os.utime(trabajo / "SOLUC.DBF")
        documentos.mkdir()
        documento = documentos / "intercambio.xml"
        if archivo.suffix == ".xml":
            shutil.copyfile(archivo, documento)
        else:
            shutil.copyfile(EJEMPLO, documento)
            tabla = archivo.name.split("--")[0]
            shutil.copyfile(archivo, trabajo / f"{tabla}.DBF")
            # The timetable is stored on the tables as they now are: importar reads SOLUC against
            # the tables in force when it was stored.
            soluc = trabajo / "SOLUC.DBF"
            if soluc.exists() and tabla != "SOLUC":
                os.utime(soluc)
            if archivo.with_suffix(".cpg").is_file():
                shutil.copyfile(archivo.with_suffix(".cpg"), trabajo / f"{tabla}.cpg")
        antes = contenido(trabajo), contenido(documentos)
        r = subprocess.run([CLI, orden, str(documento), "--directorio", str(trabajo)],
                           capture_output=True, text=True, timeout=120)
        salida = r.stdout + r.stderr
        donde = f"{archivo.name} con {orden}"
        if r.returncode != salida_esperada:
            fallo(fila, f"{donde}: sale con {r.returncode}, la tabla dice {salida_esperada}:\n{salida}")
        for texto in textos:
            if not contiene_en_orden(salida, texto):
                fallo(fila, f"{donde}: falta «{texto}» en:\n{salida}")
        if r.returncode != 0 and (contenido(trabajo), contenido(documentos)) != antes:
            fallo(fila, f"{donde}: el error ha cambiado la carpeta de trabajo o la del documento")


def pruebas_que_existen():
    fuentes = ""
    for patron in ("**/*.cpp", "**/*.cmake", "**/CMakeLists.txt"):
        for p in RAIZ.glob(patron):
            if not any(parte.startswith("build") for parte in p.relative_to(RAIZ).parts):
                fuentes += p.read_text(encoding="utf-8", errors="replace")
    return fuentes


fuentes = pruebas_que_existen()
vistas = 0
for entrada, ordenes, resultado, salida, comprobado in filas():
    vistas += 1
    textos = re.findall(r"`([^`]+)`", resultado)
    enlace = re.search(r"\]\(\.\./tests/entradas-erroneas/([^)]+)\)", comprobado)
    if enlace:
        archivo = CASOS / enlace.group(1)
        if not archivo.is_file():
            fallo(entrada, f"no existe {archivo}")
            continue
        for orden in [o.strip() for o in ordenes.split(",")]:
            ejecutar(entrada, archivo, orden, int(salida), textos)
        continue
    nombres = re.findall(r"`([^`]+)`", comprobado)
    if not nombres:
        fallo(entrada, "la fila no dice con qué se comprueba")
    for nombre in nombres:
        if "." in nombre:
            grupo, prueba = nombre.split(".", 1)
            patron = rf"TEST(_F|_P)?\(\s*{re.escape(grupo)},\s*{re.escape(prueba)}\s*\)"
        else:
            patron = rf"add_test\(NAME {re.escape(nombre)}\b"
        if not re.search(patron, fuentes):
            fallo(entrada, f"no existe la prueba {nombre}")

if vistas == 0:
    fallo("documento", "no se ha leído ninguna fila: ¿ha cambiado el formato de las tablas?")
for f in fallos:
    print("FALLO", f)
print(f"{vistas} filas, {len(fallos)} fallos")
sys.exit(1 if fallos else 0)
