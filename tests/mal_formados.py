"""Every not-well-formed document of James Clark's XML test cases is refused in Spanish.

Takes the 197 documents of xmltest/not-wf/ out of tests/xmltest/xmltest.zip (with the entity files
beside them) into a temporary folder and runs `puentia-cli exportar` on each, over a copy of the
example school: each must end with code 1 and one message, in Spanish, that names the document and
quotes no English words of the XML reader, and leave the working folder as it was.

Usage: mal_formados.py PUENTIA_CLI RAIZ_DEL_PROYECTO
"""
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

CLI = sys.argv[1]
RAIZ = pathlib.Path(sys.argv[2])
ARCHIVO = RAIZ / "tests" / "xmltest" / "xmltest.zip"
ESCUELA = RAIZ / "tests" / "datos" / "instituto"

# Words of libxml2's English reports, none of which is Spanish.
INGLES = re.compile(
    r"\b(the|of|is|not|allowed|expected|required|invalid|found|missing|parsing|"
    r"Unescaped|Sequence|Space|Comment|mismatch|Premature|Extra|content|defined|"
    r"redefined|value|name|tag|document|declaration|Char|Entity|attribute|start|end|"
    r"only|must|line|out|range|never|improperly|terminated|finished|standalone accepts)\b")


def contenido(carpeta):
    return {p.relative_to(carpeta): p.read_bytes()
            for p in sorted(carpeta.rglob("*")) if p.is_file() and p.name not in ("puentia.log", ".puentia.turno")}


fallos = []
with tempfile.TemporaryDirectory() as tmp:
    tmp = pathlib.Path(tmp)
    casos = tmp / "casos"
    with zipfile.ZipFile(ARCHIVO) as z:
        for nombre in z.namelist():
            if nombre.startswith("xmltest/not-wf/") and not nombre.endswith("/"):
                z.extract(nombre, casos)
    documentos = sorted((casos / "xmltest" / "not-wf").glob("*/*.xml"))
    trabajo = tmp / "KTEMP"
    shutil.copytree(ESCUELA, trabajo, ignore=shutil.ignore_patterns("*.xml"))
    antes = contenido(trabajo)
    for documento in documentos:
        caso = documento.relative_to(casos / "xmltest" / "not-wf")
        r = subprocess.run([CLI, "exportar", str(documento), "--directorio", str(trabajo)],
                           capture_output=True, text=True, timeout=120)
        mensaje = r.stderr.strip()
        causa = mensaje.replace(str(documento), "")
        if r.returncode != 1:
            fallos.append(f"{caso}: sale con {r.returncode}:\n{r.stdout}{r.stderr}")
        elif r.stdout or "\n" in mensaje or str(documento) not in mensaje:
            fallos.append(f"{caso}: no da un solo mensaje que nombre el documento:\n{r.stdout}{r.stderr}")
        elif INGLES.search(causa) or "aviso" in causa:
            fallos.append(f"{caso}: la causa no está en español:\n{mensaje}")
        if contenido(trabajo) != antes:
            fallos.append(f"{caso}: ha cambiado la carpeta de trabajo")
            antes = contenido(trabajo)

for f in fallos:
    print("FALLO", f)
print(f"{len(documentos)} documentos mal formados, {len(fallos)} fallos")
sys.exit(1 if fallos or len(documentos) != 197 else 0)
