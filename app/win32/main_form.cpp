#include "app/win32/main_form.h"

#include <commctrl.h>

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

#include "base/base.h"
#include "inbound/inbound.h"
#include "outbound/outbound.h"
#include "tables/tables.h"

namespace puentia::win32 {

namespace {

namespace fs = std::filesystem;
namespace dsp = puentia::disposicion;

constexpr wchar_t kClase[] = L"TMForm";
// The buttons' identifiers: kPrimerBoton + their place in the tab order.
constexpr int kPrimerBoton = 100;
constexpr DWORD kEstilo = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;

// What the command's thread posts to the window: its start (the hourglass), its progress (lParam:
// an Avance to take over) and its end.
constexpr UINT kEmpezada = WM_APP + 1;
constexpr UINT kAvance = WM_APP + 2;
constexpr UINT kTerminada = WM_APP + 3;

struct AvanceMostrado {
  std::wstring paso;
  std::size_t hechos = 0, total = 0;
};

// The button with identifier `id`, as described; null for any other identifier.
const dsp::Boton* Descrito(int id) {
  const int orden = id - kPrimerBoton;
  if (orden < 0 || orden >= static_cast<int>(dsp::kOrdenTabulacion.size())) return nullptr;
  return dsp::kOrdenTabulacion[static_cast<std::size_t>(orden)];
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
  // The program's own icon in the title bar and the taskbar, where the program has one.
  clase.hIcon = LoadIconW(clase.hInstance, MAKEINTRESOURCEW(1));
  if (clase.hIcon == nullptr) clase.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  clase.lpszClassName = kClase;
  RegisterClassExW(&clase);
}

}  // namespace

TMForm::TMForm(fs::path carpeta, std::unique_ptr<Dialogos> dialogos)
    : carpeta_(std::move(carpeta)), dialogos_(std::move(dialogos)) {
  RegistrarClase(&TMForm::Procedimiento);
  const INITCOMMONCONTROLSEX barras{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&barras);
  const std::wstring titulo = Ancho(dsp::kTitulo);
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
  CrearComponentes();
  // Centred on the primary monitor, as the window always opened.
  const SIZE marco = Marco(ventana_, Escalar(dsp::kAncho, ppp_), Escalar(dsp::kAlto, ppp_), ppp_);
  SetWindowPos(ventana_, nullptr, (GetSystemMetrics(SM_CXSCREEN) - marco.cx) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - marco.cy) / 2, marco.cx, marco.cy,
               SWP_NOZORDER | SWP_NOACTIVATE);
  if (PuntosDe(ventana_) != ppp_) CambiarPuntos(PuntosDe(ventana_), nullptr);
}

TMForm::~TMForm() {
  // The command's thread uses the window and its state.
  if (hilo_.joinable()) hilo_.join();
  if (ventana_ != nullptr) DestroyWindow(ventana_);
}

void TMForm::CrearComponentes() {
  for (std::size_t i = 0; i < dsp::kPaneles.size(); ++i) {
    const dsp::Etiqueta& etiqueta = dsp::kPaneles[i]->etiqueta;
    // No background of its own: WM_CTLCOLORSTATIC lets the panel's gradient show through.
    etiquetas_[i] = Control(
        ventana_, L"STATIC", Ancho(etiqueta.texto).c_str(),
        WS_VISIBLE | SS_NOPREFIX | (etiqueta.ajustar ? SS_LEFT : SS_LEFTNOWORDWRAP), 0, nullptr);
  }

  // Created in the tab order: it is also their order for GetNextDlgTabItem and the like.
  for (std::size_t i = 0; i < dsp::kOrdenTabulacion.size(); ++i) {
    const dsp::Boton& boton = *dsp::kOrdenTabulacion[i];
    Control(ventana_, L"BUTTON", Ancho(boton.texto).c_str(), WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW,
            kPrimerBoton + static_cast<int>(i), nullptr);
  }
  foco_ = Boton(*dsp::kOrdenTabulacion.front());

  // The step and the progress bar of a command that works, hidden while the window is idle.
  paso_ = Control(ventana_, L"STATIC", L"", SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, nullptr);
  barra_ = Control(ventana_, PROGRESS_CLASSW, L"", PBS_SMOOTH, 0, nullptr);
  Disponer();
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
      if (reinterpret_cast<HWND>(l) == paso_) {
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
    case WM_DRAWITEM:
      DibujarBoton(*reinterpret_cast<const DRAWITEMSTRUCT*>(l));
      return TRUE;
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
      } else if (foco_ != nullptr) {
        SetFocus(IsWindowEnabled(foco_) ? foco_ : Boton(dsp::kDraw3D1.boton));
      }
      return 0;
    case WM_SETFOCUS:
      if (foco_ != nullptr) SetFocus(IsWindowEnabled(foco_) ? foco_ : Boton(dsp::kDraw3D1.boton));
      return 0;
    case WM_SETCURSOR:
      // The hourglass over the whole window while a command works, its buttons included.
      if (EnMarcha() && LOWORD(l) == HTCLIENT) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case kEmpezada:
      if (EnMarcha()) cursor_antes_ = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
      return 0;
    case kAvance: {
      const std::unique_ptr<AvanceMostrado> avance(reinterpret_cast<AvanceMostrado*>(l));
      MostrarAvance(avance->paso, avance->hechos, avance->total);
      return 0;
    }
    case kTerminada:
      Terminar();
      return 0;
    case WM_DESTROY: {
      // Progress still queued goes with the window.
      MSG quedan;
      while (PeekMessageW(&quedan, ventana_, kAvance, kAvance, PM_REMOVE)) {
        delete reinterpret_cast<AvanceMostrado*>(quedan.lParam);
      }
      break;
    }
    case WM_CLOSE:
      Cerrar();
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

  const std::wstring texto = Ancho(boton.texto);
  const HGDIOBJ fuente_antes = SelectObject(dc, fuente_.get());
  RECT medida{0, 0, 0, 0};
  DrawTextW(dc, texto.c_str(), -1, &medida, DT_CALCRECT | DT_SINGLELINE);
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
  DrawTextW(dc, texto.c_str(), -1, &zona_texto, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
  SelectObject(dc, fuente_antes);

  if (dibujo.itemState & ODS_FOCUS) {
    RECT foco = cara;
    InflateRect(&foco, -Escalar(4, ppp_), -Escalar(4, ppp_));
    DrawFocusRect(dc, &foco);
  }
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
  if (mensaje.message == WM_SYSCHAR) {
    // The letter after "&" in a button's text, without regard to case.
    const wchar_t letra = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(mensaje.wParam)));
    for (std::size_t i = 0; i < dsp::kOrdenTabulacion.size(); ++i) {
      const std::wstring texto = Ancho(dsp::kOrdenTabulacion[i]->texto);
      const std::size_t y = texto.find(L'&');
      if (y == std::wstring::npos || y + 1 >= texto.size()) continue;
      if (static_cast<wchar_t>(std::towlower(static_cast<wint_t>(texto[y + 1]))) == letra) {
        Pulsar(kPrimerBoton + static_cast<int>(i));
        return true;
      }
    }
  }
  return false;
}

bool TMForm::ElegirArchivo() {
  if (auto elegido = dialogos_->PedirArchivo(ventana_)) ArchivoActual = std::move(*elegido);
  if (!puentia::tables::DocumentExists(puentia::Env::Default(), ArchivoActual)) {
    dialogos_->Informar(ventana_, Ancho(puentia::tables::kNoExisteArchivo), std::wstring());
    return false;
  }
  return true;
}

void TMForm::Lanzar(std::wstring cierre, Orden orden) {
  cierre_ = std::move(cierre);
  resumen_.clear();
  error_.reset();
  Ocupada(true);
  hilo_ = std::thread([this, ventana = ventana_, orden = std::move(orden)] {
    // The hourglass shows once the command says it starts, which the inbound command does when
    // the document has loaded: a file that does not load is refused at once.
    const auto al_empezar = [ventana] { PostMessageW(ventana, kEmpezada, 0, 0); };
    const AlAvanzar al_avanzar = [ventana](const Avance& avance) {
      auto copia = std::make_unique<AvanceMostrado>(
          AvanceMostrado{Ancho(TextoDeAvance(avance)), avance.hechos, avance.total});
      if (PostMessageW(ventana, kAvance, 0, reinterpret_cast<LPARAM>(copia.get()))) {
        copia.release();  // the window takes it over
      }
    };
    // Nothing may leave the thread by an exception: a failure is kept to be shown once the
    // command has ended.
    try {
      resumen_ = orden(al_empezar, al_avanzar);
    } catch (const puentia::Error& e) {
      error_ = Ancho(e.what());
    } catch (const std::exception& e) {
      error_ = L"Error inesperado: " + AnchoAnsi(e.what());
    }
    PostMessageW(ventana, kTerminada, 0, 0);
  });
}

// A command button that had the focus hands it to the close button, and gets it back once the
// command has ended, so that Enter does not fall on Salir meanwhile.
void TMForm::Ocupada(bool ocupada) {
  HWND con_foco = GetFocus();
  if (ocupada) devolver_foco_ = nullptr;
  for (const dsp::Boton* boton : {&dsp::kDraw3D2.boton, &dsp::kDraw3D3.boton}) {
    if (ocupada && Boton(*boton) == con_foco) {
      devolver_foco_ = con_foco;
      SetFocus(Boton(dsp::kDraw3D1.boton));
    }
    EnableWindow(Boton(*boton), !ocupada);
  }
  SetWindowTextW(paso_, L"");
  SendMessageW(barra_, PBM_SETRANGE32, 0, 0);
  SendMessageW(barra_, PBM_SETPOS, 0, 0);
  ShowWindow(paso_, ocupada ? SW_SHOWNA : SW_HIDE);
  ShowWindow(barra_, ocupada ? SW_SHOWNA : SW_HIDE);
  if (!ocupada) {
    if (devolver_foco_ != nullptr) {
      foco_ = devolver_foco_;
      if (GetActiveWindow() == ventana_) SetFocus(devolver_foco_);
    }
    SetCursor(cursor_antes_ != nullptr ? cursor_antes_ : LoadCursorW(nullptr, IDC_ARROW));
    cursor_antes_ = nullptr;
  }
}

void TMForm::MostrarAvance(const std::wstring& paso, std::size_t hechos, std::size_t total) {
  if (!EnMarcha()) return;
  SetWindowTextW(paso_, paso.c_str());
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

void TMForm::Terminar() {
  if (preguntando_) {
    terminar_pendiente_ = true;  // once the question is answered
    return;
  }
  hilo_.join();
  Ocupada(false);
  if (cerrar_al_terminar_) {
    Cerrar();
    return;
  }
  if (error_) {
    dialogos_->MostrarError(ventana_, *error_);
  } else {
    dialogos_->Informar(ventana_, cierre_, Ancho(resumen_));
  }
}

// The tables are replaced all at once at a command's end, but only a command that ends says what
// it did: the window waits for it.
void TMForm::Cerrar() {
  if (!EnMarcha()) {
    DestroyWindow(ventana_);
    PostQuitMessage(0);
    return;
  }
  if (preguntando_ || cerrar_al_terminar_) return;
  preguntando_ = true;
  cerrar_al_terminar_ = dialogos_->Preguntar(ventana_, Ancho(dsp::kPreguntaEsperar));
  preguntando_ = false;
  if (terminar_pendiente_) {
    terminar_pendiente_ = false;
    Terminar();
  }
}

void TMForm::BExportarClick() {
  if (EnMarcha() || !ElegirArchivo()) return;
  Lanzar(Ancho(puentia::inbound::kProcesoFinalizado),
         [this, archivo = ArchivoActual](const std::function<void()>& al_empezar,
                                         const AlAvanzar& al_avanzar) {
           return puentia::inbound::ExportarAnotado(archivo, carpeta_, puentia::Env::Default(), DocumentoXML, al_empezar, al_avanzar)
                      .Texto() +
                  std::string(puentia::tables::kTablasAnterioresGuardadas) + "\n";
         });
}

void TMForm::BImportarClick() {
  if (EnMarcha() || !ElegirArchivo()) return;
  Lanzar(Ancho(puentia::outbound::kProcesoTerminado),
         [this, archivo = ArchivoActual](const std::function<void()>& al_empezar,
                                         const AlAvanzar& al_avanzar) {
           return puentia::outbound::ImportarAnotado(archivo, carpeta_, puentia::Env::Default(), DocumentoXML, al_empezar, al_avanzar)
               .Texto();
         });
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
