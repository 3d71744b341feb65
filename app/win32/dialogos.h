// How the Win32 window asks the user for the exchange document and shows its messages. The
// window reaches them only through Dialogos, so that tests can answer without blocking.
#pragma once

#include <windows.h>

#include <commdlg.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace puentia::win32 {

// UTF-8 (every message of the core) as UTF-16 for Windows; a byte sequence that is not valid
// UTF-8 becomes U+FFFD.
std::wstring Ancho(std::string_view utf8);

// The same for the text of an exception of the C++ library, which is in the ANSI code page.
std::wstring AnchoAnsi(std::string_view texto);

// Owns a GDI object: deletes it when it goes.
struct BorrarObjeto {
  void operator()(HGDIOBJ objeto) const { DeleteObject(objeto); }
};
using Fuente = std::unique_ptr<std::remove_pointer_t<HFONT>, BorrarObjeto>;

// A function of user32 that only newer Windows have (10 from 1607 on, for the DPI calls), looked
// up when the program runs; null where there is none, so that the program still starts there.
template <typename Funcion>
Funcion DeUser32(const char* nombre) {
  return reinterpret_cast<Funcion>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), nombre)));
}

// A size given for 96 dots per inch, at `ppp`.
int Escalar(int medida, UINT ppp);
// The dots per inch of the monitor `ventana` is on (the system's where Windows cannot say per
// window).
UINT PuntosDe(HWND ventana);
// GetSystemMetrics(cual) at `ppp` where Windows can say, else at the system's dots per inch.
int Metrica(int cual, UINT ppp);
// The outer size of `ventana`, with its styles, for a client area of `ancho` x `alto` at `ppp`.
SIZE Marco(HWND ventana, int ancho, int alto, UINT ppp);

// Creates a child control of `padre` of window class `clase`, with `texto`, the styles `estilo`
// (WS_CHILD added) and `estilo_extendido`, the identifier `id`, at `zona` in `padre`'s client
// pixels, and in `fuente` when one is given.
HWND Control(HWND padre, const wchar_t* clase, const wchar_t* texto, DWORD estilo, int id,
             HFONT fuente, RECT zona = {}, DWORD estilo_extendido = 0);

// The dialogs of one window. Every call is modal: it returns once the user has answered.
class Dialogos {
 public:
  virtual ~Dialogos() = default;

  // Asks for the exchange document over `ventana`, with `propuesto` selected when it is not
  // empty (so that Enter takes it), else opening in `carpeta`. The full path the user confirmed,
  // or nothing when the dialog was cancelled.
  virtual std::optional<std::filesystem::path> PedirArchivo(
      HWND ventana, const std::filesystem::path& propuesto,
      const std::filesystem::path& carpeta) = 0;

  // An information box with `texto` and an "Aceptar" button, with the warning icon and sound
  // when `aviso`; when `detalles` is not empty, a "Detalles" button shows them under it, and
  // they are shown from the start when `desplegada`. With `abrir`, a third button of that
  // caption ("Aceptar" stays the default): true when the box was left through it. Each button
  // has a letter that presses it with Alt ("&Aceptar", "&Detalles", and the first letter of
  // `abrir` that these leave). Within the work area of its monitor at any size, the details
  // scrolling inside.
  virtual bool Informar(HWND ventana, const std::wstring& texto, const std::wstring& detalles,
                        bool aviso = false, bool desplegada = false,
                        const std::wstring& abrir = {}) = 0;

  // An error box with `texto` and one button.
  virtual void MostrarError(HWND ventana, const std::wstring& texto) = 0;

  // A question with the buttons "Sí" and "No", "No" the default: Enter and Escape answer "No".
  // True for "Sí".
  virtual bool Preguntar(HWND ventana, const std::wstring& texto) = 0;

  // Opens `carpeta` in the system's file manager: false when nothing opened it.
  virtual bool AbrirCarpeta(HWND ventana, const std::filesystem::path& carpeta) = 0;

  // A folder dialog starting at `actual`: the folder chosen, or nothing.
  virtual std::optional<std::filesystem::path> PedirCarpeta(
      HWND ventana, const std::filesystem::path& actual) = 0;

  // A choice of one of `opciones` under `texto`, the first one proposed: its place, or nothing
  // when cancelled.
  virtual std::optional<int> Elegir(HWND ventana, const std::wstring& texto,
                                    const std::vector<std::wstring>& opciones) = 0;
};

// The file dialog OpenDialogXML over `ventana`, set up but not shown: title "Archivo XML", the one
// filter "*.xml", default extension "xml", opening on `propuesto` selected when that file exists,
// else in `carpeta_inicial` when that folder exists (else where Windows would). Any file name may
// be typed; the caller tests that it exists.
class OpenDialogXML {
 public:
  OpenDialogXML(HWND ventana, const std::filesystem::path& carpeta_inicial,
                const std::filesystem::path& propuesto = {});
  OpenDialogXML(const OpenDialogXML&) = delete;
  OpenDialogXML& operator=(const OpenDialogXML&) = delete;

  // Shows the dialog. The full path confirmed, or nothing when it was cancelled.
  std::optional<std::filesystem::path> Execute();

  // What GetOpenFileNameW is given; its pointers live as long as this object.
  const OPENFILENAMEW& Parametros() const { return parametros_; }

 private:
  std::wstring titulo_;
  std::wstring filtro_;  // pairs of description and pattern, each ended by a NUL, then a NUL
  std::wstring extension_;
  std::wstring carpeta_;
  std::wstring propuesto_;
  std::vector<wchar_t> archivo_;
  OPENFILENAMEW parametros_{};
};

// The real dialogs: OpenDialogXML, the closing message with its details and the choice in a list
// (small dialogs of our own), and the system's boxes for errors and questions, all titled
// "Puentia".
class DialogosWin32 : public Dialogos {
 public:
  // The file dialog opens in `carpeta_inicial` when it is asked for no folder of its own.
  explicit DialogosWin32(std::filesystem::path carpeta_inicial = {});

  std::optional<std::filesystem::path> PedirArchivo(HWND ventana,
                                                    const std::filesystem::path& propuesto,
                                                    const std::filesystem::path& carpeta) override;
  bool Informar(HWND ventana, const std::wstring& texto, const std::wstring& detalles,
                bool aviso = false, bool desplegada = false,
                const std::wstring& abrir = {}) override;
  void MostrarError(HWND ventana, const std::wstring& texto) override;
  bool Preguntar(HWND ventana, const std::wstring& texto) override;
  bool AbrirCarpeta(HWND ventana, const std::filesystem::path& carpeta) override;
  std::optional<std::filesystem::path> PedirCarpeta(HWND ventana,
                                                    const std::filesystem::path& actual) override;
  std::optional<int> Elegir(HWND ventana, const std::wstring& texto,
                            const std::vector<std::wstring>& opciones) override;

 private:
  std::filesystem::path carpeta_inicial_;
};

}  // namespace puentia::win32
