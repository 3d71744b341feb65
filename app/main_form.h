// MainForm: the one window of Puentia, with the inbound command (Dalmora -> Vexlora, left), the
// outbound command (Vexlora -> Dalmora, right) and the close button (bottom).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QIcon>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include "app/controlador.h"
#include "app/dialogos.h"
#include "app/disposicion.h"

// Puentia's icon: the desktop theme's, where the package installed it, else the one built in.
QIcon IconoDePuentia();

// The main window MForm, laid out as app/disposicion.h describes: a thin view of the controller
// (app/controlador.h), which decides what a click, a drop, the menu and closing do. While a
// command works the window keeps painting: the hourglass over it, the step under way and a
// progress bar in the bottom panel, both command buttons disabled. The window's menu is its
// context menu (right button, Shift+F10, the Menu key), each entry with its own key as well.
class TMForm : public QWidget, private puentia::ventana::Vista {
  Q_OBJECT

 public:
  // A window working on `carpeta` (Vexlora's working folder, unless the machine's administrator
  // fixed another one or the user chose one that `preferencias` remembers), reaching the system
  // through `env`, asking and telling through `dialogos`, with its file dialog
  // starting in `carpeta_dialogo` when that exists. Centred on the screen, not shown yet.
  TMForm(puentia::Env& env, std::filesystem::path carpeta, std::unique_ptr<Dialogos> dialogos,
         std::filesystem::path carpeta_dialogo = {},
         puentia::ventana::Preferencias preferencias = puentia::ventana::Preferencias(),
         QWidget* parent = nullptr);

  // The exchange document used last (empty until one is chosen).
  const std::filesystem::path& Archivo() const { return controlador_->Archivo(); }
  // The working folder the commands use.
  const std::filesystem::path& Carpeta() const { return controlador_->Carpeta(); }
  // True from a command's start until its closing message has been answered.
  bool EnMarcha() const { return controlador_->EnMarcha(); }
  // Proposes `documento` in the next file dialog (a document named on the command line).
  void Proponer(const std::filesystem::path& documento) { controlador_->Proponer(documento); }
  // Runs the menu's entry `accion`.
  void Hacer(puentia::disposicion::Accion accion);

  // Waits for a command that still works.
  ~TMForm() override;

 signals:
  // A command told how far it has got; the window shows it before this is emitted.
  void avanzado(const QString& paso, qulonglong hechos, qulonglong total);
  // A command has ended and its closing message, or its error, has been answered.
  void terminada();

 public slots:
  // Inbound command: choose the file, then write the seven working tables, "Proceso finalizado"
  // with the run's summary as details.
  void BExportarClick();
  // Outbound command: choose the file, write the result document beside it from SOLUC and the
  // working tables, "Proceso Terminado" with the run's summary as details.
  void BImportarClick();

 protected:
  void closeEvent(QCloseEvent* evento) override;
  void showEvent(QShowEvent* evento) override;
  void changeEvent(QEvent* evento) override;
  void dragEnterEvent(QDragEnterEvent* evento) override;
  void dropEvent(QDropEvent* evento) override;

 private:
  // puentia::ventana::Vista
  std::optional<std::filesystem::path> PedirArchivo(const std::filesystem::path& propuesto,
                                                    const std::filesystem::path& carpeta) override;
  std::optional<std::filesystem::path> PedirCarpeta(
      const std::filesystem::path& actual,
      const std::vector<std::filesystem::path>& propuestas) override;
  std::optional<std::size_t> Elegir(const std::string& texto,
                                    const std::vector<std::string>& opciones) override;
  bool Informar(const puentia::ventana::Cierre& cierre) override;
  void MostrarError(const std::string& texto) override;
  bool Preguntar(const std::string& texto) override;
  void Ocupada(bool ocupada) override;
  void Reloj() override;
  void MostrarAvance(const std::string& paso, std::size_t hechos, std::size_t total) override;
  void MostrarNota(const std::string& nota) override;
  void MostrarCarpeta(const std::string& texto) override;
  bool AbrirCarpeta(const std::filesystem::path& carpeta) override;
  void Enfocar(puentia::ventana::Orden orden) override;
  void Cerrar() override;
  void Despachar(std::function<void()> tarea) override;

  // Emits terminada once a command's outcome has been answered.
  void Terminada();
  void CrearComponentes();
  void CrearMenu();
  QPushButton* Boton(const puentia::disposicion::Boton& boton) const;
  void CentrarEnPantalla();
  // The command a file dropped at `x` (window pixels) runs: the panel's under it.
  static std::optional<puentia::ventana::Orden> OrdenEn(int x, int y);

  std::unique_ptr<Dialogos> dialogos_;
  std::unique_ptr<puentia::ventana::Controlador> controlador_;
  bool empezado_ = false;
  bool cerrando_ = false;       // the controller said the window goes
  bool fin_pendiente_ = false;  // a command has ended; its outcome is still to be answered
  class QMenu* menu_ = nullptr;
};
