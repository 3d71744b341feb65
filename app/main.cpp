// Puentia: the window. `puentia [DOCUMENTO]`: a document given is the one the file dialog
// proposes first. The working folder is Vexlora's, unless the machine's administrator fixed one or
// the user chose another one in the window's menu, which is remembered.
#include <filesystem>
#include <memory>

#include <QApplication>
#include <QFile>
#include <QIcon>

#include "app/controlador.h"
#include "app/dialogos.h"
#include "app/main_form.h"
#include "tables/tables.h"

int main(int argc, char** argv) {
  QApplication aplicacion(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Puentia"));
  QApplication::setApplicationVersion(QStringLiteral(PUENTIA_VERSION));
  // The dialogs' too.
  QApplication::setWindowIcon(IconoDePuentia());

  // Every text of the program is Spanish; Qt's own dialogs and buttons follow, whatever the
  // desktop's language.
  TraducirAlEspanol(aplicacion);

  puentia::Env& env = puentia::Env::Default();
  TMForm MForm(env, puentia::tables::DefaultWorkingFolder(env), std::make_unique<DialogosQt>(),
               puentia::ventana::CarpetaDelDialogoPorDefecto(env),
               puentia::ventana::Preferencias(env, puentia::ventana::ArchivoDePreferencias(env)));
  const QStringList argumentos = QApplication::arguments();
  if (argumentos.size() > 1) {
    MForm.Proponer(std::filesystem::absolute(
        std::filesystem::path(QFile::encodeName(argumentos.at(1)).toStdString())));
  }
  MForm.show();
  return aplicacion.exec();
}
