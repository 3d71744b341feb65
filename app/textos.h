// Every text the window shows, whichever toolkit draws it, in one place: the controller's
// questions, outcomes and notes, and the main window's captions, menu and help, which
// app/disposicion.h lays out. Texts are UTF-8; paths are quoted as every message quotes them
// (PathText). The toolkits' own dialogs add only their buttons' captions.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/base.h"

namespace puentia::ventana {

inline constexpr std::string_view kTablasGuardadasEnVentana =
    "Las tablas anteriores se han guardado en la carpeta de trabajo; para volver a ellas, elija "
    "\"Deshacer la última exportación\" en el menú de la ventana.";
inline constexpr std::string_view kSinCarpeta =
    "No existe la carpeta de trabajo: elija una en el menú de la ventana (\"Carpeta de "
    "trabajo…\").";
inline constexpr std::string_view kExportarAhora = "¿Desea exportar ahora este documento?";
inline constexpr std::string_view kAbrirCarpetaDeTrabajo = "Abrir la carpeta de trabajo";
inline constexpr std::string_view kAbrirCarpetaDelResultado = "Abrir la carpeta del resultado";
inline constexpr std::string_view kNoSeAbreLaCarpeta =
    "No hay ningún programa que abra la carpeta. Está en (puede copiarlo de aquí):";
inline constexpr std::string_view kNadaGuardado =
    "No hay nada que deshacer: no se ha guardado ningún juego de tablas anterior en esta carpeta "
    "de trabajo.";
inline constexpr std::string_view kElegirDeshacer = "Elija el juego de tablas al que volver:";
inline constexpr std::string_view kDeshecha = "Exportación deshecha.";
inline constexpr std::string_view kErrorInesperado = "Error inesperado: ";
// What could not be done, before why, for an export, an import, a check and an undo.
inline constexpr std::string_view kNoTerminada[] = {
    "No se ha podido terminar la exportación.", "No se ha podido terminar la importación.",
    "No se ha podido terminar la comprobación.", "No se ha podido volver a las tablas guardadas."};

// The bottom panel's lines: the working folder, then where its tables come from.
inline std::string LineaCarpeta(const std::filesystem::path& carpeta, bool existe) {
  return "Carpeta de trabajo:\n" + PathText(carpeta) + (existe ? "" : " (no existe)");
}
inline std::string LineaOrigen(const std::filesystem::path& documento, std::string_view fecha) {
  return "\nTablas de " + PathText(documento.filename()) + ", exportado el " + std::string(fecha);
}
inline constexpr std::string_view kSinOrigen =
    "\nTablas: ninguna exportación anotada en esta carpeta";

// The about box: the program and its version, its licence, the working folder.
inline std::string TextoAcercaDe(std::string_view version, const std::filesystem::path& carpeta,
                                 bool existe) {
  return "Puentia " + std::string(version) +
         "\nLleva los datos del centro de Dalmora a las tablas de Vexlora, y el horario de vuelta."
         "\n\nLicencia: propietaria; todos los derechos reservados por los autores de Puentia."
         "\n\nCarpeta de trabajo: " +
         PathText(carpeta) + (existe ? "" : " (no existe)");
}

// What an export of `documento` changes in `carpeta`, in one line.
inline std::string QueCambiaExportar(const std::filesystem::path& documento,
                                     const std::filesystem::path& carpeta) {
  return "Se rehacen las siete tablas de " + PathText(carpeta) + " con " +
         PathText(documento.filename()) + "; las de ahora se guardan para poder deshacerlo.";
}

// The questions before a command that replaces tables or a file.
inline std::string PreguntaExportar(const std::filesystem::path& documento,
                                    const std::filesystem::path& carpeta) {
  return "¿Desea exportar " + PathText(documento.filename()) + " a Vexlora?\n" +
         QueCambiaExportar(documento, carpeta);
}
inline std::string PreguntaSustituirResultado(const std::filesystem::path& resultado) {
  return "Ya existe el documento de resultado " + PathText(resultado) +
         ".\n¿Desea sustituirlo por el horario que hay ahora en SOLUC?";
}
inline std::string PreguntaImportar(const std::filesystem::path& documento,
                                    const std::filesystem::path& resultado) {
  return "¿Desea importar el horario de Vexlora para " + PathText(documento.filename()) +
         "?\nSe escribe " + PathText(resultado) + ".";
}
inline std::string PreguntaDeshacer(std::string_view guardado,
                                    const std::filesystem::path& carpeta) {
  return "¿Desea volver a las tablas guardadas?\n" + std::string(guardado) +
         "\nLas tablas de ahora en " + PathText(carpeta) +
         " se sustituyen por ellas y se guardan como juego 1.";
}

// The closing message's first line when the summary has `avisos` things to look at, after "Proceso
// finalizado" or "Proceso Terminado".
inline std::string ConAvisos(std::size_t avisos) {
  return ", con " + Counted(avisos, "aviso", "avisos") + " que revisar: vea los detalles.";
}
// A check's outcome.
inline std::string Comprobado(const std::filesystem::path& documento) {
  return "Comprobación de " + PathText(documento) +
         ": no se ha cambiado nada en la carpeta de trabajo.";
}

// The line that ends a summary cut for its box: where the whole is, in `completo`, or (none)
// how to have it again from the batch command `orden`, with the run log `registro`.
inline std::string DondeSigue(const std::filesystem::path& completo, std::string_view orden,
                              const std::filesystem::path& registro) {
  if (!completo.empty()) {
    return "El resumen sigue; está completo en " + PathText(completo) + ".\n";
  }
  return "El resumen sigue; el resumen completo lo da \"puentia-cli " + std::string(orden) +
         "\" con el mismo documento, y cada ejecución queda anotada en " + PathText(registro) +
         ".\n";
}

// The run log from the menu: none yet, one that cannot be read, its head cut, and its title.
inline std::string SinRegistro(const std::filesystem::path& registro) {
  return "Todavía no hay registro en esta carpeta de trabajo: cada orden que cambie sus tablas "
         "quedará anotada en " +
         PathText(registro) + ".";
}
inline std::string RegistroIlegible(const std::filesystem::path& registro, std::string_view causa) {
  return "No se puede leer el registro " + PathText(registro) + ": " + std::string(causa) + ".";
}
inline std::string LineasAnteriores(const std::filesystem::path& registro) {
  return "Las líneas anteriores siguen en " + PathText(registro) + ".";
}
inline std::string TituloRegistro(const std::filesystem::path& registro) {
  return "Registro de la carpeta de trabajo, la última orden al final: " + PathText(registro);
}

// The menu's working-folder entry when the machine's administrator fixed the folder.
inline std::string CarpetaFijadaPorElAdministrador(const std::filesystem::path& carpeta) {
  return "El administrador de este equipo ha fijado la carpeta de trabajo: " + PathText(carpeta) +
         ".\nPara trabajar en otra carpeta, consulte con él.";
}

// ---------------------------------------------------------------------------------------------
// The main window's own texts, which app/disposicion.h lays out: its title, the panels' captions
// and buttons ("&" marks the letter that presses one with Alt), the progress, the file dialog's
// title, the question on closing during a command, the buttons' names for a screen reader and
// their tooltips, the menu's entries and the help.

inline constexpr std::string_view kTextoTitulo =
    "Exportar e importar datos entre Vexlora y Dalmora ";
inline constexpr std::string_view kLeyendaExportar =
    "Transformar datos desde Dalmora hacia Vexlora ";
inline constexpr std::string_view kLeyendaImportar =
    "Transformar datos desde Vexlora hacia Dalmora";
inline constexpr std::string_view kLeyendaVersion = "Puentia V-1.03";
inline constexpr std::string_view kBotonAceptar = "Aceptar";
inline constexpr std::string_view kBotonSalir = "&Salir";
inline constexpr std::string_view kFormatoAvance = "%v de %m";
inline constexpr std::string_view kTextoTituloDialogo = "Archivo XML";
inline constexpr std::string_view kTextoPreguntaEsperar =
    "La orden sigue en marcha y no puede dejarse a medias.\n"
    "¿Desea esperar a que termine y cerrar entonces la ventana?";
inline constexpr std::string_view kNombreExportar = "Exportar a Vexlora";
inline constexpr std::string_view kAyudaExportar =
    "Exportar a Vexlora (Alt+E): elija un documento de Dalmora para rehacer con él las tablas "
    "de Vexlora. También puede soltar aquí un archivo .xml.";
inline constexpr std::string_view kNombreImportar = "Importar desde Vexlora";
inline constexpr std::string_view kAyudaImportar =
    "Importar desde Vexlora (Alt+I): elija el documento de Dalmora para escribir junto a él el "
    "horario de Vexlora. También puede soltar aquí un archivo .xml.";
inline constexpr std::string_view kNombreSalir = "Salir";
inline constexpr std::string_view kAyudaSalir = "Salir (Alt+S): cierra la ventana.";
inline constexpr std::string_view kMenuComprobar = "&Comprobar un documento…";
inline constexpr std::string_view kMenuDeshacer = "&Deshacer la última exportación…";
inline constexpr std::string_view kMenuCarpeta = "Carpeta de &trabajo…";
inline constexpr std::string_view kMenuRegistro = "Abrir el &registro";
inline constexpr std::string_view kMenuResultado = "Abrir la carpeta del res&ultado";
inline constexpr std::string_view kMenuAyuda = "A&yuda";
inline constexpr std::string_view kMenuAcercaDe = "Acerca de &Puentia";
inline constexpr std::string_view kTextoDeAyuda =
    "Exportar a Vexlora (botón de la izquierda, Alt+E): elija el documento que ha dado Dalmora; "
    "con él se rehacen las siete tablas de Vexlora en la carpeta de trabajo. Las tablas que "
    "había se guardan, y \"Deshacer la última exportación\" vuelve a ellas.\n\n"
    "Importar desde Vexlora (botón de la derecha, Alt+I): cuando Vexlora haya hecho el horario, "
    "elija el mismo documento; junto a él se escribe el resultado para Dalmora, "
    "\"ResultadoQuimbar\" seguido de su nombre.\n\n"
    "También puede soltar un archivo .xml sobre el lado de la orden que quiera, o darlo al "
    "abrir el programa. \"Comprobar un documento\" dice qué cambiaría una exportación sin "
    "tocar nada.\n\n"
    "El menú de la ventana (botón derecho, Mayús+F10 o la tecla de menú; en Windows también el "
    "menú del icono de la barra de título o Alt+Espacio) reúne estas órdenes: Comprobar (Ctrl+K), "
    "Deshacer "
    "(Ctrl+Z), Carpeta de trabajo (Ctrl+T), Abrir el registro (Ctrl+L), Abrir la carpeta del "
    "resultado (Ctrl+R), Ayuda (F1).";

}  // namespace puentia::ventana
