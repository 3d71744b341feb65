#include "app/dialogos.h"

#include <string_view>
#include <system_error>
#include <utility>

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QMessageBox>
#include <QStringList>
#include <QTextEdit>

#include "app/disposicion.h"
#include "tables/tables.h"

std::filesystem::path DefaultDialogFolder() {
  return puentia::tables::EntryIgnoringCase(puentia::tables::DefaultWorkingFolder(), "dalmora");
}

std::unique_ptr<QFileDialog> CrearOpenDialogXML(QWidget* ventana,
                                                const std::filesystem::path& carpeta_inicial) {
  namespace dsp = puentia::disposicion;
  const auto texto = [](std::string_view t) {
    return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
  };
  auto dialogo = std::make_unique<QFileDialog>(ventana, texto(dsp::kTituloDialogo));
  dialogo->setObjectName(QStringLiteral("OpenDialogXML"));
  dialogo->setAcceptMode(QFileDialog::AcceptOpen);
  // A name that does not exist is accepted here and refused afterwards with "No existe archivo",
  // the same answer as for a file that vanished between two commands.
  dialogo->setFileMode(QFileDialog::AnyFile);
  // One entry whose description is the pattern itself.
  dialogo->setNameFilter(texto(dsp::kFiltroDialogo) + QStringLiteral(" (") +
                         texto(dsp::kFiltroDialogo) + QStringLiteral(")"));
  dialogo->setDefaultSuffix(texto(dsp::kExtensionDialogo));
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
  if (!detalles.isEmpty()) {
    caja.setDetailedText(detalles);
    // The run's summary is laid out in columns and its lines run long: a fixed-width face and
    // room enough to read it without scrolling sideways.
    if (auto* cuadro = caja.findChild<QTextEdit*>()) {
      cuadro->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
      cuadro->setMinimumWidth(540);
    }
  }
  caja.exec();
}

void DialogosQt::MostrarError(QWidget* ventana, const QString& texto) {
  QMessageBox caja(QMessageBox::Critical, QApplication::applicationName(), texto, QMessageBox::Ok,
                   ventana);
  caja.exec();
}
