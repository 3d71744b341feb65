// Puentia: the window. No command line; the working folder and the dialog's folder are fixed.
#include <memory>

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "app/dialogos.h"
#include "app/main_form.h"
#include "tables/tables.h"

int main(int argc, char** argv) {
  QApplication aplicacion(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Puentia"));
  QApplication::setApplicationVersion(QStringLiteral(PUENTIA_VERSION));

  // Every text of the program is Spanish; Qt's own dialogs and buttons follow when its Spanish
  // translation is installed, whatever the desktop's language.
  const QLocale espanol(QLocale::Spanish, QLocale::Spain);
  QLocale::setDefault(espanol);
  QTranslator traduccion;
  if (traduccion.load(espanol, QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&traduccion);
  }

  TMForm MForm(puentia::tables::DefaultWorkingFolder(),
               std::make_unique<DialogosQt>(DefaultDialogFolder()));
  MForm.show();
  return aplicacion.exec();
}
