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
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStringList>
#include <QStyle>
#include <QTextEdit>
#include <QTranslator>

#include "app/disposicion.h"
#include "tables/tables.h"

bool TraducirAlEspanol(QCoreApplication& aplicacion) {
  const QLocale espanol(QLocale::Spanish, QLocale::Spain);
  QLocale::setDefault(espanol);
  auto* traduccion = new QTranslator(&aplicacion);
  if (!traduccion->load(espanol, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete traduccion;
    return false;
  }
  return QCoreApplication::installTranslator(traduccion);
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

// A box's width is what its layout needs at the least (Qt sizes it so, just before showing it): a
// blank row as wide as the title needs, or as the details' longest line needs, keeps it from
// cutting the title and from growing sideways when the details unfold.
void Ensanchar(QMessageBox& caja) {
  const QScreen* pantalla = caja.screen() ? caja.screen() : QGuiApplication::primaryScreen();
  const int disponible =
      pantalla ? pantalla->availableGeometry().width() - 2 * kMargenPantalla : kAnchoSinPantalla;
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
    cuadro->setFixedHeight(letra.lineSpacing() * kLineasDeDetalles + marco + barra);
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

// Shows `caja` once it is wide enough and Enter presses its default button.
int Mostrar(QMessageBox& caja) {
  Ensanchar(caja);
  new IntroPulsaPredeterminado(caja);
  return caja.exec();
}

}  // namespace

std::filesystem::path DefaultDialogFolder() {
  return puentia::tables::EntryIgnoringCase(puentia::Env::Default(), puentia::tables::DefaultWorkingFolder(puentia::Env::Default()), puentia::disposicion::kCarpetaDialogo);
}

std::unique_ptr<QFileDialog> CrearOpenDialogXML(QWidget* ventana,
                                                const std::filesystem::path& carpeta_inicial) {
  namespace dsp = puentia::disposicion;
  auto dialogo = std::make_unique<QFileDialog>(ventana, QString::fromUtf8(dsp::kTituloDialogo));
  dialogo->setObjectName(QStringLiteral("OpenDialogXML"));
  // The desktop's own dialog speaks the desktop's language, which may not be Spanish.
  dialogo->setOption(QFileDialog::DontUseNativeDialog);
  dialogo->setAcceptMode(QFileDialog::AcceptOpen);
  // A name that does not exist is accepted here and refused afterwards with "No existe archivo",
  // the same answer as for a file that vanished between two commands.
  dialogo->setFileMode(QFileDialog::AnyFile);
  // One entry whose description is the pattern itself.
  dialogo->setNameFilter(QString::fromUtf8(dsp::kFiltroDialogo) + QStringLiteral(" (") +
                         QString::fromUtf8(dsp::kFiltroDialogo) + QStringLiteral(")"));
  dialogo->setDefaultSuffix(QString::fromUtf8(dsp::kExtensionDialogo));
  std::error_code error;
  if (!carpeta_inicial.empty() && std::filesystem::is_directory(carpeta_inicial, error)) {
    dialogo->setDirectory(QFile::decodeName(carpeta_inicial.native().c_str()));
  }
  return dialogo;
}

DialogosQt::DialogosQt(std::filesystem::path carpeta_inicial)
    : carpeta_inicial_(std::move(carpeta_inicial)) {}

std::optional<QString> DialogosQt::PedirArchivo(QWidget* ventana) {
  const auto OpenDialogXML = CrearOpenDialogXML(ventana, carpeta_inicial_);
  if (OpenDialogXML->exec() != QDialog::Accepted) return std::nullopt;
  const QStringList elegidos = OpenDialogXML->selectedFiles();
  if (elegidos.isEmpty()) return std::nullopt;
  return elegidos.first();
}

void DialogosQt::Informar(QWidget* ventana, const QString& texto, const QString& detalles) {
  QMessageBox caja(QMessageBox::NoIcon, QApplication::applicationName(), texto, QMessageBox::Ok,
                   ventana);
  if (!detalles.isEmpty()) caja.setDetailedText(detalles);
  caja.setDefaultButton(QMessageBox::Ok);
  Mostrar(caja);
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
  caja.setDefaultButton(QMessageBox::Yes);
  return Mostrar(caja) == QMessageBox::Yes;
}
