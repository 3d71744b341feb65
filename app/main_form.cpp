#include "app/main_form.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QUrl>

#include "app/draw3d.h"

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

// A caption as shown: the layout's texts keep the spaces they were given at their ends.
QString Leyenda(std::string_view utf8) {
  return QString::fromUtf8(utf8).trimmed();
}

void CrearEtiqueta(QWidget* panel, const dsp::Etiqueta& descrita) {
  auto* etiqueta = new QLabel(Leyenda(descrita.texto), panel);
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
  // Counts as the summaries write them, without a thousands separator.
  barra->setLocale(QLocale::c());
  barra->setAccessibleName(QStringLiteral("Avance"));
  // Holds the focus while a command works, so that it never falls on "Salir"; never a tab stop.
  barra->setFocusPolicy(Qt::NoFocus);
  barra->setGeometry(Zona(a.barra));
  barra->hide();
  auto* nota = new QLabel(panel);
  nota->setObjectName(QString::fromUtf8(dsp::kNombreNota));
  nota->setTextFormat(Qt::PlainText);
  nota->setWordWrap(true);
  nota->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  nota->setGeometry(Zona(dsp::kNota));
  nota->hide();
  auto* carpeta = new QLabel(panel);
  carpeta->setObjectName(QString::fromUtf8(dsp::kNombreCarpeta));
  carpeta->setTextFormat(Qt::PlainText);
  carpeta->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  carpeta->setGeometry(Zona(dsp::kCarpeta));
}

QString Texto(std::string_view utf8) {
  return QString::fromUtf8(utf8);
}

// What a screen reader is told the window and its note are: a frame named by its title (Qt
// makes a plain top-level widget a "filler"), and an alert, read out when it appears.
QAccessibleInterface* Accesible(const QString& clase, QObject* objeto) {
  auto* widget = qobject_cast<QWidget*>(objeto);
  if (widget == nullptr) return nullptr;
  if (clase == QLatin1String("TMForm")) {
    return new QAccessibleWidget(widget, QAccessible::Window, widget->windowTitle());
  }
  if (widget->objectName() == QString::fromUtf8(dsp::kNombreNota)) {
    return new QAccessibleWidget(widget, QAccessible::AlertMessage);
  }
  return nullptr;
}

fs::path Ruta(const QString& ruta) {
  return fs::path(QFile::encodeName(ruta).toStdString());
}

QString Ruta(const fs::path& ruta) {
  return QFile::decodeName(ruta.native().c_str());
}

}  // namespace

QIcon IconoDePuentia() {
  QIcon propio;
  for (int lado : {16, 24, 32, 48, 64, 128, 256}) {
    propio.addFile(QStringLiteral(":/puentia/icono/puentia-%1.png").arg(lado), QSize(lado, lado));
  }
  return QIcon::fromTheme(QStringLiteral("puentia"), propio);
}

TMForm::TMForm(puentia::Env& env, fs::path carpeta, std::unique_ptr<Dialogos> dialogos,
               fs::path carpeta_dialogo, puentia::ventana::Preferencias preferencias,
               QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      dialogos_(std::move(dialogos)),
      controlador_(std::make_unique<puentia::ventana::Controlador>(
          static_cast<puentia::ventana::Vista&>(*this), env, std::move(carpeta),
          std::move(carpeta_dialogo), nullptr, std::move(preferencias))) {
  static const bool accesible = (QAccessible::installFactory(Accesible), true);
  (void)accesible;
  setObjectName(QString::fromUtf8(dsp::kNombre));
  setWindowTitle(Leyenda(dsp::kTitulo));
  setFixedSize(dsp::kAncho, dsp::kAlto);
  setFont(Fuente(dsp::kFuente));
  QPalette paleta = palette();
  paleta.setColor(QPalette::Window, paleta.color(QPalette::Button));
  setPalette(paleta);
  setAutoFillBackground(true);
  setAcceptDrops(true);
  setWindowIcon(IconoDePuentia());
  CrearComponentes();
  CrearMenu();
  CentrarEnPantalla();
  // The working folder may be made, or go, while the window is open.
  auto* reloj = new QTimer(this);
  connect(reloj, &QTimer::timeout, this, [this] {
    if (!EnMarcha()) controlador_->Refrescar();
  });
  reloj->start(2000);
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
  // What a screen reader says, the tooltip, and Alt with a letter, which the captions do not
  // show ("&Salir" shows its own).
  for (const dsp::Accesible& a : dsp::kAccesibles) {
    QPushButton* boton = Boton(*a.boton);
    boton->setAccessibleName(Texto(a.nombre));
    boton->setToolTip(Texto(a.ayuda));
    if (a.boton->texto.find('&') == std::string_view::npos) {
      auto* atajo = new QShortcut(QKeySequence(Qt::ALT | Qt::Key(a.tecla)), this);
      connect(atajo, &QShortcut::activated, boton, &QPushButton::click);
    }
  }

  connect(Boton(dsp::kDraw3D2.boton), &QPushButton::clicked, this, &TMForm::BExportarClick);
  connect(Boton(dsp::kDraw3D3.boton), &QPushButton::clicked, this, &TMForm::BImportarClick);
  connect(Boton(dsp::kDraw3D1.boton), &QPushButton::clicked, this, &QWidget::close);
}

// The menu is the window's context menu: the right button, Shift+F10 and the Menu key open it,
// the keyboard's at the focused button.
void TMForm::CrearMenu() {
  menu_ = new QMenu(this);
  menu_->setObjectName(QStringLiteral("Menu"));
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& donde) { menu_->popup(mapToGlobal(donde)); });
  for (const QKeySequence& tecla :
       {QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)}) {
    auto* atajo = new QShortcut(tecla, this);
    connect(atajo, &QShortcut::activated, this, [this] {
      const QWidget* foco = focusWidget() ? focusWidget() : this;
      menu_->popup(foco->mapToGlobal(foco->rect().center()));
    });
  }
  for (const dsp::EntradaMenu& entrada : dsp::kMenu) {
    if (entrada.separador_antes) menu_->addSeparator();
    auto* accion = new QAction(Texto(entrada.texto), this);
    if (entrada.control != 0) {
      accion->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(entrada.control)));
    } else if (entrada.funcion != 0) {
      accion->setShortcut(QKeySequence(Qt::Key(Qt::Key_F1 + entrada.funcion - 1)));
    }
    accion->setShortcutContext(Qt::WindowShortcut);
    accion->setShortcutVisibleInContextMenu(true);
    connect(accion, &QAction::triggered, this, [this, a = entrada.accion] { Hacer(a); });
    // On the window too, so that its key works with the menu closed.
    addAction(accion);
    menu_->addAction(accion);
  }
}

void TMForm::Hacer(dsp::Accion accion) {
  if (controlador_->Hacer(accion)) return;
  switch (accion) {
    case dsp::Accion::Ayuda:
      dialogos_->Informar(this, Texto(dsp::kTextoAyuda), QString());
      break;
    case dsp::Accion::AcercaDe:
      dialogos_->Informar(
          this, Texto(controlador_->AcercaDe(QApplication::applicationVersion().toStdString())),
          QString());
      break;
    default:  // the controller's own
      break;
  }
}

void TMForm::CentrarEnPantalla() {
  const QScreen* pantalla = screen() ? screen() : QGuiApplication::primaryScreen();
  if (pantalla == nullptr) return;
  const QRect area = pantalla->geometry();
  move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

TMForm::~TMForm() {
  // The controller waits for its command's thread, which may still dispatch to this window.
  controlador_.reset();
}

void TMForm::changeEvent(QEvent* evento) {
  QWidget::changeEvent(evento);
  if (evento->type() == QEvent::ActivationChange && isActiveWindow() && empezado_ && !EnMarcha()) {
    controlador_->Refrescar();
  }
}

void TMForm::showEvent(QShowEvent* evento) {
  QWidget::showEvent(evento);
  if (!empezado_) {
    empezado_ = true;
    controlador_->Empezar();
  }
}

void TMForm::BExportarClick() {
  controlador_->Pulsar(puentia::ventana::Orden::Exportar);
}

void TMForm::BImportarClick() {
  controlador_->Pulsar(puentia::ventana::Orden::Importar);
}

void TMForm::closeEvent(QCloseEvent* evento) {
  if (cerrando_ || controlador_->PedirCierre()) {
    QWidget::closeEvent(evento);
  } else {
    evento->ignore();
  }
}

std::optional<puentia::ventana::Orden> TMForm::OrdenEn(int x, int y) {
  const auto dentro = [x, y](const dsp::Rect& r) {
    return x >= r.x && x < r.x + r.ancho && y >= r.y && y < r.y + r.alto;
  };
  if (dentro(dsp::kDraw3D1.zona)) return std::nullopt;  // the bottom panel runs nothing
  if (dentro(dsp::kDraw3D2.zona)) return puentia::ventana::Orden::Exportar;
  if (dentro(dsp::kDraw3D3.zona)) return puentia::ventana::Orden::Importar;
  return std::nullopt;
}

void TMForm::dragEnterEvent(QDragEnterEvent* evento) {
  const auto urls = evento->mimeData()->urls();
  if (!EnMarcha() && urls.size() == 1 && urls.first().isLocalFile()) {
    evento->acceptProposedAction();
  }
}

void TMForm::dropEvent(QDropEvent* evento) {
  const auto urls = evento->mimeData()->urls();
  const QPoint donde = evento->position().toPoint();
  const auto orden = OrdenEn(donde.x(), donde.y());
  if (urls.size() != 1 || !urls.first().isLocalFile() || !orden) return;
  evento->acceptProposedAction();
  // Once the drop has been answered: the drag source waits for it.
  QMetaObject::invokeMethod(
      this,
      [this, orden, archivo = Ruta(urls.first().toLocalFile())] {
        controlador_->Soltar(*orden, archivo);
      },
      Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------------
// The controller's view

std::optional<fs::path> TMForm::PedirArchivo(const fs::path& propuesto, const fs::path& carpeta) {
  const auto elegido = dialogos_->PedirArchivo(this, Ruta(propuesto), Ruta(carpeta));
  if (!elegido) return std::nullopt;
  return Ruta(*elegido);
}

std::optional<fs::path> TMForm::PedirCarpeta(const fs::path& actual,
                                             const std::vector<fs::path>& propuestas) {
  QStringList lista;
  for (const fs::path& p : propuestas) lista << Ruta(p);
  const auto elegida = dialogos_->PedirCarpeta(this, Ruta(actual), lista);
  if (!elegida) return std::nullopt;
  return Ruta(*elegida);
}

std::optional<std::size_t> TMForm::Elegir(const std::string& texto,
                                          const std::vector<std::string>& opciones) {
  QStringList lista;
  for (const std::string& o : opciones) lista << Texto(o);
  const auto elegida = dialogos_->Elegir(this, Texto(texto), lista);
  if (!elegida || *elegida < 0) return std::nullopt;
  return static_cast<std::size_t>(*elegida);
}

bool TMForm::Informar(const puentia::ventana::Cierre& cierre) {
  const bool abrir = dialogos_->Informar(this, Texto(cierre.texto), Texto(cierre.detalles),
                                         cierre.aviso, cierre.desplegada, Texto(cierre.abrir));
  Terminada();
  return abrir;
}

void TMForm::MostrarError(const std::string& texto) {
  dialogos_->MostrarError(this, Texto(texto));
  Terminada();
}

void TMForm::Terminada() {
  if (!fin_pendiente_) return;
  fin_pendiente_ = false;
  emit terminada();
}

bool TMForm::Preguntar(const std::string& texto) {
  return dialogos_->Preguntar(this, Texto(texto));
}

void TMForm::Ocupada(bool ocupada) {
  // Enabled before the bar lets the focus go, disabled once it has it.
  if (!ocupada) {
    for (const dsp::Boton* boton : {&dsp::kDraw3D2.boton, &dsp::kDraw3D3.boton}) {
      Boton(*boton)->setEnabled(true);
    }
  }
  auto* paso = findChild<QLabel*>(QString::fromUtf8(dsp::kAvance.nombre_paso));
  auto* barra = findChild<QProgressBar*>(QString::fromUtf8(dsp::kAvance.nombre_barra));
  auto* nota = findChild<QLabel*>(QString::fromUtf8(dsp::kNombreNota));
  paso->clear();
  barra->setRange(0, 0);  // busy until the command counts
  paso->setVisible(ocupada);
  if (ocupada) {
    barra->show();
    barra->setFocus(Qt::OtherFocusReason);
  } else {
    // Off the bar before it hides, onto a command button rather than the next tab stop.
    if (barra->hasFocus()) Boton(dsp::kDraw3D2.boton)->setFocus(Qt::OtherFocusReason);
    barra->hide();
  }
  nota->setVisible(!ocupada && !nota->text().isEmpty());
  if (ocupada) {
    for (const dsp::Boton* boton : {&dsp::kDraw3D2.boton, &dsp::kDraw3D3.boton}) {
      Boton(*boton)->setEnabled(false);
    }
  }
  if (!ocupada) unsetCursor();
  fin_pendiente_ = !ocupada;
}

void TMForm::Reloj() {
  if (EnMarcha()) setCursor(Qt::WaitCursor);
}

void TMForm::MostrarAvance(const std::string& texto, std::size_t hechos, std::size_t total) {
  auto* etiqueta = findChild<QLabel*>(QString::fromUtf8(dsp::kAvance.nombre_paso));
  auto* barra = findChild<QProgressBar*>(QString::fromUtf8(dsp::kAvance.nombre_barra));
  const QString paso = Texto(texto);
  etiqueta->setText(paso);
  barra->setRange(0, dsp::EnBarra(total, total));
  barra->setValue(dsp::EnBarra(std::min(hechos, total), total));
  // Painted now, not when the event loop gets round to it: the next update may be a while.
  etiqueta->repaint();
  barra->repaint();
  emit avanzado(paso, hechos, total);
}

void TMForm::MostrarCarpeta(const std::string& texto) {
  auto* etiqueta = findChild<QLabel*>(QString::fromUtf8(dsp::kNombreCarpeta));
  const QStringList lineas = Texto(texto).split(QLatin1Char('\n'));
  QStringList cortadas;
  const QFontMetrics letra(etiqueta->font());
  for (const QString& linea : lineas) {
    cortadas << letra.elidedText(linea, Qt::ElideMiddle, etiqueta->width());
  }
  etiqueta->setText(cortadas.join(QLatin1Char('\n')));
  etiqueta->setToolTip(lineas.join(QLatin1Char('\n')));
  etiqueta->setAccessibleName(lineas.join(QLatin1Char(' ')));
}

bool TMForm::AbrirCarpeta(const fs::path& carpeta) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(Ruta(carpeta)));
}

void TMForm::MostrarNota(const std::string& texto) {
  auto* nota = findChild<QLabel*>(QString::fromUtf8(dsp::kNombreNota));
  const bool cambia = nota->isVisible() && nota->text() != Texto(texto);
  nota->setText(Texto(texto));
  nota->setAccessibleName(Texto(texto));
  // Read out when it appears (Qt tells a screen reader a widget shown) or changes.
  nota->setVisible(!texto.empty() && !EnMarcha());
  if (cambia && nota->isVisible()) {
    QAccessibleEvent evento(nota, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&evento);
  }
}

// Set also while another window (the closing message) is active: Qt gives the focus back to it
// once this window is active again.
void TMForm::Enfocar(puentia::ventana::Orden orden) {
  Boton(orden == puentia::ventana::Orden::Exportar ? dsp::kDraw3D2.boton : dsp::kDraw3D3.boton)
      ->setFocus(Qt::OtherFocusReason);
}

void TMForm::Cerrar() {
  cerrando_ = true;
  close();
}

// Queued calls are dropped by Qt if the window has gone.
void TMForm::Despachar(std::function<void()> tarea) {
  QMetaObject::invokeMethod(this, std::move(tarea), Qt::QueuedConnection);
}
