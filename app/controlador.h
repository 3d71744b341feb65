// What both windows do with a command, whatever toolkit draws them: choosing the document,
// running the core off the window's thread, the busy state, the focus, the question on closing,
// the closing message and the offers of the window's menu (check a document, undo the last
// export, choose the working folder). Each window implements Vista and forwards its events here;
// the tests drive it through a fake Vista.
//
// Plain C++: no Qt, no Win32. It reaches the system only through the Env it is given, and the
// core only through Nucleo. Texts are UTF-8, and all in app/textos.h.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/disposicion.h"
#include "app/textos.h"
#include "base/base.h"
#include "base/env.h"

namespace puentia::ventana {

// The two commands, by the button that starts them.
enum class Orden {
  Exportar,  // BExportar: Dalmora -> Vexlora
  Importar,  // BImportar: Vexlora -> Dalmora
};

// How a command ended, as the closing message shows it.
struct Cierre {
  // "Proceso finalizado" or "Proceso Terminado", then, when the summary has anything to look at,
  // a line such as "Hay 3 avisos: vea los detalles".
  std::string texto;
  bool aviso = false;    // shown with the warning icon
  std::string detalles;  // the summary, cut when too long (its last line says where the whole is)
  bool desplegada = false;  // the details shown at once (a text to read, not a summary to consult)
  // A second button, captioned `abrir`, that opens `carpeta` (the working folder after an export,
  // the result's after an import); none when `abrir` is empty. "Aceptar" stays the default.
  std::string abrir = {};
  std::filesystem::path carpeta = {};
};

// What a command's core call gave the window.
struct Resultado {
  std::string resumen;              // the summary's text
  std::size_t avisos = 0;           // things in it to look at; 0 for a clean run
  bool tablas_guardadas = false;    // an earlier set of tables was kept for undoing
  std::filesystem::path resultado;  // the result document (outbound command)
  // Where the whole summary was written, when it is too long for a box; else empty.
  std::filesystem::path resumen_completo;
  // What the closing message says first, when the run has something nobody may miss; else empty.
  std::string advertencia = {};
};

// Every call the window makes into the core, in one place. Each throws puentia::Error as the
// core does.
class Nucleo {
 public:
  virtual ~Nucleo() = default;
  // The commands, noted in the working folder's run log. `al_empezar` is called once the
  // command starts working; `al_avanzar` as the core tells its progress. Both on the caller's
  // thread.
  virtual Resultado Exportar(const std::filesystem::path& documento,
                             const std::filesystem::path& carpeta,
                             const std::function<void()>& al_empezar,
                             const AlAvanzar& al_avanzar) = 0;
  virtual Resultado Importar(const std::filesystem::path& documento,
                             const std::filesystem::path& carpeta,
                             const std::function<void()>& al_empezar,
                             const AlAvanzar& al_avanzar) = 0;
  // What an export of `documento` would change in `carpeta`, which is only read. `al_avanzar`
  // hears the steps, on the caller's thread.
  virtual std::string Comprobar(const std::filesystem::path& documento,
                                const std::filesystem::path& carpeta,
                                const AlAvanzar& al_avanzar) = 0;
  // The sets of tables kept for undoing, newest first, each described in one line.
  virtual std::vector<std::string> Guardados(const std::filesystem::path& carpeta) = 0;
  // Puts back the set `cual` of Guardados (0: the newest). What was done, or nothing when no
  // set is kept. `al_avanzar` as for the other commands (a wait for another run's turn).
  virtual std::optional<std::string> Deshacer(const std::filesystem::path& carpeta,
                                              std::size_t cual, const AlAvanzar& al_avanzar) = 0;

  // What the window asks of the working folder and the documents between commands; none throws.
  // Whether `documento` names a file that a command can be given.
  virtual bool Existe(const std::filesystem::path& documento) = 0;
  // Where the import of `documento` writes its result document.
  virtual std::filesystem::path RutaResultado(const std::filesystem::path& documento) = 0;
  // The document the tables in `carpeta` were exported from (its path as noted) and when, as the
  // note beside them says; nothing when there is none or it cannot be read.
  virtual std::optional<std::pair<std::filesystem::path, std::string>> Origen(
      const std::filesystem::path& carpeta) = 0;
  // The working folder the machine's administrator fixed for every user, when one is set.
  virtual std::optional<std::filesystem::path> CarpetaFijada() = 0;
};

// The core of Puentia itself, on `env`. An export reads the document in one pass, as the batch
// command does; no document is kept once a command has ended.
std::unique_ptr<Nucleo> NucleoDePuentia(Env& env);

// The folder the window's file dialog starts in, given none: the "dalmora" subfolder of the
// working folder this machine uses by default, matched without regard to case. Not checked.
std::filesystem::path CarpetaDelDialogoPorDefecto(Env& env);

// A window, as the controller sees it. Every call comes on the window's thread, but Despachar,
// which may come from any.
class Vista {
 public:
  virtual ~Vista() = default;

  // The file dialog: opening on `propuesto` selected when it is not empty (so that Enter takes
  // it again), else in `carpeta`. The path confirmed, or nothing when cancelled.
  virtual std::optional<std::filesystem::path> PedirArchivo(
      const std::filesystem::path& propuesto, const std::filesystem::path& carpeta) = 0;
  // A folder dialog for the working folder, starting at `actual`, offering `propuestas`. The
  // folder chosen, or nothing when cancelled.
  virtual std::optional<std::filesystem::path> PedirCarpeta(
      const std::filesystem::path& actual,
      const std::vector<std::filesystem::path>& propuestas) = 0;
  // A choice among `opciones` (at least one), with `texto` above them: the one chosen, or
  // nothing when cancelled.
  virtual std::optional<std::size_t> Elegir(const std::string& texto,
                                            const std::vector<std::string>& opciones) = 0;
  // The closing message of a command, or any other message with details, within the screen it is
  // on whatever its size, its details scrolling inside it; announced to a screen reader. True when
  // the box was left through its button that opens `cierre.carpeta`.
  virtual bool Informar(const Cierre& cierre) = 0;
  virtual void MostrarError(const std::string& texto) = 0;
  // A question with "Sí" and "No", "No" the default: Enter, Space on the first focus and Escape
  // all answer "No". True for "Sí".
  virtual bool Preguntar(const std::string& texto) = 0;

  // Busy: both command buttons disabled, the step and the bar shown, the focus on the bar (never
  // on the close button); or all back to idle.
  virtual void Ocupada(bool ocupada) = 0;
  // The command has started working: the hourglass over the window.
  virtual void Reloj() = 0;
  virtual void MostrarAvance(const std::string& paso, std::size_t hechos, std::size_t total) = 0;
  // The note in the bottom panel while the window is idle (empty: none), announced to a screen
  // reader when it appears or changes.
  virtual void MostrarNota(const std::string& nota) = 0;
  // The working folder and the tables in it, three lines ("Carpeta de trabajo:", the folder, where
  // its tables come from), shown in the bottom panel at all times.
  virtual void MostrarCarpeta(const std::string& texto) = 0;
  // Opens `carpeta` in the system's file manager: false when nothing could open it.
  virtual bool AbrirCarpeta(const std::filesystem::path& carpeta) = 0;
  // The focus on the button of `orden`, also when the window is not the active one: it has it
  // once the window is active again.
  virtual void Enfocar(Orden orden) = 0;
  // Closes the window for good.
  virtual void Cerrar() = 0;
  // Runs `tarea` later on the window's thread; callable from any thread.
  virtual void Despachar(std::function<void()> tarea) = 0;
};

// Small settings remembered per user between runs: a file of "name=value" lines, values UTF-8.
class Preferencias {
 public:
  // Settings kept in memory only.
  Preferencias() = default;
  // Settings kept in `archivo` through `env`, read now (a file that cannot be read holds none).
  Preferencias(Env& env, std::filesystem::path archivo);
  std::optional<std::filesystem::path> Ruta(std::string_view nombre) const;
  // Remembers `ruta` under `nombre`, writing the file at once, with the folders it needs. A file
  // that cannot be written is not an error: the setting lasts until the program ends.
  void Guardar(std::string_view nombre, const std::filesystem::path& ruta);

 private:
  Env* env_ = nullptr;  // none: in memory only
  std::filesystem::path archivo_;
  std::vector<std::pair<std::string, std::string>> valores_;
};

// The user's settings file: %APPDATA%\Puentia\ventana.ini on Windows, else
// $XDG_CONFIG_HOME/puentia/ventana.ini (~/.config when unset).
std::filesystem::path ArchivoDePreferencias(Env& env);

// The working folders (drive_c/KTEMP, any case) of the Wine prefixes found under the user's home:
// ~/.wine and WINEPREFIX, and the bottles of Bottles and CrossOver. Empty on Windows.
std::vector<std::filesystem::path> CarpetasDeWine(Env& env);

// A summary or a log past this many bytes is cut in the box that shows it; a summary is then
// written whole to tables::kResumenCompleto in the working folder (a check's, which changes
// nothing there, to kComprobacionCompleta in the temporary folder).
inline constexpr std::string_view kComprobacionCompleta = "puentia-comprobacion.txt";
inline constexpr std::size_t kTopeDetalles = 200'000;
// The preference names.
inline constexpr std::string_view kPreferenciaCarpeta = "carpeta_de_trabajo";
inline constexpr std::string_view kPreferenciaDocumentos = "carpeta_de_documentos";

// What the window works on and shows between commands, in one value.
struct Estado {
  std::filesystem::path carpeta;  // the working folder
  // The working folder is the one the machine's administrator fixed: the window cannot change it.
  bool carpeta_fijada = false;
  std::filesystem::path ArchivoActual;  // the exchange document; only ever one found to exist
  std::filesystem::path resultado;      // of the last run, when it was an outbound one
  std::string nota, linea_carpeta;      // what the view shows now
};

// The window's behaviour, on a Vista. Not copyable; one per window.
class Controlador {
 public:
  // Working on `carpeta` through `vista`, reaching the system through `env` alone. The folder the
  // machine's administrator fixed takes the place of `carpeta`; else the one `preferencias`
  // remembers does. `carpeta_dialogo` is where the file dialog starts when it exists. With no
  // `nucleo`, the core of Puentia on `env`.
  Controlador(Vista& vista, Env& env, std::filesystem::path carpeta,
              std::filesystem::path carpeta_dialogo, std::unique_ptr<Nucleo> nucleo = nullptr,
              Preferencias preferencias = Preferencias());
  Controlador(const Controlador&) = delete;
  Controlador& operator=(const Controlador&) = delete;
  // Waits for a command that still works: its thread uses the controller.
  ~Controlador();

  // Once the window is shown: the focus on the export button, the working folder and the note on
  // a missing one, in the bottom panel.
  void Empezar();
  // The working folder's line and note made current again (the folder may have been made or
  // removed meanwhile): the window calls it when it is activated and every few seconds. Cheap; the
  // view hears only what changed.
  void Refrescar();

  // A command button: the file dialog, then the command on the document confirmed. A cancelled
  // dialog starts nothing.
  void Pulsar(Orden orden);
  // The command on `documento` without a dialog or a question.
  void Abrir(Orden orden, const std::filesystem::path& documento);
  // A file dropped on a command's panel: the command on it once the person has said yes to what
  // it changes.
  void Soltar(Orden orden, const std::filesystem::path& documento);
  // Makes `documento` the one the dialog proposes next (given at start).
  void Proponer(const std::filesystem::path& documento);

  // The menu: what an export of a chosen document would change, then the offer to export it.
  void Comprobar();
  // The menu: puts back a kept set of tables, after asking which (when there are several) and
  // whether to.
  void Deshacer();
  // The menu: a folder dialog for the working folder, remembered for the next start; when the
  // machine's administrator fixed the folder, a box that says so and names it instead.
  void ElegirCarpeta();
  // The menu: the working folder's run log, its newest lines last.
  void VerRegistro();
  // The menu: opens CarpetaDelResultado(); where nothing opens it, a box says where it is.
  void AbrirCarpetaDelResultado();
  // Runs a menu action that is the controller's (check, undo, working folder, the log, the
  // result's folder) and says true; false for those only the view can carry out (help, about).
  // While a command runs, only help and about go through to the view.
  bool Hacer(disposicion::Accion accion);

  // The window is asked to close: true when it may close now. While a command works, asks
  // whether to wait; the window then closes once the command has ended and its outcome has been
  // shown.
  bool PedirCierre();

  bool EnMarcha() const { return hilo_.joinable(); }
  // The exchange document used last (empty until one is chosen).
  const std::filesystem::path& Archivo() const { return estado_.ArchivoActual; }
  const std::filesystem::path& Carpeta() const { return estado_.carpeta; }
  const Estado& estado() const { return estado_; }
  // The working folder's run log, and the folder of what the last run wrote: the result's after an
  // import, else the working folder.
  std::filesystem::path Registro() const;
  std::filesystem::path CarpetaDelResultado() const;
  // Where the file dialog starts when no document is proposed: the dialog's folder when it
  // exists, else the folder last used, else the user's documents.
  std::filesystem::path CarpetaDelDialogo() const;

  // The about box's text: the program and `version`, its licence, the working folder.
  std::string AcercaDe(std::string_view version) const;

  // The closing message of a run that gave `resultado`; `registro` is the run log, named when
  // the summary is cut and could not be written whole.
  static Cierre CierreDe(Orden orden, const Resultado& resultado,
                         const std::filesystem::path& registro);

 private:
  // What the command's thread does: a command, a check or an undo, each shown its own way.
  enum class Tarea { Exportar, Importar, Comprobar, Deshacer };
  using Trabajo =
      std::function<Resultado(const std::function<void()>& al_empezar, const AlAvanzar&)>;
  // Runs `trabajo` off the window's thread, the window busy meanwhile; Terminar shows how it
  // ended, the focus back on the button of its command (the inbound one but for an import).
  void Lanzar(Tarea tarea, Trabajo trabajo);
  Orden OrdenEnMarcha() const {
    return tarea_ == Tarea::Importar ? Orden::Importar : Orden::Exportar;
  }
  void Terminar();
  // `cierre` shown; its folder opened when the person asks.
  void Mostrar(const Cierre& cierre);
  void Abrir(const std::filesystem::path& carpeta);
  // Whether `documento` exists; when not, the person is told so.
  bool Existe(const std::filesystem::path& documento);
  // Whether `carpeta` is an existing folder.
  bool EsCarpeta(const std::filesystem::path& carpeta) const;
  // `orden` on `documento`, which exists and was agreed to.
  void Correr(Orden orden, const std::filesystem::path& documento);
  // Whether to run `orden` on `documento`, which exists: asks what needs asking (an existing result
  // replaced; with `soltado`, the command itself), each question defaulting to No.
  bool Confirmar(Orden orden, const std::filesystem::path& documento, bool soltado);

  Vista& vista_;
  Env& env_;
  std::filesystem::path carpeta_dialogo_;
  std::unique_ptr<Nucleo> nucleo_;
  Preferencias preferencias_;
  Estado estado_;

  // The command under way. Its thread writes the outcome; the window's thread reads it once the
  // thread has said it ends.
  std::thread hilo_;
  Tarea tarea_ = Tarea::Exportar;
  std::optional<Resultado> resultado_en_marcha_;
  std::optional<std::string> error_;
  bool preguntando_ = false;         // the question whether to wait is shown
  bool terminar_pendiente_ = false;  // the command ended while it was
  bool cerrar_al_terminar_ = false;
};

}  // namespace puentia::ventana
