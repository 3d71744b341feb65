// MainForm: the one window of Puentia, with the inbound command (Dalmora -> Vexlora, left), the
// outbound command (Vexlora -> Dalmora, right) and the close button (bottom).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include <QPushButton>
#include <QWidget>

#include "app/dialogos.h"
#include "app/disposicion.h"
#include "xmldoc/xmldoc.h"

// The main window MForm, laid out as app/disposicion.h describes. Both commands run to their end
// inside the button's click, on the tables of the working folder given at construction; any failure
// is shown in an error box and leaves the window idle.
class TMForm : public QWidget {
  Q_OBJECT

 public:
  // A window working on `carpeta` (Vexlora's working folder), asking and telling through
  // `dialogos`. Centred on the screen, not shown yet.
  TMForm(std::filesystem::path carpeta, std::unique_ptr<Dialogos> dialogos,
         QWidget* parent = nullptr);

  // The exchange document chosen last (empty until the file dialog is first confirmed).
  const std::filesystem::path& Archivo() const { return ArchivoActual; }
  // The document of the latest opening of the exchange document, if it loaded.
  const std::optional<puentia::xmldoc::Document>& Documento() const { return DocumentoXML; }

 public slots:
  // Inbound command: choose the file, load it, write the seven working tables, "Proceso
  // finalizado" with the run's summary as details.
  void BExportarClick();
  // Outbound command: choose the file, write the result document beside it from SOLUC and the
  // working tables, "Proceso Terminado" with the run's summary as details.
  void BImportarClick();

 private:
  void CrearComponentes();
  QPushButton* Boton(const puentia::disposicion::Boton& boton) const;
  void CentrarEnPantalla();
  // The file dialog and the existence test shared by both commands; false (after "No existe
  // archivo") when there is no file to work on.
  bool ElegirArchivo();
  template <typename Orden>
  bool Proteger(Orden&& orden);

  std::filesystem::path carpeta_;
  std::unique_ptr<Dialogos> dialogos_;

  std::filesystem::path ArchivoActual;
  std::optional<puentia::xmldoc::Document> DocumentoXML;
};
