// How the main window asks the user for the exchange document and shows its messages. The
// window reaches them only through Dialogos, so that tests can answer without blocking.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include <QCoreApplication>
#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <QWidget>

// The dialogs of one window. Every call is modal: it returns once the user has answered.
class Dialogos {
 public:
  virtual ~Dialogos() = default;

  // Asks for the exchange document over `ventana`, with `propuesto` selected when it is not
  // empty (so that Enter takes it), else opening in `carpeta`. The full path the user confirmed,
  // or nothing when the dialog was cancelled.
  virtual std::optional<QString> PedirArchivo(QWidget* ventana, const QString& propuesto,
                                              const QString& carpeta) = 0;

  // An information box with `texto` and the button "Aceptar", with the warning icon when `aviso`;
  // `detalles`, when not empty, can be unfolded under it, and are from the start when
  // `desplegada`. With `abrir`, a second button of that caption: true when the box was left
  // through it.
  virtual bool Informar(QWidget* ventana, const QString& texto, const QString& detalles,
                        bool aviso = false, bool desplegada = false,
                        const QString& abrir = QString()) = 0;

  // An error box with `texto` and one button.
  virtual void MostrarError(QWidget* ventana, const QString& texto) = 0;

  // A question with the buttons "Sí" and "No", "No" the default; true for "Sí".
  virtual bool Preguntar(QWidget* ventana, const QString& texto) = 0;

  // A folder dialog starting at `actual`, with `propuestas` at hand in its side bar. The folder
  // chosen, or nothing.
  virtual std::optional<QString> PedirCarpeta(QWidget* ventana, const QString& actual,
                                              const QStringList& propuestas) = 0;

  // A choice of one of `opciones` under `texto`: its place, or nothing when cancelled.
  virtual std::optional<int> Elegir(QWidget* ventana, const QString& texto,
                                    const QStringList& opciones) = 0;
};

// Makes Qt's own texts (the file dialog's, the message boxes' buttons) Spanish whatever the
// desktop's language: Spanish (Spain) as the default locale, Qt's Spanish translation installed
// on `aplicacion`, which owns it, and the few texts that translation lacks ("Folder"). False
// when Qt's translation is not installed.
bool TraducirAlEspanol(QCoreApplication& aplicacion);

// Creates the file dialog OpenDialogXML over `ventana`, not shown: title "Archivo XML", the one
// filter "*.xml", default suffix "xml", opening on `propuesto` selected when that file exists,
// else in `carpeta_inicial` when that folder exists, and where Qt would otherwise. Any file name
// may be typed; the caller tests that it exists. It is Qt's own dialog, not the desktop's, so
// that its texts are the program's language; its columns fit their contents.
std::unique_ptr<QFileDialog> CrearOpenDialogXML(QWidget* ventana,
                                                const std::filesystem::path& carpeta_inicial,
                                                const std::filesystem::path& propuesto = {});

// The real dialogs: OpenDialogXML and message boxes titled with the application's name. A box is
// wide enough for its whole title and, with details, for their lines (as far as the screen
// allows), so that unfolding them only makes it taller; Enter and Return press "Aceptar" whatever
// button has the focus.
class DialogosQt : public Dialogos {
 public:
  std::optional<QString> PedirArchivo(QWidget* ventana, const QString& propuesto,
                                      const QString& carpeta) override;
  bool Informar(QWidget* ventana, const QString& texto, const QString& detalles, bool aviso = false,
                bool desplegada = false, const QString& abrir = QString()) override;
  void MostrarError(QWidget* ventana, const QString& texto) override;
  bool Preguntar(QWidget* ventana, const QString& texto) override;
  std::optional<QString> PedirCarpeta(QWidget* ventana, const QString& actual,
                                      const QStringList& propuestas) override;
  std::optional<int> Elegir(QWidget* ventana, const QString& texto,
                            const QStringList& opciones) override;
};
