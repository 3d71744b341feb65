#include "app/win32/dialogos.h"

#include <commdlg.h>

#include <algorithm>
#include <memory>
#include <system_error>
#include <utility>

#include "app/disposicion.h"
#include "tables/tables.h"

namespace puentia::win32 {

namespace {

namespace fs = std::filesystem;
namespace dsp = puentia::disposicion;

constexpr wchar_t kTituloCajas[] = L"Puentia";

// Room for the longest path Windows can give back.
constexpr std::size_t kLargoRuta = 32768;

std::wstring Convertir(UINT pagina, std::string_view texto) {
  if (texto.empty()) return {};
  const int largo = static_cast<int>(texto.size());
  const int anchos = MultiByteToWideChar(pagina, 0, texto.data(), largo, nullptr, 0);
  std::wstring ancho(static_cast<std::size_t>(anchos), L'\0');
  MultiByteToWideChar(pagina, 0, texto.data(), largo, ancho.data(), anchos);
  return ancho;
}

// ---------------------------------------------------------------------------------------------
// The closing message: the text, "Aceptar" (the default button) and "Detalles", which unfolds
// the run's summary in a read-only box below and folds it away again.

enum : int { kIdTexto = 100, kIdDetalles, kIdResumen };

constexpr int kMargen = 12;
constexpr int kAnchoBoton = 104;
constexpr int kAltoBoton = 26;
constexpr int kEntreBotones = 8;
constexpr int kAnchoTextoMaximo = 420;
// The summary is laid out in columns and its lines run long: room enough to read it without
// scrolling sideways.
constexpr int kAnchoResumen = 540;
constexpr int kAltoResumen = 220;

struct BorrarFuente {
  void operator()(HFONT fuente) const { DeleteObject(fuente); }
};
using Fuente = std::unique_ptr<std::remove_pointer_t<HFONT>, BorrarFuente>;

struct Caja {
  const std::wstring& texto;
  std::wstring resumen;  // with the line ends an edit box shows
  Fuente fuente;         // the system's message font
  Fuente fija;           // fixed width, for the summary
  SIZE cerrada{}, abierta{};
  bool desplegada = false;
};

Fuente FuenteDeMensajes() {
  NONCLIENTMETRICSW metricas{};
  metricas.cbSize = sizeof(metricas);
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metricas), &metricas, 0);
  return Fuente(CreateFontIndirectW(&metricas.lfMessageFont));
}

Fuente FuenteFija(HFONT modelo) {
  LOGFONTW descripcion{};
  GetObjectW(modelo, sizeof(descripcion), &descripcion);
  descripcion.lfWeight = FW_NORMAL;
  descripcion.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
  wcsncpy(descripcion.lfFaceName, L"Courier New", LF_FACESIZE - 1);
  return Fuente(CreateFontIndirectW(&descripcion));
}

std::wstring ConFinesDeLineaDeWindows(const std::wstring& texto) {
  std::wstring convertido;
  convertido.reserve(texto.size() + texto.size() / 16);
  for (std::size_t i = 0; i < texto.size(); ++i) {
    if (texto[i] == L'\n' && (i == 0 || texto[i - 1] != L'\r')) convertido += L'\r';
    convertido += texto[i];
  }
  return convertido;
}

HWND Control(HWND caja, const wchar_t* clase, const wchar_t* texto, DWORD estilo, int id,
             HFONT fuente, DWORD estilo_extendido = 0) {
  HWND control = CreateWindowExW(estilo_extendido, clase, texto, WS_CHILD | estilo, 0, 0, 0, 0,
                                 caja, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 GetModuleHandleW(nullptr), nullptr);
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(fuente), FALSE);
  return control;
}

void Redimensionar(HWND caja, SIZE cliente) {
  RECT marco{0, 0, cliente.cx, cliente.cy};
  AdjustWindowRectEx(&marco, static_cast<DWORD>(GetWindowLongPtrW(caja, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(caja, GWL_EXSTYLE)));
  SetWindowPos(caja, nullptr, 0, 0, marco.right - marco.left, marco.bottom - marco.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Lays the controls out for the message's length; the box opens folded.
void Componer(HWND caja, Caja& estado) {
  SetWindowTextW(caja, kTituloCajas);
  estado.fuente = FuenteDeMensajes();
  estado.fija = FuenteFija(estado.fuente.get());

  RECT texto{0, 0, kAnchoTextoMaximo, 0};
  HDC dc = GetDC(caja);
  const HGDIOBJ antes = SelectObject(dc, estado.fuente.get());
  DrawTextW(dc, estado.texto.c_str(), -1, &texto, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, antes);
  ReleaseDC(caja, dc);

  const int botones = 2 * kAnchoBoton + kEntreBotones;
  const int ancho = std::max<int>(texto.right, botones) + 2 * kMargen;
  const int fila = kMargen + static_cast<int>(texto.bottom) + kMargen;
  estado.cerrada = {ancho, fila + kAltoBoton + kMargen};
  const int ancho_abierta = std::max(ancho, kAnchoResumen + 2 * kMargen);
  estado.abierta = {ancho_abierta, estado.cerrada.cy + kAltoResumen + kMargen};

  HWND mensaje = Control(caja, L"STATIC", estado.texto.c_str(), WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                         kIdTexto, estado.fuente.get());
  MoveWindow(mensaje, kMargen, kMargen, texto.right, texto.bottom, FALSE);
  // Created in their tab order.
  HWND aceptar = Control(caja, L"BUTTON", L"Aceptar", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                         IDOK, estado.fuente.get());
  HWND detalles = Control(caja, L"BUTTON", L"Detalles", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                          kIdDetalles, estado.fuente.get());
  HWND resumen = Control(caja, L"EDIT", estado.resumen.c_str(),
                         WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY |
                             ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                         kIdResumen, estado.fija.get(), WS_EX_CLIENTEDGE);
  const int derecha = ancho - kMargen;
  MoveWindow(aceptar, derecha - kAnchoBoton, fila, kAnchoBoton, kAltoBoton, FALSE);
  MoveWindow(detalles, derecha - botones, fila, kAnchoBoton, kAltoBoton, FALSE);
  MoveWindow(resumen, kMargen, estado.cerrada.cy, ancho_abierta - 2 * kMargen, kAltoResumen, FALSE);
  Redimensionar(caja, estado.cerrada);
  SetFocus(aceptar);
}

void Desplegar(HWND caja, Caja& estado) {
  estado.desplegada = !estado.desplegada;
  ShowWindow(GetDlgItem(caja, kIdResumen), estado.desplegada ? SW_SHOW : SW_HIDE);
  SetDlgItemTextW(caja, kIdDetalles, estado.desplegada ? L"Ocultar detalles" : L"Detalles");
  Redimensionar(caja, estado.desplegada ? estado.abierta : estado.cerrada);
}

INT_PTR CALLBACK ProcedimientoCaja(HWND caja, UINT mensaje, WPARAM w, LPARAM l) {
  auto* estado = reinterpret_cast<Caja*>(GetWindowLongPtrW(caja, DWLP_USER));
  switch (mensaje) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(caja, DWLP_USER, l);
      Componer(caja, *reinterpret_cast<Caja*>(l));
      return FALSE;  // the focus is set: on "Aceptar"
    case WM_COMMAND:
      switch (LOWORD(w)) {
        case IDOK:
        case IDCANCEL:
          EndDialog(caja, IDOK);
          return TRUE;
        case kIdDetalles:
          if (estado != nullptr) Desplegar(caja, *estado);
          return TRUE;
      }
      break;
  }
  return FALSE;
}

// A dialog template without controls: they are created and laid out once the text is measured.
struct alignas(DWORD) PlantillaVacia {
  DLGTEMPLATE dialogo;
  WORD menu = 0, clase = 0, titulo = 0;
};

void MostrarCajaConDetalles(HWND ventana, const std::wstring& texto, const std::wstring& detalles) {
  PlantillaVacia plantilla{};
  plantilla.dialogo.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
  Caja estado{texto, ConFinesDeLineaDeWindows(detalles), {}, {}, {}, {}, false};
  DialogBoxIndirectParamW(GetModuleHandleW(nullptr), &plantilla.dialogo, ventana, ProcedimientoCaja,
                          reinterpret_cast<LPARAM>(&estado));
}

}  // namespace

std::wstring Ancho(std::string_view utf8) {
  return Convertir(CP_UTF8, utf8);
}

std::wstring AnchoAnsi(std::string_view texto) {
  return Convertir(CP_ACP, texto);
}

fs::path DefaultDialogFolder() {
  return puentia::tables::EntryIgnoringCase(puentia::tables::DefaultWorkingFolder(), "dalmora");
}

OpenDialogXML::OpenDialogXML(HWND ventana, const fs::path& carpeta_inicial)
    : titulo_(Ancho(dsp::kTituloDialogo)),
      extension_(Ancho(dsp::kExtensionDialogo)),
      archivo_(kLargoRuta, L'\0') {
  // One entry whose description is the pattern itself; c_str() adds the closing NUL.
  const std::wstring patron = Ancho(dsp::kFiltroDialogo);
  filtro_ = patron + L'\0' + patron + L'\0';
  std::error_code error;
  if (!carpeta_inicial.empty() && fs::is_directory(carpeta_inicial, error)) {
    carpeta_ = carpeta_inicial.wstring();
  }
  parametros_.lStructSize = sizeof(parametros_);
  parametros_.hwndOwner = ventana;
  parametros_.lpstrFilter = filtro_.c_str();
  parametros_.nFilterIndex = 1;
  parametros_.lpstrFile = archivo_.data();
  parametros_.nMaxFile = static_cast<DWORD>(archivo_.size());
  parametros_.lpstrInitialDir = carpeta_.empty() ? nullptr : carpeta_.c_str();
  parametros_.lpstrTitle = titulo_.c_str();
  parametros_.lpstrDefExt = extension_.c_str();
  // A name that does not exist is accepted here and refused afterwards with "No existe archivo",
  // the same answer as for a file that vanished between two commands. The process's current
  // folder stays where it was.
  parametros_.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_ENABLESIZING;
}

std::optional<fs::path> OpenDialogXML::Execute() {
  archivo_.assign(archivo_.size(), L'\0');
  if (!GetOpenFileNameW(&parametros_)) return std::nullopt;
  return fs::path(std::wstring(archivo_.data()));
}

DialogosWin32::DialogosWin32(fs::path carpeta_inicial)
    : carpeta_inicial_(std::move(carpeta_inicial)) {}

std::optional<fs::path> DialogosWin32::PedirArchivo(HWND ventana) {
  OpenDialogXML dialogo(ventana, carpeta_inicial_);
  return dialogo.Execute();
}

void DialogosWin32::Informar(HWND ventana, const std::wstring& texto,
                             const std::wstring& detalles) {
  if (detalles.empty()) {
    MessageBoxW(ventana, texto.c_str(), kTituloCajas, MB_OK);
  } else {
    MostrarCajaConDetalles(ventana, texto, detalles);
  }
}

void DialogosWin32::MostrarError(HWND ventana, const std::wstring& texto) {
  MessageBoxW(ventana, texto.c_str(), kTituloCajas, MB_OK | MB_ICONERROR);
}

}  // namespace puentia::win32
