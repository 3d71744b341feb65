// The layout of the main window MForm, read by both of its front ends (Qt on Linux, Win32 on
// Windows), so that they cannot drift apart: its size and title, the three gradient panels with
// their caption and button, the fonts and colours, the buttons' glyphs and the tab order.
//
// Plain C++: no Qt, no Win32. Rectangles are in client pixels, a component's relative to its
// panel, a panel's relative to the window; texts are UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "app/textos.h"

namespace puentia::disposicion {

struct Color {
  std::uint8_t r = 0, g = 0, b = 0;
};

struct Rect {
  int x = 0, y = 0, ancho = 0, alto = 0;
};

struct Fuente {
  std::string_view familia;
  int pixeles = 0;  // the em height in pixels
  bool negrita = false;
};

// The two glyphs drawn on the buttons, described below in kMarca and kPuerta.
enum class Glifo { Aceptar, Salir };

// A caption, drawn straight on its panel's gradient, from the top left of its rectangle.
struct Etiqueta {
  std::string_view nombre;
  Rect zona;
  std::string_view texto;
  Fuente fuente;
  std::optional<Color> color;  // nothing: the system's text colour
  bool ajustar = false;        // breaks between words to stay within the rectangle's width
};

// A push button: the glyph left of the text, both centred. "&" marks the letter that presses it
// with Alt.
struct Boton {
  std::string_view nombre;
  Rect zona;
  std::string_view texto;
  Glifo glifo = Glifo::Aceptar;
};

// A panel painted with a vertical gradient: `arriba` on its top row, `medio` at half height,
// `abajo` on its bottom row. Each panel holds one caption and one button.
struct Panel {
  std::string_view nombre;
  Rect zona;
  Color arriba, medio, abajo;
  Etiqueta etiqueta;
  Boton boton;
};

inline constexpr int kAncho = 632;  // client area, fixed
inline constexpr int kAlto = 266;
inline constexpr std::string_view kNombre = "MForm";
inline constexpr std::string_view kTitulo = ventana::kTextoTitulo;
// The window's own font, which the buttons use. The window's background, seen where no panel
// lies, is the system's button face.
inline constexpr Fuente kFuente{"MS Sans Serif", 11, false};

inline constexpr Fuente kFuenteTitulo{"Arial", 16, true};
inline constexpr Color kCrema{255, 238, 221}, kBlanco{255, 255, 255}, kOcre{249, 211, 125};

// Left: Dalmora -> Vexlora, the inbound command.
inline constexpr Panel kDraw3D2{
    .nombre = "Draw3D2",
    .zona = {1, 0, 315, 169},
    .arriba = kCrema,
    .medio = kBlanco,
    .abajo = kOcre,
    .etiqueta = {.nombre = "Label3",
                 .zona = {24, 24, 265, 57},
                 .texto = ventana::kLeyendaExportar,
                 .fuente = kFuenteTitulo,
                 .color = std::nullopt,
                 .ajustar = true},
    .boton = {"BExportar", {96, 120, 89, 25}, ventana::kBotonAceptar, Glifo::Aceptar},
};

// Right: Vexlora -> Dalmora, the outbound command.
inline constexpr Panel kDraw3D3{
    .nombre = "Draw3D3",
    .zona = {316, 0, 317, 169},
    .arriba = kCrema,
    .medio = kBlanco,
    .abajo = kOcre,
    .etiqueta = {.nombre = "Label4",
                 .zona = {8, 24, 305, 57},
                 .texto = ventana::kLeyendaImportar,
                 .fuente = kFuenteTitulo,
                 .color = std::nullopt,
                 .ajustar = true},
    .boton = {"BImportar", {96, 120, 89, 25}, ventana::kBotonAceptar, Glifo::Aceptar},
};

// Bottom: the version and the close button.
inline constexpr Panel kDraw3D1{
    .nombre = "Draw3D1",
    .zona = {0, 168, 633, 97},
    .arriba = {204, 216, 230},
    .medio = {207, 242, 254},
    .abajo = {194, 205, 254},
    .etiqueta = {.nombre = "Label1",
                 .zona = {8, 72, 162, 13},
                 .texto = ventana::kLeyendaVersion,
                 .fuente = {"MS Sans Serif", 11, true},
                 .color = Color{255, 0, 0},
                 .ajustar = false},
    .boton = {"BClose", {256, 32, 89, 25}, ventana::kBotonSalir, Glifo::Salir},
};

// Bottom to top: the bottom panel lies over the last row of the two upper ones.
inline constexpr std::array<const Panel*, 3> kPaneles{&kDraw3D2, &kDraw3D3, &kDraw3D1};

// The tab stops, in order. The window opens with the export button focused, never the close
// button: Enter pressed right after starting must not close it.
inline constexpr std::array<const Boton*, 3> kOrdenTabulacion{&kDraw3D1.boton, &kDraw3D2.boton,
                                                              &kDraw3D3.boton};

// While a command works, the bottom panel shows, right of the close button, the step under way
// above a bar of how much of it is done ("12 de 150"); both are hidden while the window is idle.
struct Avance {
  std::string_view nombre_paso;
  Rect paso;  // in the bottom panel
  std::string_view nombre_barra;
  Rect barra;                // in the bottom panel
  std::string_view formato;  // the bar's text: %v the units done, %m their total
};
inline constexpr Avance kAvance{
    .nombre_paso = "LabelPaso",
    .paso = {368, 22, 250, 14},
    .nombre_barra = "BarraAvance",
    .barra = {368, 38, 250, 18},
    .formato = ventana::kFormatoAvance,
};

// A note in the bottom panel while the window is idle, right of the close button: a missing
// working folder, and how to choose one.
inline constexpr std::string_view kNombreNota = "LabelNota";
inline constexpr Rect kNota{368, 8, 256, 60};

// Left of the close button, at all times: the working folder and where its tables come from, one
// line each under "Carpeta de trabajo:", each cut in its middle to fit (the whole in the tooltip).
inline constexpr std::string_view kNombreCarpeta = "LabelCarpeta";
inline constexpr Rect kCarpeta{8, 6, 240, 42};

// `n` units of `total` as the bar counts them: a bar holds an int, so large counts are shown in
// proportion.
constexpr int EnBarra(unsigned long long n, unsigned long long total) {
  const unsigned long long escala = total / std::numeric_limits<int>::max() + 1;
  return static_cast<int>(n / escala);
}

// The question asked when the window is closed while a command works: the command cannot stop
// half way, so the window can only close once it has ended.
inline constexpr std::string_view kPreguntaEsperar = ventana::kTextoPreguntaEsperar;

// The file dialog both buttons open: its title, its one filter (whose description is the pattern
// itself), the extension a name typed without one is given, and the subfolder of the working
// folder it starts in (matched without regard to case).
inline constexpr std::string_view kTituloDialogo = ventana::kTextoTituloDialogo;
inline constexpr std::string_view kFiltroDialogo = "*.xml";
inline constexpr std::string_view kExtensionDialogo = "xml";
inline constexpr std::string_view kCarpetaDialogo = "dalmora";

// What a screen reader says of each button, the letter that presses it with Alt (not underlined
// on the commands: their captions stay "Aceptar") and the tooltip.
struct Accesible {
  const Boton* boton;
  std::string_view nombre;
  char tecla;
  std::string_view ayuda;
};
inline constexpr std::array<Accesible, 3> kAccesibles{{
    {&kDraw3D2.boton, ventana::kNombreExportar, 'E', ventana::kAyudaExportar},
    {&kDraw3D3.boton, ventana::kNombreImportar, 'I', ventana::kAyudaImportar},
    {&kDraw3D1.boton, ventana::kNombreSalir, 'S', ventana::kAyudaSalir},
}};

// The window's menu (the context menu on Linux, the system menu on Windows), in order; each entry
// with its key: Ctrl and a letter, or a function key. "&" marks the letter that chooses the entry
// while the menu is open.
enum class Accion { Comprobar, Deshacer, Carpeta, Registro, Resultado, Ayuda, AcercaDe };
struct EntradaMenu {
  Accion accion;
  std::string_view texto;
  char control = 0;  // Ctrl+this letter
  int funcion = 0;   // or this function key (F1)
  bool separador_antes = false;
};
inline constexpr std::array<EntradaMenu, 7> kMenu{{
    {Accion::Comprobar, ventana::kMenuComprobar, 'K'},
    {Accion::Deshacer, ventana::kMenuDeshacer, 'Z'},
    {Accion::Carpeta, ventana::kMenuCarpeta, 'T', 0, true},
    {Accion::Registro, ventana::kMenuRegistro, 'L'},
    {Accion::Resultado, ventana::kMenuResultado, 'R'},
    {Accion::Ayuda, ventana::kMenuAyuda, 0, 1, true},
    {Accion::AcercaDe, ventana::kMenuAcercaDe, 0},
}};

inline constexpr std::string_view kTextoAyuda = ventana::kTextoDeAyuda;

// ---------------------------------------------------------------------------------------------
// The glyphs, drawn rather than taken from a font (not every font has a check mark), in a square
// of kLadoGlifo units with y downwards; a button shows them kLadoGlifo pixels wide.

struct Punto {
  double x = 0, y = 0;
};

inline constexpr int kLadoGlifo = 18;
// The space between a button's glyph and its text.
inline constexpr int kSeparacionGlifo = 4;

// Aceptar: a green check mark, one stroke with round ends and joins.
struct Marca {
  Color color;
  double grosor;
  std::array<Punto, 3> trazo;
};
inline constexpr Marca kMarca{
    .color = {0, 128, 0}, .grosor = 3.0, .trazo = {{{3.5, 9.5}, {7.5, 13.5}, {15.0, 4.5}}}};

// Salir: an open door. The doorway (a filled rectangle with a thin outline), the door swung into
// it (a polygon, same outline) and its knob (a disc, no outline).
struct Puerta {
  Color linea;
  double grosor;
  Color hueco;
  Punto hueco_desde;  // top left corner
  double hueco_ancho, hueco_alto;
  Color hoja;
  std::array<Punto, 4> hoja_esquinas;
  Color pomo;
  Punto pomo_centro;
  double pomo_radio;
};
inline constexpr Puerta kPuerta{
    .linea = {64, 64, 64},
    .grosor = 1.0,
    .hueco = {255, 255, 224},
    .hueco_desde = {5.5, 1.5},
    .hueco_ancho = 10,
    .hueco_alto = 15,
    .hoja = {0, 128, 128},
    .hoja_esquinas = {{{5.5, 1.5}, {11.5, 3.5}, {11.5, 17.5}, {5.5, 16.5}}},
    .pomo = {255, 255, 0},
    .pomo_centro = {10.0, 10.0},
    .pomo_radio = 0.9,
};

}  // namespace puentia::disposicion
