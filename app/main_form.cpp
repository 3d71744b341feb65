#include "app/main_form.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>

#include "app/draw3d.h"
#include "base/base.h"
#include "inbound/inbound.h"
#include "outbound/outbound.h"
#include "tables/tables.h"

namespace {

namespace fs = std::filesystem;
namespace dsp = puentia::disposicion;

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
  QFont fuente(QString::fromUtf8(descrita.familia));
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
  auto* etiqueta = new QLabel(QString::fromUtf8(descrita.texto), panel);
  etiqueta->setObjectName(QString::fromUtf8(descrita.nombre));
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
  auto* boton = new QPushButton(IconoDe(descrito.glifo), QString::fromUtf8(descrito.texto), panel);
  boton->setObjectName(QString::fromUtf8(descrito.nombre));
  boton->setIconSize(QSize(dsp::kLadoGlifo, dsp::kLadoGlifo));
  boton->setFocusPolicy(Qt::StrongFocus);
  // Enter and Return press the focused button, as Space does: Qt's push buttons take them only
  // in dialogs unless told.
  boton->setAutoDefault(true);
  boton->setGeometry(Zona(descrito.zona));
}

// The step and the progress bar of a command that works, hidden while the window is idle.
void CrearAvance(QWidget* panel) {
  const dsp::Avance& a = dsp::kAvance;
  auto* paso = new QLabel(panel);
  paso->setObjectName(QString::fromUtf8(a.nombre_paso));
  paso->setTextFormat(Qt::PlainText);
  paso->setGeometry(Zona(a.paso));
  paso->hide();
  auto* barra = new QProgressBar(panel);
  barra->setObjectName(QString::fromUtf8(a.nombre_barra));
  barra->setFormat(QString::fromUtf8(a.formato));
  barra->setGeometry(Zona(a.barra));
  barra->hide();
}

}  // namespace

TMForm::TMForm(fs::path carpeta, std::unique_ptr<Dialogos> dialogos, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      carpeta_(std::move(carpeta)),
      dialogos_(std::move(dialogos)) {
  setObjectName(QString::fromUtf8(dsp::kNombre));
  setWindowTitle(QString::fromUtf8(dsp::kTitulo));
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
  return findChild<QPushButton*>(QString::fromUtf8(boton.nombre));
}

void TMForm::CrearComponentes() {
  // The focus chain follows creation, and the window opens on its first tab stop: the panels are
  // created in the order of their buttons' tab stops, then stacked as described.
  for (const dsp::Boton* parada : dsp::kOrdenTabulacion) {
    for (const dsp::Panel* descrito : dsp::kPaneles) {
      if (&descrito->boton != parada) continue;
      auto* panel = new TDraw3D(Color(descrito->arriba), Color(descrito->medio),
                                Color(descrito->abajo), this);
      panel->setObjectName(QString::fromUtf8(descrito->nombre));
      panel->setGeometry(Zona(descrito->zona));
      CrearEtiqueta(panel, descrito->etiqueta);
      CrearBoton(panel, descrito->boton);
      if (descrito == &dsp::kDraw3D1) CrearAvance(panel);
    }
  }
  for (const dsp::Panel* descrito : dsp::kPaneles) {
    findChild<TDraw3D*>(QString::fromUtf8(descrito->nombre))->raise();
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
  if (!puentia::tables::DocumentExists(puentia::Env::Default(), ArchivoActual)) {
    dialogos_->Informar(this, QString::fromUtf8(puentia::tables::kNoExisteArchivo), QString());
    return false;
  }
  return true;
}

TMForm::~TMForm() {
  if (hilo_ == nullptr) return;
  hilo_->wait();
  delete hilo_;
}

// The core's progress reaches the window as queued calls, which Qt drops if the window has gone.
void TMForm::Lanzar(QString cierre, Orden orden) {
  cierre_ = std::move(cierre);
  resumen_.clear();
  error_.reset();
  Ocupada(true);
  hilo_ = QThread::create([this, orden = std::move(orden)] {
    // The hourglass shows once the command says it starts, which the inbound command does when
    // the document has loaded: a file that does not load is refused at once.
    const auto al_empezar = [this] {
      QMetaObject::invokeMethod(
          this, [this] { setCursor(Qt::WaitCursor); }, Qt::QueuedConnection);
    };
    const puentia::AlAvanzar al_avanzar = [this](const puentia::Avance& avance) {
      QMetaObject::invokeMethod(
          this,
          [this, paso = QString::fromUtf8(puentia::TextoDeAvance(avance)),
           hechos = qulonglong{avance.hechos},
           total = qulonglong{avance.total}] { MostrarAvance(paso, hechos, total); },
          Qt::QueuedConnection);
    };
    // Qt cannot carry an exception out of a thread: a failure is kept to be shown once the
    // command has ended.
    try {
      resumen_ = orden(al_empezar, al_avanzar);
    } catch (const puentia::Error& e) {
      error_ = QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
      error_ = QStringLiteral("Error inesperado: ") + QString::fromLocal8Bit(e.what());
    }
  });
  connect(hilo_, &QThread::finished, this, &TMForm::Terminar);
  hilo_->start();
}

// A command button that had the focus gets it back once the command has ended, so that Enter
// does not fall on Salir meanwhile.
void TMForm::Ocupada(bool ocupada) {
  QPushButton* const ordenes[] = {Boton(dsp::kDraw3D2.boton), Boton(dsp::kDraw3D3.boton)};
  if (ocupada) {
    devolver_foco_ = nullptr;
    for (QPushButton* boton : ordenes) {
      if (boton->hasFocus()) devolver_foco_ = boton;
    }
  }
  for (QPushButton* boton : ordenes) boton->setEnabled(!ocupada);
  if (!ocupada && devolver_foco_ != nullptr) devolver_foco_->setFocus();
  auto* paso = findChild<QLabel*>(QString::fromUtf8(dsp::kAvance.nombre_paso));
  auto* barra = findChild<QProgressBar*>(QString::fromUtf8(dsp::kAvance.nombre_barra));
  paso->clear();
  barra->setRange(0, 0);  // busy until the command counts
  paso->setVisible(ocupada);
  barra->setVisible(ocupada);
  if (!ocupada) unsetCursor();
}

void TMForm::MostrarAvance(const QString& paso, qulonglong hechos, qulonglong total) {
  if (hilo_ == nullptr) return;
  auto* etiqueta = findChild<QLabel*>(QString::fromUtf8(dsp::kAvance.nombre_paso));
  auto* barra = findChild<QProgressBar*>(QString::fromUtf8(dsp::kAvance.nombre_barra));
  etiqueta->setText(paso);
  barra->setRange(0, dsp::EnBarra(total, total));
  barra->setValue(dsp::EnBarra(std::min(hechos, total), total));
  // Painted now, not when the event loop gets round to it: the next update may be a while.
  etiqueta->repaint();
  barra->repaint();
  emit avanzado(paso, hechos, total);
}

void TMForm::Terminar() {
  if (preguntando_) {
    terminar_pendiente_ = true;  // once the question is answered
    return;
  }
  hilo_->wait();
  delete hilo_;
  hilo_ = nullptr;
  Ocupada(false);
  if (cerrar_al_terminar_) {
    close();
    emit terminada();
    return;
  }
  if (error_) {
    dialogos_->MostrarError(this, *error_);
  } else {
    dialogos_->Informar(this, cierre_, QString::fromStdString(resumen_));
  }
  emit terminada();
}

void TMForm::closeEvent(QCloseEvent* evento) {
  if (hilo_ == nullptr) {
    QWidget::closeEvent(evento);
    return;
  }
  // The tables are replaced all at once at the command's end, but only a command that ends says
  // what it did: the window waits for it.
  evento->ignore();
  if (preguntando_ || cerrar_al_terminar_) return;
  preguntando_ = true;
  cerrar_al_terminar_ = dialogos_->Preguntar(this, QString::fromUtf8(dsp::kPreguntaEsperar));
  preguntando_ = false;
  if (terminar_pendiente_) {
    // Once this close has been refused: a window closes only once at a time.
    terminar_pendiente_ = false;
    QMetaObject::invokeMethod(this, &TMForm::Terminar, Qt::QueuedConnection);
  }
}

void TMForm::BExportarClick() {
  if (EnMarcha() || !ElegirArchivo()) return;
  Lanzar(QString::fromUtf8(puentia::inbound::kProcesoFinalizado),
         [this, archivo = ArchivoActual](const std::function<void()>& al_empezar,
                                         const puentia::AlAvanzar& al_avanzar) {
           return puentia::inbound::ExportarAnotado(archivo, carpeta_, puentia::Env::Default(), DocumentoXML, al_empezar, al_avanzar)
                      .Texto() +
                  std::string(puentia::tables::kTablasAnterioresGuardadas) + "\n";
         });
}

void TMForm::BImportarClick() {
  if (EnMarcha() || !ElegirArchivo()) return;
  Lanzar(QString::fromUtf8(puentia::outbound::kProcesoTerminado),
         [this, archivo = ArchivoActual](const std::function<void()>& al_empezar,
                                         const puentia::AlAvanzar& al_avanzar) {
           return puentia::outbound::ImportarAnotado(archivo, carpeta_, puentia::Env::Default(), DocumentoXML, al_empezar, al_avanzar)
               .Texto();
         });
}
