#!/usr/bin/env python3
"""Peak memory of the inbound transfer per MiB of document, for documents of one size and three
shapes, all rows of PROFESORES: indented as the synthetic school's document, the same values
unindented, and value elements without text (the most elements per byte).

    python3 bench/formas.py build/puentia-cli [MiB]     # 45 by default: under the 50 MB limit
"""
import os
import subprocess
import sys
import tempfile


def base36(n):
    cifras = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    return "".join(cifras[(n // 36**k) % 36] for k in (3, 2, 1, 0))


def valores(i):
    return (f"E{i:07d}", "2020-09-01", "Nombre Apellido Apellido", base36(i))


# Rows of PROFESORES: every row gives a record, with a code of its own.
def filas(forma):
    i = 0
    while True:
        if forma == "escuela":
            yield ("      <listasal>\n" +
                   "".join(f"        <salida>{v}</salida>\n" for v in valores(i)) +
                   "      </listasal>\n")
        elif forma == "sin sangrar":
            yield "<listasal>" + "".join(f"<salida>{v}</salida>" for v in valores(i)) + "</listasal>"
        else:
            yield "<listasal>" + "<salida/>" * 4 + "</listasal>"
        i += 1


def documento(ruta, forma, mib):
    limite = mib << 20
    with open(ruta, "w", encoding="iso-8859-1") as f:
        f.write('<?xml version="1.0" encoding="ISO-8859-1"?>\n<SERVICIO><SALIDAS>'
                '<listasal seq="PROFESORES">')
        escrito = 0
        for fila in filas(forma):
            if escrito + len(fila) > limite - 100:
                break
            f.write(fila)
            escrito += len(fila)
        f.write("</listasal></SALIDAS></SERVICIO>\n")


def main():
    cli = os.path.abspath(sys.argv[1])
    mib = int(sys.argv[2]) if len(sys.argv) > 2 else 45
    with tempfile.TemporaryDirectory() as carpeta:
        print(f"{'forma':<12} {'MiB':>7} {'pico MiB':>9} {'MiB/MiB':>8}")
        for forma in ("escuela", "sin sangrar", "vacía"):
            ruta = os.path.join(carpeta, "documento.xml")
            documento(ruta, forma, mib)
            trabajo = os.path.join(carpeta, "trabajo")
            os.makedirs(trabajo, exist_ok=True)
            hijo = subprocess.Popen([cli, "exportar", ruta, "--directorio", trabajo],
                                    stdout=subprocess.DEVNULL)
            _, estado, uso = os.wait4(hijo.pid, 0)
            hijo.returncode = os.waitstatus_to_exitcode(estado)
            if hijo.returncode != 0:
                sys.exit(f"{forma}: puentia-cli terminó con el código {hijo.returncode}")
            pico = uso.ru_maxrss
            tam = os.path.getsize(ruta) / 2**20
            print(f"{forma:<12} {tam:7.1f} {pico / 1024:9.1f} {pico / 1024 / tam:8.1f}")


if __name__ == "__main__":
    main()
