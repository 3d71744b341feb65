// MainForm: the one window of Puentia, with the inbound command (Dalmora -> Vexlora, left), the
// outbound command (Vexlora -> Dalmora, right) and the close button (bottom).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QCloseEvent>
#include <QPushButton>
#include <QString>
#include <QThread>
#include <QWidget>

#include "app/dialogos.h"
#include "app/disposicion.h"
#include "base/base.h"
#include "xmldoc/xmldoc.h"

// The main window MForm, laid out as app/disposicion.h describes. A click chooses the file, then
// the command works on a thread of its own, on the tables of the working folder given at
// construction, while the window keeps painting: the hourglass over it, the step under way and a
// progress bar in the bottom panel, and both command buttons disabled until the command ends with
// its closing message. Any failure is shown in an error box and leaves the window idle. Closing
// the window meanwhile asks whether to wait for the command; it never stops one half way.
class TMForm : public QWidget {
  Q_OBJECT

 public:
  // A window working on `carpeta` (Vexlora's working folder), asking and telling through
  // `dialogos`. Centred on the screen, not shown yet.
  TMForm(std::filesystem::path carpeta, std::unique_ptr<Dialogos> dialogos,
         QWidget* parent = nullptr);

  // The exchange document chosen last (empty until the file dialog is first confirmed).
  const std::filesystem::path& Archivo() const { return ArchivoActual; }
  // The document of the latest opening of the exchange document, if it loaded. Not to be read
  // while a command works.
  const std::optional<puentia::xmldoc::Document>& Documento() const { return DocumentoXML; }
  // True from a command's start until its closing message has been answered.
  bool EnMarcha() const { return hilo_ != nullptr; }

  // Waits for a command that still works: its thread uses the window's state.
  ~TMForm() override;

 signals:
  // A command told how far it has got; the window shows it before this is emitted.
  void avanzado(const QString& paso, qulonglong hechos, qulonglong total);
  // A command has ended and its closing message, or its error, has been answered.
  void terminada();

 public slots:
  // Inbound command: choose the file, load it, write the seven working tables, "Proceso
  // finalizado" with the run's summary as details.
  void BExportarClick();
  // Outbound command: choose the file, write the result document beside it from SOLUC and the
  // working tables, "Proceso Terminado" with the run's summary as details.
  void BImportarClick();

 protected:
  void closeEvent(QCloseEvent* evento) override;

 private:
  // A command's body, run on its thread: the core call with its two hooks, giving the summary.
  using Orden = std::function<std::string(const std::function<void()>& al_empezar,
                                          const puentia::AlAvanzar& al_avanzar)>;

  void CrearComponentes();
  QPushButton* Boton(const puentia::disposicion::Boton& boton) const;
  void CentrarEnPantalla();
  // The file dialog and the existence test shared by both commands; false (after "No existe
  // archivo") when there is no file to work on.
  bool ElegirArchivo();
  // Starts `orden` on a thread of its own; `cierre` is its closing message.
  void Lanzar(QString cierre, Orden orden);
  void MostrarAvance(const QString& paso, qulonglong hechos, qulonglong total);
  // On the window's thread once the command's thread has ended.
  void Terminar();
  void Ocupada(bool ocupada);

  std::filesystem::path carpeta_;
  std::unique_ptr<Dialogos> dialogos_;

  std::filesystem::path ArchivoActual;
  std::optional<puentia::xmldoc::Document> DocumentoXML;

  // The command under way. Its thread writes the outcome; the window reads it once the thread
  // has ended.
  QThread* hilo_ = nullptr;
  QPushButton* devolver_foco_ = nullptr;  // the command button that had the focus
  QString cierre_;
  std::string resumen_;
  std::optional<QString> error_;
  bool preguntando_ = false;         // the question whether to wait is shown
  bool terminar_pendiente_ = false;  // the command ended while it was
  bool cerrar_al_terminar_ = false;
};
