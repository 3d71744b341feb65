// MainForm on Windows: the one window of Puentia as a native Win32 window, laid out as
// app/disposicion.h describes, with the inbound command (Dalmora -> Vexlora, left), the outbound
// command (Vexlora -> Dalmora, right) and the close button (bottom), on the same core calls as
// the Qt window and the batch command.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "app/controlador.h"
#include "app/disposicion.h"
#include "app/win32/dialogos.h"
#include "base/base.h"

namespace puentia::win32 {

// The main window MForm: a thin view of the controller (app/controlador.h), which decides what a
// click, a dropped file, the menu and closing do. While a command works the window keeps painting:
// the hourglass over it, the step under way and a progress bar in the bottom panel, both command
// buttons disabled. The window's menu is its system menu (the title bar's icon, Alt+Space), each
// entry with its own key as well. Closing it (the close button, Alt+S, the title bar's X)
// destroys the window and posts WM_QUIT; while a command works it asks first whether to wait for
// the command, and closes only once the command has ended and its outcome has been shown.
// Destroying the object waits for a command that works, then destroys a window still open
// without posting WM_QUIT.
class TMForm : private ventana::Vista {
 public:
  // Creates the window working on `carpeta` (Vexlora's working folder, unless the machine's
  // administrator fixed another one or the user chose one that `preferencias` remembers),
  // reaching the system through `env`, asking and telling through `dialogos`, its file
  // dialog starting in `carpeta_dialogo` when that exists: centred on the screen, not shown yet.
  // Throws std::system_error when Windows refuses to create it.
  TMForm(Env& env, std::filesystem::path carpeta, std::unique_ptr<Dialogos> dialogos,
         std::filesystem::path carpeta_dialogo = {},
         ventana::Preferencias preferencias = ventana::Preferencias());
  TMForm(const TMForm&) = delete;
  TMForm& operator=(const TMForm&) = delete;
  ~TMForm();

  // The window; null once it has been closed.
  HWND Handle() const { return ventana_; }
  // The button control that `boton` describes.
  HWND Boton(const disposicion::Boton& boton) const;

  // Gives the window a message of its thread before it is translated and dispatched, for the
  // keys a dialog box would handle: Tab and Shift+Tab go round the buttons, Enter presses the
  // focused button, Alt with a button's letter presses that button (Space is the button's own),
  // and the menu's keys (Ctrl with a letter, F1). True when the message was used up.
  bool PreTranslate(const MSG& mensaje);

  // The exchange document used last (empty until one is chosen).
  const std::filesystem::path& Archivo() const { return controlador_->Archivo(); }
  // The working folder the commands use.
  const std::filesystem::path& Carpeta() const { return controlador_->Carpeta(); }
  // True from a command's start until its closing message has been answered.
  bool EnMarcha() const { return controlador_->EnMarcha(); }
  // Proposes `documento` in the next file dialog (a document named on the command line).
  void Proponer(const std::filesystem::path& documento) { controlador_->Proponer(documento); }
  // Runs the menu's entry `accion`.
  void Hacer(disposicion::Accion accion);
  // The note in the bottom panel (a static control, hidden when there is none), announced to a
  // screen reader as it changes.
  HWND Nota() const { return nota_; }
  // The working folder's three lines in the bottom panel (a static control whose window text is
  // the whole of them; each line is drawn cut in its middle to fit).
  HWND LineaCarpeta() const { return linea_carpeta_; }
  // The step under way (a static control) and the progress bar, in the bottom panel.
  HWND Paso() const { return paso_; }
  HWND Barra() const { return barra_; }
  // The dots per inch the window is laid out for: its monitor's. Every size of the layout is
  // multiplied by it over 96.
  UINT PuntosPorPulgada() const { return ppp_; }

  // Inbound command: choose the file, write the seven working tables, "Proceso finalizado" with
  // the run's summary as details.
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
  void DibujarCarpeta(const DRAWITEMSTRUCT& dibujo) const;
  // The window's menu (the system menu's entries) at `donde`, in screen pixels; from the keyboard
  // (`donde` of -1, -1), under the focused button.
  void AbrirMenu(POINT donde);
  HWND AEnfocar() const;
  void CrearMenu();
  void CrearAyudas();
  // Does what the button with identifier `id` is for.
  void Pulsar(int id);
  void Tabular(bool hacia_atras);
  void Soltar(HDROP archivos);

  // ventana::Vista
  std::optional<std::filesystem::path> PedirArchivo(const std::filesystem::path& propuesto,
                                                    const std::filesystem::path& carpeta) override;
  std::optional<std::filesystem::path> PedirCarpeta(
      const std::filesystem::path& actual,
      const std::vector<std::filesystem::path>& propuestas) override;
  std::optional<std::size_t> Elegir(const std::string& texto,
                                    const std::vector<std::string>& opciones) override;
  bool Informar(const ventana::Cierre& cierre) override;
  void MostrarError(const std::string& texto) override;
  bool Preguntar(const std::string& texto) override;
  void Ocupada(bool ocupada) override;
  void Reloj() override;
  void MostrarAvance(const std::string& paso, std::size_t hechos, std::size_t total) override;
  void MostrarNota(const std::string& nota) override;
  void MostrarCarpeta(const std::string& texto) override;
  bool AbrirCarpeta(const std::filesystem::path& carpeta) override;
  void Enfocar(ventana::Orden orden) override;
  void Cerrar() override;
  void Despachar(std::function<void()> tarea) override;

  std::unique_ptr<Dialogos> dialogos_;
  std::unique_ptr<ventana::Controlador> controlador_;

  HWND ventana_ = nullptr;
  UINT ppp_ = USER_DEFAULT_SCREEN_DPI;
  HWND para_despachar_ = nullptr;  // ventana_, read by the command's thread
  HWND foco_ = nullptr;            // the button to focus again when the window is activated
  // The letters the buttons take with Alt are underlined: from the start when the system's
  // keyboard cues show, else once Alt has been pressed, as a dialog underlines them.
  bool letras_ = false;
  Fuente fuente_;  // the window's, which the buttons use
  std::array<Fuente, disposicion::kPaneles.size()> fuentes_etiquetas_;
  std::array<HWND, disposicion::kPaneles.size()> etiquetas_{};
  Mapa marca_, puerta_;  // the glyphs, premultiplied for AlphaBlend
  HWND paso_ = nullptr, barra_ = nullptr, nota_ = nullptr, linea_carpeta_ = nullptr;
  HWND ayudas_ = nullptr;  // the tooltips of the buttons and of the working folder's lines
  HCURSOR cursor_antes_ = nullptr;
};

// Runs the thread's message loop until WM_QUIT, offering each message to `MForm` first. Returns
// WM_QUIT's code.
int BucleDeMensajes(TMForm& MForm);

}  // namespace puentia::win32
