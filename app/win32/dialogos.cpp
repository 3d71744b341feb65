#include "app/win32/dialogos.h"

#include <commctrl.h>
#include <commdlg.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cwctype>
#include <memory>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/disposicion.h"

namespace puentia::win32 {

namespace {

namespace fs = std::filesystem;
namespace dsp = puentia::disposicion;

constexpr wchar_t kTituloCajas[] = L"Puentia";
// Every text of the program is Spanish; the message boxes' own buttons follow wherever Windows has
// its Spanish texts, whatever the desktop's language.
constexpr WORD kEspanol = MAKELANGID(LANG_SPANISH, SUBLANG_SPANISH_MODERN);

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
// The closing message: the text, "Aceptar" (the default button), with a summary "Detalles",
// which unfolds the summary in a read-only box below and folds it away again, and the button that
// opens a folder when there is one. The box is as wide as its title, and as the summary's lines as
// far as the screen allows, from the start: unfolding makes it taller only. It never outgrows the
// work area of its monitor: the summary's box, and a text too long for the rest, scroll inside.

enum : int { kIdTexto = 100, kIdDetalles, kIdResumen, kIdAbrir, kIdTextoLargo };

constexpr int kMargen = 12;
constexpr int kAnchoBoton = 104;
constexpr int kAltoBoton = 26;
constexpr int kEntreBotones = 8;
constexpr int kAnchoTextoMaximo = 420;
// The summary is laid out in columns: its box is as wide as its longest line, at least this wide,
// and shows about twenty lines.
constexpr int kAnchoResumenMinimo = 540;
constexpr int kLineasResumen = 20;

// The texts the box's buttons can show.
// The texts the box's buttons can show; "&" marks the letter that presses each with Alt.
constexpr const wchar_t* kTextosBotones[] = {L"&Aceptar", L"&Detalles", L"Ocultar &detalles"};
// Those letters, which the button that opens a folder leaves to them.
constexpr std::wstring_view kLetrasBotones = L"ad";

// `texto` as a button's caption with "&" before its first letter that is not among `tomadas`
// (lower case), which other buttons of its box take with Alt; as it is when it has its own "&".
std::wstring ConLetra(const std::wstring& texto, std::wstring_view tomadas) {
  if (texto.find(L'&') != std::wstring::npos) return texto;
  for (std::size_t i = 0; i < texto.size(); ++i) {
    const wint_t letra = static_cast<wint_t>(texto[i]);
    if (std::iswalpha(letra) &&
        tomadas.find(static_cast<wchar_t>(std::towlower(letra))) == std::wstring_view::npos) {
      return texto.substr(0, i) + L"&" + texto.substr(i);
    }
  }
  return texto;
}

struct Caja {
  const std::wstring& texto;
  std::wstring resumen;  // with the line ends an edit box shows
  Fuente fuente;         // the system's message font
  Fuente fija;           // fixed width, for the summary
  SIZE medida_texto{}, medida_resumen{};
  SIZE boton{};          // each button, wide and tall enough for its longest text
  std::wstring abrir{};  // the caption of the button that opens a folder (none when empty)
  SIZE boton_abrir{};
  bool abierta = false;  // left through that button
  int ancho_titulo = 0;  // the title bar's least width for the whole title, in client pixels
  UINT ppp = USER_DEFAULT_SCREEN_DPI;  // the dots per inch of the box's monitor
  bool desplegada = false;
  bool aviso = false;  // the summary has something to look at: the warning icon and sound

  // A size of the layout, given for 96 dots per inch, at the box's.
  int E(int medida) const { return Escalar(medida, ppp); }
};

// The system's fonts for message boxes and title bars, among others, at `ppp` where Windows can
// say (10 from 1607 on), else at the system's.
NONCLIENTMETRICSW MetricasNoCliente(UINT ppp) {
  static const auto por_ppp =
      DeUser32<BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT)>("SystemParametersInfoForDpi");
  NONCLIENTMETRICSW metricas{};
  metricas.cbSize = sizeof(metricas);
  if (por_ppp == nullptr ||
      !por_ppp(SPI_GETNONCLIENTMETRICS, sizeof(metricas), &metricas, 0, ppp)) {
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metricas), &metricas, 0);
  }
  return metricas;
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

RECT AreaDeTrabajo(HWND ventana) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(ventana, MONITOR_DEFAULTTONEAREST), &monitor);
  return monitor.rcWork;
}

// A button wide and tall enough for each of `textos` in the font selected into `dc`, with room
// for the system's edges and the focus rectangle round the text; at least kAnchoBoton x kAltoBoton.
SIZE MedidaBoton(HDC dc, std::span<const wchar_t* const> textos, UINT ppp) {
  SIZE boton{Escalar(kAnchoBoton, ppp), Escalar(kAltoBoton, ppp)};
  for (const wchar_t* en_boton : textos) {
    RECT medida{0, 0, 0, 0};
    DrawTextW(dc, en_boton, -1, &medida, DT_CALCRECT | DT_SINGLELINE);
    boton.cx = std::max<LONG>(boton.cx, medida.right + 2 * Escalar(kMargen, ppp));
    boton.cy = std::max<LONG>(boton.cy, medida.bottom + Escalar(kMargen, ppp));
  }
  return boton;
}

// The least client width that shows the whole title in the title bar's font `letra_titulo`,
// beside the window's icon and the close button, with room to spare.
int AnchoTitulo(HDC dc, const LOGFONTW& letra_titulo, UINT ppp) {
  const Fuente fuente_titulo(CreateFontIndirectW(&letra_titulo));
  const HGDIOBJ antes = SelectObject(dc, fuente_titulo.get());
  RECT titulo{0, 0, 0, 0};
  DrawTextW(dc, kTituloCajas, -1, &titulo, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, antes);
  return titulo.right + Metrica(SM_CXSMICON, ppp) + 3 * Metrica(SM_CXSIZE, ppp) +
         4 * Escalar(kMargen, ppp);
}

// Gives `caja` the frame of a client area of `ancho` x `alto`, keeping its top left corner but
// staying in its monitor's work area.
void Encajar(HWND caja, int ancho, int alto, UINT ppp) {
  const SIZE marco = Marco(caja, ancho, alto, ppp);
  const RECT area = AreaDeTrabajo(caja);
  RECT donde;
  GetWindowRect(caja, &donde);
  const int x = std::max<int>(area.left, std::min<int>(donde.left, area.right - marco.cx));
  const int y = std::max<int>(area.top, std::min<int>(donde.top, area.bottom - marco.cy));
  SetWindowPos(caja, nullptr, x, y, marco.cx, marco.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Moves `caja` to the middle of its owner (or of the work area without one); the caller lays it
// out again, which brings it back on the screen when the owner is near an edge.
void Centrar(HWND caja) {
  RECT caja_rect, sobre;
  GetWindowRect(caja, &caja_rect);
  HWND dueno = GetWindow(caja, GW_OWNER);
  if (dueno == nullptr || !GetWindowRect(dueno, &sobre)) sobre = AreaDeTrabajo(caja);
  const int ancho = caja_rect.right - caja_rect.left;
  const int alto = caja_rect.bottom - caja_rect.top;
  SetWindowPos(caja, nullptr, (sobre.left + sobre.right - ancho) / 2,
               (sobre.top + sobre.bottom - alto) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The message wrapped at kAnchoTextoMaximo in the message font; the summary's longest line and all
// its lines in the fixed font, plus the box's borders, margins and scroll bars; the title in
// `letra_titulo`, the title bar's font.
void Medir(HWND caja, Caja& estado, const LOGFONTW& letra_titulo) {
  HDC dc = GetDC(caja);
  const HGDIOBJ antes = SelectObject(dc, estado.fuente.get());
  RECT texto{0, 0, estado.E(kAnchoTextoMaximo), 0};
  DrawTextW(dc, estado.texto.c_str(), -1, &texto, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  estado.medida_texto = {texto.right, texto.bottom};
  estado.boton = MedidaBoton(dc, kTextosBotones, estado.ppp);
  const wchar_t* abrir[] = {estado.abrir.c_str()};
  estado.boton_abrir = estado.abrir.empty() ? SIZE{} : MedidaBoton(dc, abrir, estado.ppp);
  SelectObject(dc, estado.fija.get());
  RECT resumen{0, 0, 0, 0};
  DrawTextW(dc, estado.resumen.c_str(), -1, &resumen, DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS);
  TEXTMETRICW fija{};
  GetTextMetricsW(dc, &fija);
  estado.ancho_titulo = AnchoTitulo(dc, letra_titulo, estado.ppp);
  SelectObject(dc, antes);
  ReleaseDC(caja, dc);

  if (estado.resumen.empty()) return;
  const RECT area = AreaDeTrabajo(caja);
  // Two edges each side, the edit box's own margins, and a line to spare.
  const int bordes = 4 * Metrica(SM_CXEDGE, estado.ppp) + estado.E(8);
  const int minimo =
      std::min<int>(estado.E(kAnchoResumenMinimo), area.right - area.left - 4 * estado.E(kMargen));
  estado.medida_resumen = {
      std::clamp<int>(resumen.right + bordes + Metrica(SM_CXVSCROLL, estado.ppp), minimo,
                      std::max<int>(minimo, area.right - area.left - 4 * estado.E(kMargen))),
      std::min<int>(kLineasResumen * fija.tmHeight + bordes + Metrica(SM_CYHSCROLL, estado.ppp),
                    (area.bottom - area.top) / 2)};
}

// Lays the box out, folded or unfolded: the text, the buttons on the right under it ("Aceptar"
// rightmost), the summary below them; the box keeps its top left corner but stays within the work
// area, frame included. Where the work area is short, the summary's box is shortened first, down to
// half of the room; a text taller than what is left is shown in a box that scrolls.
void Disponer(HWND caja, const Caja& estado) {
  const bool con_detalles = !estado.resumen.empty();
  const bool con_abrir = !estado.abrir.empty();
  const int margen = estado.E(kMargen);
  const int entre = estado.E(kEntreBotones);
  const SIZE boton = estado.boton;
  const int botones = boton.cx + (con_detalles ? boton.cx + entre : 0) +
                      (con_abrir ? estado.boton_abrir.cx + entre : 0);
  int ancho = std::max<int>({estado.medida_texto.cx, botones, estado.medida_resumen.cx});
  ancho = std::max<int>(ancho + 2 * margen, estado.ancho_titulo);
  const RECT area = AreaDeTrabajo(caja);
  const SIZE marco = Marco(caja, 0, 0, estado.ppp);
  ancho = std::min<int>(ancho, area.right - area.left - marco.cx);
  // The room for the text and the summary: the work area less the frame, the margins and the
  // buttons.
  const int libre =
      area.bottom - area.top - marco.cy - 3 * margen - boton.cy - (estado.desplegada ? margen : 0);
  const int alto_resumen =
      std::max<int>(0, std::min<int>(estado.medida_resumen.cy,
                                     std::max<int>(libre - estado.medida_texto.cy, libre / 2)));
  const int alto_texto = std::max<int>(
      0, std::min<int>(estado.medida_texto.cy, libre - (estado.desplegada ? alto_resumen : 0)));
  const bool texto_largo = alto_texto < estado.medida_texto.cy;
  HWND texto = GetDlgItem(caja, kIdTexto);
  HWND largo = GetDlgItem(caja, kIdTextoLargo);
  MoveWindow(texto, margen, margen, estado.medida_texto.cx, alto_texto, TRUE);
  MoveWindow(largo, margen, margen, ancho - 2 * margen, alto_texto, TRUE);
  ShowWindow(texto, texto_largo ? SW_HIDE : SW_SHOW);
  ShowWindow(largo, texto_largo ? SW_SHOW : SW_HIDE);
  const int fila = margen + alto_texto + margen;
  int alto = fila + boton.cy + margen;
  int x = ancho - margen - boton.cx;
  MoveWindow(GetDlgItem(caja, IDOK), x, fila, boton.cx, boton.cy, TRUE);
  if (con_detalles) x -= entre + boton.cx;
  MoveWindow(GetDlgItem(caja, kIdDetalles), x, fila, boton.cx, boton.cy, TRUE);
  if (con_abrir) x -= entre + estado.boton_abrir.cx;
  MoveWindow(GetDlgItem(caja, kIdAbrir), x, fila, estado.boton_abrir.cx, estado.boton_abrir.cy,
             TRUE);
  HWND resumen = GetDlgItem(caja, kIdResumen);
  MoveWindow(resumen, margen, alto, ancho - 2 * margen, alto_resumen, TRUE);
  if (estado.desplegada) alto += alto_resumen + margen;
  ShowWindow(resumen, estado.desplegada ? SW_SHOW : SW_HIDE);
  SetDlgItemTextW(caja, kIdDetalles, kTextosBotones[estado.desplegada ? 2 : 1]);
  ShowWindow(GetDlgItem(caja, kIdDetalles), con_detalles ? SW_SHOW : SW_HIDE);
  ShowWindow(GetDlgItem(caja, kIdAbrir), con_abrir ? SW_SHOW : SW_HIDE);

  Encajar(caja, ancho, alto, estado.ppp);
}

// Enter presses "Aceptar" even while "Detalles" has the focus (the dialog manager would press the
// focused button); Space still presses "Detalles".
LRESULT CALLBACK IntroAcepta(HWND boton, UINT mensaje, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR) {
  if (mensaje == WM_GETDLGCODE && l != 0) {
    const MSG* tecla = reinterpret_cast<const MSG*>(l);
    if (tecla->message == WM_KEYDOWN && tecla->wParam == VK_RETURN) {
      return DefSubclassProc(boton, mensaje, w, l) | DLGC_WANTMESSAGE;
    }
  }
  if (mensaje == WM_KEYDOWN && w == VK_RETURN) {
    SendMessageW(GetParent(boton), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(GetParent(boton), IDOK)));
    return 0;
  }
  if (mensaje == WM_NCDESTROY) RemoveWindowSubclass(boton, IntroAcepta, 0);
  return DefSubclassProc(boton, mensaje, w, l);
}

// Creates the controls and opens the box folded, centred over its owner (or the screen).
void Componer(HWND caja, Caja& estado) {
  SetWindowTextW(caja, kTituloCajas);
  estado.ppp = PuntosDe(caja);
  const NONCLIENTMETRICSW metricas = MetricasNoCliente(estado.ppp);
  estado.fuente = Fuente(CreateFontIndirectW(&metricas.lfMessageFont));
  estado.fija = FuenteFija(estado.fuente.get());
  Control(caja, L"STATIC", estado.texto.c_str(), WS_VISIBLE | SS_LEFT | SS_NOPREFIX, kIdTexto,
          estado.fuente.get());
  // The same text where it is too long for the work area, to scroll through.
  Control(caja, L"EDIT", ConFinesDeLineaDeWindows(estado.texto).c_str(),
          WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, kIdTextoLargo,
          estado.fuente.get());
  // Created in their tab order.
  HWND aceptar = Control(caja, L"BUTTON", kTextosBotones[0],
                         WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, estado.fuente.get());
  HWND detalles =
      Control(caja, L"BUTTON", kTextosBotones[1], WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
              kIdDetalles, estado.fuente.get());
  SetWindowSubclass(detalles, IntroAcepta, 0, 0);
  Control(caja, L"BUTTON", estado.abrir.c_str(), WS_TABSTOP | BS_PUSHBUTTON, kIdAbrir,
          estado.fuente.get());
  Control(caja, L"EDIT", estado.resumen.c_str(),
          WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL |
              ES_AUTOHSCROLL,
          kIdResumen, estado.fija.get(), {}, WS_EX_CLIENTEDGE);
  Medir(caja, estado, metricas.lfCaptionFont);
  Disponer(caja, estado);
  Centrar(caja);
  Disponer(caja, estado);
  SetFocus(aceptar);
}

void Desplegar(HWND caja, Caja& estado) {
  estado.desplegada = !estado.desplegada;
  Disponer(caja, estado);
}

// Moved to a monitor of other dots per inch: measured and laid out again there.
void CambiarPuntos(HWND caja, Caja& estado, UINT ppp, const RECT& propuesto) {
  estado.ppp = ppp;
  const NONCLIENTMETRICSW metricas = MetricasNoCliente(ppp);
  estado.fuente = Fuente(CreateFontIndirectW(&metricas.lfMessageFont));
  estado.fija = FuenteFija(estado.fuente.get());
  for (HWND hija = GetWindow(caja, GW_CHILD); hija != nullptr;
       hija = GetWindow(hija, GW_HWNDNEXT)) {
    const HFONT fuente = GetDlgCtrlID(hija) == kIdResumen ? estado.fija.get() : estado.fuente.get();
    SendMessageW(hija, WM_SETFONT, reinterpret_cast<WPARAM>(fuente), TRUE);
  }
  SetWindowPos(caja, nullptr, propuesto.left, propuesto.top, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  Medir(caja, estado, metricas.lfCaptionFont);
  Disponer(caja, estado);
}

INT_PTR CALLBACK ProcedimientoCaja(HWND caja, UINT mensaje, WPARAM w, LPARAM l) {
  auto* estado = reinterpret_cast<Caja*>(GetWindowLongPtrW(caja, DWLP_USER));
  switch (mensaje) {
    case WM_DPICHANGED:
      if (estado != nullptr) {
        CambiarPuntos(caja, *estado, HIWORD(w), *reinterpret_cast<const RECT*>(l));
        return TRUE;
      }
      break;
    case WM_INITDIALOG:
      SetWindowLongPtrW(caja, DWLP_USER, l);
      Componer(caja, *reinterpret_cast<Caja*>(l));
      if (reinterpret_cast<Caja*>(l)->aviso) {
        SendMessageW(caja, WM_SETICON, ICON_SMALL,
                     reinterpret_cast<LPARAM>(LoadIconW(nullptr, IDI_WARNING)));
        MessageBeep(MB_ICONWARNING);
      }
      return FALSE;  // the focus is set: on "Aceptar"
    case WM_COMMAND:
      switch (LOWORD(w)) {
        case IDOK:
        case IDCANCEL:
          EndDialog(caja, IDOK);
          return TRUE;
        case kIdDetalles:
          if (estado != nullptr && !estado->resumen.empty()) Desplegar(caja, *estado);
          return TRUE;
        case kIdAbrir:
          if (estado != nullptr) estado->abierta = true;
          EndDialog(caja, IDOK);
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

bool MostrarCajaConDetalles(HWND ventana, const std::wstring& texto, const std::wstring& detalles,
                            bool aviso, bool desplegada, const std::wstring& abrir) {
  PlantillaVacia plantilla{};
  plantilla.dialogo.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  Caja estado{texto, ConFinesDeLineaDeWindows(detalles), {}, {}};
  estado.aviso = aviso;
  estado.desplegada = desplegada && !estado.resumen.empty();
  estado.abrir = abrir.empty() ? abrir : ConLetra(abrir, kLetrasBotones);
  DialogBoxIndirectParamW(GetModuleHandleW(nullptr), &plantilla.dialogo, ventana, ProcedimientoCaja,
                          reinterpret_cast<LPARAM>(&estado));
  return estado.abierta;
}

// ---------------------------------------------------------------------------------------------
// The question: the system's box with "Sí" and "No", which has no "Cancelar" and so ignores
// Escape; a hook set for the one box takes Escape (IDCANCEL) as "No".

thread_local HHOOK pregunta_pendiente = nullptr;

LRESULT CALLBACK EscapeEsNo(HWND caja, UINT mensaje, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR) {
  if (mensaje == WM_COMMAND && LOWORD(w) == IDCANCEL) {
    EndDialog(caja, IDNO);
    return 0;
  }
  if (mensaje == WM_NCDESTROY) RemoveWindowSubclass(caja, EscapeEsNo, 0);
  return DefSubclassProc(caja, mensaje, w, l);
}

LRESULT CALLBACK AlAbrirLaPregunta(int codigo, WPARAM w, LPARAM l) {
  const HHOOK gancho = pregunta_pendiente;
  if (codigo == HCBT_ACTIVATE) {
    wchar_t clase[16] = {};
    GetClassNameW(reinterpret_cast<HWND>(w), clase, 16);
    if (std::wstring_view(clase) == L"#32770") {
      SetWindowSubclass(reinterpret_cast<HWND>(w), EscapeEsNo, 0, 0);
      UnhookWindowsHookEx(gancho);
      pregunta_pendiente = nullptr;
    }
  }
  return CallNextHookEx(gancho, codigo, w, l);
}

// ---------------------------------------------------------------------------------------------
// The choice of one option: the text, the options in a list under it (the first one selected, the
// list with the focus), and "Aceptar" (the default button) and "Cancelar" at the bottom right.
// The list is as wide as its longest option as far as the screen allows (it scrolls sideways
// beyond), and as tall as kFilasLista options.

enum : int { kIdPregunta = 200, kIdOpciones };

constexpr int kFilasLista = 8;
constexpr int kAnchoListaMinimo = 300;
// Between the text and the list it names.
constexpr int kSobreLista = 6;
constexpr const wchar_t* kTextosBotonesLista[] = {L"&Aceptar", L"&Cancelar"};

struct Lista {
  const std::wstring& texto;
  const std::vector<std::wstring>& opciones;
  Fuente fuente{};  // the system's message font
  SIZE medida_texto{}, medida_lista{};
  int ancho_opciones = 0;  // the longest option, with the room a list leaves round an item
  SIZE boton{};
  int ancho_titulo = 0;
  UINT ppp = USER_DEFAULT_SCREEN_DPI;
  std::optional<int> elegida{};

  int E(int medida) const { return Escalar(medida, ppp); }
};

// The longest option, the list's size for it (within the work area), the text wrapped at the
// list's width or kAnchoTextoMaximo, the buttons and the title.
void Medir(HWND dialogo, Lista& estado, const LOGFONTW& letra_titulo) {
  HDC dc = GetDC(dialogo);
  const HGDIOBJ antes = SelectObject(dc, estado.fuente.get());
  int mas_larga = 0;
  for (const std::wstring& opcion : estado.opciones) {
    RECT medida{0, 0, 0, 0};
    DrawTextW(dc, opcion.c_str(), -1, &medida, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    mas_larga = std::max<int>(mas_larga, medida.right);
  }
  estado.ancho_opciones = mas_larga + estado.E(8);
  const int filas = std::min<int>(static_cast<int>(estado.opciones.size()), kFilasLista);
  const bool desplaza = static_cast<int>(estado.opciones.size()) > filas;
  const RECT area = AreaDeTrabajo(dialogo);
  const int cabe = area.right - area.left - 4 * estado.E(kMargen);
  estado.medida_lista.cx =
      std::min<int>(std::max<int>(estado.ancho_opciones + 2 * Metrica(SM_CXEDGE, estado.ppp) +
                                      (desplaza ? Metrica(SM_CXVSCROLL, estado.ppp) : 0),
                                  estado.E(kAnchoListaMinimo)),
                    cabe);
  const auto alto_fila =
      static_cast<int>(SendDlgItemMessageW(dialogo, kIdOpciones, LB_GETITEMHEIGHT, 0, 0));
  estado.medida_lista.cy = std::min<int>(filas * alto_fila + 2 * Metrica(SM_CYEDGE, estado.ppp),
                                         (area.bottom - area.top) / 2);
  RECT texto{0, 0, std::max<int>(estado.E(kAnchoTextoMaximo), estado.medida_lista.cx), 0};
  DrawTextW(dc, estado.texto.c_str(), -1, &texto, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  estado.medida_texto = {texto.right, texto.bottom};
  estado.boton = MedidaBoton(dc, kTextosBotonesLista, estado.ppp);
  estado.ancho_titulo = AnchoTitulo(dc, letra_titulo, estado.ppp);
  SelectObject(dc, antes);
  ReleaseDC(dialogo, dc);
}

// Puts the list at `zona` with the options in it, the one selected before (the first one at the
// start) still selected. A list box decides which scroll bars it needs as it changes, from the
// room the ones it shows leave: emptied, told the width of its longest option and then moved, it
// weighs that width against its new size before any row is in, so that a bar it needed at
// another size (or at none, as it is created) does not narrow it into needing the other one too.
void Rellenar(HWND lista, const Lista& estado, RECT zona) {
  const LRESULT seleccionada = SendMessageW(lista, LB_GETCURSEL, 0, 0);
  SendMessageW(lista, LB_RESETCONTENT, 0, 0);
  SendMessageW(lista, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(estado.ancho_opciones), 0);
  MoveWindow(lista, zona.left, zona.top, zona.right - zona.left, zona.bottom - zona.top, TRUE);
  for (const std::wstring& opcion : estado.opciones) {
    SendMessageW(lista, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(opcion.c_str()));
  }
  SendMessageW(lista, LB_SETCURSEL, seleccionada == LB_ERR ? 0 : seleccionada, 0);
}

// The text, the list as wide as the dialog under it, the two buttons on the right below; the
// dialog keeps its top left corner but stays on the screen.
void Disponer(HWND dialogo, const Lista& estado) {
  const int margen = estado.E(kMargen);
  const SIZE boton = estado.boton;
  const int botones = 2 * boton.cx + estado.E(kEntreBotones);
  int ancho = std::max<int>({estado.medida_texto.cx, estado.medida_lista.cx, botones});
  ancho = std::max<int>(ancho + 2 * margen, estado.ancho_titulo);
  // Within the work area, frame included.
  const RECT area = AreaDeTrabajo(dialogo);
  ancho = std::min<int>(ancho, area.right - area.left - Marco(dialogo, 0, 0, estado.ppp).cx);
  const int ancho_lista = ancho - 2 * margen;
  // Narrower than its longest option, the list shows its horizontal scroll bar under the rows.
  const int dentro =
      ancho_lista - 2 * Metrica(SM_CXEDGE, estado.ppp) -
      (estado.opciones.size() > std::size_t{kFilasLista} ? Metrica(SM_CXVSCROLL, estado.ppp) : 0);
  const int alto_lista = estado.medida_lista.cy +
                         (estado.ancho_opciones > dentro ? Metrica(SM_CYHSCROLL, estado.ppp) : 0);
  int y = margen;
  MoveWindow(GetDlgItem(dialogo, kIdPregunta), margen, y, estado.medida_texto.cx,
             estado.medida_texto.cy, TRUE);
  y += estado.medida_texto.cy + estado.E(kSobreLista);
  Rellenar(GetDlgItem(dialogo, kIdOpciones), estado,
           {margen, y, margen + ancho_lista, y + alto_lista});
  y += alto_lista + margen;
  MoveWindow(GetDlgItem(dialogo, IDCANCEL), ancho - margen - boton.cx, y, boton.cx, boton.cy, TRUE);
  MoveWindow(GetDlgItem(dialogo, IDOK), ancho - margen - botones, y, boton.cx, boton.cy, TRUE);
  Encajar(dialogo, ancho, y + boton.cy + margen, estado.ppp);
}

// Creates the controls and opens the dialog centred over its owner (or the screen), the first
// option selected and the list with the focus. The options go in as the list is laid out.
void Componer(HWND dialogo, Lista& estado) {
  SetWindowTextW(dialogo, kTituloCajas);
  estado.ppp = PuntosDe(dialogo);
  const NONCLIENTMETRICSW metricas = MetricasNoCliente(estado.ppp);
  estado.fuente = Fuente(CreateFontIndirectW(&metricas.lfMessageFont));
  // Windows names the list for a screen reader by the text right before it in this order; where
  // the list's own window text is read instead (Wine), that is the same text.
  Control(dialogo, L"STATIC", estado.texto.c_str(), WS_VISIBLE | SS_LEFT | SS_NOPREFIX, kIdPregunta,
          estado.fuente.get());
  HWND lista =
      Control(dialogo, L"LISTBOX", estado.texto.c_str(),
              WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
              kIdOpciones, estado.fuente.get(), {}, WS_EX_CLIENTEDGE);
  Control(dialogo, L"BUTTON", kTextosBotonesLista[0], WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
          IDOK, estado.fuente.get());
  Control(dialogo, L"BUTTON", kTextosBotonesLista[1], WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
          IDCANCEL, estado.fuente.get());
  Medir(dialogo, estado, metricas.lfCaptionFont);
  Disponer(dialogo, estado);
  Centrar(dialogo);
  Disponer(dialogo, estado);
  SetFocus(lista);
}

// Moved to a monitor of other dots per inch: measured and laid out again there.
void CambiarPuntos(HWND dialogo, Lista& estado, UINT ppp, const RECT& propuesto) {
  estado.ppp = ppp;
  const NONCLIENTMETRICSW metricas = MetricasNoCliente(ppp);
  estado.fuente = Fuente(CreateFontIndirectW(&metricas.lfMessageFont));
  for (HWND hija = GetWindow(dialogo, GW_CHILD); hija != nullptr;
       hija = GetWindow(hija, GW_HWNDNEXT)) {
    SendMessageW(hija, WM_SETFONT, reinterpret_cast<WPARAM>(estado.fuente.get()), TRUE);
  }
  SetWindowPos(dialogo, nullptr, propuesto.left, propuesto.top, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  Medir(dialogo, estado, metricas.lfCaptionFont);
  Disponer(dialogo, estado);
}

void Tomar(HWND dialogo, Lista& estado) {
  const auto seleccionada = SendDlgItemMessageW(dialogo, kIdOpciones, LB_GETCURSEL, 0, 0);
  if (seleccionada != LB_ERR) estado.elegida = static_cast<int>(seleccionada);
  EndDialog(dialogo, IDOK);
}

INT_PTR CALLBACK ProcedimientoLista(HWND dialogo, UINT mensaje, WPARAM w, LPARAM l) {
  auto* estado = reinterpret_cast<Lista*>(GetWindowLongPtrW(dialogo, DWLP_USER));
  switch (mensaje) {
    case WM_DPICHANGED:
      if (estado != nullptr) {
        CambiarPuntos(dialogo, *estado, HIWORD(w), *reinterpret_cast<const RECT*>(l));
        return TRUE;
      }
      break;
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialogo, DWLP_USER, l);
      Componer(dialogo, *reinterpret_cast<Lista*>(l));
      return FALSE;  // the focus is set: on the list
    case WM_COMMAND:
      if (estado == nullptr) break;
      // Enter reaches the dialog as IDOK while the list has the focus.
      if (LOWORD(w) == IDOK || (LOWORD(w) == kIdOpciones && HIWORD(w) == LBN_DBLCLK)) {
        Tomar(dialogo, *estado);
        return TRUE;
      }
      if (LOWORD(w) == IDCANCEL) {
        EndDialog(dialogo, IDCANCEL);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

}  // namespace

std::wstring Ancho(std::string_view utf8) {
  return Convertir(CP_UTF8, utf8);
}

int Escalar(int medida, UINT ppp) {
  return MulDiv(medida, static_cast<int>(ppp), USER_DEFAULT_SCREEN_DPI);
}

UINT PuntosDe(HWND ventana) {
  static const auto por_ventana = DeUser32<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
  if (por_ventana != nullptr && ventana != nullptr) {
    if (const UINT ppp = por_ventana(ventana); ppp != 0) return ppp;
  }
  HDC dc = GetDC(nullptr);
  const int ppp = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return ppp > 0 ? static_cast<UINT>(ppp) : USER_DEFAULT_SCREEN_DPI;
}

int Metrica(int cual, UINT ppp) {
  static const auto por_ppp = DeUser32<int(WINAPI*)(int, UINT)>("GetSystemMetricsForDpi");
  return por_ppp != nullptr ? por_ppp(cual, ppp) : GetSystemMetrics(cual);
}

SIZE Marco(HWND ventana, int ancho, int alto, UINT ppp) {
  static const auto ajustar =
      DeUser32<BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
  const auto estilo = static_cast<DWORD>(GetWindowLongPtrW(ventana, GWL_STYLE));
  const auto extendido = static_cast<DWORD>(GetWindowLongPtrW(ventana, GWL_EXSTYLE));
  RECT marco{0, 0, ancho, alto};
  if (ajustar == nullptr || !ajustar(&marco, estilo, FALSE, extendido, ppp)) {
    AdjustWindowRectEx(&marco, estilo, FALSE, extendido);
  }
  return {marco.right - marco.left, marco.bottom - marco.top};
}

std::wstring AnchoAnsi(std::string_view texto) {
  return Convertir(CP_ACP, texto);
}

HWND Control(HWND padre, const wchar_t* clase, const wchar_t* texto, DWORD estilo, int id,
             HFONT fuente, RECT zona, DWORD estilo_extendido) {
  HWND control = CreateWindowExW(estilo_extendido, clase, texto, WS_CHILD | estilo, zona.left,
                                 zona.top, zona.right - zona.left, zona.bottom - zona.top, padre,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 GetModuleHandleW(nullptr), nullptr);
  if (fuente != nullptr) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(fuente), FALSE);
  return control;
}

OpenDialogXML::OpenDialogXML(HWND ventana, const fs::path& carpeta_inicial,
                             const fs::path& propuesto)
    : titulo_(Ancho(dsp::kTituloDialogo)),
      extension_(Ancho(dsp::kExtensionDialogo)),
      archivo_(kLargoRuta, L'\0') {
  // One entry whose description is the pattern itself; c_str() adds the closing NUL.
  const std::wstring patron = Ancho(dsp::kFiltroDialogo);
  filtro_ = patron + L'\0' + patron + L'\0';
  std::error_code error;
  if (!propuesto.empty() && fs::is_regular_file(propuesto, error) &&
      propuesto.native().size() < kLargoRuta) {
    // The document used last, selected: Enter takes it again.
    propuesto_ = propuesto.wstring();
    carpeta_ = propuesto.parent_path().wstring();
  } else if (!carpeta_inicial.empty() && fs::is_directory(carpeta_inicial, error)) {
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
  std::copy(propuesto_.begin(), propuesto_.end(), archivo_.begin());
  if (!GetOpenFileNameW(&parametros_)) return std::nullopt;
  return fs::path(std::wstring(archivo_.data()));
}

DialogosWin32::DialogosWin32(fs::path carpeta_inicial)
    : carpeta_inicial_(std::move(carpeta_inicial)) {}

std::optional<fs::path> DialogosWin32::PedirArchivo(HWND ventana, const fs::path& propuesto,
                                                    const fs::path& carpeta) {
  OpenDialogXML dialogo(ventana, carpeta.empty() ? carpeta_inicial_ : carpeta, propuesto);
  return dialogo.Execute();
}

bool DialogosWin32::Informar(HWND ventana, const std::wstring& texto, const std::wstring& detalles,
                             bool aviso, bool desplegada, const std::wstring& abrir) {
  // A box of our own also without details: the system's fits its text, and a short text would
  // cut the title.
  return MostrarCajaConDetalles(ventana, texto, detalles, aviso, desplegada, abrir);
}

bool DialogosWin32::AbrirCarpeta(HWND ventana, const fs::path& carpeta) {
  // ShellExecute answers more than 32 when something opened it.
  return reinterpret_cast<INT_PTR>(ShellExecuteW(ventana, L"open", carpeta.c_str(), nullptr,
                                                 nullptr, SW_SHOWNORMAL)) > 32;
}

std::optional<fs::path> DialogosWin32::PedirCarpeta(HWND ventana, const fs::path& actual) {
  // The folder dialog is a shell object: it needs COM on this thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const std::wstring titulo = L"Carpeta de trabajo (la de Vexlora, C:\\KTEMP de ordinario)";
  const std::wstring inicial = actual.wstring();
  BROWSEINFOW datos{};
  datos.hwndOwner = ventana;
  datos.lpszTitle = titulo.c_str();
  datos.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  // Opens on the current folder. A named function: 32-bit Windows calls it as stdcall, which no
  // lambda converts to.
  struct AlAbrir {
    static int CALLBACK En(HWND dialogo, UINT mensaje, LPARAM, LPARAM dato) {
      if (mensaje == BFFM_INITIALIZED) SendMessageW(dialogo, BFFM_SETSELECTIONW, TRUE, dato);
      return 0;
    }
  };
  datos.lpfn = &AlAbrir::En;
  datos.lParam = reinterpret_cast<LPARAM>(inicial.c_str());
  std::optional<fs::path> elegida;
  if (PIDLIST_ABSOLUTE lista = SHBrowseForFolderW(&datos)) {
    std::vector<wchar_t> ruta(kLargoRuta, L'\0');
    if (SHGetPathFromIDListEx(lista, ruta.data(), static_cast<DWORD>(ruta.size()),
                              GPFIDL_DEFAULT)) {
      elegida = fs::path(std::wstring(ruta.data()));
    }
    CoTaskMemFree(lista);
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return elegida;
}

std::optional<int> DialogosWin32::Elegir(HWND ventana, const std::wstring& texto,
                                         const std::vector<std::wstring>& opciones) {
  if (opciones.empty()) return std::nullopt;
  PlantillaVacia plantilla{};
  plantilla.dialogo.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  Lista estado{texto, opciones};
  DialogBoxIndirectParamW(GetModuleHandleW(nullptr), &plantilla.dialogo, ventana,
                          ProcedimientoLista, reinterpret_cast<LPARAM>(&estado));
  return estado.elegida;
}

void DialogosWin32::MostrarError(HWND ventana, const std::wstring& texto) {
  MessageBoxExW(ventana, texto.c_str(), kTituloCajas, MB_OK | MB_ICONERROR, kEspanol);
}

bool DialogosWin32::Preguntar(HWND ventana, const std::wstring& texto) {
  // Nothing a question asks about happens by a key pressed out of habit: "No" is the default, and
  // Escape answers it too.
  pregunta_pendiente = SetWindowsHookExW(WH_CBT, AlAbrirLaPregunta, nullptr, GetCurrentThreadId());
  const int respuesta = MessageBoxExW(ventana, texto.c_str(), kTituloCajas,
                                      MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, kEspanol);
  if (pregunta_pendiente != nullptr) UnhookWindowsHookEx(pregunta_pendiente);
  pregunta_pendiente = nullptr;
  return respuesta == IDYES;
}

}  // namespace puentia::win32
