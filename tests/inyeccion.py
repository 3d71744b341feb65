"""Fails the system calls of whole runs of puentia-cli, one at a time, with strace.

For exportar, deshacer and importar, each call of newfstatat, rename, unlink, fsync and getdents64
in turn fails with EIO; each rename in turn kills the run instead, and another command comes
next. Whatever happens, once the next command has put the working folder in order, its seven
tables are exactly one whole set (the old or the new), the exit status says which, the kept sets
are those the runs said they kept, and an importar leaves its whole result or none.

Usage: inyeccion.py PUENTIA_CLI PUENTIA_HORARIO RAIZ_DEL_PROYECTO
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

CLI, HORARIO, RAIZ = sys.argv[1], sys.argv[2], pathlib.Path(sys.argv[3])
EJEMPLO = RAIZ / "examples" / "instituto.xml"
TABLAS = ["ASIGNOMT", "PROFT", "AULAT", "CURSOST", "GRUPOST", "ASIGT", "DIASHORAST"]
LLAMADAS = ["newfstatat", "rename", "unlink", "fsync", "getdents64"]

fallos = []


def ejecutar(*argumentos, inyectar=None):
    orden = [CLI, *map(str, argumentos)]
    if inyectar:
        llamada, efecto, cuando = inyectar
        orden = ["strace", "-f", "-qq", "-o", os.devnull, "-e", f"trace={llamada}",
                 "-e", f"inject={llamada}:{efecto}:when={cuando}", *orden]
    return subprocess.run(orden, capture_output=True, text=True, encoding="utf-8")


def cuantas(llamada, *argumentos, preparar):
    """How many calls of `llamada` a clean run makes."""
    carpeta = preparar()
    traza = carpeta.parent / "traza"
    subprocess.run(["strace", "-f", "-qq", "-o", str(traza), "-e", f"trace={llamada}", CLI,
                    *map(str, argumentos)], capture_output=True, check=True)
    return sum(1 for linea in traza.read_text().splitlines() if f"{llamada}(" in linea)


def tablas(carpeta):
    """The seven tables without the date their headers hold (bytes 1 to 3)."""
    estado = {}
    for t in TABLAS:
        archivo = carpeta / f"{t}.DBF"
        if archivo.exists():
            datos = archivo.read_bytes()
            estado[t] = datos[:1] + datos[4:]
    return estado


def conjuntos(carpeta):
    return sorted(p.name for p in carpeta.iterdir() if p.name.startswith(".puentia-anterior-")
                  and (p / "DESCRIPCION").exists())


def privadas(carpeta):
    return [p.name for p in carpeta.iterdir()
            if p.name.startswith(".puentia-") and not p.name.startswith(".puentia-anterior")]


def main():
    with tempfile.TemporaryDirectory(prefix="puentia-inyeccion-") as tmp:
        tmp = pathlib.Path(tmp)
        documento = tmp / "instituto.xml"
        shutil.copyfile(EJEMPLO, documento)
        # An earlier year of the school: a teacher left since.
        texto = EJEMPLO.read_text(encoding="utf-8")
        otro = tmp / "otro.xml"
        otro.write_text(texto.replace("Fernández López, Álvaro", "Fernández López, Álvaro José"),
                        encoding="utf-8")
        rechazado = tmp / "rechazado.xml"
        rechazado.write_text("<OTRO/>", encoding="utf-8")

        # The states each sweep starts from, made once: after exporting the other document, after
        # exporting both, and after exporting this one with its timetable.
        def hecho(nombre, *ordenes):
            carpeta = tmp / nombre
            carpeta.mkdir()
            for orden in ordenes:
                r = ejecutar(*orden, "--directorio", carpeta)
                assert r.returncode == 0, (orden, r.stderr)
            return carpeta

        uno = hecho("uno", ["exportar", otro])
        dos = hecho("dos", ["exportar", otro], ["exportar", documento])
        con_horario = hecho("con-horario", ["exportar", documento])
        subprocess.run([HORARIO, con_horario], check=True, capture_output=True)
        viejas, nuevas = tablas(uno), tablas(dos)
        assert viejas != nuevas

        trabajo = tmp / "KTEMP"

        def desde(estado):
            def preparar():
                if trabajo.exists():
                    shutil.rmtree(trabajo)
                shutil.copytree(estado, trabajo)
                for resto in tmp.glob("ResultadoQuimbar*"):
                    resto.unlink()
                for resto in tmp.glob(".ResultadoQuimbar*"):
                    resto.unlink()
                return trabajo
            return preparar

        # Whole runs, each with one call failing or killing it, then the next command.
        casos = [
            ("exportar", ["exportar", documento], desde(uno),
             lambda ok: (nuevas, 2) if ok else (viejas, 1)),
            ("deshacer", ["deshacer"], desde(dos),
             lambda ok: (viejas, 2) if ok else (nuevas, 2)),
        ]
        for nombre, orden, preparar, esperado in casos:
            for llamada in LLAMADAS:
                total = cuantas(llamada, *orden, "--directorio", trabajo, preparar=preparar)
                for n in range(1, total + 1):
                    for efecto in (["error=EIO"] + (["signal=KILL"] if llamada == "rename" else [])):
                        preparar()
                        r = ejecutar(*orden, "--directorio", trabajo,
                                     inyectar=(llamada, efecto, n))
                        muerto = efecto == "signal=KILL"
                        donde = f"{nombre}, {llamada} {n} de {total} ({efecto})"
                        if r.returncode == 127 and "loading shared libraries" in r.stderr:
                            continue  # the system's loader failed: the program never ran
                        if not muerto and r.returncode not in (0, 1):
                            fallos.append(f"{donde}: código {r.returncode}, {r.stderr!r}")
                            continue
                        # The dry run says a dead run's mix is pending rather than report it.
                        if any((trabajo / p / "DIARIO").exists() for p in privadas(trabajo)):
                            c = ejecutar("comprobar", documento, "--directorio", trabajo)
                            if c.returncode != 1 or "se interrumpió" not in c.stderr:
                                fallos.append(f"{donde}: comprobar {c.returncode}, {c.stderr!r}")
                        # The next command puts the folder in order first, even refusing.
                        ejecutar("exportar", rechazado, "--directorio", trabajo)
                        if muerto:
                            ok = tablas(trabajo) == esperado(True)[0]
                        else:
                            ok = r.returncode == 0
                        quedan, sets = esperado(ok)
                        if tablas(trabajo) != quedan:
                            fallos.append(f"{donde}: código {r.returncode}, las tablas no son "
                                          f"un juego entero; {r.stderr!r}")
                        elif len(conjuntos(trabajo)) != sets:
                            fallos.append(f"{donde}: código {r.returncode}, juegos guardados "
                                          f"{conjuntos(trabajo)}; {r.stderr!r}")
                        elif privadas(trabajo):
                            fallos.append(f"{donde}: quedan {privadas(trabajo)}")

        # importar: its whole result or none, and no temporary file once the next has run.
        preparar = desde(con_horario)
        resultado = tmp / "ResultadoQuimbarinstituto.xml"
        preparar()
        assert ejecutar("importar", documento, "--directorio", trabajo).returncode == 0
        limpio = resultado.read_bytes()
        for llamada in LLAMADAS:
            total = cuantas(llamada, "importar", documento, "--directorio", trabajo,
                            preparar=preparar)
            for n in range(1, total + 1):
                for efecto in (["error=EIO"] + (["signal=KILL"] if llamada == "rename" else [])):
                    preparar()
                    donde = f"importar, {llamada} {n} de {total} ({efecto})"
                    r = ejecutar("importar", documento, "--directorio", trabajo,
                                 inyectar=(llamada, efecto, n))
                    if r.returncode == 127 and "loading shared libraries" in r.stderr:
                        continue  # the system's loader failed: the program never ran
                    hay = resultado.exists()
                    # A run that ended, even failing, leaves no temporary file of its own.
                    dejados = list(tmp.glob(".ResultadoQuimbar*"))
                    if efecto == "error=EIO" and dejados:
                        fallos.append(f"{donde}: la ejecución deja {dejados}")
                    if efecto == "error=EIO" and r.returncode not in (0, 1):
                        fallos.append(f"{donde}: código {r.returncode}")
                    elif efecto == "error=EIO" and (r.returncode == 0) != hay:
                        fallos.append(f"{donde}: código {r.returncode} con resultado {hay}")
                    elif hay and resultado.read_bytes() != limpio:
                        fallos.append(f"{donde}: resultado a medias")
                    ejecutar("importar", documento, "--directorio", trabajo)
                    restos = list(tmp.glob(".ResultadoQuimbar*"))
                    if restos:
                        fallos.append(f"{donde}: quedan {restos}")

    for f in fallos:
        print("FALLO:", f)
    return 1 if fallos else 0


if __name__ == "__main__":
    sys.exit(main())
