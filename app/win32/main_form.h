// MainForm on Windows: the one window of Puentia as a native Win32 window, laid out as
// app/disposicion.h describes, with the inbound command (Dalmora -> Vexlora, left), the outbound
// command (Vexlora -> Dalmora, right) and the close button (bottom), on the same core calls as
// the Qt window and the batch command.
#pragma once

#include <windows.h>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>

#include "app/disposicion.h"
#include "app/win32/dialogos.h"
#include "base/base.h"
#include "xmldoc/xmldoc.h"

namespace puentia::win32 {

// The main window MForm. A click chooses the file, then the command works on a thread of its own,
// on the tables of the working folder given at construction, posting its progress to the window,
// which keeps painting: the hourglass over it, the step under way and a progress bar in the bottom
// panel, and both command buttons disabled until the command ends with its closing message. Any
// failure is shown in an error box and leaves the window idle. Closing it (the close button,
// Alt+S, the title bar's X) destroys the window and posts WM_QUIT; while a command works it asks
// first whether to wait for the command, and closes only once the command has ended. Destroying
// the object waits for a command that works, then destroys a window still open without posting
// WM_QUIT.
class TMForm {
 public:
  // Creates the window working on `carpeta` (Vexlora's working folder), asking and telling
  // through `dialogos`: centred on the screen, not shown yet. Throws std::system_error when
  // Windows refuses to create it.
  TMForm(std::filesystem::path carpeta, std::unique_ptr<Dialogos> dialogos);
  TMForm(const TMForm&) = delete;
  TMForm& operator=(const TMForm&) = delete;
  ~TMForm();

  // The window; null once it has been closed.
  HWND Handle() const { return ventana_; }
  // The button control that `boton` describes.
  HWND Boton(const disposicion::Boton& boton) const;

  // Gives the window a message of its thread before it is translated and dispatched, for the
  // keys a dialog box would handle: Tab and Shift+Tab go round the buttons, Enter presses the
  // focused button, Alt with a button's underlined letter presses that button (Space is the
  // button's own). True when the message was used up.
  bool PreTranslate(const MSG& mensaje);

  // The exchange document chosen last (empty until the file dialog is first confirmed).
  const std::filesystem::path& Archivo() const { return ArchivoActual; }
  // The document of the latest opening of the exchange document, if it loaded. Not to be read
  // while a command works.
  const std::optional<puentia::xmldoc::Document>& Documento() const { return DocumentoXML; }
  // True from a command's start until its closing message has been answered.
  bool EnMarcha() const { return hilo_.joinable(); }
  // The step under way (a static control) and the progress bar, in the bottom panel.
  HWND Paso() const { return paso_; }
  HWND Barra() const { return barra_; }
  // The dots per inch the window is laid out for: its monitor's. Every size of the layout is
  // multiplied by it over 96.
  UINT PuntosPorPulgada() const { return ppp_; }

  // Inbound command: choose the file, load it, write the seven working tables, "Proceso
  // finalizado" with the run's summary as details.
  void BExportarClick();
  // Outbound command: choose the file, write the result document beside it from SOLUC and the
  // working tables, "Proceso Terminado" with the run's summary as details.
  void BImportarClick();

 private:
  using Mapa = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BorrarObjeto>;

  static LRESULT CALLBACK Procedimiento(HWND ventana, UINT mensaje, WPARAM w, LPARAM l);
  LRESULT Atender(UINT mensaje, WPARAM w, LPARAM l);
  void CrearComponentes();
  void Disponer();
  void Mover(HWND control, RECT zona) const;
  void CambiarPuntos(UINT ppp, const RECT* propuesto);
  void Pintar(HDC dc) const;
  void DibujarBoton(const DRAWITEMSTRUCT& boton) const;
  // Does what the button with identifier `id` is for.
  void Pulsar(int id);
  void Tabular(bool hacia_atras);
  // A command's body, run on its thread: the core call with its two hooks, giving the summary.
  using Orden = std::function<std::string(const std::function<void()>& al_empezar,
                                          const AlAvanzar& al_avanzar)>;
  // Starts `orden` on a thread of its own; `cierre` is its closing message.
  void Lanzar(std::wstring cierre, Orden orden);
  void MostrarAvance(const std::wstring& paso, std::size_t hechos, std::size_t total);
  // Once the command's thread has said it ends.
  void Terminar();
  void Ocupada(bool ocupada);
  void Cerrar();
  // The file dialog and the existence test shared by both commands; false (after "No existe
  // archivo") when there is no file to work on.
  bool ElegirArchivo();

  std::filesystem::path carpeta_;
  std::unique_ptr<Dialogos> dialogos_;

  std::filesystem::path ArchivoActual;
  std::optional<puentia::xmldoc::Document> DocumentoXML;

  HWND ventana_ = nullptr;
  UINT ppp_ = USER_DEFAULT_SCREEN_DPI;
  HWND foco_ = nullptr;           // the button to focus again when the window is activated
  HWND devolver_foco_ = nullptr;  // the command button that had the focus when a command began
  Fuente fuente_;                 // the window's, which the buttons use
  std::array<Fuente, disposicion::kPaneles.size()> fuentes_etiquetas_;
  std::array<HWND, disposicion::kPaneles.size()> etiquetas_{};
  Mapa marca_, puerta_;  // the glyphs, premultiplied for AlphaBlend
  HWND paso_ = nullptr, barra_ = nullptr;

  // The command under way. Its thread writes the outcome; the window reads it once the thread
  // has ended.
  std::thread hilo_;
  std::wstring cierre_;
  std::string resumen_;
  std::optional<std::wstring> error_;
  HCURSOR cursor_antes_ = nullptr;
  bool preguntando_ = false;         // the question whether to wait is shown
  bool terminar_pendiente_ = false;  // the command ended while it was
  bool cerrar_al_terminar_ = false;
};

// Runs the thread's message loop until WM_QUIT, offering each message to `MForm` first. Returns
// WM_QUIT's code.
int BucleDeMensajes(TMForm& MForm);

}  // namespace puentia::win32
