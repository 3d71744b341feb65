#include "app/dialogos.h"

#include <string_view>
#include <system_error>
#include <utility>

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QListView>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStringList>
#include <QStyle>
#include <QTextEdit>
#include <QTranslator>
#include <QTreeView>
#include <QUrl>

#include "app/disposicion.h"

namespace {

// Qt's own texts as Puentia words them: those its Spanish catalogue leaves in English (the kinds
// of entry in a file list, asked under a context the catalogue does not have), and those it words
// otherwise ("fichero", "directorio", "Control"), so that every dialog says "archivo", "carpeta"
// and "Ctrl" as the program's own texts do.
class TextosPropios : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* contexto, const char* texto, const char*, int) const override {
    static const struct {
      const char* contexto;
      const char* texto;
      const char* espanol;
    } kTextos[] = {
        {"QAbstractFileIconProvider", "Folder", "Carpeta"},
        {"QAbstractFileIconProvider", "%1 File", "Archivo %1"},
        {"QAbstractFileIconProvider", "File", "Archivo"},
        {"QAbstractFileIconProvider", "Drive", "Unidad"},
        {"QAbstractFileIconProvider", "Alias", "Enlace"},
        {"QAbstractFileIconProvider", "Shortcut", "Acceso directo"},
        {"QFileSystemModel", "Folder", "Carpeta"},
        {"QFileSystemModel", "File Folder", "Carpeta"},
        {"QFileSystemModel", "Alias", "Enlace"},
        {"QFileSystemModel", "Shortcut", "Acceso directo"},
        {"QFileSystemModel", "Invalid filename", "Nombre de archivo no válido"},
        {"QFileDialog", "File Folder", "Carpeta"},
        {"QFileDialog",
         "%1\nDirectory not found.\nPlease verify the correct directory name was given.",
         "%1\nNo se encuentra la carpeta.\nCompruebe que el nombre de la carpeta es correcto."},
        {"QFileDialog", "%1\nFile not found.\nPlease verify the correct file name was given.",
         "%1\nNo se encuentra el archivo.\nCompruebe que el nombre del archivo es correcto."},
        {"QFileDialog", "%1 already exists.\nDo you want to replace it?",
         "El archivo %1 ya existe.\n¿Desea reemplazarlo?"},
        {"QFileDialog", "All Files (*)", "Todos los archivos (*)"},
        {"QFileDialog", "Could not delete directory.", "No se ha podido borrar la carpeta."},
        {"QFileDialog", "Directories", "Carpetas"},
        {"QFileDialog", "Directory:", "Carpeta:"},
        {"QFileDialog", "File &name:", "&Nombre de archivo:"},
        {"QFileDialog", "Files of type:", "Archivos de tipo:"},
        {"QFileDialog", "Find Directory", "Buscar carpeta"},
        {"QFileDialog", "Go to the parent directory", "Ir a la carpeta superior"},
        {"QFileDialog", "Parent Directory", "Carpeta superior"},
        {"QFileDialog", "Show &hidden files", "Mostrar los arc&hivos ocultos"},
        {"QShortcut", "Ctrl", "Ctrl"},
        {"QShortcut", "Shift", "Mayús"},
    };
    for (const auto& t : kTextos) {
      if (qstrcmp(contexto, t.contexto) == 0 && qstrcmp(texto, t.texto) == 0) {
        return QString::fromUtf8(t.espanol);
      }
    }
    return QString();
  }
};

}  // namespace

bool TraducirAlEspanol(QCoreApplication& aplicacion) {
  const QLocale espanol(QLocale::Spanish, QLocale::Spain);
  QLocale::setDefault(espanol);
  auto* traduccion = new QTranslator(&aplicacion);
  const bool cargada = traduccion->load(espanol, QStringLiteral("qtbase"), QStringLiteral("_"),
                                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
                       QCoreApplication::installTranslator(traduccion);
  if (!cargada) delete traduccion;
  // Installed last, asked first: Puentia's own words before the catalogue's.
  QCoreApplication::installTranslator(new TextosPropios(&aplicacion));
  return cargada;
}

namespace {

// Enter and Return press the box's default button whichever of its buttons has the focus: Qt
// would press the focused one, and after the details are unfolded that is "Mostrar los
// detalles…". Space still presses the focused button.
class IntroPulsaPredeterminado : public QObject {
 public:
  explicit IntroPulsaPredeterminado(QMessageBox& caja) : QObject(&caja), caja_(caja) {
    for (auto* boton : caja.findChildren<QAbstractButton*>()) boton->installEventFilter(this);
  }

  bool eventFilter(QObject* objeto, QEvent* evento) override {
    if (evento->type() == QEvent::KeyPress) {
      const int tecla = static_cast<QKeyEvent*>(evento)->key();
      if ((tecla == Qt::Key_Return || tecla == Qt::Key_Enter) && caja_.defaultButton() != nullptr) {
        caja_.defaultButton()->click();
        return true;
      }
    }
    return QObject::eventFilter(objeto, evento);
  }

 private:
  QMessageBox& caja_;
};

// Room around the title in the frame's title bar: the window's icon and its buttons.
constexpr int kMarcoDelTitulo = 200;
constexpr int kAnchoMinimoCaja = 320;
constexpr int kMargenPantalla = 24;  // kept free on each side of the screen
constexpr int kAnchoSinPantalla = 1024;
constexpr int kLineasDeDetalles = 20;
// What a box with its details unfolded takes besides them: title bar, text, buttons, margins.
constexpr int kAltoSinDetalles = 220;

// The width of the work area of the screen `ventana` is on, less a margin each side.
int AnchoDisponible(const QWidget& ventana) {
  const QScreen* pantalla = ventana.screen() ? ventana.screen() : QGuiApplication::primaryScreen();
  return pantalla ? pantalla->availableGeometry().width() - 2 * kMargenPantalla : kAnchoSinPantalla;
}

// A box's width is what its layout needs at the least (Qt sizes it so, just before showing it): a
// blank row as wide as the title needs, or as the details' longest line needs, keeps it from
// cutting the title and from growing sideways when the details unfold.
void Ensanchar(QMessageBox& caja) {
  const QScreen* pantalla = caja.screen() ? caja.screen() : QGuiApplication::primaryScreen();
  const int disponible = AnchoDisponible(caja);
  int ancho = std::max(kAnchoMinimoCaja,
                       caja.fontMetrics().horizontalAdvance(caja.windowTitle()) + kMarcoDelTitulo);
  if (auto* cuadro = caja.findChild<QTextEdit*>()) {
    // The run's summary is laid out in columns and its lines run long: a fixed-width face, about
    // twenty lines in view, and as wide as its longest line.
    cuadro->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    cuadro->setLineWrapMode(QTextEdit::NoWrap);
    const QFontMetrics letra(cuadro->font());
    const int marco =
        2 * cuadro->frameWidth() + 2 * static_cast<int>(cuadro->document()->documentMargin());
    const int barra = cuadro->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    int linea = 0;
    for (const QString& texto : caja.detailedText().split(QLatin1Char('\n'))) {
      linea = std::max(linea, letra.horizontalAdvance(texto));
    }
    // At most twenty lines, and fewer on a short screen: the box, text and buttons included,
    // must fit the work area.
    const int alto_pantalla =
        pantalla ? pantalla->availableGeometry().height() - 2 * kMargenPantalla : 600;
    const int lineas =
        std::clamp((alto_pantalla - kAltoSinDetalles) / letra.lineSpacing(), 3, kLineasDeDetalles);
    cuadro->setFixedHeight(letra.lineSpacing() * lineas + marco + barra);
    ancho = std::max(
        ancho, linea + marco + barra + 2 * caja.style()->pixelMetric(QStyle::PM_LayoutLeftMargin));
    cuadro->setMinimumWidth(0);
  }
  ancho = std::min(ancho, disponible);
  if (auto* rejilla = qobject_cast<QGridLayout*>(caja.layout())) {
    rejilla->addItem(new QSpacerItem(ancho, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                     rejilla->rowCount(), 0, 1, rejilla->columnCount());
  }
}

// Keeps a box within the work area of its screen whenever its size changes (it grows when its
// details unfold, downwards from where it stands): its details made shorter when the whole box is
// taller than the work area (they scroll inside), then the box moved back inside.
class DentroDeLaPantalla : public QObject {
 public:
  explicit DentroDeLaPantalla(QWidget& caja) : QObject(&caja), caja_(caja) {
    caja.installEventFilter(this);
  }

  bool eventFilter(QObject* objeto, QEvent* evento) override {
    if (objeto == &caja_ && (evento->type() == QEvent::Show || evento->type() == QEvent::Resize)) {
      // After Qt has placed the box (centred on its parent) and laid it out.
      QMetaObject::invokeMethod(
          this, [this] { Ajustar(); }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(objeto, evento);
  }

  void Ajustar() {
    const QScreen* pantalla = caja_.screen() ? caja_.screen() : QGuiApplication::primaryScreen();
    if (pantalla == nullptr || !caja_.isVisible()) return;
    const QRect area = pantalla->availableGeometry();
    QRect marco = caja_.frameGeometry();
    if (auto* cuadro = caja_.findChild<QTextEdit*>(); cuadro && cuadro->isVisible()) {
      const int sobra = marco.height() - area.height();
      const int minimo = 3 * QFontMetrics(cuadro->font()).lineSpacing();
      if (sobra > 0 && cuadro->height() > minimo) {
        cuadro->setFixedHeight(std::max(minimo, cuadro->height() - sobra));
        caja_.adjustSize();
        return;  // placed again once resized
      }
    }
    marco = caja_.frameGeometry();
    const int x =
        std::clamp(marco.x(), area.left(), std::max(area.left(), area.right() + 1 - marco.width()));
    const int y =
        std::clamp(marco.y(), area.top(), std::max(area.top(), area.bottom() + 1 - marco.height()));
    if (x != marco.x() || y != marco.y()) caja_.move(x, y);
  }

 private:
  QWidget& caja_;
};

// Shows `caja` once it is wide enough and Enter presses its default button.
int Mostrar(QMessageBox& caja) {
  Ensanchar(caja);
  new IntroPulsaPredeterminado(caja);
  new DentroDeLaPantalla(caja);
  return caja.exec();
}

}  // namespace

std::unique_ptr<QFileDialog> CrearOpenDialogXML(QWidget* ventana,
                                                const std::filesystem::path& carpeta_inicial,
                                                const std::filesystem::path& propuesto) {
  namespace dsp = puentia::disposicion;
  auto dialogo = std::make_unique<QFileDialog>(ventana, QString::fromUtf8(dsp::kTituloDialogo));
  dialogo->setObjectName(QStringLiteral("OpenDialogXML"));
  // The desktop's own dialog speaks the desktop's language, which may not be Spanish.
  dialogo->setOption(QFileDialog::DontUseNativeDialog);
  dialogo->setAcceptMode(QFileDialog::AcceptOpen);
  // A name that does not exist is accepted here and refused afterwards with "No existe archivo",
  // the same answer as for a file that vanished between two commands.
  dialogo->setFileMode(QFileDialog::AnyFile);
  // One entry, the pattern itself, shown once.
  dialogo->setNameFilter(QString::fromUtf8(dsp::kFiltroDialogo));
  dialogo->setDefaultSuffix(QString::fromUtf8(dsp::kExtensionDialogo));
  std::error_code error;
  if (!propuesto.empty() && std::filesystem::is_regular_file(propuesto, error)) {
    // The document used last, selected: Enter takes it again.
    dialogo->setDirectory(QFile::decodeName(propuesto.parent_path().native().c_str()));
    dialogo->selectFile(QFile::decodeName(propuesto.native().c_str()));
  } else if (!carpeta_inicial.empty() && std::filesystem::is_directory(carpeta_inicial, error)) {
    dialogo->setDirectory(QFile::decodeName(carpeta_inicial.native().c_str()));
  }
  // The columns as wide as their contents, the name's taking what is left.
  if (auto* lista = dialogo->findChild<QTreeView*>(QStringLiteral("treeView"))) {
    lista->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    lista->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  }
  return dialogo;
}

std::optional<QString> DialogosQt::PedirArchivo(QWidget* ventana, const QString& propuesto,
                                                const QString& carpeta) {
  const auto OpenDialogXML =
      CrearOpenDialogXML(ventana, std::filesystem::path(QFile::encodeName(carpeta).toStdString()),
                         std::filesystem::path(QFile::encodeName(propuesto).toStdString()));
  if (OpenDialogXML->exec() != QDialog::Accepted) return std::nullopt;
  const QStringList elegidos = OpenDialogXML->selectedFiles();
  if (elegidos.isEmpty()) return std::nullopt;
  return elegidos.first();
}

bool DialogosQt::Informar(QWidget* ventana, const QString& texto, const QString& detalles,
                          bool aviso, bool desplegada, const QString& abrir) {
  QMessageBox caja(aviso ? QMessageBox::Warning : QMessageBox::NoIcon,
                   QApplication::applicationName(), texto, QMessageBox::Ok, ventana);
  if (!detalles.isEmpty()) {
    caja.setDetailedText(detalles);
    if (desplegada) {
      // The box's own button unfolds them, so that it reads "Ocultar detalles…" as it should.
      for (QAbstractButton* boton : caja.buttons()) {
        if (caja.buttonRole(boton) == QMessageBox::ActionRole) boton->click();
      }
    }
  }
  // After the details' own button, which is an action too.
  QPushButton* boton_abrir =
      abrir.isEmpty() ? nullptr : caja.addButton(abrir, QMessageBox::ActionRole);
  caja.setDefaultButton(QMessageBox::Ok);
  Mostrar(caja);
  return boton_abrir != nullptr && caja.clickedButton() == boton_abrir;
}

void DialogosQt::MostrarError(QWidget* ventana, const QString& texto) {
  QMessageBox caja(QMessageBox::Critical, QApplication::applicationName(), texto, QMessageBox::Ok,
                   ventana);
  caja.setDefaultButton(QMessageBox::Ok);
  Mostrar(caja);
}

bool DialogosQt::Preguntar(QWidget* ventana, const QString& texto) {
  QMessageBox caja(QMessageBox::Question, QApplication::applicationName(), texto,
                   QMessageBox::Yes | QMessageBox::No, ventana);
  // Nothing a question asks about happens by a key pressed out of habit.
  caja.setDefaultButton(QMessageBox::No);
  caja.setEscapeButton(QMessageBox::No);
  return Mostrar(caja) == QMessageBox::Yes;
}

std::optional<QString> DialogosQt::PedirCarpeta(QWidget* ventana, const QString& actual,
                                                const QStringList& propuestas) {
  QFileDialog dialogo(ventana, QStringLiteral("Carpeta de trabajo"));
  dialogo.setOption(QFileDialog::DontUseNativeDialog);
  dialogo.setFileMode(QFileDialog::Directory);
  dialogo.setOption(QFileDialog::ShowDirsOnly);
  dialogo.setDirectory(actual);
  // The working folders of the Wine prefixes found, one click away.
  QList<QUrl> atajos = dialogo.sidebarUrls();
  for (const QString& propuesta : propuestas) atajos.prepend(QUrl::fromLocalFile(propuesta));
  dialogo.setSidebarUrls(atajos);
  if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  return dialogo.selectedFiles().first();
}

std::optional<int> DialogosQt::Elegir(QWidget* ventana, const QString& texto,
                                      const QStringList& opciones) {
  // A list with every option in view, the first one selected, rather than a drop-down: Enter or a
  // double click takes one, Escape none.
  QInputDialog dialogo(ventana);
  dialogo.setWindowTitle(QApplication::applicationName());
  dialogo.setLabelText(texto);
  dialogo.setOption(QInputDialog::UseListViewForComboBoxItems);
  dialogo.setComboBoxItems(opciones);
  dialogo.setTextValue(opciones.value(0));
  if (auto* lista = dialogo.findChild<QListView*>()) {
    QObject::connect(lista, &QListView::activated, &dialogo, &QDialog::accept);
    lista->setFocus();
    // Every option whole, as far as the screen allows.
    int ancho = 0;
    for (const QString& opcion : opciones) {
      ancho = std::max(ancho, lista->fontMetrics().horizontalAdvance(opcion));
    }
    lista->setMinimumWidth(
        std::min(ancho + 4 * lista->frameWidth() + 24, AnchoDisponible(dialogo) - 40));
  }
  if (dialogo.exec() != QDialog::Accepted) return std::nullopt;
  const qsizetype elegida = opciones.indexOf(dialogo.textValue());
  if (elegida < 0) return std::nullopt;
  return static_cast<int>(elegida);
}
