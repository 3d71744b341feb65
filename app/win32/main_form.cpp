#include "app/win32/main_form.h"

#include <commctrl.h>
#include <oleacc.h>
#include <shellapi.h>
#include <shlobj.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cwctype>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "app/win32/recursos.h"
#include "base/base.h"

namespace puentia::win32 {

namespace {

namespace dsp = puentia::disposicion;

constexpr wchar_t kClase[] = L"TMForm";
// The buttons' identifiers: kPrimerBoton + their place in the tab order.
constexpr int kPrimerBoton = 100;
constexpr DWORD kEstilo = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;

// What the controller has the window's thread do (lParam: a std::function<void()> to take over).
constexpr UINT kTarea = WM_APP + 1;
using Tarea = std::function<void()>;
// The menu's entries in the system menu: kPrimeraAccion + 16 * their place in disposicion::kMenu
// (the system keeps the low four bits of a command for itself).
constexpr UINT kPrimeraAccion = 0x1000;
// The timer that has the controller look at the working folder again, and how often.
constexpr UINT_PTR kRefrescar = 1;
constexpr UINT kCadaCuanto = 2000;  // ms

namespace fs = std::filesystem;

fs::path Ruta(const std::wstring& ancho) {
  return fs::path(ancho);
}

// The button with identifier `id`, as described; null for any other identifier.
const dsp::Boton* Descrito(int id) {
  const int orden = id - kPrimerBoton;
  if (orden < 0 || orden >= static_cast<int>(dsp::kOrdenTabulacion.size())) return nullptr;
  return dsp::kOrdenTabulacion[static_cast<std::size_t>(orden)];
}

// A caption as the window shows it and a screen reader says it: without the trailing spaces the
// layout's texts carry.
std::wstring Rotulo(std::string_view texto) {
  while (!texto.empty() && texto.back() == ' ') texto.remove_suffix(1);
  return Ancho(texto);
}

// What a screen reader hears of `control` where Windows' own proxy would say something else, or
// nothing: its name and role, by dynamic annotation. Where there is no annotation server (Wine),
// the control's window text stands for its name.
void Anotar(HWND control, const std::wstring& nombre, LONG rol = 0) {
  IAccPropServices* servicios = nullptr;
  if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IAccPropServices, reinterpret_cast<void**>(&servicios)))) {
    return;
  }
  if (!nombre.empty()) {
    servicios->SetHwndPropStr(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                              PROPID_ACC_NAME, nombre.c_str());
  }
  if (rol != 0) {
    VARIANT valor{};
    valor.vt = VT_I4;
    valor.lVal = rol;
    servicios->SetHwndProp(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_ROLE,
                           valor);
  }
  servicios->Release();
}

COLORREF Rgb(dsp::Color color) {
  return RGB(color.r, color.g, color.b);
}

// A rectangle of the layout at `ppp`, moved by (x, y): each edge is scaled, so that rectangles
// that meet at 96 dots per inch still meet.
RECT Rectangulo(dsp::Rect zona, UINT ppp, int x = 0, int y = 0) {
  return {Escalar(x + zona.x, ppp), Escalar(y + zona.y, ppp), Escalar(x + zona.x + zona.ancho, ppp),
          Escalar(y + zona.y + zona.alto, ppp)};
}

HFONT CrearFuente(const dsp::Fuente& descrita, UINT ppp) {
  const std::wstring familia = Ancho(descrita.familia);
  return CreateFontW(-Escalar(descrita.pixeles, ppp), 0, 0, 0,
                     descrita.negrita ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_SWISS, familia.c_str());
}

// ---------------------------------------------------------------------------------------------
// The glyphs. GDI draws without antialiasing, so each layer of a glyph is drawn white on black at
// kMuestreo times the size, the samples of each pixel averaged into its coverage, and the layers
// laid one over the other in their colours: a premultiplied bitmap for AlphaBlend, whatever the
// button's face is.

constexpr int kMuestreo = 8;

struct Capa {
  dsp::Color color;
  std::function<void(HDC)> forma;  // in white on black, at kMuestreo times the size
};

// A point of the glyph's square in samples, `escala` samples to the unit.
POINT Muestra(dsp::Punto punto, double escala) {
  return {std::lround(punto.x * escala), std::lround(punto.y * escala)};
}

template <std::size_t N>
std::array<POINT, N> Muestras(const std::array<dsp::Punto, N>& puntos, double escala) {
  std::array<POINT, N> muestras;
  std::transform(puntos.begin(), puntos.end(), muestras.begin(),
                 [escala](dsp::Punto punto) { return Muestra(punto, escala); });
  return muestras;
}

// A stroke along `puntos`, closed or not; round ends and joins, or square ends and bevelled joins.
void Trazar(HDC dc, const POINT* puntos, int cuantos, double grosor, bool redondo, bool cerrado,
            double escala) {
  const LOGBRUSH blanco{BS_SOLID, RGB(255, 255, 255), 0};
  const DWORD forma = redondo ? PS_ENDCAP_ROUND | PS_JOIN_ROUND : PS_ENDCAP_SQUARE | PS_JOIN_BEVEL;
  HPEN pluma = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | forma,
                            static_cast<DWORD>(std::lround(grosor * escala)), &blanco, 0, nullptr);
  const HGDIOBJ pluma_antes = SelectObject(dc, pluma);
  const HGDIOBJ brocha_antes = SelectObject(dc, GetStockObject(NULL_BRUSH));
  if (cerrado) {
    Polygon(dc, puntos, cuantos);
  } else {
    Polyline(dc, puntos, cuantos);
  }
  SelectObject(dc, brocha_antes);
  SelectObject(dc, pluma_antes);
  DeleteObject(pluma);
}

void Rellenar(HDC dc, const POINT* puntos, int cuantos) {
  const HGDIOBJ pluma_antes = SelectObject(dc, GetStockObject(NULL_PEN));
  const HGDIOBJ brocha_antes = SelectObject(dc, GetStockObject(WHITE_BRUSH));
  Polygon(dc, puntos, cuantos);
  SelectObject(dc, brocha_antes);
  SelectObject(dc, pluma_antes);
}

std::vector<Capa> CapasDe(dsp::Glifo glifo, double e) {
  if (glifo == dsp::Glifo::Aceptar) {
    const dsp::Marca& m = dsp::kMarca;
    return {{m.color, [&m, e](HDC dc) {
               const auto trazo = Muestras(m.trazo, e);
               Trazar(dc, trazo.data(), static_cast<int>(trazo.size()), m.grosor, true, false, e);
             }}};
  }
  const dsp::Puerta& p = dsp::kPuerta;
  const auto hueco = Muestras(
      std::array<dsp::Punto, 4>{{p.hueco_desde,
                                 {p.hueco_desde.x + p.hueco_ancho, p.hueco_desde.y},
                                 {p.hueco_desde.x + p.hueco_ancho, p.hueco_desde.y + p.hueco_alto},
                                 {p.hueco_desde.x, p.hueco_desde.y + p.hueco_alto}}},
      e);
  const auto hoja = Muestras(p.hoja_esquinas, e);
  const int cuantas = static_cast<int>(hoja.size());
  return {
      {p.hueco, [hueco](HDC dc) { Rellenar(dc, hueco.data(), 4); }},
      {p.linea, [hueco, &p, e](HDC dc) { Trazar(dc, hueco.data(), 4, p.grosor, false, true, e); }},
      {p.hoja, [hoja, cuantas](HDC dc) { Rellenar(dc, hoja.data(), cuantas); }},
      {p.linea, [hoja, cuantas, &p,
                 e](HDC dc) { Trazar(dc, hoja.data(), cuantas, p.grosor, false, true, e); }},
      {p.pomo,
       [&p, e](HDC dc) {
         const POINT centro = Muestra(p.pomo_centro, e);
         const int radio = static_cast<int>(std::lround(p.pomo_radio * e));
         const HGDIOBJ pluma_antes = SelectObject(dc, GetStockObject(NULL_PEN));
         const HGDIOBJ brocha_antes = SelectObject(dc, GetStockObject(WHITE_BRUSH));
         Ellipse(dc, centro.x - radio, centro.y - radio, centro.x + radio + 1,
                 centro.y + radio + 1);
         SelectObject(dc, brocha_antes);
         SelectObject(dc, pluma_antes);
       }},
  };
}

// A top-down 32-bit DIB section of `lado` pixels square, with its bits.
HBITMAP CrearMapa(int lado, void** bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = lado;
  info.bmiHeader.biHeight = -lado;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

// The glyph drawn afresh `lado` pixels square, not an enlarged picture: it stays sharp at any
// scale.
HBITMAP PintarGlifo(dsp::Glifo glifo, int lado) {
  const int kLadoMuestras = lado * kMuestreo;
  const double escala = static_cast<double>(kLadoMuestras) / dsp::kLadoGlifo;
  // Premultiplied blue, green, red and alpha of each pixel, from 0 to 1.
  std::vector<std::array<double, 4>> glifo_bgra(static_cast<std::size_t>(lado * lado),
                                                {0, 0, 0, 0});

  void* bits_muestras = nullptr;
  HBITMAP muestras = CrearMapa(kLadoMuestras, &bits_muestras);
  HDC dc = CreateCompatibleDC(nullptr);
  const HGDIOBJ antes = SelectObject(dc, muestras);
  for (const Capa& capa : CapasDe(glifo, escala)) {
    PatBlt(dc, 0, 0, kLadoMuestras, kLadoMuestras, BLACKNESS);
    capa.forma(dc);
    GdiFlush();
    const auto* blanco = static_cast<const std::uint32_t*>(bits_muestras);
    const double color[3] = {capa.color.b / 255.0, capa.color.g / 255.0, capa.color.r / 255.0};
    for (int y = 0; y < lado; ++y) {
      for (int x = 0; x < lado; ++x) {
        int suma = 0;
        for (int j = 0; j < kMuestreo; ++j) {
          const std::uint32_t* fila = blanco + (y * kMuestreo + j) * kLadoMuestras + x * kMuestreo;
          for (int i = 0; i < kMuestreo; ++i) suma += static_cast<int>(fila[i] & 0xFF);
        }
        const double cubierto = suma / (255.0 * kMuestreo * kMuestreo);
        auto& pixel = glifo_bgra[static_cast<std::size_t>(y * lado + x)];
        for (int c = 0; c < 3; ++c) pixel[c] = color[c] * cubierto + pixel[c] * (1 - cubierto);
        pixel[3] = cubierto + pixel[3] * (1 - cubierto);
      }
    }
  }
  SelectObject(dc, antes);
  DeleteDC(dc);
  DeleteObject(muestras);

  void* bits = nullptr;
  HBITMAP mapa = CrearMapa(lado, &bits);
  auto* destino = static_cast<BYTE*>(bits);
  for (const auto& pixel : glifo_bgra) {
    for (double canal : pixel) *destino++ = static_cast<BYTE>(std::lround(canal * 255));
  }
  return mapa;
}

// ---------------------------------------------------------------------------------------------

void RegistrarClase(WNDPROC procedimiento) {
  WNDCLASSEXW clase{};
  clase.cbSize = sizeof(clase);
  if (GetClassInfoExW(GetModuleHandleW(nullptr), kClase, &clase)) return;
  clase.lpfnWndProc = procedimiento;
  clase.hInstance = GetModuleHandleW(nullptr);
  clase.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // The program's own icon when it carries one, else Windows' default.
  clase.hIcon = LoadIconW(clase.hInstance, MAKEINTRESOURCEW(PUENTIA_ICONO));
  if (clase.hIcon == nullptr) clase.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  clase.lpszClassName = kClase;
  RegisterClassExW(&clase);
}

}  // namespace

TMForm::TMForm(Env& env, fs::path carpeta, std::unique_ptr<Dialogos> dialogos,
               fs::path carpeta_dialogo, ventana::Preferencias preferencias)
    : dialogos_(std::move(dialogos)),
      controlador_(std::make_unique<ventana::Controlador>(
          static_cast<ventana::Vista&>(*this), env, std::move(carpeta), std::move(carpeta_dialogo),
          nullptr, std::move(preferencias))) {
  RegistrarClase(&TMForm::Procedimiento);
  const INITCOMMONCONTROLSEX barras{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&barras);
  const std::wstring titulo = Rotulo(dsp::kTitulo);
  // The window procedure takes over from WM_NCCREATE on; until then this object is the creation
  // parameter. Its size and place wait for its monitor's dots per inch.
  ventana_ =
      CreateWindowExW(0, kClase, titulo.c_str(), kEstilo, CW_USEDEFAULT, CW_USEDEFAULT, dsp::kAncho,
                      dsp::kAlto, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (ventana_ == nullptr) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "CreateWindowExW");
  }
  ppp_ = PuntosDe(ventana_);
  para_despachar_ = ventana_;
  CrearComponentes();
  CrearMenu();
  CrearAyudas();
  DragAcceptFiles(ventana_, TRUE);
  // The working folder may be made, removed or exported into while the window is idle.
  SetTimer(ventana_, kRefrescar, kCadaCuanto, nullptr);
  // Centred on the primary monitor, as the window always opened.
  const SIZE marco = Marco(ventana_, Escalar(dsp::kAncho, ppp_), Escalar(dsp::kAlto, ppp_), ppp_);
  SetWindowPos(ventana_, nullptr, (GetSystemMetrics(SM_CXSCREEN) - marco.cx) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - marco.cy) / 2, marco.cx, marco.cy,
               SWP_NOZORDER | SWP_NOACTIVATE);
  if (PuntosDe(ventana_) != ppp_) CambiarPuntos(PuntosDe(ventana_), nullptr);
  controlador_->Empezar();
}

TMForm::~TMForm() {
  // The command's thread posts to the window: it ends first.
  controlador_.reset();
  if (ventana_ != nullptr) DestroyWindow(ventana_);
}

// The window's menu is its system menu, below the system's own entries.
void TMForm::CrearMenu() {
  HMENU menu = GetSystemMenu(ventana_, FALSE);
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  for (std::size_t i = 0; i < dsp::kMenu.size(); ++i) {
    const dsp::EntradaMenu& entrada = dsp::kMenu[i];
    if (entrada.separador_antes) AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    std::wstring texto = Ancho(entrada.texto);
    if (entrada.control != 0) {
      texto += L"\tCtrl+";
      texto += static_cast<wchar_t>(entrada.control);
    } else if (entrada.funcion != 0) {
      texto += L"\tF" + std::to_wstring(entrada.funcion);
    }
    AppendMenuW(menu, MF_STRING, kPrimeraAccion + 16 * static_cast<UINT>(i), texto.c_str());
  }
}

// Each button's tooltip, which says what its command does.
void TMForm::CrearAyudas() {
  ayudas_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                            WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, ventana_, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  if (ayudas_ == nullptr) return;
  SendMessageW(ayudas_, TTM_SETMAXTIPWIDTH, 0, 360);
  for (const dsp::Accesible& a : dsp::kAccesibles) {
    std::wstring texto = Ancho(a.ayuda);
    TOOLINFOW herramienta{};
    herramienta.cbSize = sizeof(herramienta);
    herramienta.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    herramienta.hwnd = ventana_;
    herramienta.uId = reinterpret_cast<UINT_PTR>(Boton(*a.boton));
    herramienta.lpszText = texto.data();
    SendMessageW(ayudas_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&herramienta));
  }
  // The working folder's lines whole, as MostrarCarpeta gives them.
  wchar_t nada[] = L"";
  TOOLINFOW carpeta{};
  carpeta.cbSize = sizeof(carpeta);
  carpeta.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  carpeta.hwnd = ventana_;
  carpeta.uId = reinterpret_cast<UINT_PTR>(linea_carpeta_);
  carpeta.lpszText = nada;
  SendMessageW(ayudas_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&carpeta));
}

void TMForm::CrearComponentes() {
  for (std::size_t i = 0; i < dsp::kPaneles.size(); ++i) {
    const dsp::Etiqueta& etiqueta = dsp::kPaneles[i]->etiqueta;
    // No background of its own: WM_CTLCOLORSTATIC lets the panel's gradient show through.
    etiquetas_[i] = Control(
        ventana_, L"STATIC", Rotulo(etiqueta.texto).c_str(),
        WS_VISIBLE | SS_NOPREFIX | (etiqueta.ajustar ? SS_LEFT : SS_LEFTNOWORDWRAP), 0, nullptr);
  }

  // Created in the tab order: it is also their order for GetNextDlgTabItem and the like.
  for (std::size_t i = 0; i < dsp::kOrdenTabulacion.size(); ++i) {
    const dsp::Boton& boton = *dsp::kOrdenTabulacion[i];
    // A button's face is drawn from its description; its window text is what a screen reader
    // says, so the command buttons, whose caption is "Aceptar", carry their command's name.
    std::string_view nombre = boton.texto;
    for (const dsp::Accesible& a : dsp::kAccesibles) {
      if (a.boton == &boton && boton.texto.find('&') == std::string_view::npos) nombre = a.nombre;
    }
    Control(ventana_, L"BUTTON", Ancho(nombre).c_str(), WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW,
            kPrimerBoton + static_cast<int>(i), nullptr);
  }
  foco_ = Boton(*dsp::kOrdenTabulacion.front());

  // The step and the progress bar of a command that works, hidden while the window is idle.
  paso_ = Control(ventana_, L"STATIC", L"", SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, nullptr);
  // Named for a screen reader, which reads its value as it moves; it takes the focus while a
  // command works.
  barra_ = Control(ventana_, PROGRESS_CLASSW, L"Avance", PBS_SMOOTH, 0, nullptr);
  Anotar(barra_, L"Avance");
  // What the bottom panel says while the window is idle (a working folder that is missing): an
  // alert for a screen reader, announced as it changes.
  nota_ = Control(ventana_, L"STATIC", L"", SS_LEFT | SS_NOPREFIX, 0, nullptr);
  Anotar(nota_, std::wstring(), ROLE_SYSTEM_ALERT);
  // The working folder, at all times: drawn line by line, each cut to fit; its window text whole.
  linea_carpeta_ =
      Control(ventana_, L"STATIC", L"", WS_VISIBLE | SS_OWNERDRAW | SS_NOTIFY, 0, nullptr);
  Disponer();
  BOOL pistas = FALSE;
  SystemParametersInfoW(SPI_GETKEYBOARDCUES, 0, &pistas, 0);
  letras_ = pistas != FALSE;
}

// Fonts, glyphs and every control's place at the window's dots per inch.
void TMForm::Disponer() {
  Fuente fuente(CrearFuente(dsp::kFuente, ppp_));
  std::array<Fuente, dsp::kPaneles.size()> fuentes_etiquetas;
  for (std::size_t i = 0; i < dsp::kPaneles.size(); ++i) {
    const dsp::Panel& panel = *dsp::kPaneles[i];
    fuentes_etiquetas[i].reset(CrearFuente(panel.etiqueta.fuente, ppp_));
    SendMessageW(etiquetas_[i], WM_SETFONT, reinterpret_cast<WPARAM>(fuentes_etiquetas[i].get()),
                 FALSE);
    Mover(etiquetas_[i], Rectangulo(panel.etiqueta.zona, ppp_, panel.zona.x, panel.zona.y));
  }
  for (std::size_t i = 0; i < dsp::kOrdenTabulacion.size(); ++i) {
    const dsp::Boton& boton = *dsp::kOrdenTabulacion[i];
    const dsp::Panel& panel =
        **std::find_if(dsp::kPaneles.begin(), dsp::kPaneles.end(),
                       [&](const dsp::Panel* p) { return &p->boton == &boton; });
    HWND control = Boton(boton);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(fuente.get()), FALSE);
    Mover(control, Rectangulo(boton.zona, ppp_, panel.zona.x, panel.zona.y));
  }
  const dsp::Avance& a = dsp::kAvance;
  const dsp::Rect& abajo = dsp::kDraw3D1.zona;
  SendMessageW(paso_, WM_SETFONT, reinterpret_cast<WPARAM>(fuente.get()), FALSE);
  Mover(paso_, Rectangulo(a.paso, ppp_, abajo.x, abajo.y));
  Mover(barra_, Rectangulo(a.barra, ppp_, abajo.x, abajo.y));
  SendMessageW(nota_, WM_SETFONT, reinterpret_cast<WPARAM>(fuente.get()), FALSE);
  Mover(nota_, Rectangulo(dsp::kNota, ppp_, abajo.x, abajo.y));
  SendMessageW(linea_carpeta_, WM_SETFONT, reinterpret_cast<WPARAM>(fuente.get()), FALSE);
  Mover(linea_carpeta_, Rectangulo(dsp::kCarpeta, ppp_, abajo.x, abajo.y));
  // The old fonts go once no control uses them.
  fuente_ = std::move(fuente);
  fuentes_etiquetas_ = std::move(fuentes_etiquetas);
  const int lado = Escalar(dsp::kLadoGlifo, ppp_);
  marca_.reset(PintarGlifo(dsp::Glifo::Aceptar, lado));
  puerta_.reset(PintarGlifo(dsp::Glifo::Salir, lado));
  InvalidateRect(ventana_, nullptr, TRUE);
}

void TMForm::Mover(HWND control, RECT zona) const {
  SetWindowPos(control, nullptr, zona.left, zona.top, zona.right - zona.left,
               zona.bottom - zona.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Moved to a monitor of other dots per inch (or its scale changed): everything is laid out again
// at the new one, in the rectangle Windows proposes, when it proposes one.
void TMForm::CambiarPuntos(UINT ppp, const RECT* propuesto) {
  ppp_ = ppp;
  Disponer();
  const SIZE marco = Marco(ventana_, Escalar(dsp::kAncho, ppp_), Escalar(dsp::kAlto, ppp_), ppp_);
  RECT donde;
  if (propuesto != nullptr) {
    donde = *propuesto;
  } else {
    GetWindowRect(ventana_, &donde);
  }
  SetWindowPos(ventana_, nullptr, donde.left, donde.top, marco.cx, marco.cy,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND TMForm::Boton(const dsp::Boton& boton) const {
  for (std::size_t i = 0; i < dsp::kOrdenTabulacion.size(); ++i) {
    if (dsp::kOrdenTabulacion[i] == &boton) {
      return GetDlgItem(ventana_, kPrimerBoton + static_cast<int>(i));
    }
  }
  return nullptr;
}

LRESULT CALLBACK TMForm::Procedimiento(HWND ventana, UINT mensaje, WPARAM w, LPARAM l) {
  if (mensaje == WM_NCCREATE) {
    auto* MForm = static_cast<TMForm*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
    MForm->ventana_ = ventana;
    SetWindowLongPtrW(ventana, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(MForm));
  }
  auto* MForm = reinterpret_cast<TMForm*>(GetWindowLongPtrW(ventana, GWLP_USERDATA));
  if (MForm == nullptr) return DefWindowProcW(ventana, mensaje, w, l);
  if (mensaje == WM_NCDESTROY) {
    SetWindowLongPtrW(ventana, GWLP_USERDATA, 0);
    MForm->ventana_ = nullptr;
    return DefWindowProcW(ventana, mensaje, w, l);
  }
  return MForm->Atender(mensaje, w, l);
}

LRESULT TMForm::Atender(UINT mensaje, WPARAM w, LPARAM l) {
  switch (mensaje) {
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers every pixel
    case WM_PAINT: {
      PAINTSTRUCT pintura;
      HDC dc = BeginPaint(ventana_, &pintura);
      Pintar(dc);
      EndPaint(ventana_, &pintura);
      return 0;
    }
    case WM_PRINTCLIENT:
      Pintar(reinterpret_cast<HDC>(w));
      return 0;
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(w);
      if (reinterpret_cast<HWND>(l) == paso_ || reinterpret_cast<HWND>(l) == nota_) {
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkMode(dc, TRANSPARENT);
        return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
      }
      const auto etiqueta =
          std::find(etiquetas_.begin(), etiquetas_.end(), reinterpret_cast<HWND>(l));
      if (etiqueta == etiquetas_.end()) break;
      const auto& color =
          dsp::kPaneles[static_cast<std::size_t>(etiqueta - etiquetas_.begin())]->etiqueta.color;
      SetTextColor(dc, color ? Rgb(*color) : GetSysColor(COLOR_WINDOWTEXT));
      SetBkMode(dc, TRANSPARENT);
      return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
    }
    case WM_DRAWITEM: {
      const auto& dibujo = *reinterpret_cast<const DRAWITEMSTRUCT*>(l);
      if (dibujo.hwndItem == linea_carpeta_) {
        DibujarCarpeta(dibujo);
      } else {
        DibujarBoton(dibujo);
      }
      return TRUE;
    }
    case WM_COMMAND:
      if (HIWORD(w) == BN_CLICKED) {
        Pulsar(LOWORD(w));
        return 0;
      }
      break;
    case WM_ACTIVATE:
      // As a dialog box does: the focus leaves with the window and comes back to the same button.
      if (LOWORD(w) == WA_INACTIVE) {
        HWND con_foco = GetFocus();
        if (con_foco != nullptr && IsChild(ventana_, con_foco)) foco_ = con_foco;
      } else {
        SetFocus(AEnfocar());
        // Back from another program, which may have made or filled the working folder.
        if (!EnMarcha()) controlador_->Refrescar();
      }
      return 0;
    case WM_SETFOCUS:
      SetFocus(AEnfocar());
      return 0;
    case WM_TIMER:
      if (w == kRefrescar) {
        if (!EnMarcha()) controlador_->Refrescar();
        return 0;
      }
      break;
    case WM_CONTEXTMENU:
      AbrirMenu({GET_X_LPARAM(l), GET_Y_LPARAM(l)});
      return 0;
    case WM_SETCURSOR:
      // The hourglass over the whole window while a command works, its buttons included.
      if (EnMarcha() && LOWORD(l) == HTCLIENT) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case kTarea: {
      const std::unique_ptr<Tarea> tarea(reinterpret_cast<Tarea*>(l));
      (*tarea)();
      return 0;
    }
    case WM_SYSCOMMAND: {
      const UINT orden = static_cast<UINT>(w) & 0xFFF0;
      if (orden >= kPrimeraAccion && orden < kPrimeraAccion + 16 * dsp::kMenu.size()) {
        Hacer(dsp::kMenu[(orden - kPrimeraAccion) / 16].accion);
        return 0;
      }
      break;
    }
    case WM_DROPFILES:
      Soltar(reinterpret_cast<HDROP>(w));
      return 0;
    case WM_DESTROY: {
      KillTimer(ventana_, kRefrescar);
      // Tasks still queued go with the window.
      MSG quedan;
      while (PeekMessageW(&quedan, ventana_, kTarea, kTarea, PM_REMOVE)) {
        delete reinterpret_cast<Tarea*>(quedan.lParam);
      }
      break;
    }
    case WM_CLOSE:
      if (controlador_->PedirCierre()) Cerrar();
      return 0;
    case WM_DPICHANGED:
      CambiarPuntos(HIWORD(w), reinterpret_cast<const RECT*>(l));
      return 0;
  }
  return DefWindowProcW(ventana_, mensaje, w, l);
}

// The window's background where no panel lies, then the panels bottom to top, each a vertical
// gradient through three colours: two gradients meeting at half height.
void TMForm::Pintar(HDC dc) const {
  RECT cliente;
  GetClientRect(ventana_, &cliente);
  FillRect(dc, &cliente, GetSysColorBrush(COLOR_BTNFACE));
  const auto vertice = [](LONG x, LONG y, dsp::Color c) {
    return TRIVERTEX{x,
                     y,
                     static_cast<COLOR16>(c.r << 8),
                     static_cast<COLOR16>(c.g << 8),
                     static_cast<COLOR16>(c.b << 8),
                     0};
  };
  for (const dsp::Panel* panel : dsp::kPaneles) {
    const RECT zona = Rectangulo(panel->zona, ppp_);
    const LONG medio = zona.top + (zona.bottom - zona.top) / 2;
    TRIVERTEX vertices[] = {
        vertice(zona.left, zona.top, panel->arriba), vertice(zona.right, medio, panel->medio),
        vertice(zona.left, medio, panel->medio), vertice(zona.right, zona.bottom, panel->abajo)};
    GRADIENT_RECT mitades[] = {{0, 1}, {2, 3}};
    GradientFill(dc, vertices, 4, mitades, 2, GRADIENT_FILL_RECT_V);
  }
}

// The button's face, its glyph left of its text, both centred (moved one pixel down and right
// while it is pressed), and the focus rectangle.
void TMForm::DibujarBoton(const DRAWITEMSTRUCT& dibujo) const {
  const dsp::Boton* descrito = Descrito(static_cast<int>(dibujo.CtlID));
  if (descrito == nullptr) return;
  const dsp::Boton& boton = *descrito;
  HDC dc = dibujo.hDC;
  RECT cara = dibujo.rcItem;
  const bool pulsado = (dibujo.itemState & ODS_SELECTED) != 0;
  const bool inactivo = (dibujo.itemState & ODS_DISABLED) != 0;
  DrawFrameControl(dc, &cara, DFC_BUTTON,
                   DFCS_BUTTONPUSH | (pulsado ? DFCS_PUSHED : 0) | (inactivo ? DFCS_INACTIVE : 0));

  // The letter a button takes with Alt, underlined or not (DT_HIDEPREFIX, which not every system
  // honours: the "&" is taken out instead).
  std::wstring texto = Ancho(boton.texto);
  UINT letras = 0;
  if (!letras_) {
    std::erase(texto, L'&');
    letras = DT_NOPREFIX;
  }
  const HGDIOBJ fuente_antes = SelectObject(dc, fuente_.get());
  RECT medida{0, 0, 0, 0};
  DrawTextW(dc, texto.c_str(), -1, &medida, DT_CALCRECT | DT_SINGLELINE | letras);
  const int desplazado = pulsado ? Escalar(1, ppp_) : 0;
  const int lado = Escalar(dsp::kLadoGlifo, ppp_);
  const int separacion = Escalar(dsp::kSeparacionGlifo, ppp_);
  const int ancho = lado + separacion + medida.right;
  const int x = cara.left + (cara.right - cara.left - ancho) / 2 + desplazado;
  const int y = cara.top + (cara.bottom - cara.top - lado) / 2 + desplazado;

  HDC dc_glifo = CreateCompatibleDC(dc);
  const HGDIOBJ mapa_antes =
      SelectObject(dc_glifo, boton.glifo == dsp::Glifo::Aceptar ? marca_.get() : puerta_.get());
  // A disabled button's glyph shows faded, as its text is grey.
  constexpr BYTE kOpaco = 255, kDesvaido = 96;
  const BLENDFUNCTION mezcla{AC_SRC_OVER, 0, inactivo ? kDesvaido : kOpaco, AC_SRC_ALPHA};
  AlphaBlend(dc, x, y, lado, lado, dc_glifo, 0, 0, lado, lado, mezcla);
  SelectObject(dc_glifo, mapa_antes);
  DeleteDC(dc_glifo);

  RECT zona_texto{x + lado + separacion, cara.top + desplazado, x + ancho,
                  cara.bottom + desplazado};
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(inactivo ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
  DrawTextW(dc, texto.c_str(), -1, &zona_texto, DT_SINGLELINE | DT_VCENTER | DT_LEFT | letras);
  SelectObject(dc, fuente_antes);

  if (dibujo.itemState & ODS_FOCUS) {
    RECT foco = cara;
    InflateRect(&foco, -Escalar(4, ppp_), -Escalar(4, ppp_));
    DrawFocusRect(dc, &foco);
  }
}

// The working folder's lines on the bottom panel's gradient: the folder cut in its middle, so that
// its last part stays, the other lines at their end.
void TMForm::DibujarCarpeta(const DRAWITEMSTRUCT& dibujo) const {
  HDC dc = dibujo.hDC;
  POINT origen{0, 0};
  MapWindowPoints(linea_carpeta_, ventana_, &origen, 1);
  POINT antes{};
  SetViewportOrgEx(dc, -origen.x, -origen.y, &antes);
  Pintar(dc);
  SetViewportOrgEx(dc, antes.x, antes.y, nullptr);

  const HGDIOBJ fuente_antes = SelectObject(dc, fuente_.get());
  TEXTMETRICW metricas{};
  GetTextMetricsW(dc, &metricas);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  std::wstring todo(static_cast<std::size_t>(GetWindowTextLengthW(linea_carpeta_)) + 1, L'\0');
  todo.resize(static_cast<std::size_t>(
      GetWindowTextW(linea_carpeta_, todo.data(), static_cast<int>(todo.size()))));
  RECT linea = dibujo.rcItem;
  std::size_t desde = 0;
  for (int n = 0; desde <= todo.size(); ++n) {
    std::size_t hasta = todo.find(L'\n', desde);
    if (hasta == std::wstring::npos) hasta = todo.size();
    const std::wstring texto = todo.substr(desde, hasta - desde);
    linea.bottom = linea.top + metricas.tmHeight;
    DrawTextW(dc, texto.c_str(), -1, &linea,
              DT_SINGLELINE | DT_NOPREFIX | (n == 1 ? DT_PATH_ELLIPSIS : DT_END_ELLIPSIS));
    linea.top = linea.bottom;
    desde = hasta + 1;
  }
  SelectObject(dc, fuente_antes);
}

void TMForm::AbrirMenu(POINT donde) {
  if (donde.x == -1 && donde.y == -1) {
    HWND con_foco = GetFocus();
    if (con_foco == nullptr || !IsChild(ventana_, con_foco)) con_foco = ventana_;
    RECT zona;
    GetWindowRect(con_foco, &zona);
    donde = {zona.left, zona.bottom};
  }
  HMENU menu = GetSystemMenu(ventana_, FALSE);
  // The system's entries as the title bar's icon shows them for this window, which has a fixed
  // size and is never minimized nor maximized.
  for (UINT orden : {SC_RESTORE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE}) {
    EnableMenuItem(menu, orden, MF_BYCOMMAND | MF_GRAYED);
  }
  for (UINT orden : {SC_MOVE, SC_CLOSE}) EnableMenuItem(menu, orden, MF_BYCOMMAND | MF_ENABLED);
  const BOOL elegida = TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN,
                                        donde.x, donde.y, ventana_, nullptr);
  if (elegida != 0) SendMessageW(ventana_, WM_SYSCOMMAND, static_cast<WPARAM>(elegida), 0);
}

// The button to give the focus to when the window gets it: the one it had, unless that cannot
// take it now (a command button while a command works: the progress bar then).
HWND TMForm::AEnfocar() const {
  if (foco_ != nullptr && IsWindowEnabled(foco_) && IsWindowVisible(foco_)) return foco_;
  return EnMarcha() ? barra_ : Boton(dsp::kDraw3D2.boton);
}

void TMForm::Pulsar(int id) {
  const dsp::Boton* boton = Descrito(id);
  if (boton == &dsp::kDraw3D2.boton) {
    BExportarClick();
  } else if (boton == &dsp::kDraw3D3.boton) {
    BImportarClick();
  } else if (boton == &dsp::kDraw3D1.boton) {
    SendMessageW(ventana_, WM_CLOSE, 0, 0);
  }
}

void TMForm::Tabular(bool hacia_atras) {
  const int cuantos = static_cast<int>(dsp::kOrdenTabulacion.size());
  int actual = GetDlgCtrlID(GetFocus()) - kPrimerBoton;
  if (actual < 0 || actual >= cuantos) actual = hacia_atras ? 0 : cuantos - 1;
  // Round to the next button that takes the focus: the command buttons do not while a command
  // works.
  int siguiente = actual;
  for (int vuelta = 0; vuelta < cuantos; ++vuelta) {
    siguiente = (siguiente + (hacia_atras ? cuantos - 1 : 1)) % cuantos;
    HWND boton = GetDlgItem(ventana_, kPrimerBoton + siguiente);
    if (IsWindowEnabled(boton)) {
      SetFocus(boton);
      return;
    }
  }
}

bool TMForm::PreTranslate(const MSG& mensaje) {
  if (ventana_ == nullptr || (mensaje.hwnd != ventana_ && !IsChild(ventana_, mensaje.hwnd))) {
    return false;
  }
  if (mensaje.message == WM_KEYDOWN && mensaje.wParam == VK_TAB) {
    Tabular(GetKeyState(VK_SHIFT) < 0);
    return true;
  }
  if (mensaje.message == WM_KEYDOWN && mensaje.wParam == VK_RETURN) {
    HWND con_foco = GetFocus();
    if (con_foco != nullptr && IsChild(ventana_, con_foco) &&
        Descrito(GetDlgCtrlID(con_foco)) != nullptr) {
      Pulsar(GetDlgCtrlID(con_foco));
      return true;
    }
  }
  // Shift+F10 and the context-menu key: the window's menu, under the focused button.
  if ((mensaje.message == WM_SYSKEYDOWN && mensaje.wParam == VK_F10 && GetKeyState(VK_SHIFT) < 0) ||
      (mensaje.message == WM_KEYDOWN && mensaje.wParam == VK_APPS)) {
    AbrirMenu({-1, -1});
    return true;
  }
  // Alt shows the letters the buttons take with it, as a dialog's own loop does.
  if (mensaje.message == WM_SYSKEYDOWN && mensaje.wParam == VK_MENU && !letras_) {
    letras_ = true;
    for (const dsp::Boton* boton : dsp::kOrdenTabulacion)
      InvalidateRect(Boton(*boton), nullptr, FALSE);
  }
  if (mensaje.message == WM_SYSCHAR) {
    // Each button's letter ("&Salir" shows its own), without regard to case.
    const wchar_t letra = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(mensaje.wParam)));
    for (const dsp::Accesible& a : dsp::kAccesibles) {
      if (static_cast<wchar_t>(std::towlower(static_cast<wint_t>(a.tecla))) == letra) {
        Pulsar(GetDlgCtrlID(Boton(*a.boton)));
        return true;
      }
    }
  }
  if (mensaje.message == WM_KEYDOWN) {
    const bool control = GetKeyState(VK_CONTROL) < 0;
    for (const dsp::EntradaMenu& entrada : dsp::kMenu) {
      const bool es = entrada.control != 0
                          ? control && mensaje.wParam == static_cast<WPARAM>(entrada.control)
                          : entrada.funcion != 0 && !control &&
                                mensaje.wParam == static_cast<WPARAM>(VK_F1 + entrada.funcion - 1);
      if (es) {
        Hacer(entrada.accion);
        return true;
      }
    }
  }
  return false;
}

void TMForm::BExportarClick() {
  controlador_->Pulsar(ventana::Orden::Exportar);
}

void TMForm::BImportarClick() {
  controlador_->Pulsar(ventana::Orden::Importar);
}

void TMForm::Hacer(dsp::Accion accion) {
  if (controlador_->Hacer(accion)) return;
  switch (accion) {
    case dsp::Accion::Ayuda:
      dialogos_->Informar(ventana_, Ancho(dsp::kTextoAyuda), std::wstring());
      break;
    case dsp::Accion::AcercaDe:
      dialogos_->Informar(ventana_, Ancho(controlador_->AcercaDe(PUENTIA_VERSION)), std::wstring());
      break;
    default:  // the controller's own
      break;
  }
}

// A file dropped on a panel runs that panel's command on it once the person has said yes; the
// bottom panel runs nothing.
void TMForm::Soltar(HDROP archivos) {
  POINT donde{};
  DragQueryPoint(archivos, &donde);
  std::wstring nombre;
  if (DragQueryFileW(archivos, 0xFFFFFFFF, nullptr, 0) == 1) {
    nombre.resize(DragQueryFileW(archivos, 0, nullptr, 0) + 1);
    nombre.resize(DragQueryFileW(archivos, 0, nombre.data(), static_cast<UINT>(nombre.size())));
  }
  DragFinish(archivos);
  const auto dentro = [&donde](const dsp::Rect& r) {
    return donde.x >= r.x && donde.x < r.x + r.ancho && donde.y >= r.y && donde.y < r.y + r.alto;
  };
  if (nombre.empty() || dentro(dsp::kDraw3D1.zona)) return;
  if (dentro(dsp::kDraw3D2.zona)) {
    controlador_->Soltar(ventana::Orden::Exportar, Ruta(nombre));
  } else if (dentro(dsp::kDraw3D3.zona)) {
    controlador_->Soltar(ventana::Orden::Importar, Ruta(nombre));
  }
}

// ---------------------------------------------------------------------------------------------
// The controller's view

std::optional<fs::path> TMForm::PedirArchivo(const fs::path& propuesto, const fs::path& carpeta) {
  return dialogos_->PedirArchivo(ventana_, propuesto, carpeta);
}

std::optional<fs::path> TMForm::PedirCarpeta(const fs::path& actual, const std::vector<fs::path>&) {
  return dialogos_->PedirCarpeta(ventana_, actual);
}

std::optional<std::size_t> TMForm::Elegir(const std::string& texto,
                                          const std::vector<std::string>& opciones) {
  std::vector<std::wstring> anchas;
  for (const std::string& o : opciones) anchas.push_back(Ancho(o));
  const auto elegida = dialogos_->Elegir(ventana_, Ancho(texto), anchas);
  if (!elegida || *elegida < 0) return std::nullopt;
  return static_cast<std::size_t>(*elegida);
}

bool TMForm::Informar(const ventana::Cierre& cierre) {
  return dialogos_->Informar(ventana_, Ancho(cierre.texto), Ancho(cierre.detalles), cierre.aviso,
                             cierre.desplegada, Ancho(cierre.abrir));
}

void TMForm::MostrarError(const std::string& texto) {
  dialogos_->MostrarError(ventana_, Ancho(texto));
}

bool TMForm::Preguntar(const std::string& texto) {
  return dialogos_->Preguntar(ventana_, Ancho(texto));
}

// While the command buttons are disabled the focus is on the progress bar, never on the close
// button (Enter pressed out of habit would close the window); the controller gives it back to the
// run's button at the end.
void TMForm::Ocupada(bool ocupada) {
  SetWindowTextW(paso_, L"");
  SendMessageW(barra_, PBM_SETRANGE32, 0, 0);
  SendMessageW(barra_, PBM_SETPOS, 0, 0);
  ShowWindow(paso_, ocupada ? SW_SHOWNA : SW_HIDE);
  ShowWindow(barra_, ocupada ? SW_SHOWNA : SW_HIDE);
  if (ocupada) {
    foco_ = barra_;
    HWND con_foco = GetFocus();
    if (GetActiveWindow() == ventana_ || (con_foco != nullptr && IsChild(ventana_, con_foco))) {
      SetFocus(barra_);
    }
  }
  for (const dsp::Boton* boton : {&dsp::kDraw3D2.boton, &dsp::kDraw3D3.boton}) {
    EnableWindow(Boton(*boton), !ocupada);
  }
  ShowWindow(nota_, !ocupada && GetWindowTextLengthW(nota_) > 0 ? SW_SHOWNA : SW_HIDE);
  if (!ocupada) {
    SetCursor(cursor_antes_ != nullptr ? cursor_antes_ : LoadCursorW(nullptr, IDC_ARROW));
    cursor_antes_ = nullptr;
  }
}

void TMForm::Reloj() {
  if (EnMarcha()) cursor_antes_ = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
}

void TMForm::MostrarAvance(const std::string& texto, std::size_t hechos, std::size_t total) {
  SetWindowTextW(paso_, Ancho(texto).c_str());
  SendMessageW(barra_, PBM_SETRANGE32, 0, dsp::EnBarra(total, total));
  SendMessageW(barra_, PBM_SETPOS,
               static_cast<WPARAM>(dsp::EnBarra(std::min(hechos, total), total)), 0);
  // Painted now, not when the queue gets round to it: the caption has no background of its own,
  // so the panel's gradient goes under it first.
  RECT zona;
  GetWindowRect(paso_, &zona);
  MapWindowPoints(nullptr, ventana_, reinterpret_cast<POINT*>(&zona), 2);
  RedrawWindow(ventana_, &zona, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  RedrawWindow(barra_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void TMForm::MostrarNota(const std::string& texto) {
  SetWindowTextW(nota_, Ancho(texto).c_str());
  ShowWindow(nota_, !texto.empty() && !EnMarcha() ? SW_SHOWNA : SW_HIDE);
  RECT zona;
  GetWindowRect(nota_, &zona);
  MapWindowPoints(nullptr, ventana_, reinterpret_cast<POINT*>(&zona), 2);
  RedrawWindow(ventana_, &zona, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
  // A screen reader says a new note at once, and hears that one has gone.
  NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, nota_, OBJID_CLIENT, CHILDID_SELF);
  if (!texto.empty()) NotifyWinEvent(EVENT_SYSTEM_ALERT, nota_, OBJID_CLIENT, CHILDID_SELF);
}

void TMForm::MostrarCarpeta(const std::string& texto) {
  std::wstring todo = Ancho(texto);
  SetWindowTextW(linea_carpeta_, todo.c_str());
  TOOLINFOW carpeta{};
  carpeta.cbSize = sizeof(carpeta);
  carpeta.hwnd = ventana_;
  carpeta.uId = reinterpret_cast<UINT_PTR>(linea_carpeta_);
  carpeta.lpszText = todo.data();
  if (ayudas_ != nullptr) {
    SendMessageW(ayudas_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&carpeta));
  }
  // Said as one sentence.
  std::replace(todo.begin(), todo.end(), L'\n', L' ');
  Anotar(linea_carpeta_, todo);
  InvalidateRect(linea_carpeta_, nullptr, FALSE);
  NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, linea_carpeta_, OBJID_CLIENT, CHILDID_SELF);
}

bool TMForm::AbrirCarpeta(const fs::path& carpeta) {
  return dialogos_->AbrirCarpeta(ventana_, carpeta);
}

// As a dialog box does, the window gives the focus back to foco_ once it is active again: set
// also while the closing message is active.
void TMForm::Enfocar(ventana::Orden orden) {
  foco_ = Boton(orden == ventana::Orden::Exportar ? dsp::kDraw3D2.boton : dsp::kDraw3D3.boton);
  if (GetActiveWindow() == ventana_) SetFocus(foco_);
}

void TMForm::Cerrar() {
  DestroyWindow(ventana_);
  PostQuitMessage(0);
}

void TMForm::Despachar(std::function<void()> tarea) {
  auto copia = std::make_unique<Tarea>(std::move(tarea));
  if (PostMessageW(para_despachar_, kTarea, 0, reinterpret_cast<LPARAM>(copia.get()))) {
    copia.release();  // the window takes it over
  }
}

int BucleDeMensajes(TMForm& MForm) {
  MSG mensaje;
  while (GetMessageW(&mensaje, nullptr, 0, 0) > 0) {
    if (MForm.PreTranslate(mensaje)) continue;
    TranslateMessage(&mensaje);
    DispatchMessageW(&mensaje);
  }
  return static_cast<int>(mensaje.wParam);
}

}  // namespace puentia::win32
