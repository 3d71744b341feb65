#include "app/main_form.h"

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
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QScreen>

#include "base/base.h"
#include "inbound/inbound.h"
#include "outbound/outbound.h"
#include "tables/tables.h"

namespace {

namespace fs = std::filesystem;

constexpr int kAncho = 632;
constexpr int kAlto = 266;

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

QFont Fuente(const QString& familia, int pixeles, bool negrita) {
  QFont fuente(familia);
  fuente.setPixelSize(pixeles);
  fuente.setBold(negrita);
  return fuente;
}

// The two glyphs of the buttons, drawn rather than shipped: a green check mark for "Aceptar" and
// an open door for "Salir". Drawn in an 18-unit square at the given scale.
enum class Glifo { Aceptar, Salir };

QPixmap PintarGlifo(Glifo glifo, int escala) {
  QPixmap imagen(18 * escala, 18 * escala);
  imagen.fill(Qt::transparent);
  QPainter painter(&imagen);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(escala, escala);
  if (glifo == Glifo::Aceptar) {
    QPen pluma(QColor(0, 128, 0), 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pluma);
    QPainterPath marca;
    marca.moveTo(3.5, 9.5);
    marca.lineTo(7.5, 13.5);
    marca.lineTo(15.0, 4.5);
    painter.drawPath(marca);
  } else {
    painter.setPen(QPen(QColor(64, 64, 64), 1.0));
    painter.setBrush(QColor(255, 255, 224));
    painter.drawRect(QRectF(5.5, 1.5, 10, 15));  // the doorway
    painter.setBrush(QColor(0, 128, 128));
    const QPointF hoja[] = {{5.5, 1.5}, {11.5, 3.5}, {11.5, 17.5}, {5.5, 16.5}};
    painter.drawPolygon(hoja, 4);  // the door swung open
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 0));
    painter.drawEllipse(QPointF(10.0, 10.0), 0.9, 0.9);  // the knob
  }
  return imagen;
}

QIcon IconoDe(Glifo glifo) {
  QIcon icono;
  icono.addPixmap(PintarGlifo(glifo, 1));
  icono.addPixmap(PintarGlifo(glifo, 2));
  return icono;
}

QLabel* CrearEtiqueta(QWidget* panel, const char* nombre, const QString& texto, QRect zona,
                      const QFont& fuente) {
  auto* etiqueta = new QLabel(texto, panel);
  etiqueta->setObjectName(QString::fromLatin1(nombre));
  etiqueta->setTextFormat(Qt::PlainText);
  etiqueta->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  etiqueta->setFont(fuente);
  etiqueta->setAutoFillBackground(false);  // the panel's gradient shows through
  etiqueta->setGeometry(zona);
  return etiqueta;
}

QPushButton* CrearBoton(QWidget* panel, const char* nombre, const QString& texto, Glifo glifo,
                        QRect zona) {
  auto* boton = new QPushButton(IconoDe(glifo), texto, panel);
  boton->setObjectName(QString::fromLatin1(nombre));
  boton->setIconSize(QSize(18, 18));
  boton->setFocusPolicy(Qt::StrongFocus);
  boton->setGeometry(zona);
  return boton;
}

}  // namespace

TMForm::TMForm(fs::path carpeta, std::unique_ptr<Dialogos> dialogos, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      carpeta_(std::move(carpeta)),
      dialogos_(std::move(dialogos)) {
  setObjectName(QStringLiteral("MForm"));
  setWindowTitle(QStringLiteral("Exportar e importar datos entre Vexlora y Dalmora "));
  setFixedSize(kAncho, kAlto);
  setFont(Fuente(QStringLiteral("MS Sans Serif"), 11, false));
  QPalette paleta = palette();
  paleta.setColor(QPalette::Window, paleta.color(QPalette::Button));
  setPalette(paleta);
  setAutoFillBackground(true);
  CrearComponentes();
  CentrarEnPantalla();
}

void TMForm::CrearComponentes() {
  const QFont titulo = Fuente(QStringLiteral("Arial"), 16, true);

  // The focus chain follows creation: bottom panel, left, right, each panel's button its only tab
  // stop, so the window opens with BClose focused. The bottom panel is raised afterwards: it lies
  // over the last row of the two upper ones.
  Draw3D1 = new TDraw3D(QColor(204, 216, 230), QColor(207, 242, 254), QColor(194, 205, 254), this);
  Draw3D1->setObjectName(QStringLiteral("Draw3D1"));
  Draw3D1->setGeometry(0, 168, 633, 97);
  Label1 = CrearEtiqueta(Draw3D1, "Label1", QStringLiteral("Puentia V-1.03"), QRect(8, 72, 162, 13),
                         Fuente(QStringLiteral("MS Sans Serif"), 11, true));
  QPalette rojo = Label1->palette();
  rojo.setColor(QPalette::WindowText, QColor(255, 0, 0));
  Label1->setPalette(rojo);
  BClose =
      CrearBoton(Draw3D1, "BClose", QStringLiteral("&Salir"), Glifo::Salir, QRect(256, 32, 89, 25));

  Draw3D2 = new TDraw3D(QColor(255, 238, 221), Qt::white, QColor(249, 211, 125), this);
  Draw3D2->setObjectName(QStringLiteral("Draw3D2"));
  Draw3D2->setGeometry(1, 0, 315, 169);
  Label3 = CrearEtiqueta(Draw3D2, "Label3",
                         QStringLiteral("Transformar datos desde Dalmora hacia Vexlora "),
                         QRect(24, 24, 265, 57), titulo);
  Label3->setWordWrap(true);
  BExportar = CrearBoton(Draw3D2, "BExportar", QStringLiteral("Aceptar"), Glifo::Aceptar,
                         QRect(96, 120, 89, 25));

  Draw3D3 = new TDraw3D(QColor(255, 238, 221), Qt::white, QColor(249, 211, 125), this);
  Draw3D3->setObjectName(QStringLiteral("Draw3D3"));
  Draw3D3->setGeometry(316, 0, 317, 169);
  Label4 = CrearEtiqueta(Draw3D3, "Label4",
                         QStringLiteral("Transformar datos desde Vexlora hacia Dalmora"),
                         QRect(8, 24, 305, 57), titulo);
  Label4->setWordWrap(true);
  BImportar = CrearBoton(Draw3D3, "BImportar", QStringLiteral("Aceptar"), Glifo::Aceptar,
                         QRect(96, 120, 89, 25));

  Draw3D1->raise();

  connect(BExportar, &QPushButton::clicked, this, &TMForm::BExportarClick);
  connect(BImportar, &QPushButton::clicked, this, &TMForm::BImportarClick);
  connect(BClose, &QPushButton::clicked, this, &QWidget::close);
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
    resumen = puentia::inbound::Exportar(ArchivoActual, carpeta_, DocumentoXML, al_empezar).Texto();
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
    resumen =
        puentia::outbound::Importar(ArchivoActual, carpeta_, DocumentoXML, al_empezar).Texto();
  });
  if (hecho) {
    dialogos_->Informar(this, Texto(puentia::outbound::kProcesoTerminado),
                        QString::fromStdString(resumen));
  }
}
