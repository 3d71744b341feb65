#!/usr/bin/env python3
"""End to end: `puentia-cli exportar` on an exchange document, the seven tables read back with
dbfread and compared with what the document says, and the command's exit codes; then
`comprobar`, which changes nothing, and `deshacer`, which puts back the tables of before the last
`exportar`.

Usage: inbound_e2e.py PUENTIA_CLI DOCUMENTO
"""
import json
import fcntl
import math
import os
import pty
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

from dbfread import DBF

CLI, DOCUMENTO = sys.argv[1], sys.argv[2]
CONTROLES = "".join(chr(c) for c in range(33))

CAMPOS = {
    "ASIGNOMT": [("COD", "C", 4), ("CODLARGO", "C", 8), ("NOMBRE", "C", 40), ("MATERIA", "C", 8)],
    "PROFT": [("ABREV", "C", 4), ("NOMBRE", "C", 40), ("DEPART", "C", 40), ("DNI", "N", 11),
              ("X_EMPLEADO", "C", 10), ("F_TOMAPOS", "C", 10)],
    "AULAT": [("ABREV", "C", 4), ("NOMBRE", "C", 40), ("EDIFICIO", "C", 1), ("MAXALUM", "N", 11),
              ("DEPCENTRO", "C", 10)],
    "CURSOST": [("ABREV", "C", 3), ("TURNO", "C", 1), ("NIVEL", "C", 5), ("CURSO", "C", 3),
                ("CLAVE", "C", 10)],
    "GRUPOST": [("ABREV", "C", 4), ("TURNO", "C", 1), ("NIVEL", "C", 5), ("CURSO", "C", 3),
                ("GRUPO", "C", 2), ("CLAVE", "C", 10), ("CLAVECURSO", "C", 10)],
    "ASIGT": [("CASIG", "C", 4), ("CPROF", "C", 4), ("CGRUP", "C", 4), ("CAULA", "C", 4),
              ("TURNO", "C", 1), ("NIVEL", "C", 5), ("CURSO", "C", 3), ("GRUPO", "C", 2),
              ("HORAS", "N", 20), ("SESIONES", "C", 20), ("CLAVE", "C", 10),
              ("CLAVECURSO", "C", 10), ("TAREA", "C", 10)],
    "DIASHORAST": [("DIHO", "C", 10), ("CODDIHO", "C", 10), ("DIA", "C", 20),
                   ("TEXTODIA", "C", 20), ("HORA", "C", 8), ("TEXTOHOR", "C", 8),
                   ("HORADESDE", "C", 8), ("HORAHASTA", "C", 8), ("MINUTOS", "C", 8)],
}

fallos = []


def comprobar(condicion, texto):
    if not condicion:
        fallos.append(texto)


# --- What the document says, worked out here on its own -------------------------------------

def filas(raiz, lista):
    return raiz.findall(f"./SALIDAS/listasal[@seq='{lista}']/listasal")


def valores(fila):
    return ["".join(s.itertext()).strip(CONTROLES) for s in fila.findall("salida")]


def valor(vals, i):
    return vals[i] if i < len(vals) else ""


def guardado(texto, ancho):
    return texto[:ancho].rstrip(" ")


class Codigos:
    def __init__(self):
        self.dados = []

    def dar(self, origen, recortar, prefijo):
        codigo = origen[:4]
        if recortar:
            codigo = codigo.strip(CONTROLES)
        k = 0
        base = codigo[:prefijo]
        while codigo.lower() in self.dados:
            k += 1
            n = str(k)
            codigo = base[: max(0, 4 - len(n))] + n
        self.dados.append(codigo.lower())
        return codigo


def esperado(raiz):
    tablas = {}
    materias = [valores(f) for f in filas(raiz, "MATERIAS")]
    codigos, cod_de = Codigos(), {}
    tablas["ASIGNOMT"] = []
    for v in materias:
        if len(v) < 2 or valor(v, 2).lower() in cod_de:
            continue
        cod = codigos.dar(valor(v, 2), False, 3)
        cod_de[valor(v, 2).lower()] = cod
        tablas["ASIGNOMT"].append([cod, guardado(valor(v, 2), 8), guardado(v[0], 40), ""])

    tablas["PROFT"] = [
        [guardado(valor(v, 3), 4), guardado(valor(v, 2), 40), "", None, guardado(v[0], 10),
         guardado(v[1], 10)]
        for v in map(valores, filas(raiz, "PROFESORES")) if len(v) >= 2]

    codigos, tablas["AULAT"] = Codigos(), []
    for v in map(valores, filas(raiz, "AULAS")):
        if len(v) >= 2:
            origen = valor(v, 2) or v[0]
            tablas["AULAT"].append([guardado(codigos.dar(origen, True, 2), 4), guardado(v[1], 40),
                                    "", None, guardado(v[0], 10)])

    tablas["CURSOST"], cursos = [], {}
    for v in map(valores, filas(raiz, "CURSOS")):
        if len(v) >= 2:
            nivel = valor(v, 3) or "NIV"
            tablas["CURSOST"].append(["", "", guardado(nivel, 5), guardado(valor(v, 4), 3),
                                      guardado(v[0], 10)])
            cursos.setdefault(guardado(v[0], 10), (guardado(nivel, 5), guardado(valor(v, 4), 3)))

    codigos, tablas["GRUPOST"], grupos = Codigos(), [], {}
    for v in map(valores, filas(raiz, "GRUPOS")):
        if len(v) >= 2:
            nivel, curso = cursos.get(guardado(valor(v, 2), 10), ("", ""))
            registro = [guardado(codigos.dar(v[1], True, 3), 4), "", nivel, curso, v[1][-1:],
                        guardado(v[0], 10), guardado(valor(v, 2), 10)]
            tablas["GRUPOST"].append(registro)
            grupos.setdefault(registro[6], []).append(registro)

    tablas["ASIGT"] = []
    for v in materias:
        if len(v) < 2:
            continue
        for g in grupos.get(guardado(valor(v, 3), 10), []):
            minutos = valor(v, 4)
            horas = max(1, math.ceil(int(minutos) / 60)) if minutos else 1
            sesiones = "1" * horas if horas <= 13 else str(horas - 13) + "1" * 13
            nombre = "".join(c.upper() if "a" <= c <= "z" else c for c in v[0])
            tarea = "286" if "BIBLIO" in nombre else "281" if "GUARD" in nombre else "156"
            tablas["ASIGT"].append([cod_de[valor(v, 2).lower()], "", g[0], "", "", g[2], g[3], g[4],
                                    float(horas), guardado(sesiones, 20),
                                    guardado(valor(v, 1), 10), guardado(valor(v, 3), 10), tarea])

    intervalos = []
    for f in filas(raiz, "INTERVALOS"):
        datos = {}
        for s in f.findall("salida"):
            if s.get("dato") is not None:
                datos[s.get("dato")] = "".join(s.itertext()).strip(CONTROLES)
        if datos.get("ORDEN") in [str(k) for k in range(1, 41)]:
            intervalos.append(datos)
    intervalos.sort(key=lambda d: int(d["ORDEN"]))
    tablas["DIASHORAST"] = []
    for s, d in enumerate(intervalos, start=1):
        desde, hasta = [("0" + t if len(t) < 5 else t) for t in (d.get("INICIO", ""), d.get("FIN", ""))]
        minutos = (int(hasta[:2]) * 60 + int(hasta[3:8])) - (int(desde[:2]) * 60 + int(desde[3:8]))
        for dia in range(1, 8):
            tablas["DIASHORAST"].append([f"{dia}{s}", guardado(d.get("CODIGO_DALMORA", ""), 10),
                                         str(dia), "", str(s), guardado(d.get("NOMBRE", ""), 8),
                                         desde, hasta, str(minutos)])
    return tablas


# --- The command --------------------------------------------------------------------------

def ejecutar(*argumentos):
    return subprocess.run([CLI, *argumentos], capture_output=True, text=True, encoding="utf-8")


def errores_en_terminal(*argumentos):
    """Runs the batch command with standard error on a terminal (a pseudo-terminal) and standard
    output piped; gives its exit code and what the terminal showed."""
    maestro, esclavo = pty.openpty()
    r = subprocess.run([CLI, *argumentos], stdout=subprocess.PIPE, stderr=esclavo)
    os.close(esclavo)
    visto = b""
    while True:
        try:
            trozo = os.read(maestro, 4096)
        except OSError:  # the terminal's other side has closed
            break
        if not trozo:
            break
        visto += trozo
    os.close(maestro)
    return r.returncode, visto.decode("utf-8")


def contenido(carpeta, con_registro=False):
    """Every entry but the run log (unless asked for), which notes failed runs too, and the empty
    file the runs take turns by."""
    todo = {}
    for base, carpetas, archivos in os.walk(carpeta):
        for nombre in carpetas:
            todo[os.path.relpath(os.path.join(base, nombre), carpeta) + "/"] = b""
        for nombre in archivos:
            if nombre == "puentia.log" and not con_registro or nombre == ".puentia.turno":
                continue
            with open(os.path.join(base, nombre), "rb") as f:
                todo[os.path.relpath(os.path.join(base, nombre), carpeta)] = f.read()
    return todo


def leer(carpeta, tabla):
    return DBF(os.path.join(carpeta, tabla + ".DBF"), encoding="cp1252", load=True)


def main():
    with tempfile.TemporaryDirectory(prefix="puentia-inbound-e2e-") as tmp:
        ktemp = os.path.join(tmp, "KTEMP")
        os.mkdir(ktemp)
        documento = os.path.join(tmp, "instituto.xml")
        shutil.copyfile(DOCUMENTO, documento)

        resumen_json = os.path.join(tmp, "resumen.json")
        r = ejecutar("exportar", documento, "--directorio", ktemp, "--resumen-json", resumen_json)
        comprobar(r.returncode == 0, f"exportar: código {r.returncode}, stderr {r.stderr!r}")
        comprobar(r.stdout.startswith("Proceso finalizado\n"), f"exportar: salida {r.stdout!r}")
        comprobar(r.stderr == "", f"exportar: sin terminal no hay avance, stderr {r.stderr!r}")
        # The seven tables with the note of where they came from, the set they replaced (none: kept
        # for undoing the run) and the log.
        comprobar(sorted(os.listdir(ktemp)) ==
                  sorted([t + ".DBF" for t in CAMPOS] +
                         [".puentia-anterior-000001", ".puentia.origen", ".puentia.turno",
                          "puentia.log"]),
                  f"archivos en la carpeta: {sorted(os.listdir(ktemp))}")
        comprobar("puentia-cli deshacer" not in r.stdout,
                  f"exportar a una carpeta vacía no guarda tablas anteriores: {r.stdout!r}")

        tablas = esperado(ET.parse(documento).getroot())
        for tabla, campos in CAMPOS.items():
            dbf = leer(ktemp, tabla)
            comprobar([(c.name, c.type, c.length) for c in dbf.fields] == campos,
                      f"{tabla}: campos {[(c.name, c.type, c.length) for c in dbf.fields]}")
            leidos = [list(r.values()) for r in dbf.records]
            comprobar(leidos == tablas[tabla],
                      f"{tabla}: registros\n  leídos   {leidos}\n  esperados {tablas[tabla]}")
            comprobar(f"  {tabla}" in r.stdout and str(len(leidos)) in r.stdout,
                      f"resumen sin {tabla}: {r.stdout!r}")

        # The summary for scripts: records per table as the tables hold them, every row of every
        # list read, and nothing to look at in the example school.
        with open(resumen_json, encoding="utf-8") as f:
            resumen = json.load(f)
        comprobar(resumen["registros"] == {t: len(leer(ktemp, t).records) for t in CAMPOS},
                  f"resumen JSON, registros: {resumen['registros']}")
        raiz = ET.parse(documento).getroot()
        for cuenta in resumen["cuentas"]:
            comprobar(cuenta["leidas"] == len(filas(raiz, cuenta["lista"]))
                      and cuenta["leidas"] == cuenta["con_registro"] + cuenta["omitidas"],
                      f"resumen JSON, cuenta: {cuenta}")
        comprobar(not resumen["hay_problemas"]
                  and {p["motivo"] for p in resumen["partidas"]} == {"codigo_repetido"},
                  f"resumen JSON, partidas: {resumen['partidas'][:3]}")

        # Spot checks that do not rest on the model above.
        asignomt = [(r["CODLARGO"], r["COD"]) for r in leer(ktemp, "ASIGNOMT").records]
        comprobar({("MATEMATI", "MATE"), ("MATEAPLI", "MAT1"), ("MATEMATI", "MAT2")}
                  <= set(asignomt), f"códigos de materia: {asignomt}")
        asigt = [dict(r) for r in leer(ktemp, "ASIGT").records]
        aplicadas = {r["CASIG"] for r in asigt if r["CLAVECURSO"] == "60004" and r["HORAS"] == 4.0
                     and r["SESIONES"] == "1111" and r["TAREA"] == "156"}
        comprobar("MAT1" in aplicadas, f"ASIGT de Matemáticas Aplicadas: {aplicadas}")
        comprobar({r["TAREA"] for r in asigt} == {"156", "281", "286"}, "códigos de tarea")
        comprobar(len(asigt) == 60, f"ASIGT: {len(asigt)} registros")
        aulas = {r["NOMBRE"]: r["ABREV"] for r in leer(ktemp, "AULAT").records}
        comprobar(aulas.get("Gimnasio") == "1020" and aulas.get("Aula de Música") == "MUS",
                  f"aulas: {aulas}")
        profesores = [r["ABREV"] for r in leer(ktemp, "PROFT").records]
        comprobar(len(profesores) == 20 and "VRIÑ" in profesores, f"profesores: {profesores}")
        tramos = [dict(r) for r in leer(ktemp, "DIASHORAST").records]
        comprobar(len(tramos) == 49, f"DIASHORAST: {len(tramos)} registros")
        comprobar([(t["DIHO"], t["TEXTOHOR"], t["HORADESDE"], t["MINUTOS"]) for t in tramos[21:22]]
                  == [("14", "Recreo", "11:15", "30")], f"cuarto tramo: {tramos[21]}")

        # Letters windows-1252 lacks are stored as the closest ones it has, as Windows does.
        with open(documento, encoding="utf-8") as f:
            texto = f.read()
        polaco = os.path.join(tmp, "polaco.xml")
        with open(polaco, "w", encoding="utf-8") as f:
            f.write(texto.replace("Fernández López, Álvaro", "Wójcik, Łukasz Żółć", 1))
        otra = os.path.join(tmp, "OTRA")
        os.mkdir(otra)
        r = ejecutar("exportar", polaco, "--directorio", otra)
        nombres = [r["NOMBRE"] for r in leer(otra, "PROFT").records] if r.returncode == 0 else []
        comprobar("Wójcik, Lukasz Zólc" in nombres, f"letras sustituidas: {r.stderr!r} {nombres}")

        # A bad document is refused and the tables stay byte for byte as they were.
        antes = contenido(ktemp)
        malo = os.path.join(tmp, "malo.xml")
        with open(documento, encoding="utf-8") as f:
            texto = f.read()
        with open(malo, "w", encoding="utf-8") as f:
            f.write(texto.replace("<salida>240</salida>", "<salida>4 horas</salida>", 1))
        r = ejecutar("exportar", malo, "--directorio", ktemp, "--resumen-json", resumen_json)
        comprobar(r.returncode == 1 and "MATERIAS" in r.stderr and "4 horas" in r.stderr,
                  f"documento malo: código {r.returncode}, stderr {r.stderr!r}")
        with open(resumen_json, encoding="utf-8") as f:
            comprobar(json.load(f) == {"orden": "exportar", "error": r.stderr.strip()},
                      "documento malo: el resumen JSON no dice el error")
        comprobar(r.stdout == "", f"documento malo: salida {r.stdout!r}")
        comprobar(contenido(ktemp) == antes, "documento malo: la carpeta ha cambiado")
        with open(os.path.join(ktemp, "puentia.log"), encoding="utf-8") as f:
            ultima = f.read().splitlines()[-1].split(" | ")
        comprobar(ultima[1:4] == ["exportar", malo, "fallida"] and "4 horas" in ultima[5],
                  f"documento malo: registro {ultima}")

        # On a terminal each step shows on one line rewritten in place, cleared at the end.
        terminal = os.path.join(tmp, "TERMINAL")
        os.mkdir(terminal)
        codigo, visto = errores_en_terminal("exportar", documento, "--directorio", terminal)
        pasos = [p.strip() for p in visto.split("\r") if p.strip()]
        comprobar(codigo == 0 and pasos == ["Leyendo el documento…", "Paso 1 de 6: materias",
                                            "Paso 2 de 6: profesores", "Paso 3 de 6: aulas",
                                            "Paso 4 de 6: cursos y grupos",
                                            "Paso 5 de 6: asignaciones",
                                            "Paso 6 de 6: intervalos"] and visto.endswith("\r")
                  and "\n" not in visto, f"avance en un terminal: código {codigo}, {visto!r}")

        r = ejecutar("exportar", os.path.join(tmp, "no-existe.xml"), "--directorio", ktemp)
        ausente = os.path.join(tmp, "no-existe.xml")
        comprobar(r.returncode == 1 and r.stderr.strip() == f'No existe el documento "{ausente}".',
                  f"documento ausente: código {r.returncode}, stderr {r.stderr!r}")
        comprobar(contenido(ktemp) == antes, "documento ausente: la carpeta ha cambiado")

        # A summary that could not be written is known before anything changes: the run fails
        # whole, and the status says so.
        r = ejecutar("exportar", polaco, "--directorio", ktemp,
                     "--resumen-json", os.path.join(tmp, "no-hay", "r.json"))
        comprobar(r.returncode == 1 and "No se podrá escribir el resumen" in r.stderr
                  and contenido(ktemp) == antes,
                  f"resumen JSON sin carpeta: código {r.returncode}, stderr {r.stderr!r}")

        r = ejecutar("exportar", documento, "--directorio", os.path.join(tmp, "NOHAY"))
        comprobar(r.returncode == 1 and r.stderr and not os.path.exists(os.path.join(tmp, "NOHAY")),
                  f"carpeta ausente: código {r.returncode}, stderr {r.stderr!r}")

        # A usage error says what is wrong and where to look, in two lines, before any work: the
        # working folder (its log too) and the folder of the document stay as they were. The
        # summary for scripts never takes the place of the document, its result, a table or
        # anything of the working folder, written as it is or through links, nor goes to what is
        # not a regular file.
        tuberia = os.path.join(tmp, "tuberia")
        os.mkfifo(tuberia)
        # The device through a link: should the check ever fail, the summary replaces the link,
        # never the device itself.
        nulo = os.path.join(tmp, "nulo.json")
        os.symlink("/dev/null", nulo)
        enlace = os.path.join(tmp, "enlace.json")
        os.symlink(documento, enlace)
        vexlora = os.path.join(tmp, "VEXLORA")
        os.symlink(ktemp, vexlora)
        resultado = os.path.join(tmp, "ResultadoQuimbarinstituto.xml")
        solo_uso = "Para ver cómo se usa: puentia-cli --help"

        def no(ruta, porque):
            return f'El resumen no se puede escribir en "{ruta}": {porque}'

        dentro = f'está dentro de la carpeta de trabajo "{ktemp}", que es de las tablas.'
        anterior = os.path.join(ktemp, ".puentia-anterior-000001")
        for argumentos, que in (
                (["exportar"], "Falta el documento."),
                (["exportar", "a.xml", "b.xml"], "Sobra el argumento «b.xml»."),
                (["deshacer", "--resumen-json", "r.json"],
                 "--resumen-json no se puede usar con deshacer."),
                (["exportar", "a.xml", "--directorio"], "Falta la carpeta tras --directorio."),
                (["exportar", "a.xml", "--nada"], "La opción «--nada» no existe."),
                (["deshacer", "--conjunto"],
                 "Falta el número del juego de tablas tras --conjunto (1 es el más reciente)."),
                (["deshacer", "--conjunto", "--lista"],
                 "Falta el número del juego de tablas tras --conjunto (1 es el más reciente)."),
                *[(["deshacer", "--conjunto", n],
                   f"«{n}» no es un número de juego válido tras --conjunto: es 1 o más (1 es el "
                   "más reciente).") for n in ("0", "x", "-1")],
                (["deshacer", "--conjunto", "1", "--conjunto", "2"],
                 "--conjunto se ha dado dos veces: dé el número una sola vez."),
                (["exportar", documento, "--directorio", ktemp, "--directorio", ktemp],
                 "--directorio se ha dado dos veces: dé la carpeta una sola vez."),
                (["exportar", documento, "--directorio", ktemp, "--resumen-json",
                  os.path.join(tmp, "a.json"), f"--resumen-json={os.path.join(tmp, 'b.json')}"],
                 "--resumen-json se ha dado dos veces: dé el archivo una sola vez."),
                (["--version", "extra"], "Sobra el argumento «extra»: --version va sola."),
                (["exportar", documento, "--version"],
                 "Sobra el argumento «exportar»: --version va sola."),
                (["exportar", documento, "--directorio", ktemp, "--resumen-json", ""],
                 "Falta el nombre del archivo tras --resumen-json."),
                (["exportar", documento, "--directorio", ktemp, "--resumen-json="],
                 "Falta el nombre del archivo tras --resumen-json."),
                (["exportar", documento, "--directorio", ktemp, "--resumen-json", documento],
                 no(documento, "es el documento de intercambio.")),
                (["comprobar", documento, "--directorio", ktemp, "--resumen-json",
                  os.path.join(ktemp, "..", "instituto.xml")],
                 no(os.path.join(ktemp, "..", "instituto.xml"), "es el documento de intercambio.")),
                (["exportar", documento, "--directorio", ktemp, "--resumen-json", enlace],
                 no(enlace, "es el documento de intercambio.")),
                (["importar", documento, "--directorio", ktemp, "--resumen-json", resultado],
                 no(resultado, f'es el documento de resultado de "{documento}".')),
                (["exportar", documento, "--directorio", ktemp, "--resumen-json",
                  os.path.join(ktemp, "PROFT.DBF")],
                 no(os.path.join(ktemp, "PROFT.DBF"), "es una tabla (.DBF o .MDX).")),
                (["importar", documento, "--directorio", ktemp, "--resumen-json",
                  os.path.join(ktemp, "SOLUC.DBF")],
                 no(os.path.join(ktemp, "SOLUC.DBF"), "es una tabla (.DBF o .MDX).")),
                (["comprobar", documento, "--directorio", ktemp, "--resumen-json",
                  os.path.join(tmp, "copia.dbf")],
                 no(os.path.join(tmp, "copia.dbf"), "es una tabla (.DBF o .MDX).")),
                (["exportar", documento, "--directorio", ktemp, "--resumen-json",
                  os.path.join(ktemp, "puentia.log")],
                 no(os.path.join(ktemp, "puentia.log"), dentro)),
                (["exportar", documento, "--directorio", ktemp, "--resumen-json",
                  os.path.join(anterior, "resumen.json")],
                 no(os.path.join(anterior, "resumen.json"), dentro)),
                (["exportar", documento, "--directorio", ktemp, "--resumen-json",
                  os.path.join(vexlora, "resumen.json")],
                 no(os.path.join(vexlora, "resumen.json"), dentro)),
                (["exportar", documento, "--directorio", ktemp, "--resumen-json", anterior],
                 no(anterior, "es una carpeta, no un archivo.")),
                (["exportar", documento, "--directorio", ktemp, "--resumen-json", tmp],
                 no(tmp, "es una carpeta, no un archivo.")),
                *[(["exportar", documento, "--directorio", ktemp, "--resumen-json", ruta],
                   no(ruta, "no es un archivo normal (es un dispositivo, una tubería o algo "
                            "parecido).")) for ruta in (nulo, tuberia)]):
            antes_del_uso = contenido(ktemp, con_registro=True), sorted(os.listdir(tmp))
            with open(documento, "rb") as f:
                intercambio = f.read()
            r = ejecutar(*argumentos)
            comprobar(r.returncode == 2 and r.stdout == "" and
                      r.stderr == que + "\n" + solo_uso + "\n",
                      f"uso {argumentos}: código {r.returncode}, stderr {r.stderr!r}")
            with open(documento, "rb") as f:
                comprobar((contenido(ktemp, con_registro=True), sorted(os.listdir(tmp))) ==
                          antes_del_uso and f.read() == intercambio,
                          f"uso {argumentos}: algo ha cambiado")

        # A dry run: 0 for a document that would go through, 1 for one that would be refused,
        # and the working folder, log included, as it was.
        # Its summary for scripts says what its text says: the records of each table now and
        # after, and the codes that would appear or disappear.
        todo = contenido(ktemp, con_registro=True)
        registros = {t: len(leer(ktemp, t).records) for t in CAMPOS}
        r = ejecutar("comprobar", polaco, "--directorio", ktemp, "--resumen-json", resumen_json)
        comprobar(r.returncode == 0 and "  PROFT       20 -> 20\n" in r.stdout
                  and "Profesores (PROFT.ABREV): sin cambios.\n" in r.stdout,
                  f"comprobar: código {r.returncode}, salida {r.stdout!r}, stderr {r.stderr!r}")
        with open(resumen_json, encoding="utf-8") as f:
            resumen = json.load(f)
        comprobar(resumen["orden"] == "comprobar" and resumen["registros"] == registros
                  and {t["nombre"]: (t["ahora"], t["despues"]) for t in resumen["tablas"]}
                  == {t: (n, n) for t, n in registros.items()}
                  and all(c["aparecen"] == c["desaparecen"] == [] for c in resumen["codigos"])
                  and len(resumen["codigos"]) == 3,
                  f"comprobar, resumen JSON: {resumen.get('orden')} {resumen.get('tablas')} "
                  f"{resumen.get('codigos')}")
        vacia = os.path.join(tmp, "VACIA")
        os.mkdir(vacia)
        r = ejecutar("comprobar", documento, "--directorio", vacia, "--resumen-json", resumen_json)
        with open(resumen_json, encoding="utf-8") as f:
            resumen = json.load(f)
        codigos = {(c["tabla"], c["campo"]): (c["aparecen"], c["desaparecen"])
                   for c in resumen["codigos"]}
        comprobar(r.returncode == 0 and "  PROFT       (no hay tabla) -> 20\n" in r.stdout
                  and {t["nombre"]: (t["ahora"], t["despues"]) for t in resumen["tablas"]}
                  == {t: (None, n) for t, n in registros.items()}
                  and codigos[("PROFT", "ABREV")]
                  == (list(dict.fromkeys(p["ABREV"] for p in leer(ktemp, "PROFT").records)), [])
                  and codigos[("GRUPOST", "ABREV")]
                  == (list(dict.fromkeys(g["ABREV"] for g in leer(ktemp, "GRUPOST").records)), [])
                  and codigos[("ASIGNOMT", "COD")]
                  == (list(dict.fromkeys(m["COD"] for m in leer(ktemp, "ASIGNOMT").records)), []),
                  f"comprobar en una carpeta vacía: código {r.returncode}, salida {r.stdout!r}, "
                  f"resumen JSON {resumen.get('tablas')} {codigos}")
        comprobar(os.listdir(vacia) == [], "comprobar ha escrito en la carpeta vacía")
        r = ejecutar("comprobar", malo, "--directorio", ktemp)
        comprobar(r.returncode == 1 and "4 horas" in r.stderr and r.stdout == "",
                  f"comprobar malo: código {r.returncode}, stderr {r.stderr!r}")
        comprobar(contenido(ktemp, con_registro=True) == todo, "comprobar: la carpeta ha cambiado")

        # exportar A, exportar B, deshacer: the tables of after A, byte for byte.
        tablas_a = {t: v for t, v in contenido(ktemp).items() if t.endswith(".DBF") and "/" not in t}
        r = ejecutar("exportar", polaco, "--directorio", ktemp)
        comprobar(r.returncode == 0 and "puentia-cli deshacer" in r.stdout,
                  f"exportar B: código {r.returncode}, salida {r.stdout!r}")
        despues_b = contenido(ktemp)
        # While the timetabler holds a table, the undo changes nothing.
        with open(os.path.join(ktemp, "PROFT.DBF"), "rb") as retenida:
            fcntl.flock(retenida, fcntl.LOCK_SH)
            r = ejecutar("deshacer", "--directorio", ktemp)
        comprobar(r.returncode == 1 and "en uso" in r.stderr and contenido(ktemp) == despues_b,
                  f"deshacer con PROFT en uso: código {r.returncode}, stderr {r.stderr!r}")
        r = ejecutar("deshacer", "--lista", "--directorio", ktemp)
        # Each set is named by what it holds: the first run's tables, then none.
        comprobar(r.returncode == 0 and f'\n  1. Tablas de "{documento}", exportado el ' in r.stdout
                  and "\n  2. " in r.stdout and "no había tablas" in r.stdout,
                  f"deshacer --lista: código {r.returncode}, salida {r.stdout!r}")
        r = ejecutar("deshacer", "--directorio", ktemp)
        comprobar(r.returncode == 0 and polaco in r.stdout,
                  f"deshacer: código {r.returncode}, salida {r.stdout!r}, stderr {r.stderr!r}")
        tablas = {t: v for t, v in contenido(ktemp).items() if t.endswith(".DBF") and "/" not in t}
        comprobar(tablas == tablas_a, f"deshacer: {sorted(contenido(ktemp))}")
        # The undo kept what it replaced: undoing it again puts the second run's tables back.
        r = ejecutar("deshacer", "--lista", "--directorio", ktemp)
        comprobar(r.returncode == 0 and "(apartadas al deshacer el " in r.stdout,
                  f"deshacer --lista tras deshacer: salida {r.stdout!r}")
        # Back to before the first run, by number: no table left.
        r = ejecutar("deshacer", "--conjunto", "2", "--directorio", ktemp)
        visibles = sorted(n for n in os.listdir(ktemp) if not n.startswith("."))
        comprobar(r.returncode == 0 and visibles == ["puentia.log"],
                  f"segundo deshacer: código {r.returncode}, {sorted(os.listdir(ktemp))}")
        r = ejecutar("deshacer", "--conjunto", "3", "--directorio", ktemp)
        comprobar(r.returncode == 1 and "hay 2, del 1 (el más reciente) al 2" in r.stderr,
                  f"tercer deshacer: código {r.returncode}, stderr {r.stderr!r}")

        # One line per run but the dry runs, failed ones included; a run refused before it began
        # (its summary could not be written) is not one.
        with open(os.path.join(ktemp, "puentia.log"), encoding="utf-8") as f:
            ordenes = [linea.split(" | ")[1:4:2] for linea in f.read().splitlines()]
        comprobar(ordenes == [["exportar", "correcta"], ["exportar", "fallida"],
                              ["exportar", "fallida"],
                              ["exportar", "correcta"],
                              ["deshacer", "fallida"], ["deshacer", "correcta"],
                              ["deshacer", "correcta"], ["deshacer", "fallida"]],
                  f"registro: {ordenes}")

        # A log that cannot be written is said; the run stands as it ended.
        sin_registro = os.path.join(tmp, "sin-registro")
        os.makedirs(os.path.join(sin_registro, "puentia.log"))
        r = ejecutar("exportar", documento, "--directorio", sin_registro)
        comprobar(r.returncode == 0 and "no se pudo anotar esta ejecución en el registro" in r.stderr
                  and os.path.exists(os.path.join(sin_registro, "PROFT.DBF")),
                  f"exportar sin registro: código {r.returncode}, stderr {r.stderr!r}")

    for fallo in fallos:
        print("FALLO:", fallo)
    return 1 if fallos else 0


if __name__ == "__main__":
    sys.exit(main())
