// Puentia: the window. No command line; the working folder and the dialog's folder are fixed.
#include <memory>

#include <QApplication>

#include "app/dialogos.h"
#include "app/main_form.h"
#include "tables/tables.h"

int main(int argc, char** argv) {
  QApplication aplicacion(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Puentia"));
  QApplication::setApplicationVersion(QStringLiteral(PUENTIA_VERSION));

  // Every text of the program is Spanish; Qt's own dialogs and buttons follow, whatever the
  // desktop's language.
  TraducirAlEspanol(aplicacion);

  TMForm MForm(puentia::tables::DefaultWorkingFolder(puentia::Env::Default()),
               std::make_unique<DialogosQt>(DefaultDialogFolder()));
  MForm.show();
  return aplicacion.exec();
}
