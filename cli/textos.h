// Every text the batch command writes of its own, in one place: how it is used, what is wrong
// with a command line, and the lines around the core's summaries. Texts are UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace puentia::consola {

// The help, up to the default working folder, which follows it, then kUsoOpciones.
inline constexpr std::string_view kUso =
    "Uso: puentia-cli exportar DOCUMENTO [--directorio CARPETA] [--resumen-json ARCHIVO]\n"
    "     puentia-cli importar DOCUMENTO [--directorio CARPETA] [--resumen-json ARCHIVO]\n"
    "     puentia-cli comprobar DOCUMENTO [--directorio CARPETA] [--resumen-json ARCHIVO]\n"
    "     puentia-cli deshacer [--lista | --conjunto N] [--directorio CARPETA]\n"
    "\n"
    "  exportar   lleva el documento de intercambio de Dalmora a las tablas de Vexlora\n"
    "             (ASIGNOMT, PROFT, AULAT, CURSOST, GRUPOST, ASIGT, DIASHORAST).\n"
    "  importar   escribe, junto al documento, el resultado ResultadoQuimbar<DOCUMENTO>\n"
    "             con el horario de la tabla SOLUC.\n"
    "  comprobar  dice qué haría exportar, sin cambiar nada: el resumen, los registros\n"
    "             de cada tabla antes y después, y los códigos que aparecerían o\n"
    "             desaparecerían; termina con 0 si el documento pasaría y 1 si no.\n"
    "  deshacer   devuelve las tablas a como estaban antes del último exportar y guarda\n"
    "             las que sustituye: otra vez, las vuelve a poner (se guardan cinco juegos).\n"
    "             --lista los muestra, numerados; --conjunto N devuelve el juego N.\n"
    "\n"
    "  Cada orden, salvo comprobar, anota una línea en puentia.log, en la carpeta de trabajo.\n"
    "\n"
    "  --directorio CARPETA    carpeta de trabajo de Vexlora (por defecto: ";
// After the default working folder: the options, with the default wait `espera` in seconds.
inline std::string UsoOpciones(long long espera) {
  // Finishes the help that kUso leaves open after "(por defecto: ": the leading ")" closes that
  // parenthesis, so the caller prints kUso, then the default folder, then this text. `espera` goes
  // in through std::to_string; for example, 30 gives "(por defecto, 30)".
  return ")\n"
         "  --resumen-json ARCHIVO  escribe además el resumen de la orden en ARCHIVO, en JSON\n"
         "  --espera SEGUNDOS       cuánto esperar si otra ejecución de Puentia está usando la\n"
         "                          carpeta de trabajo (por defecto, " +
         std::to_string(espera) +
         "); después, termina con 1\n"
         "  --help, /?              muestra esta ayuda\n"
         "  --version               muestra la versión\n";
}
// Under a usage error on a terminal.
inline constexpr std::string_view kVerUso = "\nPara ver cómo se usa: puentia-cli --help\n";

// A text the user wrote, as usage errors quote it.
inline std::string Citado(std::string_view texto) {
  // Wraps the text in « and », so an empty argument still shows as a visible «».
  return "«" + std::string(texto) + "»";
}

// What is wrong with a command line.
inline constexpr std::string_view kEsperaDosVeces =
    "--espera se ha dado dos veces: dé los segundos una sola vez.";
// The accepted range, 0 to 86400 seconds, is stated in the text itself.
inline constexpr std::string_view kEsperaMala =
    "Tras --espera van los segundos que esperar a otra ejecución de Puentia, de 0 a 86400.";
inline constexpr std::string_view kConjuntoDosVeces =
    "--conjunto se ha dado dos veces: dé el número una sola vez.";
// Sets are numbered from 1, the most recent, and the same rule is repeated in ConjuntoMalo and
// kJuegosGuardados.
inline constexpr std::string_view kFaltaConjunto =
    "Falta el número del juego de tablas tras --conjunto (1 es el más reciente).";
inline std::string ConjuntoMalo(std::string_view numero) {
  // The user's text is quoted as given; for example, "0" gives «0» no es un número de juego
  // válido…
  return Citado(numero) +
         " no es un número de juego válido tras --conjunto: es 1 o más (1 es el más reciente).";
}
// The generic form for a repeated option; `que` is what to give once. For example,
// ("--directorio", "la carpeta") gives "--directorio se ha dado dos veces: dé la carpeta una sola
// vez."
inline std::string OpcionDosVeces(std::string_view opcion, std::string_view que) {
  return std::string(opcion) + " se ha dado dos veces: dé " + std::string(que) + " una sola vez.";
}
// The argument order is the reverse of OpcionDosVeces: the missing thing comes first, then the
// option. For example, ("el nombre", "--directorio") gives "Falta el nombre tras --directorio."
inline std::string FaltaTras(std::string_view que, std::string_view opcion) {
  return "Falta " + std::string(que) + " tras " + std::string(opcion) + ".";
}
inline std::string OpcionQueNoExiste(std::string_view opcion) {
  return "La opción " + Citado(opcion) + " no existe.";
}
inline constexpr std::string_view kFaltaOrden =
    "Falta la orden: exportar, importar, comprobar o deshacer.";
inline std::string OrdenQueNoExiste(std::string_view orden) {
  return "La orden " + Citado(orden) +
         " no existe: las órdenes son exportar, importar, comprobar y deshacer.";
}
// Sobra and SobraConVersion differ only in the reason added after the quoted argument.
inline std::string Sobra(std::string_view argumento) {
  return "Sobra el argumento " + Citado(argumento) + ".";
}
inline std::string SobraConVersion(std::string_view argumento) {
  return "Sobra el argumento " + Citado(argumento) + ": --version va sola.";
}
inline constexpr std::string_view kFaltaDocumento = "Falta el documento.";
inline constexpr std::string_view kResumenConDeshacer =
    "--resumen-json no se puede usar con deshacer.";
inline constexpr std::string_view kListaYConjunto =
    "--lista y --conjunto no se pueden usar a la vez.";
inline constexpr std::string_view kListaSinDeshacer =
    "--lista y --conjunto solo se pueden usar con deshacer.";
inline constexpr std::string_view kFaltaResumen =
    "Falta el nombre del archivo tras --resumen-json.";

// Where the summary for scripts cannot go, before the run (the reasons follow ": "), and a
// failure to write it, before and after it.
inline constexpr std::string_view kResumenNoAqui = "El resumen no se puede escribir en ";
inline constexpr std::string_view kEsCarpeta = "es una carpeta, no un archivo.";
inline constexpr std::string_view kNoEsArchivoNormal =
    "no es un archivo normal (es un dispositivo, una tubería o algo parecido).";
inline constexpr std::string_view kEsElDocumento = "es el documento de intercambio.";
// Ends in "de ", so the name of the exchange document has to follow it.
inline constexpr std::string_view kEsElResultadoDe = "es el documento de resultado de ";
inline constexpr std::string_view kEsUnaTabla = "es una tabla (.DBF o .MDX).";
// `carpeta` is put in as it is, with no quotes.
inline std::string DentroDeLaCarpeta(const std::string& carpeta) {
  return "está dentro de la carpeta de trabajo " + carpeta + ", que es de las tablas.";
}
// kNoSePodraEscribir is used before the run and kNoSePudoEscribir after it. kAvisoCompletada can
// go in front of the second, so the reader knows the command itself finished.
inline constexpr std::string_view kNoSePodraEscribir = "No se podrá escribir el resumen en ";
inline constexpr std::string_view kNoSePudoEscribir = "No se pudo escribir el resumen en ";
inline constexpr std::string_view kAvisoCompletada = "Aviso: la orden se ha completado. ";

// The lines around a command's own output.
inline constexpr std::string_view kJuegosGuardados =
    "Juegos de tablas guardados (1 es el más reciente; \"puentia-cli deshacer "
    "--conjunto N\" devuelve el juego N):\n";
inline constexpr std::string_view kSePuedeExportar =
    "El documento se puede exportar: nada ha cambiado todavía.\n";
// For example, ("Esperando", 30) gives "Esperando (hasta 30 s)…" and a newline; the ellipsis is
// one UTF-8 character, not three dots.
inline std::string Esperando(std::string_view paso, long long segundos) {
  return std::string(paso) + " (hasta " + std::to_string(segundos) + " s)…\n";
}
// Only a prefix for the text of an error that no other message covers.
inline constexpr std::string_view kErrorInesperado = "Error inesperado: ";

}  // namespace puentia::consola
