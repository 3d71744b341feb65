#include "app/main_form.h"

#include <array>
#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QScreen>

#include "app/draw3d.h"
#include "base/base.h"
#include "inbound/inbound.h"
#include "outbound/outbound.h"
#include "tables/tables.h"

namespace {

namespace fs = std::filesystem;
namespace dsp = puentia::disposicion;

// The hourglass for as long as a command works. The guard restores the pointer on every way out,
// so an error box never appears over a pointer that still says "wait".
class CursorEspera {
 public:
  CursorEspera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~CursorEspera() { QApplication::restoreOverrideCursor(); }
  CursorEspera(const CursorEspera&) = delete;
  CursorEspera& operator=(const CursorEspera&) = delete;
};

QString Texto(std::string_view texto) {
  return QString::fromUtf8(texto.data(), static_cast<qsizetype>(texto.size()));
}

QColor Color(dsp::Color color) {
  return QColor(color.r, color.g, color.b);
}

QRect Zona(dsp::Rect zona) {
  return QRect(zona.x, zona.y, zona.ancho, zona.alto);
}

QPointF Punto(dsp::Punto punto) {
  return QPointF(punto.x, punto.y);
}

QFont Fuente(const dsp::Fuente& descrita) {
  QFont fuente(Texto(descrita.familia));
  fuente.setPixelSize(descrita.pixeles);
  fuente.setBold(descrita.negrita);
  return fuente;
}

// A button's glyph at the given scale.
QPixmap PintarGlifo(dsp::Glifo glifo, int escala) {
  QPixmap imagen(dsp::kLadoGlifo * escala, dsp::kLadoGlifo * escala);
  imagen.fill(Qt::transparent);
  QPainter painter(&imagen);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(escala, escala);
  if (glifo == dsp::Glifo::Aceptar) {
    const dsp::Marca& m = dsp::kMarca;
    painter.setPen(QPen(Color(m.color), m.grosor, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath trazo;
    trazo.moveTo(Punto(m.trazo.front()));
    for (std::size_t i = 1; i < m.trazo.size(); ++i) trazo.lineTo(Punto(m.trazo[i]));
    painter.drawPath(trazo);
  } else {
    const dsp::Puerta& p = dsp::kPuerta;
    painter.setPen(QPen(Color(p.linea), p.grosor));
    painter.setBrush(Color(p.hueco));
    painter.drawRect(QRectF(Punto(p.hueco_desde), QSizeF(p.hueco_ancho, p.hueco_alto)));
    painter.setBrush(Color(p.hoja));
    std::array<QPointF, dsp::kPuerta.hoja_esquinas.size()> hoja;
    for (std::size_t i = 0; i < hoja.size(); ++i) hoja[i] = Punto(p.hoja_esquinas[i]);
    painter.drawPolygon(hoja.data(), static_cast<int>(hoja.size()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Color(p.pomo));
    painter.drawEllipse(Punto(p.pomo_centro), p.pomo_radio, p.pomo_radio);
  }
  return imagen;
}

QIcon IconoDe(dsp::Glifo glifo) {
  QIcon icono;
  icono.addPixmap(PintarGlifo(glifo, 1));
  icono.addPixmap(PintarGlifo(glifo, 2));
  return icono;
}

void CrearEtiqueta(QWidget* panel, const dsp::Etiqueta& descrita) {
  auto* etiqueta = new QLabel(Texto(descrita.texto), panel);
  etiqueta->setObjectName(Texto(descrita.nombre));
  etiqueta->setTextFormat(Qt::PlainText);
  etiqueta->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  etiqueta->setFont(Fuente(descrita.fuente));
  etiqueta->setWordWrap(descrita.ajustar);
  etiqueta->setAutoFillBackground(false);  // the panel's gradient shows through
  etiqueta->setGeometry(Zona(descrita.zona));
  if (descrita.color) {
    QPalette paleta = etiqueta->palette();
    paleta.setColor(QPalette::WindowText, Color(*descrita.color));
    etiqueta->setPalette(paleta);
  }
}

void CrearBoton(QWidget* panel, const dsp::Boton& descrito) {
  auto* boton = new QPushButton(IconoDe(descrito.glifo), Texto(descrito.texto), panel);
  boton->setObjectName(Texto(descrito.nombre));
  boton->setIconSize(QSize(dsp::kLadoGlifo, dsp::kLadoGlifo));
  boton->setFocusPolicy(Qt::StrongFocus);
  boton->setGeometry(Zona(descrito.zona));
}

}  // namespace

TMForm::TMForm(fs::path carpeta, std::unique_ptr<Dialogos> dialogos, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      carpeta_(std::move(carpeta)),
      dialogos_(std::move(dialogos)) {
  setObjectName(Texto(dsp::kNombre));
  setWindowTitle(Texto(dsp::kTitulo));
  setFixedSize(dsp::kAncho, dsp::kAlto);
  setFont(Fuente(dsp::kFuente));
  QPalette paleta = palette();
  paleta.setColor(QPalette::Window, paleta.color(QPalette::Button));
  setPalette(paleta);
  setAutoFillBackground(true);
  CrearComponentes();
  CentrarEnPantalla();
}

QPushButton* TMForm::Boton(const dsp::Boton& boton) const {
  return findChild<QPushButton*>(Texto(boton.nombre));
}

void TMForm::CrearComponentes() {
  // The focus chain follows creation, and the window opens on its first tab stop: the panels are
  // created in the order of their buttons' tab stops, then stacked as described.
  for (const dsp::Boton* parada : dsp::kOrdenTabulacion) {
    for (const dsp::Panel* descrito : dsp::kPaneles) {
      if (&descrito->boton != parada) continue;
      auto* panel = new TDraw3D(*descrito, this);
      CrearEtiqueta(panel, descrito->etiqueta);
      CrearBoton(panel, descrito->boton);
    }
  }
  for (const dsp::Panel* descrito : dsp::kPaneles) {
    findChild<TDraw3D*>(Texto(descrito->nombre))->raise();
  }

  connect(Boton(dsp::kDraw3D2.boton), &QPushButton::clicked, this, &TMForm::BExportarClick);
  connect(Boton(dsp::kDraw3D3.boton), &QPushButton::clicked, this, &TMForm::BImportarClick);
  connect(Boton(dsp::kDraw3D1.boton), &QPushButton::clicked, this, &QWidget::close);
}

void TMForm::CentrarEnPantalla() {
  const QScreen* pantalla = screen() ? screen() : QGuiApplication::primaryScreen();
  if (pantalla == nullptr) return;
  const QRect area = pantalla->geometry();
  move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

bool TMForm::ElegirArchivo() {
  if (const auto elegido = dialogos_->PedirArchivo(this)) {
    ArchivoActual = fs::path(QFile::encodeName(*elegido).toStdString());
  }
  if (!puentia::tables::DocumentExists(ArchivoActual)) {
    dialogos_->Informar(this, Texto(puentia::tables::kNoExisteArchivo), QString());
    return false;
  }
  return true;
}

// Qt cannot carry an exception through its event loop, so a command's failure is caught here,
// where the user can be told, and the window returns to idle. True when `orden` ran to its end.
template <typename Orden>
bool TMForm::Proteger(Orden&& orden) {
  try {
    orden();
    return true;
  } catch (const puentia::Error& e) {
    dialogos_->MostrarError(this, QString::fromUtf8(e.what()));
  } catch (const std::exception& e) {
    dialogos_->MostrarError(
        this, QStringLiteral("Error inesperado: ") + QString::fromLocal8Bit(e.what()));
  }
  return false;
}

// The hourglass shows once the command says it starts, which the inbound command does when the
// document has loaded: a file that does not load is refused at once.
void TMForm::BExportarClick() {
  if (!ElegirArchivo()) return;
  std::string resumen;
  const bool hecho = Proteger([&] {
    std::optional<CursorEspera> espera;
    const auto al_empezar = [&] { espera.emplace(); };
    // Every run goes into the working folder's log, whether it goes through or not.
    try {
      const auto exportado =
          puentia::inbound::Exportar(ArchivoActual, carpeta_, DocumentoXML, al_empezar);
      puentia::tables::Anotar(carpeta_, puentia::inbound::Anotacion(ArchivoActual, exportado));
      resumen = exportado.Texto() + std::string(puentia::tables::kTablasAnterioresGuardadas) + "\n";
    } catch (const std::exception& e) {
      puentia::tables::Anotar(carpeta_, {"exportar", ArchivoActual, false, {}, e.what()});
      throw;
    }
  });
  if (hecho) {
    dialogos_->Informar(this, Texto(puentia::inbound::kProcesoFinalizado),
                        QString::fromStdString(resumen));
  }
}

void TMForm::BImportarClick() {
  if (!ElegirArchivo()) return;
  std::string resumen;
  const bool hecho = Proteger([&] {
    std::optional<CursorEspera> espera;
    const auto al_empezar = [&] { espera.emplace(); };
    try {
      const auto importado =
          puentia::outbound::Importar(ArchivoActual, carpeta_, DocumentoXML, al_empezar);
      puentia::tables::Anotar(carpeta_, puentia::outbound::Anotacion(ArchivoActual, importado));
      resumen = importado.Texto();
    } catch (const std::exception& e) {
      puentia::tables::Anotar(carpeta_, {"importar", ArchivoActual, false, {}, e.what()});
      throw;
    }
  });
  if (hecho) {
    dialogos_->Informar(this, Texto(puentia::outbound::kProcesoTerminado),
                        QString::fromStdString(resumen));
  }
}
