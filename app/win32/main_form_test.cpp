// The Win32 window on a real display: every component where it belongs, with its text and font;
// the picture (size, gradients, the glyphs); the layout at 96, 144 and 192 dots per inch; the tab
// order and the keys; the real dialogs, answered by a timer; and the two commands on the example
// school, with the dialogs answered by a fake: what is shown, where the pointer is when it shows,
// and what the folders hold afterwards; a long run, during which the window keeps painting its
// progress; closing the window meanwhile.
//
//   main_form_win32_test                              runs the tests
//   main_form_win32_test --captura FILE               draws the window into FILE (PNG) and stops
//   main_form_win32_test --captura-en-marcha FILE     the same while the inbound command works on
//                                                     the example school, halfway through its steps
//   main_form_win32_test --captura-detalles FILE      draws the closing message of that run, with
//                                                     its details open, into FILE
//   main_form_win32_test --captura-comprobar-y-deshacer FILE FILE
//                                                     the messages of a check and of an undo from
//                                                     the window's menu
//   main_form_win32_test --captura-menu FILE          the window with its menu open
//   main_form_win32_test --captura-carpeta FILE       the window with the folder dialog of
//                                                     "Carpeta de trabajo…" over it
//   main_form_win32_test --captura-deshacer-lista FILE
//                                                     the list of kept sets that undo offers after
//                                                     three exports
#include <windows.h>

#include <commctrl.h>
#include <dlgs.h>
#include <objbase.h>
#include <oleacc.h>
#include <shlobj.h>
#include <wincodec.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/win32/dialogos.h"
#include "app/win32/main_form.h"
#include "base/base.h"
#include "base/testing.h"
#include "inbound/inbound.h"
#include "outbound/outbound.h"
#include "tables/tables.h"
#include "xmldoc/xmldoc.h"

namespace {

namespace fs = std::filesystem;
using puentia::win32::Ancho;
using puentia::win32::Dialogos;
using puentia::win32::TMForm;

// Answers the file dialog from a queue (cancels once it is empty) and keeps every message, noting
// whether the pointer was the hourglass at that moment.
class DialogosFalsos : public Dialogos {
 public:
  struct Mensaje {
    bool error = false;
    std::wstring texto;
    std::wstring detalles;
    bool puntero_normal = false;
  };

  std::optional<fs::path> PedirArchivo(HWND, const fs::path& propuesto, const fs::path&) override {
    ++pedidos;
    puntero_normal_al_pedir = puntero_normal_al_pedir && PunteroNormal();
    if (respuestas.empty()) return std::nullopt;
    fs::path respuesta = respuestas.front();
    respuestas.pop_front();
    // Enter on the file the dialog proposes.
    return respuesta == kIntro ? propuesto : respuesta;
  }
  bool Informar(HWND ventana, const std::wstring& texto, const std::wstring& detalles, bool aviso,
                bool desplegada, const std::wstring& abrir) override {
    if (reales) return reales->Informar(ventana, texto, detalles, aviso, desplegada, abrir);
    mensajes.push_back({false, texto, detalles, PunteroNormal()});
    return false;
  }
  bool AbrirCarpeta(HWND, const fs::path& carpeta) override {
    carpetas_abiertas.push_back(carpeta);
    return true;
  }
  std::optional<fs::path> PedirCarpeta(HWND ventana, const fs::path& actual) override {
    if (reales) return reales->PedirCarpeta(ventana, actual);
    return std::nullopt;
  }
  // The newest kept set.
  std::optional<int> Elegir(HWND ventana, const std::wstring& texto,
                            const std::vector<std::wstring>& opciones) override {
    if (reales) return reales->Elegir(ventana, texto, opciones);
    return 0;
  }
  void MostrarError(HWND, const std::wstring& texto) override {
    mensajes.push_back({true, texto, std::wstring(), PunteroNormal()});
  }
  bool Preguntar(HWND ventana, const std::wstring& texto) override {
    preguntas.push_back(texto);
    if (reales && preguntas_reales) return reales->Preguntar(ventana, texto);
    return esperar;
  }

  static bool PunteroNormal() { return GetCursor() != LoadCursorW(nullptr, IDC_WAIT); }

  // The answer that takes the file the dialog proposes, as Enter does.
  inline static const fs::path kIntro = "<Intro>";
  std::deque<fs::path> respuestas;  // one per dialog; none left cancels
  // When set, the real closing message, folder dialog and list; and with `preguntas_reales`, the
  // real question.
  std::unique_ptr<puentia::win32::DialogosWin32> reales;
  std::vector<Mensaje> mensajes;
  std::vector<std::wstring> preguntas;
  std::vector<fs::path> carpetas_abiertas;
  bool esperar = true;  // the answer to every question but a real one
  bool preguntas_reales = false;
  int pedidos = 0;
  bool puntero_normal_al_pedir = true;
};

// The thread's messages until none is left, each offered to the window first as the program's
// loop does. True when one of them was WM_QUIT.
bool Bombear(TMForm& MForm) {
  bool salir = false;
  MSG mensaje;
  while (PeekMessageW(&mensaje, nullptr, 0, 0, PM_REMOVE)) {
    if (mensaje.message == WM_QUIT) {
      salir = true;
      continue;
    }
    if (MForm.PreTranslate(mensaje)) continue;
    TranslateMessage(&mensaje);
    DispatchMessageW(&mensaje);
  }
  return salir;
}

// Pumps messages until `hecho` holds, for at most `plazo`; whether it came to hold.
bool EsperarA(TMForm& MForm, const std::function<bool()>& hecho, bool* salir = nullptr,
              std::chrono::seconds plazo = std::chrono::seconds(5)) {
  const auto limite = std::chrono::steady_clock::now() + plazo;
  do {
    const bool quit = Bombear(MForm);
    if (salir != nullptr) *salir = *salir || quit;
    if (hecho()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < limite);
  return false;
}

// Takes the thread's messages one at a time while a command works, as the program's loop does,
// calling `tras_cada` after each; whether the command ended within `plazo`.
bool SeguirLaOrden(TMForm& MForm, const std::function<void()>& tras_cada,
                   std::chrono::seconds plazo) {
  const auto limite = std::chrono::steady_clock::now() + plazo;
  while (MForm.EnMarcha() && std::chrono::steady_clock::now() < limite) {
    MSG mensaje;
    if (!PeekMessageW(&mensaje, nullptr, 0, 0, PM_REMOVE)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    if (mensaje.message == WM_QUIT) continue;
    if (!MForm.PreTranslate(mensaje)) {
      TranslateMessage(&mensaje);
      DispatchMessageW(&mensaje);
    }
    tras_cada();
  }
  return !MForm.EnMarcha();
}

// Shows the window, brings it to the front and waits until it is active and drawn.
bool Mostrar(TMForm& MForm) {
  HWND ventana = MForm.Handle();
  ShowWindow(ventana, SW_SHOWNORMAL);
  SetForegroundWindow(ventana);
  RedrawWindow(ventana, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  return EsperarA(MForm, [&] { return GetActiveWindow() == ventana; });
}

// Keys as the keyboard gives them: each virtual key pressed in order, then released in reverse.
void Teclas(const std::vector<WORD>& teclas) {
  std::vector<INPUT> entradas;
  for (WORD tecla : teclas) {
    INPUT entrada{};
    entrada.type = INPUT_KEYBOARD;
    entrada.ki.wVk = tecla;
    entradas.push_back(entrada);
  }
  for (auto it = teclas.end(); it != teclas.begin();) {
    INPUT entrada{};
    entrada.type = INPUT_KEYBOARD;
    entrada.ki.wVk = *--it;
    entrada.ki.dwFlags = KEYEVENTF_KEYUP;
    entradas.push_back(entrada);
  }
  SendInput(static_cast<UINT>(entradas.size()), entradas.data(), sizeof(INPUT));
}

std::wstring TextoDe(HWND ventana) {
  std::wstring texto(static_cast<std::size_t>(GetWindowTextLengthW(ventana)) + 1, L'\0');
  texto.resize(static_cast<std::size_t>(
      GetWindowTextW(ventana, texto.data(), static_cast<int>(texto.size()))));
  return texto;
}

std::wstring ClaseDe(HWND ventana) {
  wchar_t clase[64] = {};
  GetClassNameW(ventana, clase, 64);
  return clase;
}

std::vector<HWND> Hijas(HWND padre) {
  std::vector<HWND> hijas;
  EnumChildWindows(
      padre,
      [](HWND hija, LPARAM l) {
        reinterpret_cast<std::vector<HWND>*>(l)->push_back(hija);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&hijas));
  return hijas;
}

// Where `hija` lies in its parent's client area.
RECT ZonaEnPadre(HWND hija) {
  RECT zona;
  GetWindowRect(hija, &zona);
  MapWindowPoints(nullptr, GetParent(hija), reinterpret_cast<POINT*>(&zona), 2);
  return zona;
}

std::string Rgb(COLORREF c) {
  return "(" + std::to_string(GetRValue(c)) + ", " + std::to_string(GetGValue(c)) + ", " +
         std::to_string(GetBValue(c)) + ")";
}

bool Cerca(COLORREF visto, COLORREF esperado, int tolerancia) {
  return std::abs(GetRValue(visto) - GetRValue(esperado)) <= tolerancia &&
         std::abs(GetGValue(visto) - GetGValue(esperado)) <= tolerancia &&
         std::abs(GetBValue(visto) - GetBValue(esperado)) <= tolerancia;
}

// The client area of a window as it is on the display.
struct Imagen {
  int ancho = 0, alto = 0;
  std::vector<std::uint32_t> bgra;  // top-down rows

  COLORREF Pixel(int x, int y) const {
    const std::uint32_t p = bgra[static_cast<std::size_t>(y * ancho + x)];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  }
  // Pixels in [x0, x1) x [y0, y1) for which `que` holds.
  int Contar(int x0, int y0, int x1, int y1, const std::function<bool(COLORREF)>& que) const {
    int cuantos = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) cuantos += que(Pixel(x, y)) ? 1 : 0;
    }
    return cuantos;
  }
};

// The pixels of `zona` in the device context `origen`.
Imagen Copiar(HDC origen, RECT zona) {
  Imagen imagen;
  imagen.ancho = zona.right - zona.left;
  imagen.alto = zona.bottom - zona.top;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = imagen.ancho;
  info.bmiHeader.biHeight = -imagen.alto;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC memoria = CreateCompatibleDC(origen);
  HBITMAP mapa = CreateDIBSection(origen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ antes = SelectObject(memoria, mapa);
  BitBlt(memoria, 0, 0, imagen.ancho, imagen.alto, origen, zona.left, zona.top, SRCCOPY);
  GdiFlush();
  const auto* pixeles = static_cast<const std::uint32_t*>(bits);
  imagen.bgra.assign(pixeles, pixeles + imagen.ancho * imagen.alto);
  SelectObject(memoria, antes);
  DeleteObject(mapa);
  DeleteDC(memoria);
  return imagen;
}

Imagen Capturar(HWND ventana) {
  RECT cliente;
  GetClientRect(ventana, &cliente);
  HDC pantalla = GetDC(ventana);
  Imagen imagen = Copiar(pantalla, cliente);
  ReleaseDC(ventana, pantalla);
  return imagen;
}

// What the screen shows in `zona` (screen pixels), whichever windows lie there: a window with its
// frame, and a menu or a dialog over it.
Imagen CapturarPantalla(RECT zona) {
  HDC pantalla = GetDC(nullptr);
  Imagen imagen = Copiar(pantalla, zona);
  ReleaseDC(nullptr, pantalla);
  return imagen;
}

// Writes `imagen` as a PNG file through the Windows Imaging Component.
bool GuardarPng(const Imagen& imagen, const fs::path& archivo) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return false;
  bool hecho = false;
  IWICImagingFactory* fabrica = nullptr;
  IWICStream* flujo = nullptr;
  IWICBitmapEncoder* codificador = nullptr;
  IWICBitmapFrameEncode* cuadro = nullptr;
  std::vector<BYTE> bgr;  // the alpha byte of a captured screen means nothing: 24 bits are kept
  for (std::uint32_t p : imagen.bgra) {
    bgr.insert(bgr.end(),
               {static_cast<BYTE>(p), static_cast<BYTE>(p >> 8), static_cast<BYTE>(p >> 16)});
  }
  WICPixelFormatGUID formato = GUID_WICPixelFormat24bppBGR;
  const UINT paso = static_cast<UINT>(imagen.ancho * 3);
  if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_PPV_ARGS(&fabrica))) &&
      SUCCEEDED(fabrica->CreateStream(&flujo)) &&
      SUCCEEDED(flujo->InitializeFromFilename(archivo.c_str(), GENERIC_WRITE)) &&
      SUCCEEDED(fabrica->CreateEncoder(GUID_ContainerFormatPng, nullptr, &codificador)) &&
      SUCCEEDED(codificador->Initialize(flujo, WICBitmapEncoderNoCache)) &&
      SUCCEEDED(codificador->CreateNewFrame(&cuadro, nullptr)) &&
      SUCCEEDED(cuadro->Initialize(nullptr)) &&
      SUCCEEDED(cuadro->SetSize(static_cast<UINT>(imagen.ancho), static_cast<UINT>(imagen.alto))) &&
      SUCCEEDED(cuadro->SetPixelFormat(&formato)) && formato == GUID_WICPixelFormat24bppBGR &&
      SUCCEEDED(cuadro->WritePixels(static_cast<UINT>(imagen.alto), paso,
                                    static_cast<UINT>(bgr.size()), bgr.data())) &&
      SUCCEEDED(cuadro->Commit()) && SUCCEEDED(codificador->Commit())) {
    hecho = true;
  }
  if (cuadro != nullptr) cuadro->Release();
  if (codificador != nullptr) codificador->Release();
  if (flujo != nullptr) flujo->Release();
  if (fabrica != nullptr) fabrica->Release();
  CoUninitialize();
  return hecho;
}

// ---------------------------------------------------------------------------------------------
// The look and the keys

class MainFormWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dialogos = std::make_unique<DialogosFalsos>();
    dialogos_ = dialogos.get();
    MForm_ = std::make_unique<TMForm>(puentia::Env::Default(), fs::temp_directory_path(),
                                      std::move(dialogos));
  }

  HWND Ventana() const { return MForm_->Handle(); }
  HWND BotonConTexto(std::wstring_view texto) const {
    for (HWND hija : Hijas(Ventana())) {
      if (ClaseDe(hija) == L"Button" && TextoDe(hija) == texto) return hija;
    }
    return nullptr;
  }
  HWND BExportar() const { return MForm_->Boton(puentia::disposicion::kDraw3D2.boton); }
  HWND BImportar() const { return MForm_->Boton(puentia::disposicion::kDraw3D3.boton); }
  HWND BClose() const { return MForm_->Boton(puentia::disposicion::kDraw3D1.boton); }

  std::unique_ptr<TMForm> MForm_;
  DialogosFalsos* dialogos_ = nullptr;
};

TEST_F(MainFormWin32Test, Ventana) {
  // Its title as a screen reader says it, without the layout's trailing space.
  EXPECT_EQ(TextoDe(Ventana()), L"Exportar e importar datos entre Vexlora y Dalmora");
  RECT cliente;
  GetClientRect(Ventana(), &cliente);
  EXPECT_EQ(cliente.right, 632);
  EXPECT_EQ(cliente.bottom, 266);
  // A title bar with the system menu and its close button; no frame to resize it, no minimize or
  // maximize button.
  const LONG_PTR estilo = GetWindowLongPtrW(Ventana(), GWL_STYLE);
  EXPECT_EQ(estilo & WS_CAPTION, WS_CAPTION);
  EXPECT_TRUE(estilo & WS_SYSMENU);
  EXPECT_FALSE(estilo & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  // The program's own icon in the title bar, not the system's blank one.
  const auto icono = reinterpret_cast<HICON>(GetClassLongPtrW(Ventana(), GCLP_HICON));
  EXPECT_NE(icono, nullptr);
  EXPECT_NE(icono, LoadIconW(nullptr, IDI_APPLICATION));
  RECT marco;
  GetWindowRect(Ventana(), &marco);
  const int dx = (marco.left + marco.right) / 2 - GetSystemMetrics(SM_CXSCREEN) / 2;
  const int dy = (marco.top + marco.bottom) / 2 - GetSystemMetrics(SM_CYSCREEN) / 2;
  EXPECT_LE(std::abs(dx) + std::abs(dy), 2) << "off centre by " << dx << ", " << dy;
}

// Moved to a monitor of 150 % (Windows says so with WM_DPICHANGED and the rectangle it proposes),
// the window lays itself out there: every control and font at 144 dots per inch, at the proposed
// place; and back again at 100 %.
TEST_F(MainFormWin32Test, SigueAlMonitorDeOtraEscala) {
  const auto mover = [&](UINT ppp, POINT donde) {
    RECT propuesto{donde.x, donde.y, donde.x + 10, donde.y + 10};  // its size is the window's own
    SendMessageW(Ventana(), WM_DPICHANGED, MAKEWPARAM(ppp, ppp),
                 reinterpret_cast<LPARAM>(&propuesto));
  };
  for (const UINT ppp : {144u, 96u}) {
    SCOPED_TRACE(ppp);
    mover(ppp, {40, 30});
    EXPECT_EQ(MForm_->PuntosPorPulgada(), ppp);
    const auto e = [ppp](int medida) { return MulDiv(medida, static_cast<int>(ppp), 96); };
    // The client area's size is not checked here: the frame stays the one of the monitor the
    // window is really on (the tests at 144 and 192 dots per inch check it).
    RECT marco;
    GetWindowRect(Ventana(), &marco);
    EXPECT_EQ(marco.left, 40);
    EXPECT_EQ(marco.top, 30);
    const RECT boton = ZonaEnPadre(BImportar());
    const RECT esperado{e(412), e(120), e(501), e(145)};
    EXPECT_TRUE(EqualRect(&boton, &esperado));
    LOGFONTW fuente{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(BImportar(), WM_GETFONT, 0, 0)), sizeof(fuente),
               &fuente);
    EXPECT_EQ(fuente.lfHeight, -e(11));
  }
}

// Every caption and button: where it lies in the client area, its text and its font.
TEST_F(MainFormWin32Test, Componentes) {
  struct Caso {
    const char* nombre;
    const wchar_t* clase;
    RECT zona;
    const wchar_t* texto;
    const wchar_t* fuente;
    int pixeles;
    bool negrita;
  };
  const Caso casos[] = {
      {"Label3",
       L"Static",
       {25, 24, 290, 81},
       L"Transformar datos desde Dalmora hacia Vexlora",
       L"Arial",
       16,
       true},
      // The command buttons' window text is what a screen reader says; their face, drawn, reads
      // "Aceptar".
      {"BExportar",
       L"Button",
       {97, 120, 186, 145},
       L"Exportar a Vexlora",
       L"MS Sans Serif",
       11,
       false},
      {"Label4",
       L"Static",
       {324, 24, 629, 81},
       L"Transformar datos desde Vexlora hacia Dalmora",
       L"Arial",
       16,
       true},
      {"BImportar",
       L"Button",
       {412, 120, 501, 145},
       L"Importar desde Vexlora",
       L"MS Sans Serif",
       11,
       false},
      {"Label1", L"Static", {8, 240, 170, 253}, L"Puentia V-1.03", L"MS Sans Serif", 11, true},
      {"BClose", L"Button", {256, 200, 345, 225}, L"&Salir", L"MS Sans Serif", 11, false},
  };
  const std::vector<HWND> hijas = Hijas(Ventana());
  // And the step and the progress bar, hidden while the window is idle, the note, hidden while the
  // working folder exists, and the working folder's lines.
  EXPECT_EQ(hijas.size(), std::size(casos) + 4);
  EXPECT_FALSE(IsWindowVisible(MForm_->Paso()));
  EXPECT_FALSE(IsWindowVisible(MForm_->Barra()));
  EXPECT_FALSE(IsWindowVisible(MForm_->Nota()));
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    HWND encontrada = nullptr;
    for (HWND hija : hijas) {
      const RECT zona = ZonaEnPadre(hija);
      if (EqualRect(&zona, &c.zona)) encontrada = hija;
    }
    ASSERT_NE(encontrada, nullptr);
    EXPECT_EQ(ClaseDe(encontrada), c.clase);
    EXPECT_EQ(TextoDe(encontrada), c.texto);
    LOGFONTW fuente{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(encontrada, WM_GETFONT, 0, 0)), sizeof(fuente),
               &fuente);
    EXPECT_STREQ(fuente.lfFaceName, c.fuente);
    EXPECT_EQ(fuente.lfHeight, -c.pixeles);
    EXPECT_EQ(fuente.lfWeight >= FW_BOLD, c.negrita);
    const LONG_PTR estilo = GetWindowLongPtrW(encontrada, GWL_STYLE);
    if (std::wstring_view(c.clase) == L"Button") {
      EXPECT_TRUE(estilo & WS_TABSTOP);
    } else {
      // The captions break between words, but for the version.
      EXPECT_EQ((estilo & SS_TYPEMASK) == SS_LEFTNOWORDWRAP,
                std::string_view(c.nombre) == "Label1");
    }
  }
}

// The window as it is on the display: 632 x 266 client pixels, each panel's top, middle and
// bottom colour, the red version, dark caption text, and the glyphs drawn on the buttons.
TEST_F(MainFormWin32Test, Pintura) {
  ASSERT_TRUE(Mostrar(*MForm_));
  const Imagen imagen = Capturar(Ventana());
  ASSERT_EQ(imagen.ancho, 632);
  ASSERT_EQ(imagen.alto, 266);
  struct Muestra {
    const char* donde;
    int x, y;
    COLORREF color;
  };
  const COLORREF crema = RGB(255, 238, 221), blanco = RGB(255, 255, 255), ocre = RGB(249, 211, 125);
  const COLORREF gris = RGB(204, 216, 230), celeste = RGB(207, 242, 254), azul = RGB(194, 205, 254);
  const COLORREF cara = GetSysColor(COLOR_BTNFACE);
  const Muestra muestras[] = {
      {"Draw3D2 top", 6, 0, crema},
      {"Draw3D2 middle", 6, 84, blanco},
      {"Draw3D2 bottom", 6, 167, ocre},
      {"Draw3D3 top", 320, 0, crema},
      {"Draw3D3 middle", 320, 84, blanco},
      {"Draw3D3 bottom", 320, 167, ocre},
      {"Draw3D1 top", 4, 168, gris},
      {"Draw3D1 middle", 4, 216, celeste},
      {"Draw3D1 bottom", 4, 264, azul},
      {"below the panels, button face", 4, 265, cara},
      {"left edge, button face", 0, 80, cara},
  };
  for (const Muestra& m : muestras) {
    const COLORREF visto = imagen.Pixel(m.x, m.y);
    EXPECT_TRUE(Cerca(visto, m.color, 6))
        << m.donde << ": " << Rgb(visto) << ", expected " << Rgb(m.color);
  }

  const auto rojo = [](COLORREF c) {
    return GetRValue(c) > 200 && GetGValue(c) < 80 && GetBValue(c) < 80;
  };
  const auto oscuro = [](COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c) < 200; };
  const auto verde = [](COLORREF c) {
    return GetGValue(c) > 90 && GetRValue(c) < 80 && GetBValue(c) < 80;
  };
  const auto verdeazulado = [](COLORREF c) {
    return GetGValue(c) > 90 && GetBValue(c) > 90 && GetRValue(c) < 60;
  };
  EXPECT_GT(imagen.Contar(8, 240, 170, 253, rojo), 20) << "Label1";
  EXPECT_GT(imagen.Contar(25, 24, 290, 81, oscuro), 200) << "Label3";
  EXPECT_GT(imagen.Contar(324, 24, 629, 81, oscuro), 200) << "Label4";
  // A check mark is a stroke, not a box: its green lies on the diagonal it is drawn along.
  for (const int x : {97, 412}) {
    SCOPED_TRACE(x);
    EXPECT_GT(imagen.Contar(x, 120, x + 89, 145, verde), 25);
    EXPECT_EQ(imagen.Contar(x, 120, x + 89, 145, oscuro) > 0, true) << "the button's text";
  }
  EXPECT_GT(imagen.Contar(256, 200, 345, 225, verdeazulado), 25) << "BClose's door";
}

TEST_F(MainFormWin32Test, OrdenDeTabulacion) {
  ASSERT_TRUE(Mostrar(*MForm_));
  // The window opens on the export button, never on Salir; the tab order stays the bottom row's,
  // then the left's, then the right's.
  EXPECT_EQ(GetFocus(), BExportar());
  const struct {
    const char* nombre;
    std::vector<WORD> teclas;
    HWND foco;
  } pasos[] = {
      {"Tab", {VK_TAB}, BImportar()},
      {"Tab round", {VK_TAB}, BClose()},
      {"Tab", {VK_TAB}, BExportar()},
      {"Shift+Tab round", {VK_SHIFT, VK_TAB}, BClose()},
      {"Shift+Tab", {VK_SHIFT, VK_TAB}, BImportar()},
      {"Shift+Tab", {VK_SHIFT, VK_TAB}, BExportar()},
  };
  for (const auto& paso : pasos) {
    SCOPED_TRACE(paso.nombre);
    Teclas(paso.teclas);
    EXPECT_TRUE(EsperarA(*MForm_, [&] { return GetFocus() == paso.foco; }));
  }
  // The focus leaves with the window and comes back to its button when it is activated again.
  HWND otra = CreateWindowExW(0, L"STATIC", L"otra", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
  SetForegroundWindow(otra);
  EXPECT_TRUE(EsperarA(*MForm_, [&] { return GetActiveWindow() == otra; }));
  DestroyWindow(otra);
  SetForegroundWindow(Ventana());
  EXPECT_TRUE(EsperarA(
      *MForm_, [&] { return GetActiveWindow() == Ventana() && GetFocus() == BExportar(); }));
}

// The name a screen reader gives `control`: empty when it has none, "<ninguno>" when the control
// has no accessible object at all.
std::wstring NombreAccesible(HWND control) {
  IAccessible* objeto = nullptr;
  if (FAILED(AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT),
                                        __uuidof(IAccessible),
                                        reinterpret_cast<void**>(&objeto)))) {
    return L"<ninguno>";
  }
  VARIANT yo{};
  yo.vt = VT_I4;
  yo.lVal = CHILDID_SELF;
  BSTR nombre = nullptr;
  objeto->get_accName(yo, &nombre);
  std::wstring leido(nombre != nullptr ? nombre : L"");
  SysFreeString(nombre);
  objeto->Release();
  return leido;
}

// A screen reader names the buttons by their command, not by their caption "Aceptar"; the window
// by its title, the progress bar "Avance", the working folder's lines by the whole of them.
TEST_F(MainFormWin32Test, NombresAccesibles) {
  for (const auto& a : puentia::disposicion::kAccesibles) {
    SCOPED_TRACE(std::string(a.nombre));
    EXPECT_EQ(NombreAccesible(MForm_->Boton(*a.boton)), Ancho(a.nombre));
  }
  EXPECT_EQ(NombreAccesible(Ventana()), L"Exportar e importar datos entre Vexlora y Dalmora");
  EXPECT_EQ(NombreAccesible(MForm_->Barra()), L"Avance");
  const std::wstring carpeta = NombreAccesible(MForm_->LineaCarpeta());
  EXPECT_TRUE(carpeta.starts_with(L"Carpeta de trabajo:")) << puentia::Utf8FromWide(carpeta);
  EXPECT_NE(carpeta.find(fs::temp_directory_path().wstring()), std::wstring::npos)
      << puentia::Utf8FromWide(carpeta);
}

// Enter pressed by habit right after the window opens falls on the export button, whose dialog
// opens; the window stays.
TEST_F(MainFormWin32Test, IntroAlEmpezarNoCierra) {
  ASSERT_TRUE(Mostrar(*MForm_));
  Teclas({VK_RETURN});
  bool salir = false;
  EXPECT_TRUE(EsperarA(
      *MForm_, [&] { return dialogos_->pedidos == 1; }, &salir));
  EXPECT_FALSE(salir);
  EXPECT_TRUE(IsWindow(Ventana()));
}

// The events a screen reader hears of `ventana`, as Windows gives them to a hook out of context.
std::vector<std::pair<DWORD, HWND>> eventos_oidos;
void CALLBACK Oir(HWINEVENTHOOK, DWORD evento, HWND ventana, LONG, LONG, DWORD, DWORD) {
  eventos_oidos.emplace_back(evento, ventana);
}

// The note on a missing working folder goes within a few seconds of the folder being made, and
// comes back when it is removed, each time announced to a screen reader: the note's name changes,
// and a new note is an alert.
TEST(NotaDeLaCarpeta, SigueALaCarpetaYSeAnuncia) {
  const puentia::testing::TempFolder raiz;
  const fs::path carpeta = raiz.path() / "KTEMP";
  TMForm MForm(puentia::Env::Default(), carpeta, std::make_unique<DialogosFalsos>());
  ASSERT_TRUE(Mostrar(MForm));
  HWND nota = MForm.Nota();
  EXPECT_TRUE(IsWindowVisible(nota));
  eventos_oidos.clear();
  HWINEVENTHOOK gancho = SetWinEventHook(EVENT_SYSTEM_ALERT, EVENT_OBJECT_NAMECHANGE, nullptr, Oir,
                                         GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
  ASSERT_NE(gancho, nullptr);
  const auto oido = [&](DWORD evento) {
    return std::find(eventos_oidos.begin(), eventos_oidos.end(), std::make_pair(evento, nota)) !=
           eventos_oidos.end();
  };
  const struct {
    const char* nombre;
    std::function<void()> cambio;
    bool con_nota;
    DWORD evento;
  } pasos[] = {
      {"made", [&] { fs::create_directories(carpeta); }, false, EVENT_OBJECT_NAMECHANGE},
      {"removed", [&] { fs::remove(carpeta); }, true, EVENT_SYSTEM_ALERT},
  };
  for (const auto& paso : pasos) {
    SCOPED_TRACE(paso.nombre);
    eventos_oidos.clear();
    paso.cambio();
    EXPECT_TRUE(EsperarA(MForm, [&] { return (IsWindowVisible(nota) != FALSE) == paso.con_nota; }));
    EXPECT_TRUE(EsperarA(MForm, [&] { return oido(paso.evento); }));
    const std::wstring linea = TextoDe(MForm.LineaCarpeta());
    EXPECT_EQ(linea.find(L"(no existe)") != std::wstring::npos, paso.con_nota)
        << puentia::Utf8FromWide(linea);
  }
  UnhookWinEvent(gancho);
}

// Enter and Space press the focused button: each command asks for its file (the fake cancels, so
// nothing more happens).
TEST_F(MainFormWin32Test, EnterYEspacioPulsanElBotonConFoco) {
  ASSERT_TRUE(Mostrar(*MForm_));
  const struct {
    const char* nombre;
    HWND boton;
    WORD tecla;
  } casos[] = {
      {"Enter on BExportar", BExportar(), VK_RETURN},
      {"Space on BImportar", BImportar(), VK_SPACE},
      {"Enter on BImportar", BImportar(), VK_RETURN},
  };
  int pedidos = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    SetFocus(c.boton);
    Teclas({c.tecla});
    ++pedidos;
    EXPECT_TRUE(EsperarA(*MForm_, [&] { return dialogos_->pedidos == pedidos; }));
    EXPECT_TRUE(dialogos_->mensajes.empty());
  }
}

TEST_F(MainFormWin32Test, SalirCierraLaVentana) {
  const struct {
    const char* nombre;
    std::function<void(HWND BClose)> como;
  } casos[] = {
      {"click", [](HWND BClose) { SendMessageW(BClose, BM_CLICK, 0, 0); }},
      {"Alt+S",
       [](HWND) {
         Teclas({VK_MENU, 'S'});
       }},
      {"Enter on BClose", [](HWND) { Teclas({VK_RETURN}); }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    SetUp();
    ASSERT_TRUE(Mostrar(*MForm_));
    SetFocus(BClose());
    HWND ventana = Ventana();
    bool salir = false;
    c.como(BClose());
    // The window is destroyed and the program's loop told to end.
    EXPECT_TRUE(EsperarA(
        *MForm_, [&] { return !IsWindow(ventana) && salir; }, &salir));
    EXPECT_EQ(MForm_->Handle(), nullptr);
    EXPECT_EQ(dialogos_->pedidos, 0);
  }
}

TEST(OpenDialogXML, Parametros) {
  const puentia::testing::TempFolder dalmora;
  const puentia::win32::OpenDialogXML dialogo(nullptr, dalmora.path());
  const OPENFILENAMEW& p = dialogo.Parametros();
  EXPECT_STREQ(p.lpstrTitle, L"Archivo XML");
  // One entry whose description is the pattern itself.
  EXPECT_EQ(std::wstring_view(p.lpstrFilter, 12), std::wstring_view(L"*.xml\0*.xml\0\0", 12));
  EXPECT_EQ(p.lpstrFilter[12], L'\0');
  EXPECT_STREQ(p.lpstrDefExt, L"xml");
  EXPECT_EQ(fs::path(p.lpstrInitialDir), dalmora.path());
  // Any name may be typed; the process's current folder stays.
  EXPECT_FALSE(p.Flags & (OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT));
  EXPECT_TRUE(p.Flags & OFN_NOCHANGEDIR);

  const puentia::win32::OpenDialogXML sin_carpeta(nullptr, dalmora.path() / "no-existe");
  EXPECT_EQ(sin_carpeta.Parametros().lpstrInitialDir, nullptr);
}

// ---------------------------------------------------------------------------------------------
// The real dialogs, answered as a user would from a thread timer, which their modal loops
// dispatch.

std::function<void(HWND)>* respuesta_pendiente = nullptr;
const wchar_t* clase_pendiente = nullptr;

void CALLBACK AlDialogo(HWND, UINT, UINT_PTR temporizador, DWORD) {
  HWND dialogo = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND ventana, LPARAM l) {
        if (ClaseDe(ventana) != clase_pendiente || !IsWindowVisible(ventana)) return TRUE;
        *reinterpret_cast<HWND*>(l) = ventana;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&dialogo));
  if (dialogo == nullptr || respuesta_pendiente == nullptr) return;
  KillTimer(nullptr, temporizador);
  auto respuesta = std::move(*respuesta_pendiente);
  respuesta_pendiente = nullptr;
  respuesta(dialogo);
}

// Answers the next dialog box this thread shows with `respuesta`; or the next window of another
// `clase`, such as "#32768" for a menu.
void Responder(std::function<void(HWND)>& respuesta, const wchar_t* clase = L"#32770") {
  respuesta_pendiente = &respuesta;
  clase_pendiente = clase;
  SetTimer(nullptr, 0, 20, AlDialogo);
}

HWND HijaConTexto(HWND padre, std::wstring_view clase, std::wstring_view texto) {
  for (HWND hija : Hijas(padre)) {
    if (ClaseDe(hija) == clase && TextoDe(hija) == texto) return hija;
  }
  return nullptr;
}

// What a message box says: its text, and whether it shows an icon.
struct Caja {
  std::wstring titulo, texto;
  bool icono = false;
  int ancho = 0;  // of the window, frame included
};

Caja LeerCaja(HWND caja) {
  RECT marco;
  GetWindowRect(caja, &marco);
  Caja leida{TextoDe(caja), {}, false, marco.right - marco.left};
  for (HWND hija : Hijas(caja)) {
    if (ClaseDe(hija) != L"Static" || !IsWindowVisible(hija)) continue;
    if ((GetWindowLongPtrW(hija, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
      leida.icono = leida.icono || SendMessageW(hija, STM_GETICON, 0, 0) != 0;
    } else if (leida.texto.empty()) {
      leida.texto = TextoDe(hija);
    }
  }
  return leida;
}

// The width of a title in the title bar's font.
int AnchoDelTitulo(const wchar_t* titulo) {
  NONCLIENTMETRICSW metricas{};
  metricas.cbSize = sizeof(metricas);
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metricas), &metricas, 0);
  HFONT fuente = CreateFontIndirectW(&metricas.lfCaptionFont);
  HDC dc = GetDC(nullptr);
  const HGDIOBJ antes = SelectObject(dc, fuente);
  SIZE medida{};
  GetTextExtentPoint32W(dc, titulo, static_cast<int>(wcslen(titulo)), &medida);
  SelectObject(dc, antes);
  ReleaseDC(nullptr, dc);
  DeleteObject(fuente);
  return medida.cx;
}

// Closes, as a last resort, a dialog that a test's answer left open, so that the test fails rather
// than waits for ever.
bool reserva_usada = false;
void CALLBACK CerrarPorReserva(HWND, UINT, UINT_PTR temporizador, DWORD) {
  KillTimer(nullptr, temporizador);
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND ventana, LPARAM) {
        if (ClaseDe(ventana) == L"#32770" && IsWindowVisible(ventana)) {
          reserva_usada = true;
          PostMessageW(ventana, WM_COMMAND, IDCANCEL, 0);
        }
        return TRUE;
      },
      0);
}

// "&Salir" is underlined as the system shows the letters buttons take with Alt: from the start
// when the keyboard cues are set to show, else once Alt is pressed, as in a dialog.
TEST(VentanaWin32, LetrasConAltComoLasMuestraElSistema) {
  BOOL antes = FALSE;
  SystemParametersInfoW(SPI_GETKEYBOARDCUES, 0, &antes, 0);
  const auto poner = [](BOOL pistas) {
    SystemParametersInfoW(SPI_SETKEYBOARDCUES, 0,
                          reinterpret_cast<PVOID>(static_cast<INT_PTR>(pistas)), 0);
  };
  for (const BOOL pistas : {FALSE, TRUE}) {
    SCOPED_TRACE(pistas ? "cues shown" : "cues hidden");
    poner(pistas);
    TMForm MForm(puentia::Env::Default(), fs::temp_directory_path(),
                 std::make_unique<DialogosFalsos>());
    ASSERT_TRUE(Mostrar(MForm));
    HWND salir = MForm.Boton(puentia::disposicion::kDraw3D1.boton);
    const Imagen sin_alt = Capturar(salir);
    const MSG alt{MForm.Handle(), WM_SYSKEYDOWN, VK_MENU, 0x20380001, 0, {}};
    MForm.PreTranslate(alt);
    UpdateWindow(salir);
    const Imagen con_alt = Capturar(salir);
    // Hidden until Alt: then drawn, the rest of the button as it was.
    EXPECT_EQ(sin_alt.bgra != con_alt.bgra, !pistas);
    // Shown after Alt, whatever the setting.
    EXPECT_EQ(con_alt.bgra, [&] {
      poner(TRUE);
      TMForm otra(puentia::Env::Default(), fs::temp_directory_path(),
                  std::make_unique<DialogosFalsos>());
      Mostrar(otra);
      return Capturar(otra.Boton(puentia::disposicion::kDraw3D1.boton)).bgra;
    }());
  }
  poner(antes);
}

// Shift+F10 and the context-menu key open the window's menu under the focused button; every entry
// of the program's carries its letter ("&") and its key written one way ("\tCtrl+K").
TEST_F(MainFormWin32Test, MenuDesdeElTeclado) {
  const struct {
    const char* nombre;
    std::vector<WORD> teclas;
  } casos[] = {{"Shift+F10", {VK_SHIFT, VK_F10}}, {"context-menu key", {VK_APPS}}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    ASSERT_TRUE(Mostrar(*MForm_));
    SetFocus(BImportar());
    HWND abierto = nullptr;
    RECT donde{};
    std::function<void(HWND)> leer = [&](HWND menu) {
      abierto = menu;
      GetWindowRect(menu, &donde);
      EndMenu();
    };
    Responder(leer, L"#32768");
    Teclas(c.teclas);
    EXPECT_TRUE(EsperarA(*MForm_, [&] { return abierto != nullptr; }));
    RECT boton;
    GetWindowRect(BImportar(), &boton);
    EXPECT_EQ(donde.left, boton.left);
    EXPECT_EQ(donde.top, boton.bottom);
    respuesta_pendiente = nullptr;
  }
  // The menu's entries in the system menu, as the window numbers them.
  constexpr UINT kPrimeraAccion = 0x1000;
  HMENU menu = GetSystemMenu(Ventana(), FALSE);
  for (const auto& entrada : puentia::disposicion::kMenu) {
    wchar_t texto[128] = {};
    GetMenuStringW(
        menu,
        kPrimeraAccion + 16 * static_cast<UINT>(&entrada - puentia::disposicion::kMenu.data()),
        texto, 128, MF_BYCOMMAND);
    const std::wstring leido = texto;
    SCOPED_TRACE(puentia::Utf8FromWide(leido));
    EXPECT_NE(leido.find(L'&'), std::wstring::npos);
    if (entrada.control != 0) {
      EXPECT_TRUE(
          leido.ends_with(std::wstring(L"\tCtrl+") + static_cast<wchar_t>(entrada.control)));
    }
  }
}

TEST(DialogosWin32, CajasDeMensajes) {
  puentia::win32::DialogosWin32 dialogos(fs::temp_directory_path());

  Caja error;
  std::function<void(HWND)> leer_error = [&](HWND caja) {
    error = LeerCaja(caja);
    SendMessageW(caja, WM_COMMAND, IDOK, 0);
  };
  Responder(leer_error);
  dialogos.MostrarError(nullptr, L"La tabla PROFT está en uso");
  EXPECT_EQ(error.titulo, L"Puentia");
  EXPECT_EQ(error.texto, L"La tabla PROFT está en uso");
  EXPECT_TRUE(error.icono);

  Caja aviso;
  std::function<void(HWND)> leer_aviso = [&](HWND caja) {
    aviso = LeerCaja(caja);
    SendMessageW(caja, WM_COMMAND, IDOK, 0);
  };
  Responder(leer_aviso);
  dialogos.Informar(nullptr, L"No existe archivo", L"");
  // Wide enough for the whole title beside the window's icon and the title bar's buttons.
  EXPECT_GE(aviso.ancho, AnchoDelTitulo(L"Puentia") + GetSystemMetrics(SM_CXSMICON) +
                             3 * GetSystemMetrics(SM_CXSIZE));
  EXPECT_EQ(aviso.titulo, L"Puentia");
  EXPECT_EQ(aviso.texto, L"No existe archivo");
  EXPECT_FALSE(aviso.icono);
}

// A question that would replace something: "No" is the default button and has the focus, so that
// Enter answers "No", as Escape does; "Sí" only when chosen.
TEST(DialogosWin32, LaPreguntaDiceNoPorDefecto) {
  puentia::win32::DialogosWin32 dialogos(fs::temp_directory_path());
  const struct {
    const char* nombre;
    std::function<void(HWND)> como;
    bool si;
  } casos[] = {
      {"Enter", [](HWND) { Teclas({VK_RETURN}); }, false},
      {"Escape", [](HWND) { Teclas({VK_ESCAPE}); }, false},
      {"Sí", [](HWND caja) { SendMessageW(GetDlgItem(caja, IDYES), BM_CLICK, 0, 0); }, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    bool no_por_defecto = false;
    HWND con_foco = nullptr, no = nullptr;
    UINT_PTR reserva = 0;
    std::function<void(HWND)> responder = [&](HWND caja) {
      no = GetDlgItem(caja, IDNO);
      no_por_defecto = (GetWindowLongPtrW(no, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
      con_foco = GetFocus();
      c.como(caja);
      reserva = SetTimer(nullptr, 0, 3000, CerrarPorReserva);
    };
    reserva_usada = false;
    Responder(responder);
    EXPECT_EQ(dialogos.Preguntar(nullptr, L"¿Desea exportar ahora este documento?"), c.si);
    KillTimer(nullptr, reserva);
    EXPECT_FALSE(reserva_usada) << "the key did not answer";
    EXPECT_TRUE(no_por_defecto);
    EXPECT_EQ(con_foco, no);
  }
}

// The closing message's button that opens a folder: beside the others, "Aceptar" still the
// default; leaving through it, by a click or by its letter with Alt (the first that "&Aceptar"
// and "&Detalles" leave), says so, Enter does not.
TEST(DialogosWin32, BotonQueAbreLaCarpeta) {
  puentia::win32::DialogosWin32 dialogos(fs::temp_directory_path());
  const std::wstring abrir = L"Abrir la carpeta de trabajo";
  const struct {
    const char* nombre;
    bool pulsar;
    std::vector<WORD> teclas;  // pressed at once; none: a click on the button
  } casos[] = {
      {"Enter", false, {VK_RETURN}}, {"the button", true, {}}, {"Alt+B", true, {VK_MENU, 'B'}}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    HWND boton = nullptr, aceptar = nullptr, por_defecto = nullptr;
    bool visible = false;
    UINT_PTR reserva = 0;
    std::function<void(HWND)> responder = [&](HWND caja) {
      boton = HijaConTexto(caja, L"Button", L"A&brir la carpeta de trabajo");
      visible = boton != nullptr && IsWindowVisible(boton);
      aceptar = HijaConTexto(caja, L"Button", L"&Aceptar");
      por_defecto = GetDlgItem(caja, LOWORD(SendMessageW(caja, DM_GETDEFID, 0, 0)));
      if (c.teclas.empty() && boton != nullptr) {
        SendMessageW(boton, BM_CLICK, 0, 0);
      } else {
        Teclas(c.teclas);
      }
      reserva = SetTimer(nullptr, 0, 3000, CerrarPorReserva);
    };
    reserva_usada = false;
    Responder(responder);
    EXPECT_EQ(dialogos.Informar(nullptr, L"Proceso finalizado", L"PROFT: 3 registros", false, false,
                                abrir),
              c.pulsar);
    KillTimer(nullptr, reserva);
    EXPECT_FALSE(reserva_usada);
    ASSERT_NE(boton, nullptr);
    EXPECT_TRUE(visible);
    EXPECT_EQ(por_defecto, aceptar);
  }
}

// The closing message: the text and "Aceptar"; "Detalles" unfolds the summary, line by line, in
// a read-only box about twenty lines high below the text, without widening the box, and folds it
// away again; Enter presses "Aceptar" even while "Detalles" has the focus.
TEST(DialogosWin32, DetallesDelResumen) {
  puentia::win32::DialogosWin32 dialogos(fs::temp_directory_path());
  Caja caja;
  HWND aceptar = nullptr, por_defecto = nullptr;
  bool resumen_visible_antes = true, resumen_visible = false, solo_lectura = false;
  bool resumen_visible_despues = true, debajo = false;
  int ancho_plegada = 0, ancho_desplegada = 0, alto_resumen = 0, alto_linea = 0;
  std::wstring resumen, despues;
  const auto ancho_de = [](HWND ventana) {
    RECT marco;
    GetWindowRect(ventana, &marco);
    return static_cast<int>(marco.right - marco.left);
  };
  std::function<void(HWND)> leer = [&](HWND dialogo) {
    caja = LeerCaja(dialogo);
    aceptar = HijaConTexto(dialogo, L"Button", L"&Aceptar");
    por_defecto = GetDlgItem(dialogo, LOWORD(SendMessageW(dialogo, DM_GETDEFID, 0, 0)));
    HWND detalles = HijaConTexto(dialogo, L"Button", L"&Detalles");
    HWND cuadro = nullptr, texto = nullptr;
    for (HWND hija : Hijas(dialogo)) {
      if (ClaseDe(hija) == L"Edit") cuadro = hija;
      if (ClaseDe(hija) == L"Static" && texto == nullptr) texto = hija;
    }
    if (detalles == nullptr || cuadro == nullptr || texto == nullptr) {
      EndDialog(dialogo, IDOK);
      return;
    }
    ancho_plegada = ancho_de(dialogo);
    resumen_visible_antes = IsWindowVisible(cuadro);
    SendMessageW(detalles, BM_CLICK, 0, 0);
    resumen_visible = IsWindowVisible(cuadro);
    ancho_desplegada = ancho_de(dialogo);
    debajo = ZonaEnPadre(cuadro).top >= ZonaEnPadre(texto).bottom;
    RECT interior;
    GetClientRect(cuadro, &interior);
    alto_resumen = interior.bottom;
    HDC dc = GetDC(cuadro);
    const HGDIOBJ antes =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(cuadro, WM_GETFONT, 0, 0)));
    TEXTMETRICW metricas{};
    GetTextMetricsW(dc, &metricas);
    SelectObject(dc, antes);
    ReleaseDC(cuadro, dc);
    alto_linea = metricas.tmHeight;
    resumen = TextoDe(cuadro);
    solo_lectura = GetWindowLongPtrW(cuadro, GWL_STYLE) & ES_READONLY;
    SendMessageW(detalles, BM_CLICK, 0, 0);
    resumen_visible_despues = IsWindowVisible(cuadro);
    despues = TextoDe(detalles);
    // Enter with the focus on "Detalles", as the keyboard gives it to the dialog's loop.
    SetFocus(detalles);
    PostMessageW(detalles, WM_KEYDOWN, VK_RETURN, 0);
    PostMessageW(detalles, WM_KEYUP, VK_RETURN, 0);
    SetTimer(nullptr, 0, 3000, CerrarPorReserva);
  };
  reserva_usada = false;
  Responder(leer);
  dialogos.Informar(nullptr, L"Proceso finalizado", L"PROFT: 3 registros\nAULAT: 2 registros");
  EXPECT_FALSE(reserva_usada) << "Enter did not press Aceptar";
  EXPECT_EQ(caja.titulo, L"Puentia");
  EXPECT_EQ(caja.texto, L"Proceso finalizado");
  EXPECT_FALSE(caja.icono);
  ASSERT_NE(aceptar, nullptr);
  EXPECT_EQ(por_defecto, aceptar);
  EXPECT_FALSE(resumen_visible_antes);
  EXPECT_TRUE(resumen_visible);
  EXPECT_TRUE(debajo);
  EXPECT_EQ(ancho_desplegada, ancho_plegada);
  EXPECT_GE(alto_resumen, 19 * alto_linea) << alto_resumen << " pixels, lines of " << alto_linea;
  EXPECT_TRUE(solo_lectura);
  EXPECT_EQ(resumen, L"PROFT: 3 registros\r\nAULAT: 2 registros");
  EXPECT_FALSE(resumen_visible_despues);
  EXPECT_EQ(despues, L"&Detalles");
}

// The width of `texto` on one line in `control`'s font.
int AnchoEn(HWND control, const std::wstring& texto) {
  HDC dc = GetDC(control);
  const HGDIOBJ antes =
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  RECT medida{0, 0, 0, 0};
  DrawTextW(dc, texto.c_str(), -1, &medida, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, antes);
  ReleaseDC(control, dc);
  return medida.right;
}

// The messages a double click of the left button over the middle of `zona` gives `control`.
// (Under Wine a button pressed through SendInput reaches a list box only as its release.)
void DobleClic(HWND control, RECT zona) {
  const LPARAM donde = MAKELPARAM((zona.left + zona.right) / 2, (zona.top + zona.bottom) / 2);
  for (const UINT mensaje : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}) {
    PostMessageW(control, mensaje, mensaje == WM_LBUTTONUP ? 0 : MK_LBUTTON, donde);
  }
}

// The choice of a kept set in a list: the text over it (which names the list for a screen
// reader), every option, the first one selected and the list with the focus, wide enough for the
// longest option; "Aceptar" the default button, and "Cancelar". Down and Enter take the second
// option, a double click takes the one under the pointer, and Escape or "Cancelar" give nothing.
TEST(DialogosWin32, ElegirEnUnaLista) {
  puentia::win32::DialogosWin32 dialogos(fs::temp_directory_path());
  const std::wstring texto = L"Elija el juego de tablas al que volver:";
  const std::vector<std::wstring> opciones = {
      L"1. 2026-12-13 09:41:07, \"C:\\KTEMP\\instituto.xml\": ASIGNOMT 16, PROFT 20, AULAT 8, "
      L"CURSOST 4, GRUPOST 8, ASIGT 60, DIASHORAST 49",
      L"2. 2026-12-12 18:02:55, \"C:\\KTEMP\\centro ñ.xml\": PROFT 20",
      L"3. 2026-12-11 08:00:00, \"C:\\KTEMP\\instituto.xml\": no había tablas"};
  const struct {
    const char* nombre;
    std::function<void(HWND dialogo, HWND lista)> responder;
    std::optional<int> elegida;
  } casos[] = {
      {"Abajo e Intro",
       [](HWND, HWND) {
         Teclas({VK_DOWN});
         Teclas({VK_RETURN});
       },
       1},
      {"doble clic en la tercera",
       [](HWND, HWND lista) {
         RECT fila{};
         SendMessageW(lista, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&fila));
         DobleClic(lista, fila);
       },
       2},
      {"Escape", [](HWND, HWND) { Teclas({VK_ESCAPE}); }, std::nullopt},
      {"Alt+C",
       [](HWND, HWND) {
         Teclas({VK_MENU, 'C'});
       },
       std::nullopt},
      {"Abajo y Alt+A",
       [](HWND, HWND) {
         Teclas({VK_DOWN});
         Teclas({VK_MENU, 'A'});
       },
       1},
      {"Cancelar",
       [](HWND dialogo, HWND) {
         SendMessageW(HijaConTexto(dialogo, L"Button", L"&Cancelar"), BM_CLICK, 0, 0);
       },
       std::nullopt},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    Caja caja;
    HWND lista = nullptr, aceptar = nullptr, cancelar = nullptr, por_defecto = nullptr;
    HWND foco = nullptr;
    std::vector<std::wstring> vistas;
    LRESULT seleccionada = LB_ERR;
    std::wstring nombre;
    int ancho_lista = 0, ancho_mas_larga = 0;
    UINT_PTR reserva = 0;
    std::function<void(HWND)> responder = [&](HWND dialogo) {
      caja = LeerCaja(dialogo);
      for (HWND hija : Hijas(dialogo)) {
        if (ClaseDe(hija) == L"ListBox") lista = hija;
      }
      aceptar = HijaConTexto(dialogo, L"Button", L"&Aceptar");
      cancelar = HijaConTexto(dialogo, L"Button", L"&Cancelar");
      por_defecto = GetDlgItem(dialogo, LOWORD(SendMessageW(dialogo, DM_GETDEFID, 0, 0)));
      foco = GetFocus();
      reserva = SetTimer(nullptr, 0, 3000, CerrarPorReserva);
      if (lista == nullptr) return;
      for (int i = 0; i < SendMessageW(lista, LB_GETCOUNT, 0, 0); ++i) {
        std::wstring opcion(static_cast<std::size_t>(SendMessageW(lista, LB_GETTEXTLEN, i, 0)),
                            L'\0');
        SendMessageW(lista, LB_GETTEXT, i, reinterpret_cast<LPARAM>(opcion.data()));
        vistas.push_back(opcion);
        ancho_mas_larga = std::max(ancho_mas_larga, AnchoEn(lista, opcion));
      }
      seleccionada = SendMessageW(lista, LB_GETCURSEL, 0, 0);
      nombre = NombreAccesible(lista);
      RECT interior;
      GetClientRect(lista, &interior);
      ancho_lista = interior.right;
      c.responder(dialogo, lista);
    };
    reserva_usada = false;
    Responder(responder);
    const std::optional<int> elegida = dialogos.Elegir(nullptr, texto, opciones);
    KillTimer(nullptr, reserva);
    EXPECT_FALSE(reserva_usada) << "the dialog did not take the answer";
    EXPECT_EQ(elegida, c.elegida);
    EXPECT_EQ(caja.titulo, L"Puentia");
    EXPECT_EQ(caja.texto, texto);
    ASSERT_NE(lista, nullptr);
    EXPECT_EQ(vistas, opciones);
    EXPECT_EQ(seleccionada, 0);
    EXPECT_EQ(foco, lista);
    EXPECT_EQ(nombre, texto);
    EXPECT_GE(ancho_lista, ancho_mas_larga);
    ASSERT_NE(aceptar, nullptr);
    EXPECT_NE(cancelar, nullptr);
    EXPECT_EQ(por_defecto, aceptar);
  }
}

// OpenDialogXML opens in its folder; the name of a document typed without its extension comes
// back with it, and cancelling gives nothing.
TEST(DialogosWin32, OpenDialogXML) {
  const puentia::testing::TempFolder temporal;
  const fs::path carpeta = temporal.path() / L"dalmora ñ";
  fs::create_directories(carpeta);
  puentia::testing::WriteBytes(carpeta / L"centro.xml", "<SERVICIO/>");
  puentia::win32::DialogosWin32 dialogos(carpeta);

  std::wstring titulo;
  std::function<void(HWND)> escribir = [&](HWND dialogo) {
    titulo = TextoDe(dialogo);
    HWND nombre = GetDlgItem(dialogo, cmb13);
    if (nombre == nullptr) nombre = GetDlgItem(dialogo, edt1);
    SetWindowTextW(nombre, L"centro");
    SendMessageW(dialogo, WM_COMMAND, IDOK, 0);
  };
  Responder(escribir);
  const auto elegido = dialogos.PedirArchivo(nullptr, {}, carpeta);
  EXPECT_EQ(titulo, L"Archivo XML");
  ASSERT_TRUE(elegido.has_value());
  EXPECT_EQ(*elegido, carpeta / L"centro.xml");

  std::function<void(HWND)> cancelar = [](HWND dialogo) {
    SendMessageW(dialogo, WM_COMMAND, IDCANCEL, 0);
  };
  Responder(cancelar);
  EXPECT_FALSE(dialogos.PedirArchivo(nullptr, {}, carpeta).has_value());
}

// ---------------------------------------------------------------------------------------------
// The layout at the display's scale: this program runs again at 144 and 192 dots per inch
// (PUENTIA_PPP, set by con_pantalla.sh), with only these tests.

UINT PuntosDeLaPantalla() {
  const char* ppp = std::getenv("PUENTIA_PPP");
  return ppp != nullptr ? static_cast<UINT>(std::atoi(ppp)) : USER_DEFAULT_SCREEN_DPI;
}

bool Dentro(const RECT& dentro, const RECT& fuera) {
  return dentro.left >= fuera.left && dentro.top >= fuera.top && dentro.right <= fuera.right &&
         dentro.bottom <= fuera.bottom;
}

std::string Texto(const RECT& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ") - (" +
         std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
}

RECT AreaDeTrabajo(HWND ventana) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(ventana, MONITOR_DEFAULTTONEAREST), &monitor);
  return monitor.rcWork;
}

// What `control`'s text takes in its own font: on one line, or broken between words within the
// control's width.
// `texto`, when given, is the caption the control shows in place of its window text (a command
// button draws "Aceptar" and is named for a screen reader by its command).
SIZE MedidaDelTexto(HWND control, bool ajustar, std::optional<std::wstring> texto = std::nullopt) {
  const RECT zona = ZonaEnPadre(control);
  RECT medida{0, 0, zona.right - zona.left, 0};
  HDC dc = GetDC(control);
  const HGDIOBJ antes =
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  if (!texto) texto = TextoDe(control);
  DrawTextW(dc, texto->c_str(), -1, &medida,
            DT_CALCRECT | (ajustar ? DT_WORDBREAK : DT_SINGLELINE) |
                (ClaseDe(control) == L"Static" ? DT_NOPREFIX : 0));
  SelectObject(dc, antes);
  ReleaseDC(control, dc);
  return {medida.right, medida.bottom};
}

// The window at the display's dots per inch: the layout's size at that scale, whole on the screen;
// every caption and button inside its panel (as the window shows it), every caption's text within
// its caption, every button's glyph and text within its button.
TEST(Disposicion, LaVentanaCabeACadaEscala) {
  namespace dsp = puentia::disposicion;
  const UINT ppp = PuntosDeLaPantalla();
  SCOPED_TRACE(std::to_string(ppp) + " ppp");
  TMForm MForm(puentia::Env::Default(), fs::temp_directory_path(),
               std::make_unique<DialogosFalsos>());
  ASSERT_TRUE(Mostrar(MForm));
  ASSERT_EQ(MForm.PuntosPorPulgada(), ppp);
  const auto e = [ppp](int medida) { return MulDiv(medida, static_cast<int>(ppp), 96); };
  RECT cliente;
  GetClientRect(MForm.Handle(), &cliente);
  EXPECT_EQ(cliente.right, e(dsp::kAncho));
  EXPECT_EQ(cliente.bottom, e(dsp::kAlto));
  RECT marco;
  GetWindowRect(MForm.Handle(), &marco);
  EXPECT_TRUE(Dentro(marco, AreaDeTrabajo(MForm.Handle())))
      << Texto(marco) << " off " << Texto(AreaDeTrabajo(MForm.Handle()));

  for (const dsp::Panel* panel : dsp::kPaneles) {
    SCOPED_TRACE(panel->nombre);
    RECT zona{e(panel->zona.x), e(panel->zona.y), e(panel->zona.x + panel->zona.ancho),
              e(panel->zona.y + panel->zona.alto)};
    IntersectRect(&zona, &zona, &cliente);
    // Shown without the layout's trailing spaces.
    std::wstring mostrado = Ancho(panel->etiqueta.texto);
    while (mostrado.ends_with(L' ')) mostrado.pop_back();
    HWND etiqueta = nullptr;
    for (HWND hija : Hijas(MForm.Handle())) {
      if (ClaseDe(hija) == L"Static" && TextoDe(hija) == mostrado) {
        etiqueta = hija;
      }
    }
    ASSERT_NE(etiqueta, nullptr);
    HWND boton = MForm.Boton(panel->boton);
    for (HWND control : {etiqueta, boton}) {
      EXPECT_TRUE(Dentro(ZonaEnPadre(control), zona))
          << Texto(ZonaEnPadre(control)) << " outside " << Texto(zona);
    }
    const RECT en_etiqueta = ZonaEnPadre(etiqueta);
    const SIZE texto = MedidaDelTexto(etiqueta, panel->etiqueta.ajustar);
    EXPECT_LE(texto.cx, en_etiqueta.right - en_etiqueta.left) << panel->etiqueta.nombre;
    EXPECT_LE(texto.cy, en_etiqueta.bottom - en_etiqueta.top) << panel->etiqueta.nombre;
    const RECT en_boton = ZonaEnPadre(boton);
    const SIZE rotulo = MedidaDelTexto(boton, false, Ancho(panel->boton.texto));
    EXPECT_LE(e(dsp::kLadoGlifo) + e(dsp::kSeparacionGlifo) + rotulo.cx,
              en_boton.right - en_boton.left - 2 * GetSystemMetrics(SM_CXEDGE))
        << panel->boton.nombre;
    EXPECT_LE(std::max<int>(e(dsp::kLadoGlifo), rotulo.cy),
              en_boton.bottom - en_boton.top - 2 * GetSystemMetrics(SM_CYEDGE))
        << panel->boton.nombre;
  }
  RECT abajo{e(dsp::kDraw3D1.zona.x), e(dsp::kDraw3D1.zona.y),
             e(dsp::kDraw3D1.zona.x + dsp::kDraw3D1.zona.ancho),
             e(dsp::kDraw3D1.zona.y + dsp::kDraw3D1.zona.alto)};
  IntersectRect(&abajo, &abajo, &cliente);
  EXPECT_TRUE(Dentro(ZonaEnPadre(MForm.Paso()), abajo));
  EXPECT_TRUE(Dentro(ZonaEnPadre(MForm.Barra()), abajo));
  // The working folder's three lines, whole in height (each is cut in width to fit), left of Salir.
  const RECT carpeta = ZonaEnPadre(MForm.LineaCarpeta());
  EXPECT_TRUE(Dentro(carpeta, abajo));
  EXPECT_LE(carpeta.right, ZonaEnPadre(MForm.Boton(dsp::kDraw3D1.boton)).left);
  EXPECT_LE(3 * MedidaDelTexto(MForm.LineaCarpeta(), false, L"Carpeta").cy,
            carpeta.bottom - carpeta.top);
}

// `caja` at the display's dots per inch: whole on the screen, every control inside it, and every
// text within its control, the buttons' included (a box that scrolls aside).
void ComprobarQueCabe(HWND caja) {
  RECT marco, cliente;
  GetWindowRect(caja, &marco);
  GetClientRect(caja, &cliente);
  EXPECT_TRUE(Dentro(marco, AreaDeTrabajo(caja)))
      << Texto(marco) << " off " << Texto(AreaDeTrabajo(caja));
  for (HWND hija : Hijas(caja)) {
    if (!IsWindowVisible(hija)) continue;
    SCOPED_TRACE(puentia::Utf8FromWide(TextoDe(hija)).substr(0, 20));
    const RECT zona = ZonaEnPadre(hija);
    EXPECT_TRUE(Dentro(zona, cliente)) << Texto(zona) << " outside " << Texto(cliente);
    if (ClaseDe(hija) == L"Edit" || ClaseDe(hija) == L"ListBox") continue;  // they scroll
    const bool boton = ClaseDe(hija) == L"Button";
    const SIZE texto = MedidaDelTexto(hija, !boton);
    const int bordes = boton ? 2 * GetSystemMetrics(SM_CXEDGE) : 0;
    EXPECT_LE(texto.cx + bordes, zona.right - zona.left);
    EXPECT_LE(texto.cy + bordes, zona.bottom - zona.top);
  }
}

// The closing message at the display's dots per inch (the screen 1024 x 768 at 96), folded and
// with its details open: the example school's, and one of a text and a summary far longer and
// wider than the screen, which scroll inside the box.
TEST(Disposicion, ElMensajeDeCierreCabeACadaEscala) {
  const UINT ppp = PuntosDeLaPantalla();
  SCOPED_TRACE(std::to_string(ppp) + " ppp");
  const puentia::testing::TempFolder carpeta;
  const auto resumen =
      puentia::inbound::Exportar(PUENTIA_EJEMPLO, carpeta.path(), puentia::Env::Default());
  std::wstring largo, ancho;
  for (int i = 0; i < 12; ++i) largo += Ancho(puentia::disposicion::kTextoAyuda) + L"\n\n";
  for (int i = 0; i < 400; ++i) ancho += std::wstring(300, L'x') + L"\n";
  const struct {
    const char* nombre;
    std::wstring texto, detalles;
  } casos[] = {
      {"example school", Ancho(puentia::inbound::kProcesoFinalizado), Ancho(resumen.Texto())},
      {"too long and too wide", largo, ancho},
  };
  puentia::win32::DialogosWin32 dialogos(carpeta.path());
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    bool visto = false;
    std::function<void(HWND)> medir = [&](HWND caja) {
      visto = true;
      HWND detalles = HijaConTexto(caja, L"Button", L"&Detalles");
      {
        SCOPED_TRACE("folded");
        ComprobarQueCabe(caja);
      }
      if (detalles != nullptr) SendMessageW(detalles, BM_CLICK, 0, 0);
      {
        SCOPED_TRACE("unfolded");
        ComprobarQueCabe(caja);
      }
      SendMessageW(caja, WM_COMMAND, IDOK, 0);
    };
    Responder(medir);
    dialogos.Informar(nullptr, c.texto, c.detalles, true, false, L"Abrir la carpeta de trabajo");
    EXPECT_TRUE(visto);
  }
}

// The choice in a list at the display's dots per inch, with an option wider than the screen: the
// list scrolls sideways to that option's end.
TEST(Disposicion, LaListaCabeACadaEscala) {
  const UINT ppp = PuntosDeLaPantalla();
  SCOPED_TRACE(std::to_string(ppp) + " ppp");
  std::wstring lejos = L"C:";
  for (int i = 0; i < 12; ++i) lejos += L"\\Horarios del curso " + std::to_wstring(2020 + i);
  const std::vector<std::wstring> opciones = {
      L"1. 2026-12-13 09:41:07, \"C:\\KTEMP\\instituto.xml\": PROFT 20",
      L"2. 2026-12-12 18:02:55, \"" + lejos + L"\\instituto.xml\": PROFT 20, AULAT 8"};
  puentia::win32::DialogosWin32 dialogos;
  bool visto = false;
  std::function<void(HWND)> medir = [&](HWND caja) {
    visto = true;
    ComprobarQueCabe(caja);
    HWND lista = nullptr;
    for (HWND hija : Hijas(caja)) {
      if (ClaseDe(hija) == L"ListBox") lista = hija;
    }
    if (lista != nullptr) {
      SCROLLBARINFO barra{};
      barra.cbSize = sizeof(barra);
      GetScrollBarInfo(lista, OBJID_HSCROLL, &barra);
      EXPECT_FALSE(barra.rgstate[0] & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_UNAVAILABLE));
      SCROLLINFO recorrido{};
      recorrido.cbSize = sizeof(recorrido);
      recorrido.fMask = SIF_RANGE;
      GetScrollInfo(lista, SB_HORZ, &recorrido);
      EXPECT_GE(recorrido.nMax + 1, AnchoEn(lista, opciones[1]));
    }
    SendMessageW(caja, WM_COMMAND, IDCANCEL, 0);
  };
  Responder(medir);
  EXPECT_EQ(dialogos.Elegir(nullptr, L"Elija el juego de tablas al que volver:", opciones),
            std::nullopt);
  EXPECT_TRUE(visto);
}

// ---------------------------------------------------------------------------------------------
// The commands on the example school: its exchange document in a "dalmora" folder, its working
// tables and timetable (SOLUC) in a working folder.

class ComandosWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    MForm_.reset();
    raiz_ = carpeta_.emplace().path();
    KTEMP_ = raiz_ / "KTEMP";
    dalmora_ = raiz_ / "dalmora";
    fs::create_directories(KTEMP_);
    fs::create_directories(dalmora_);
    for (const auto& entrada : fs::directory_iterator(PUENTIA_TABLAS_EJEMPLO)) {
      if (entrada.path().extension() == ".DBF") {
        fs::copy_file(entrada.path(), KTEMP_ / entrada.path().filename());
      }
    }
    // The timetable was stored on these tables, after they were written.
    puentia::testing::WrittenNow(KTEMP_ / "SOLUC.DBF");
    instituto_ = dalmora_ / "instituto.xml";
    fs::copy_file(PUENTIA_EJEMPLO, instituto_);
    auto dialogos = std::make_unique<DialogosFalsos>();
    dialogos_ = dialogos.get();
    MForm_ = std::make_unique<TMForm>(puentia::Env::Default(), KTEMP_, std::move(dialogos));
  }

  // Clicks the button as the mouse does; the command has run to its end when this returns.
  void Pulsar(HWND boton) {
    SendMessageW(boton, BM_CLICK, 0, 0);
    EXPECT_TRUE(EsperarA(
        *MForm_, [&] { return !MForm_->EnMarcha(); }, nullptr, kPlazo));
  }

  // SOLUC anew with `filas` rows of a teacher PROFT does not know, which the outbound run reads
  // and counts only: rows enough that the run lasts long enough to be watched.
  void SolucLarga(std::size_t filas) const {
    namespace SOLUC = puentia::tables::SOLUC;
    auto soluc = puentia::tables::Table::Create(
        puentia::tables::TableFile(puentia::Env::Default(), KTEMP_, SOLUC::kTabla.name),
        SOLUC::kTabla.fields, puentia::tables::Access::Shared, puentia::Env::Default());
    for (std::size_t i = 0; i < filas; ++i) {
      soluc.Append();
      soluc.SetString(SOLUC::PROF, "AJEN");
      soluc.SetInteger(SOLUC::DIA, 1);
      soluc.SetInteger(SOLUC::HORA, 1);
      soluc.Post();
    }
    soluc.Close();
  }

  static constexpr std::chrono::seconds kPlazo{120};
  static constexpr std::size_t kFilasDeUnaOrdenLarga = 1'000'000;
  HWND BExportar() const { return MForm_->Boton(puentia::disposicion::kDraw3D2.boton); }
  HWND BImportar() const { return MForm_->Boton(puentia::disposicion::kDraw3D3.boton); }
  HWND Ventana() const { return MForm_->Handle(); }

  std::optional<puentia::testing::TempFolder> carpeta_;  // a new one for each case
  fs::path raiz_, KTEMP_, dalmora_, instituto_;
  std::unique_ptr<TMForm> MForm_;
  DialogosFalsos* dialogos_ = nullptr;
};

// The dialog cancelled: nothing happens and nothing is said, before any run and after one.
TEST_F(ComandosWin32Test, ComandoCancelado) {
  const struct {
    const char* nombre;
    HWND boton;
  } casos[] = {{"BExportar", BExportar()}, {"BImportar", BImportar()}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    dialogos_->mensajes.clear();
    const auto antes = puentia::testing::Snapshot(raiz_);
    Pulsar(c.boton);
    EXPECT_TRUE(dialogos_->mensajes.empty());
    EXPECT_TRUE(MForm_->Archivo().empty());
    EXPECT_TRUE(puentia::testing::Snapshot(raiz_) == antes);
  }
  EXPECT_TRUE(dialogos_->puntero_normal_al_pedir);
  dialogos_->respuestas.push_back(instituto_);
  Pulsar(BExportar());
  ASSERT_EQ(dialogos_->mensajes.size(), 1u);
  const auto antes = puentia::testing::Snapshot(raiz_);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    Pulsar(c.boton);
    EXPECT_EQ(dialogos_->mensajes.size(), 1u);
    EXPECT_TRUE(puentia::testing::Snapshot(raiz_) == antes);
  }
}

// The example school both ways: the seven tables written, then (Enter in the dialog: the same
// document) the result document beside it with one entry per teacher; each closing message over
// the default pointer, with the summary the same run gives on its own as its details.
TEST_F(ComandosWin32Test, CentroDeEjemplo) {
  dialogos_->respuestas.push_back(instituto_);
  Pulsar(BExportar());
  dialogos_->respuestas.push_back(DialogosFalsos::kIntro);
  Pulsar(BImportar());
  ASSERT_EQ(dialogos_->mensajes.size(), 2u);
  for (const auto& mensaje : dialogos_->mensajes) {
    EXPECT_FALSE(mensaje.error) << std::string(mensaje.texto.begin(), mensaje.texto.end());
    EXPECT_TRUE(mensaje.puntero_normal);
  }
  EXPECT_EQ(dialogos_->mensajes[0].texto, L"Proceso finalizado");
  EXPECT_EQ(dialogos_->mensajes[1].texto.substr(0, 17), L"Proceso Terminado");
  EXPECT_TRUE(dialogos_->puntero_normal_al_pedir);
  EXPECT_EQ(MForm_->Archivo(), instituto_);

  namespace tables = puentia::tables;
  for (const auto& tabla : tables::kTablasExportadas) {
    SCOPED_TRACE(std::string(tabla.name));
    EXPECT_EQ(tables::Table::Open(tables::TableFile(puentia::Env::Default(), KTEMP_, tabla.name),
                                  puentia::tables::Access::Shared, puentia::Env::Default())
                  .RecordCount(),
              tables::Table::Open(
                  tables::TableFile(puentia::Env::Default(), PUENTIA_TABLAS_EJEMPLO, tabla.name),
                  puentia::tables::Access::Shared, puentia::Env::Default())
                  .RecordCount());
  }
  const auto resultado = puentia::xmldoc::Document::Load(dalmora_ / "ResultadoQuimbarinstituto.xml",
                                                         puentia::Env::Default());
  puentia::xmldoc::ListReader profesores(resultado, "/SERVICIO/SALIDAS/listasal");
  EXPECT_GT(profesores.RowCount(), 0u);
  EXPECT_EQ(profesores.RowCount(),
            tables::Table::Open(
                tables::TableFile(puentia::Env::Default(), KTEMP_, tables::PROFT::kTabla.name),
                puentia::tables::Access::Shared, puentia::Env::Default())
                .RecordCount());

  const fs::path otra = raiz_ / "otra";
  fs::create_directories(otra);
  // The working folder held the example's tables: the message points to the window's undo.
  EXPECT_EQ(dialogos_->mensajes[0].detalles,
            Ancho(puentia::inbound::Exportar(instituto_, otra, puentia::Env::Default()).Texto() +
                  std::string(puentia::ventana::kTablasGuardadasEnVentana) + "\n"));
  EXPECT_EQ(
      dialogos_->mensajes[1].detalles,
      Ancho(puentia::outbound::Importar(instituto_, KTEMP_, puentia::Env::Default()).Texto()));
}

// The error's text in an error box over the default pointer, no closing message, and neither the
// working folder nor the document folder changed. The document's name is not ASCII and comes
// through whole.
TEST_F(ComandosWin32Test, DocumentoQueFalla) {
  const std::string roto = "<SERVICIO><SALIDAS></SERVICIO>";
  const auto ejemplo = [](const std::string& instituto) { return instituto; };
  // The example with its first subject's minutes not a number.
  const auto minutos_abc = [](std::string instituto) {
    const std::string minutos = "<salida>60001</salida><salida>240</salida>";
    const std::size_t donde = instituto.find(minutos, instituto.find("seq=\"MATERIAS\""));
    if (donde != std::string::npos) {
      instituto.replace(donde, minutos.size(), "<salida>60001</salida><salida>abc</salida>");
    }
    return instituto;
  };
  const struct {
    const char* nombre;
    bool exportar;
    std::function<std::string(const std::string& instituto)> documento;
    bool sin_soluc;
    std::wstring se_lee;  // a piece of the error's text
  } casos[] = {
      {"XML mal formado", true, [&](const std::string&) { return roto; }, false, L"centro ñ€.xml"},
      {"salida de un XML mal formado", false, [&](const std::string&) { return roto; }, false,
       L"centro ñ€.xml"},
      {"minutos abc", true, minutos_abc, false, L"\"abc\""},
      {"sin SOLUC", false, ejemplo, true, L"SOLUC"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    SetUp();
    const fs::path elegido = dalmora_ / L"centro ñ€.xml";
    puentia::testing::WriteBytes(elegido, c.documento(puentia::testing::ReadBytes(instituto_)));
    if (c.sin_soluc)
      fs::remove(puentia::tables::TableFile(puentia::Env::Default(), KTEMP_, "SOLUC"));
    // Nothing changes but the working folder's log, which notes the failed run.
    const auto sin_registro = [this] {
      auto todo = puentia::testing::Snapshot(raiz_);
      std::erase_if(todo, [](const auto& e) { return e.first.ends_with("puentia.log"); });
      return todo;
    };
    const auto antes = sin_registro();

    dialogos_->respuestas.push_back(elegido);
    Pulsar(c.exportar ? BExportar() : BImportar());
    ASSERT_EQ(dialogos_->mensajes.size(), 1u);
    const auto& mensaje = dialogos_->mensajes[0];
    EXPECT_TRUE(mensaje.error);
    EXPECT_NE(mensaje.texto.find(c.se_lee), std::wstring::npos)
        << "the message does not say what it should";
    EXPECT_TRUE(mensaje.puntero_normal);
    EXPECT_TRUE(sin_registro() == antes);
    EXPECT_NE(puentia::testing::ReadBytes(KTEMP_ / "puentia.log").find(" | fallida |"),
              std::string::npos);
  }
}

// Counts the paint messages of a control, however they reach it.
LRESULT CALLBACK ContarPintadas(HWND control, UINT mensaje, WPARAM w, LPARAM l, UINT_PTR,
                                DWORD_PTR cuenta) {
  if (mensaje == WM_PAINT) ++*reinterpret_cast<int*>(cuenta);
  if (mensaje == WM_NCDESTROY) RemoveWindowSubclass(control, ContarPintadas, 0);
  return DefSubclassProc(control, mensaje, w, l);
}

// A long outbound run: the window shows the steps, each painted before the run ends, with the
// hourglass over it and both command buttons disabled; all back to idle at the end, the focus on
// the button that started it.
TEST_F(ComandosWin32Test, OrdenLarga) {
  SolucLarga(kFilasDeUnaOrdenLarga);
  ASSERT_TRUE(Mostrar(*MForm_));
  HWND paso = MForm_->Paso();
  HWND barra = MForm_->Barra();
  int pintadas = 0;
  SetWindowSubclass(barra, ContarPintadas, 0, reinterpret_cast<DWORD_PTR>(&pintadas));

  struct Visto {
    std::wstring paso;
    int pintadas = 0;
    bool botones_activos = true, reloj = false, visible = false;
  };
  std::vector<Visto> vistos;
  dialogos_->respuestas.push_back(instituto_);
  SetFocus(BImportar());
  SendMessageW(BImportar(), BM_CLICK, 0, 0);
  ASSERT_TRUE(MForm_->EnMarcha());
  EXPECT_FALSE(IsWindowEnabled(BExportar()) || IsWindowEnabled(BImportar()));
  // The focus on the bar while the command buttons are disabled, never on Salir.
  EXPECT_EQ(GetFocus(), barra);
  EXPECT_TRUE(IsWindowVisible(barra));
  // Looking at the window after each message.
  EXPECT_TRUE(SeguirLaOrden(
      *MForm_,
      [&] {
        const std::wstring texto = TextoDe(paso);
        if (MForm_->EnMarcha() && !texto.empty() &&
            (vistos.empty() || vistos.back().paso != texto)) {
          vistos.push_back({texto, pintadas,
                            IsWindowEnabled(BExportar()) || IsWindowEnabled(BImportar()),
                            GetCursor() == LoadCursorW(nullptr, IDC_WAIT),
                            IsWindowVisible(paso) && IsWindowVisible(barra)});
        }
      },
      kPlazo));

  ASSERT_GE(vistos.size(), 2u);
  std::vector<std::wstring> pasos;
  int pintadas_antes = 0;
  for (const Visto& visto : vistos) {
    SCOPED_TRACE(std::string(visto.paso.begin(), visto.paso.end()));
    const std::wstring nombre = visto.paso.substr(0, visto.paso.find(L':'));
    if (pasos.empty() || pasos.back() != nombre) pasos.push_back(nombre);
    EXPECT_FALSE(visto.botones_activos);
    EXPECT_TRUE(visto.reloj);
    EXPECT_TRUE(visto.visible);
    EXPECT_GT(visto.pintadas, pintadas_antes) << "painted while the run went on";
    pintadas_antes = visto.pintadas;
  }
  EXPECT_EQ(pasos, (std::vector<std::wstring>{L"Leyendo el documento…", L"Solución", L"Profesores",
                                              L"Resultado"}));

  ASSERT_EQ(dialogos_->mensajes.size(), 1u);
  // The million rows of a teacher PROFT does not know are warned of.
  EXPECT_EQ(dialogos_->mensajes[0].texto.substr(0, 23), L"Proceso Terminado, con ");
  EXPECT_TRUE(dialogos_->mensajes[0].puntero_normal);
  EXPECT_TRUE(IsWindowEnabled(BExportar()) && IsWindowEnabled(BImportar()));
  EXPECT_FALSE(IsWindowVisible(paso) || IsWindowVisible(barra));
  // The focus is back where it was, not on Salir, where the next Enter would close the window.
  EXPECT_EQ(GetFocus(), BImportar());
  EXPECT_TRUE(fs::exists(dalmora_ / "ResultadoQuimbarinstituto.xml"));
}

// Closing the window while a run works asks whether to wait; the window never closes before the
// run has ended and its outcome has been shown, and closes then (telling the program's loop to
// end) only when told to wait.
TEST_F(ComandosWin32Test, CerrarDuranteLaOrden) {
  for (const bool esperar : {true, false}) {
    SCOPED_TRACE(esperar ? "esperar y cerrar" : "seguir");
    SetUp();
    SolucLarga(kFilasDeUnaOrdenLarga);
    ASSERT_TRUE(Mostrar(*MForm_));
    HWND ventana = Ventana();
    dialogos_->esperar = esperar;
    dialogos_->respuestas.push_back(instituto_);
    SendMessageW(BImportar(), BM_CLICK, 0, 0);
    SendMessageW(ventana, WM_CLOSE, 0, 0);
    ASSERT_EQ(dialogos_->preguntas.size(), 1u);
    EXPECT_NE(dialogos_->preguntas[0].find(L"¿Desea esperar"), std::wstring::npos);
    EXPECT_TRUE(IsWindow(ventana));
    EXPECT_TRUE(MForm_->EnMarcha());
    bool salir = false;
    EXPECT_TRUE(EsperarA(
        *MForm_, [&] { return !MForm_->EnMarcha(); }, &salir, kPlazo));
    EXPECT_EQ(IsWindow(ventana) != FALSE, !esperar);
    EXPECT_EQ(salir, esperar);
    EXPECT_EQ(dialogos_->mensajes.size(), 1u);
    EXPECT_TRUE(fs::exists(dalmora_ / "ResultadoQuimbarinstituto.xml"));
  }
}

// With the real closing message, which takes the window's activation away: Enter answers it, and
// the next Enter falls on the button that started the run, which asks for a file again.
TEST_F(ComandosWin32Test, FocoTrasElMensajeReal) {
  ASSERT_TRUE(Mostrar(*MForm_));
  dialogos_->reales = std::make_unique<puentia::win32::DialogosWin32>();
  bool visto = false;
  std::function<void(HWND)> intro = [&](HWND) {
    visto = true;
    Teclas({VK_RETURN});
  };
  Responder(intro);
  dialogos_->respuestas.push_back(instituto_);
  SetFocus(BExportar());
  Teclas({VK_RETURN});
  EXPECT_TRUE(EsperarA(
      *MForm_, [&] { return visto && !MForm_->EnMarcha() && GetActiveWindow() == Ventana(); },
      nullptr, kPlazo));
  EXPECT_TRUE(EsperarA(*MForm_, [&] { return GetFocus() == BExportar(); }));
  Teclas({VK_RETURN});
  EXPECT_TRUE(EsperarA(*MForm_, [&] { return dialogos_->pedidos == 2; }));
}

// Presses Enter as the keyboard does on each dialog box this thread shows and activates, once each.
std::vector<HWND> cajas_con_intro;
void CALLBACK IntroEnCadaCaja(HWND, UINT, UINT_PTR, DWORD) {
  HWND activa = GetActiveWindow();
  if (activa == nullptr || ClaseDe(activa) != L"#32770" || !IsWindowVisible(activa)) return;
  if (!cajas_con_intro.empty() && cajas_con_intro.back() == activa) return;
  cajas_con_intro.push_back(activa);
  Teclas({VK_RETURN});
}

// A file dropped on the window at `donde` (client pixels), as the shell gives it.
HGLOBAL Soltado(const fs::path& archivo, POINT donde) {
  const std::wstring nombre = archivo.wstring();
  HGLOBAL memoria = GlobalAlloc(GHND, sizeof(DROPFILES) + (nombre.size() + 2) * sizeof(wchar_t));
  auto* soltado = static_cast<DROPFILES*>(GlobalLock(memoria));
  soltado->pFiles = sizeof(DROPFILES);
  soltado->pt = donde;
  soltado->fWide = TRUE;
  std::copy(nombre.begin(), nombre.end(), reinterpret_cast<wchar_t*>(soltado + 1));
  GlobalUnlock(memoria);
  return memoria;
}

// Enter pressed by habit at each box changes no table: after a check, Enter on its message and
// Enter on "¿Desea exportar ahora…?"; a document dropped on the export side, Enter on its question.
TEST_F(ComandosWin32Test, IntroPorCostumbreNoCambiaLasTablas) {
  const auto sin_registro = [this] {
    auto todo = puentia::testing::Snapshot(KTEMP_);
    std::erase_if(todo, [](const auto& e) { return e.first.find("puentia") != std::string::npos; });
    return todo;
  };
  const struct {
    const char* nombre;
    std::function<void()> hacer;
    std::size_t cajas;
  } casos[] = {
      {"check, Enter, Enter",
       [this] {
         dialogos_->respuestas.push_back(instituto_);
         MForm_->Hacer(puentia::disposicion::Accion::Comprobar);
       },
       2},
      {"drop, Enter",
       [this] {
         const auto& zona = puentia::disposicion::kDraw3D2.zona;
         PostMessageW(Ventana(), WM_DROPFILES,
                      reinterpret_cast<WPARAM>(
                          Soltado(instituto_, {zona.x + zona.ancho / 2, zona.y + zona.alto / 2})),
                      0);
       },
       1},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    SetUp();
    ASSERT_TRUE(Mostrar(*MForm_));
    dialogos_->reales = std::make_unique<puentia::win32::DialogosWin32>();
    dialogos_->preguntas_reales = true;
    const auto antes = sin_registro();
    cajas_con_intro.clear();
    const UINT_PTR temporizador = SetTimer(nullptr, 0, 100, IntroEnCadaCaja);
    c.hacer();
    EXPECT_TRUE(EsperarA(
        *MForm_,
        [&] {
          return cajas_con_intro.size() == c.cajas && !MForm_->EnMarcha() &&
                 GetActiveWindow() == Ventana();
        },
        nullptr, kPlazo));
    KillTimer(nullptr, temporizador);
    ASSERT_FALSE(dialogos_->preguntas.empty());
    EXPECT_NE(dialogos_->preguntas.back().find(L"instituto.xml"), std::wstring::npos)
        << puentia::Utf8FromWide(dialogos_->preguntas.back());
    EXPECT_TRUE(sin_registro() == antes);
  }
}

// The window's menu is its system menu, with the same entries as the Linux window's; undo from it
// puts back the tables the export replaced.
TEST_F(ComandosWin32Test, MenuDeLaVentana) {
  HMENU menu = GetSystemMenu(Ventana(), FALSE);
  std::vector<std::wstring> textos;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    wchar_t texto[128] = {};
    GetMenuStringW(menu, static_cast<UINT>(i), texto, 128, MF_BYPOSITION);
    textos.emplace_back(texto);
  }
  for (const auto& entrada : puentia::disposicion::kMenu) {
    const std::wstring texto = Ancho(entrada.texto);
    EXPECT_TRUE(std::any_of(textos.begin(), textos.end(), [&](const std::wstring& t) {
      return t.starts_with(texto);
    })) << std::string(entrada.texto);
  }
  const auto sin_registro = [this] {
    auto todo = puentia::testing::Snapshot(KTEMP_);
    std::erase_if(todo, [](const auto& e) { return e.first.find("puentia") != std::string::npos; });
    return todo;
  };
  const auto antes = sin_registro();
  dialogos_->respuestas.push_back(instituto_);
  Pulsar(BExportar());
  ASSERT_EQ(dialogos_->mensajes.size(), 1u);
  ASSERT_FALSE(sin_registro() == antes);
  MForm_->Hacer(puentia::disposicion::Accion::Deshacer);
  ASSERT_TRUE(EsperarA(
      *MForm_, [&] { return dialogos_->mensajes.size() == 2; }, nullptr, std::chrono::seconds(60)));
  EXPECT_EQ(dialogos_->mensajes[1].texto, L"Exportación deshecha.");
  EXPECT_TRUE(sin_registro() == antes);
  // Ctrl+R after an export opens the working folder, where the tables are.
  ASSERT_TRUE(Mostrar(*MForm_));
  Teclas({VK_CONTROL, 'R'});
  EXPECT_TRUE(EsperarA(*MForm_, [&] { return !dialogos_->carpetas_abiertas.empty(); }));
  EXPECT_EQ(dialogos_->carpetas_abiertas, std::vector<fs::path>{KTEMP_});
}

// The inbound command on the example school in a folder of its own, the window drawn into
// `archivo` as the command begins its fourth step.
int CapturarEnMarcha(const fs::path& archivo) {
  const puentia::testing::TempFolder carpeta;
  const fs::path KTEMP = carpeta.path() / "KTEMP";
  fs::create_directories(KTEMP);
  auto dialogos = std::make_unique<DialogosFalsos>();
  dialogos->respuestas.push_back(PUENTIA_EJEMPLO);
  TMForm MForm(puentia::Env::Default(), KTEMP, std::move(dialogos));
  if (!Mostrar(MForm)) return 1;
  SendMessageW(MForm.Boton(puentia::disposicion::kDraw3D2.boton), BM_CLICK, 0, 0);
  bool guardada = false;
  const bool terminada = SeguirLaOrden(
      MForm,
      [&] {
        if (!guardada && TextoDe(MForm.Paso()).ends_with(L": cursos y grupos")) {
          guardada = GuardarPng(Capturar(MForm.Handle()), archivo);
        }
      },
      std::chrono::seconds(60));
  return guardada && terminada ? 0 : 1;
}

// The closing message of the inbound command on the example school, its details open, drawn into
// `archivo`.
int CapturarDetalles(const fs::path& archivo) {
  const puentia::testing::TempFolder carpeta;
  const auto resumen =
      puentia::inbound::Exportar(PUENTIA_EJEMPLO, carpeta.path(), puentia::Env::Default());
  puentia::win32::DialogosWin32 dialogos;
  bool guardada = false;
  std::function<void(HWND)> capturar = [&](HWND caja) {
    if (HWND detalles = HijaConTexto(caja, L"Button", L"&Detalles")) {
      SendMessageW(detalles, BM_CLICK, 0, 0);
    }
    RedrawWindow(caja, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    guardada = GuardarPng(Capturar(caja), archivo);
    SendMessageW(caja, WM_COMMAND, IDOK, 0);
  };
  Responder(capturar);
  dialogos.Informar(nullptr, Ancho(puentia::inbound::kProcesoFinalizado), Ancho(resumen.Texto()),
                    false, false, Ancho(puentia::ventana::kAbrirCarpetaDeTrabajo));
  return guardada ? 0 : 1;
}

// Lets the thread's messages be handled for a moment, inside whatever loop runs: a dialog that
// fills itself after opening (the folder dialog's tree) is whole afterwards.
void Asentar() {
  const auto hasta = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (std::chrono::steady_clock::now() < hasta) {
    MSG mensaje;
    while (PeekMessageW(&mensaje, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&mensaje);
      DispatchMessageW(&mensaje);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The screen's rectangle that holds both `ventana` and `encima`, frames included.
RECT Juntas(HWND ventana, HWND encima) {
  RECT una, otra, juntas;
  GetWindowRect(ventana, &una);
  GetWindowRect(encima, &otra);
  UnionRect(&juntas, &una, &otra);
  return juntas;
}

// What lies around the window in a picture of the screen: the desktop, a window of the system's
// desktop colour over the whole screen, beneath every other (without one, Xvfb shows black
// there). And the glyphs of Wine's own Marlett font, which draw the frame's buttons and the
// marks of the system menu, where this Wine does not find that font by itself (it then draws
// letters and digits in their place).
class Escritorio {
 public:
  Escritorio() {
    AddFontResourceExW(L"Z:\\usr\\share\\wine\\fonts\\marlett.ttf", FR_PRIVATE, nullptr);
    WNDCLASSW clase{};
    clase.lpfnWndProc = DefWindowProcW;
    clase.hInstance = GetModuleHandleW(nullptr);
    clase.hbrBackground = GetSysColorBrush(COLOR_DESKTOP);
    clase.lpszClassName = L"PuentiaEscritorio";
    RegisterClassW(&clase);
    ventana_ =
        CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, clase.lpszClassName, L"",
                        WS_POPUP | WS_VISIBLE, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                        GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, clase.hInstance, nullptr);
    SetWindowPos(ventana_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  Escritorio(const Escritorio&) = delete;
  Escritorio& operator=(const Escritorio&) = delete;
  ~Escritorio() { DestroyWindow(ventana_); }

 private:
  HWND ventana_ = nullptr;
};

// The window with its menu open (Alt+Space) and the pointer on the first of the program's
// entries, the window and the menu as the screen shows them, drawn into `archivo`.
int CapturarMenu(const fs::path& archivo) {
  const Escritorio escritorio;
  TMForm MForm(puentia::Env::Default(), fs::temp_directory_path(),
               std::make_unique<DialogosFalsos>());
  if (!Mostrar(MForm)) return 1;
  HMENU menu = GetSystemMenu(MForm.Handle(), FALSE);
  const std::wstring primera = Ancho(puentia::disposicion::kMenu[0].texto);
  UINT donde = 0;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    wchar_t texto[128] = {};
    GetMenuStringW(menu, static_cast<UINT>(i), texto, 128, MF_BYPOSITION);
    if (std::wstring_view(texto).starts_with(primera)) donde = static_cast<UINT>(i);
  }
  bool guardada = false;
  std::function<void(HWND)> capturar = [&](HWND abierto) {
    Asentar();
    guardada = GuardarPng(CapturarPantalla(Juntas(MForm.Handle(), abierto)), archivo);
    EndMenu();
  };
  // The pointer's move reaches the menu's own loop before the timer that then draws it.
  std::function<void(HWND)> senalar = [&](HWND) {
    RECT entrada{};
    GetMenuItemRect(MForm.Handle(), menu, donde, &entrada);
    INPUT mover{};
    mover.type = INPUT_MOUSE;
    mover.mi.dx = MulDiv(entrada.left + 40, 65536, GetSystemMetrics(SM_CXSCREEN));
    mover.mi.dy = MulDiv((entrada.top + entrada.bottom) / 2, 65536, GetSystemMetrics(SM_CYSCREEN));
    mover.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &mover, sizeof(mover));
    Responder(capturar, L"#32768");
  };
  Responder(senalar, L"#32768");
  SendMessageW(MForm.Handle(), WM_SYSCOMMAND, SC_KEYMENU, ' ');
  return guardada ? 0 : 1;
}

// "Carpeta de trabajo…" from the window's menu on the usual working folder, C:\KTEMP (made for
// the picture when there is none): the folder dialog as it opens over the window, both as the
// screen shows them, drawn into `archivo`; then cancelled.
int CapturarCarpeta(const fs::path& archivo) {
  const Escritorio escritorio;
  const fs::path KTEMP = "C:\\KTEMP";
  std::error_code error;
  const bool hecha = fs::create_directory(KTEMP, error);
  auto dialogos = std::make_unique<DialogosFalsos>();
  dialogos->reales = std::make_unique<puentia::win32::DialogosWin32>();
  bool guardada = false;
  {
    TMForm MForm(puentia::Env::Default(), KTEMP, std::move(dialogos));
    if (Mostrar(MForm)) {
      std::function<void(HWND)> capturar = [&](HWND dialogo) {
        Asentar();
        guardada = GuardarPng(CapturarPantalla(Juntas(MForm.Handle(), dialogo)), archivo);
        SendMessageW(dialogo, WM_COMMAND, IDCANCEL, 0);
      };
      Responder(capturar);
      MForm.Hacer(puentia::disposicion::Accion::Carpeta);
    }
  }
  if (hecha) fs::remove(KTEMP, error);
  return guardada ? 0 : 1;
}

// The inbound command from the window on `documento`, to its end; whether it ended in time.
bool ExportarDesdeLaVentana(TMForm& MForm, DialogosFalsos& falsos, const fs::path& documento) {
  falsos.respuestas.push_back(documento);
  MForm.BExportarClick();
  return EsperarA(
      MForm, [&] { return !MForm.EnMarcha(); }, nullptr, std::chrono::seconds(60));
}

// A copy of the example school in `carpeta`: the pictures show the path a user's Windows gives.
fs::path CopiaDelEjemplo(const fs::path& carpeta) {
  const fs::path documento = carpeta / "instituto.xml";
  fs::copy_file(PUENTIA_EJEMPLO, documento);
  return documento;
}

// From the window's menu, in a working folder of its own: "Comprobar un documento…" on the
// example school (its message, details open, into `comprobar`), the export it offers, a second
// export, "Deshacer la última exportación…" on the newest kept set (its message into `deshacer`)
// and "Abrir el registro" (into `registro`).
int CapturarComprobarYDeshacer(const fs::path& comprobar, const fs::path& deshacer,
                               const fs::path& registro) {
  const puentia::testing::TempFolder carpeta;
  const fs::path KTEMP = carpeta.path() / "KTEMP";
  fs::create_directories(KTEMP);
  const fs::path documento = CopiaDelEjemplo(carpeta.path());
  auto dialogos = std::make_unique<DialogosFalsos>();
  DialogosFalsos& falsos = *dialogos;
  TMForm MForm(puentia::Env::Default(), KTEMP, std::move(dialogos));
  if (!Mostrar(MForm)) return 1;
  int guardadas = 0;
  const auto capturar_en = [&](const fs::path& archivo) {
    return std::function<void(HWND)>([&guardadas, archivo](HWND caja) {
      if (HWND detalles = HijaConTexto(caja, L"Button", L"&Detalles")) {
        SendMessageW(detalles, BM_CLICK, 0, 0);
      }
      RedrawWindow(caja, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      if (GuardarPng(Capturar(caja), archivo)) ++guardadas;
      SendMessageW(caja, WM_COMMAND, IDOK, 0);
    });
  };
  falsos.reales = std::make_unique<puentia::win32::DialogosWin32>();
  auto primera = capturar_en(comprobar);
  Responder(primera);
  falsos.respuestas.push_back(documento);
  MForm.Hacer(puentia::disposicion::Accion::Comprobar);  // then exports, as offered
  // The check's message is drawn; the export's, which comes after it, is not.
  if (!EsperarA(
          MForm, [&] { return guardadas == 1; }, nullptr, std::chrono::seconds(60))) {
    return 1;
  }
  auto sin_reales = std::move(falsos.reales);
  if (!EsperarA(
          MForm, [&] { return !MForm.EnMarcha(); }, nullptr, std::chrono::seconds(60))) {
    return 1;
  }
  if (!ExportarDesdeLaVentana(MForm, falsos, documento)) return 1;
  falsos.reales = std::move(sin_reales);
  // With more than one kept set, their list comes first: Enter takes the newest.
  auto segunda = capturar_en(deshacer);
  std::function<void(HWND)> la_mas_nueva = [&](HWND dialogo) {
    const std::vector<HWND> hijas = Hijas(dialogo);
    if (std::none_of(hijas.begin(), hijas.end(),
                     [](HWND hija) { return ClaseDe(hija) == L"ListBox"; })) {
      segunda(dialogo);
      return;
    }
    Responder(segunda);
    SendMessageW(dialogo, WM_COMMAND, IDOK, 0);
  };
  Responder(la_mas_nueva);
  MForm.Hacer(puentia::disposicion::Accion::Deshacer);
  if (!EsperarA(
          MForm, [&] { return !MForm.EnMarcha() && guardadas == 2; }, nullptr,
          std::chrono::seconds(60))) {
    return 1;
  }
  auto tercera = capturar_en(registro);
  Responder(tercera);
  MForm.Hacer(puentia::disposicion::Accion::Registro);
  return guardadas == 3 ? 0 : 1;
}

// "Deshacer la última exportación…" after three exports of the example school in a working
// folder of its own: the list of the kept sets drawn into `archivo`; then cancelled.
int CapturarDeshacerLista(const fs::path& archivo) {
  const puentia::testing::TempFolder carpeta;
  const fs::path KTEMP = carpeta.path() / "KTEMP";
  fs::create_directories(KTEMP);
  const fs::path documento = CopiaDelEjemplo(carpeta.path());
  auto dialogos = std::make_unique<DialogosFalsos>();
  DialogosFalsos& falsos = *dialogos;
  TMForm MForm(puentia::Env::Default(), KTEMP, std::move(dialogos));
  if (!Mostrar(MForm)) return 1;
  for (int i = 0; i < 3; ++i) {
    if (!ExportarDesdeLaVentana(MForm, falsos, documento)) return 1;
    // A second apart: each kept set is named by the time of its export.
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  falsos.reales = std::make_unique<puentia::win32::DialogosWin32>();
  bool guardada = false;
  std::function<void(HWND)> capturar = [&](HWND lista) {
    RedrawWindow(lista, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    guardada = GuardarPng(Capturar(lista), archivo);
    SendMessageW(lista, WM_COMMAND, IDCANCEL, 0);
  };
  Responder(capturar);
  MForm.Hacer(puentia::disposicion::Accion::Deshacer);
  return guardada && falsos.mensajes.size() == 3 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const INITCOMMONCONTROLSEX controles{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controles);
  // As the program does: COM for the folder dialog.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const struct {
    std::string_view opcion;
    int (*capturar)(const fs::path& archivo);
  } capturas[] = {
      {"--captura-en-marcha", CapturarEnMarcha},
      {"--captura-detalles", CapturarDetalles},
      {"--captura-menu", CapturarMenu},
      {"--captura-carpeta", CapturarCarpeta},
      {"--captura-deshacer-lista", CapturarDeshacerLista},
  };
  for (int i = 1; i < argc; ++i) {
    for (const auto& captura : capturas) {
      if (argv[i] != captura.opcion) continue;
      if (i + 1 >= argc) return 2;
      return captura.capturar(fs::path(argv[i + 1]));
    }
  }
  for (int i = 1; i + 3 < argc; ++i) {
    if (std::string_view(argv[i]) != "--captura-comprobar-y-deshacer") continue;
    return CapturarComprobarYDeshacer(fs::path(argv[i + 1]), fs::path(argv[i + 2]),
                                      fs::path(argv[i + 3]));
  }
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) != "--captura") continue;
    if (i + 1 >= argc) return 2;
    TMForm MForm(puentia::Env::Default(), fs::temp_directory_path(),
                 std::make_unique<DialogosFalsos>());
    if (!Mostrar(MForm)) return 1;
    return GuardarPng(Capturar(MForm.Handle()), fs::path(argv[i + 1])) ? 0 : 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
