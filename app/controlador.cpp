#include "app/controlador.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <utility>

#include "app/disposicion.h"
#include "base/env.h"
#include "inbound/inbound.h"
#include "outbound/outbound.h"
#include "tables/tables.h"

namespace puentia::ventana {

namespace {

namespace fs = std::filesystem;

std::string Linea(std::string_view nombre, std::string_view valor) {
  return std::string(nombre) + "=" + std::string(valor) + "\n";
}

// `texto` cut to about kTopeDetalles bytes at a line's end, keeping its head, and `donde` (what
// says where the whole is) after it.
void CortarCola(std::string& texto, std::string_view donde) {
  if (texto.size() <= kTopeDetalles) return;
  std::size_t corte = texto.rfind('\n', kTopeDetalles);
  if (corte == std::string::npos) corte = kTopeDetalles;
  texto.resize(corte);
  texto += "\n…\n";
  texto += donde;
}

// The same, keeping the tail: for a log, whose newest lines are its last.
void CortarCabeza(std::string& texto, std::string_view donde) {
  if (texto.size() <= kTopeDetalles) return;
  std::size_t corte = texto.find('\n', texto.size() - kTopeDetalles);
  corte = corte == std::string::npos ? texto.size() - kTopeDetalles : corte + 1;
  texto = std::string(donde) + "\n…\n" + texto.substr(corte);
}

// The line that ends a summary cut for its box: where the whole is.
std::string DondeSigue(const Resultado& resultado, std::string_view orden,
                       const fs::path& registro) {
  return ventana::DondeSigue(resultado.resumen_completo, orden, registro);
}

bool EsCarpetaEn(Env& env, const fs::path& carpeta) {
  EntryType tipo = EntryType::kMissing;
  return !carpeta.empty() && env.TypeOf(carpeta, Links::kFollow, tipo).ok() &&
         tipo == EntryType::kFolder;
}

// `carpeta` made with every folder above it that is missing.
Status HacerCarpetas(Env& env, const fs::path& carpeta) {
  if (carpeta.empty() || EsCarpetaEn(env, carpeta)) return Status::Ok();
  if (carpeta.has_parent_path() && carpeta.parent_path() != carpeta) {
    if (Status s = HacerCarpetas(env, carpeta.parent_path()); !s.ok()) return s;
  }
  return env.MakeFolder(carpeta);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

Preferencias::Preferencias(Env& env, fs::path archivo) : env_(&env), archivo_(std::move(archivo)) {
  if (archivo_.empty()) return;
  std::string texto;
  constexpr std::size_t kTope = 64 * 1024;
  if (!ReadWholeFile(env, archivo_, kTope, texto).ok()) return;
  std::size_t desde = 0;
  while (desde < texto.size()) {
    std::size_t hasta = texto.find('\n', desde);
    if (hasta == std::string::npos) hasta = texto.size();
    const std::string_view linea(texto.data() + desde, hasta - desde);
    const std::size_t igual = linea.find('=');
    if (igual != std::string_view::npos) {
      valores_.emplace_back(std::string(linea.substr(0, igual)),
                            std::string(linea.substr(igual + 1)));
    }
    desde = hasta + 1;
  }
}

std::optional<fs::path> Preferencias::Ruta(std::string_view nombre) const {
  for (const auto& [clave, valor] : valores_) {
    if (clave == nombre && !valor.empty()) return PathOfName(valor);
  }
  return std::nullopt;
}

void Preferencias::Guardar(std::string_view nombre, const fs::path& ruta) {
  const std::string valor = NameOfPath(ruta);
  auto donde = std::find_if(valores_.begin(), valores_.end(),
                            [&](const auto& par) { return par.first == nombre; });
  if (donde == valores_.end()) {
    valores_.emplace_back(std::string(nombre), valor);
  } else {
    donde->second = valor;
  }
  if (env_ == nullptr || archivo_.empty()) return;
  std::string texto;
  for (const auto& [clave, v] : valores_) texto += Linea(clave, v);
  // Preferences that cannot be saved are only forgotten.
  if (HacerCarpetas(*env_, archivo_.parent_path()).ok()) ReplaceWholeFile(*env_, archivo_, texto);
}

fs::path ArchivoDePreferencias(Env& env) {
#ifdef _WIN32
  const fs::path base = env.Variable("APPDATA") ? PathOfName(*env.Variable("APPDATA"))
                                                : env.HomeFolder() / "AppData" / "Roaming";
  return base / "Puentia" / "ventana.ini";
#else
  const auto xdg = env.Variable("XDG_CONFIG_HOME");
  const fs::path base = xdg ? fs::path(*xdg) : env.HomeFolder() / ".config";
  return base / "puentia" / "ventana.ini";
#endif
}

std::vector<fs::path> CarpetasDeWine([[maybe_unused]] Env& env) {
  std::vector<fs::path> carpetas;
#ifndef _WIN32
  const fs::path casa = env.HomeFolder();
  std::vector<fs::path> prefijos;
  if (const auto variable = env.Variable("WINEPREFIX")) prefijos.emplace_back(*variable);
  prefijos.push_back(casa / ".wine");
  // Bottles (as a package and as a Flatpak) and CrossOver keep one prefix per folder.
  for (const fs::path& donde :
       {casa / ".local/share/bottles/bottles",
        casa / ".var/app/com.usebottles.bottles/data/bottles/bottles", casa / ".cxoffice"}) {
    std::vector<std::string> nombres;
    if (!env.List(donde, nombres).ok()) continue;
    std::sort(nombres.begin(), nombres.end());
    for (const std::string& nombre : nombres) prefijos.push_back(donde / PathOfName(nombre));
  }
  for (const fs::path& prefijo : prefijos) {
    const fs::path ktemp =
        ExistingSpelling(env, ExistingSpelling(env, prefijo, "drive_c"), "KTEMP");
    if (EsCarpetaEn(env, ktemp) &&
        std::find(carpetas.begin(), carpetas.end(), ktemp) == carpetas.end()) {
      carpetas.push_back(ktemp);
    }
  }
#endif
  return carpetas;
}

// ---------------------------------------------------------------------------------------------

Controlador::Controlador(Vista& vista, Env& env, fs::path carpeta, fs::path carpeta_dialogo,
                         std::unique_ptr<Nucleo> nucleo, Preferencias preferencias)
    : vista_(vista),
      env_(env),
      carpeta_dialogo_(std::move(carpeta_dialogo)),
      nucleo_(nucleo ? std::move(nucleo) : NucleoDePuentia(env)),
      preferencias_(std::move(preferencias)) {
  // Before any run: a window lives on after a large one.
  ReturnFreeMemory();
  estado_.carpeta = std::move(carpeta);
  // What the administrator fixed for the machine comes before what the user chose.
  if (auto fijada = nucleo_->CarpetaFijada()) {
    estado_.carpeta = std::move(*fijada);
    estado_.carpeta_fijada = true;
  } else if (auto recordada = preferencias_.Ruta(kPreferenciaCarpeta)) {
    estado_.carpeta = std::move(*recordada);
  }
}

bool Controlador::EsCarpeta(const fs::path& carpeta) const {
  return EsCarpetaEn(env_, carpeta);
}

Controlador::~Controlador() {
  if (hilo_.joinable()) hilo_.join();
}

void Controlador::Empezar() {
  vista_.Enfocar(Orden::Exportar);
  Refrescar();
}

void Controlador::Refrescar() {
  const bool existe = EsCarpeta(estado_.carpeta);
  std::string nota = existe ? std::string() : std::string(kSinCarpeta);
  std::string linea = LineaCarpeta(estado_.carpeta, existe);
  if (existe) {
    if (const auto origen = nucleo_->Origen(estado_.carpeta)) {
      linea += LineaOrigen(origen->first, origen->second);
    } else {
      linea += kSinOrigen;
    }
  }
  if (nota != estado_.nota) {
    estado_.nota = std::move(nota);
    vista_.MostrarNota(estado_.nota);
  }
  if (linea != estado_.linea_carpeta) {
    estado_.linea_carpeta = std::move(linea);
    vista_.MostrarCarpeta(estado_.linea_carpeta);
  }
}

fs::path Controlador::Registro() const {
  return estado_.carpeta / tables::kRegistro;
}

fs::path Controlador::CarpetaDelResultado() const {
  return estado_.resultado.empty() ? estado_.carpeta : estado_.resultado.parent_path();
}

fs::path Controlador::CarpetaDelDialogo() const {
  if (EsCarpeta(carpeta_dialogo_)) return carpeta_dialogo_;
  if (auto ultima = preferencias_.Ruta(kPreferenciaDocumentos); ultima && EsCarpeta(*ultima)) {
    return *ultima;
  }
  const fs::path casa = env_.HomeFolder();
#ifdef _WIN32
  const fs::path documentos = casa / "Documents";
#else
  const auto xdg = env_.Variable("XDG_DOCUMENTS_DIR");
  const fs::path documentos = xdg ? fs::path(*xdg) : casa / "Documentos";
#endif
  return EsCarpeta(documentos) ? documentos : casa;
}

std::string Controlador::AcercaDe(std::string_view version) const {
  return TextoAcercaDe(version, estado_.carpeta, EsCarpeta(estado_.carpeta));
}

void Controlador::Proponer(const fs::path& documento) {
  if (!EnMarcha()) estado_.ArchivoActual = documento;
}

void Controlador::Pulsar(Orden orden) {
  if (EnMarcha()) return;
  auto elegido = vista_.PedirArchivo(estado_.ArchivoActual, CarpetaDelDialogo());
  // Cancelled: nothing starts, whatever was chosen before.
  if (elegido && Existe(*elegido) && Confirmar(orden, *elegido, false)) Correr(orden, *elegido);
}

void Controlador::Soltar(Orden orden, const fs::path& documento) {
  if (EnMarcha()) return;
  if (Existe(documento) && Confirmar(orden, documento, true)) Correr(orden, documento);
}

bool Controlador::Existe(const fs::path& documento) {
  if (nucleo_->Existe(documento)) return true;
  Mostrar({std::string(tables::kNoExisteArchivo), false, {}});
  return false;
}

bool Controlador::Confirmar(Orden orden, const fs::path& documento, bool soltado) {
  if (orden == Orden::Exportar) {
    return !soltado || vista_.Preguntar(PreguntaExportar(documento, estado_.carpeta));
  }
  const fs::path resultado = nucleo_->RutaResultado(documento);
  EntryType tipo = EntryType::kMissing;
  if (env_.TypeOf(resultado, Links::kKeep, tipo).ok() && tipo != EntryType::kMissing) {
    return vista_.Preguntar(PreguntaSustituirResultado(resultado));
  }
  return !soltado || vista_.Preguntar(PreguntaImportar(documento, resultado));
}

void Controlador::Abrir(Orden orden, const fs::path& documento) {
  if (!EnMarcha() && Existe(documento)) Correr(orden, documento);
}

void Controlador::Correr(Orden orden, const fs::path& documento) {
  // Only a document found to exist is remembered: the next dialog proposes the last one found.
  estado_.ArchivoActual = documento;
  preferencias_.Guardar(kPreferenciaDocumentos, estado_.ArchivoActual.parent_path());
  Nucleo& nucleo = *nucleo_;
  Lanzar(orden == Orden::Exportar ? Tarea::Exportar : Tarea::Importar,
         [&nucleo, orden, documento = estado_.ArchivoActual, carpeta = estado_.carpeta](
             const std::function<void()>& al_empezar, const AlAvanzar& al_avanzar) {
           return orden == Orden::Exportar
                      ? nucleo.Exportar(documento, carpeta, al_empezar, al_avanzar)
                      : nucleo.Importar(documento, carpeta, al_empezar, al_avanzar);
         });
}

void Controlador::Lanzar(Tarea tarea, Trabajo trabajo) {
  tarea_ = tarea;
  resultado_en_marcha_.reset();
  error_.reset();
  vista_.Ocupada(true);
  // A check changes nothing in the working folder, not even there: its whole text goes to the
  // temporary folder.
  const fs::path completo = tarea == Tarea::Comprobar
                                ? env_.TemporaryFolder() / std::string(kComprobacionCompleta)
                                : estado_.carpeta / std::string(tables::kResumenCompleto);
  hilo_ = std::thread([this, trabajo = std::move(trabajo), completo] {
    const auto al_empezar = [this] { vista_.Despachar([this] { vista_.Reloj(); }); };
    const AlAvanzar al_avanzar = [this](const Avance& avance) {
      vista_.Despachar(
          [this, paso = TextoDeAvance(avance), hechos = avance.hechos, total = avance.total] {
            if (EnMarcha()) vista_.MostrarAvance(paso, hechos, total);
          });
    };
    // Nothing may leave the thread by an exception: a failure is kept to be shown once the
    // command has ended.
    try {
      Resultado hecho = trabajo(al_empezar, al_avanzar);
      // A summary too long for a box is kept whole where the user can open it (a file that
      // cannot be written is only not offered).
      if (hecho.resumen.size() > kTopeDetalles) {
        if (ReplaceWholeFile(env_, completo, hecho.resumen).ok()) {
          hecho.resumen_completo = completo;
        }
      }
      resultado_en_marcha_ = std::move(hecho);
    } catch (const Error& e) {
      error_ = e.what();
    } catch (const std::exception& e) {
      error_ = std::string(kErrorInesperado) + e.what();
    }
    vista_.Despachar([this] { Terminar(); });
  });
}

Cierre Controlador::CierreDe(Orden orden, const Resultado& resultado, const fs::path& registro) {
  Cierre cierre;
  // The outcome in the first line: done, or done with something to look at.
  cierre.texto = orden == Orden::Exportar ? std::string(inbound::kProcesoFinalizado)
                                          : std::string(outbound::kProcesoTerminado);
  if (resultado.avisos > 0) {
    cierre.aviso = true;
    cierre.texto += ConAvisos(resultado.avisos);
  }
  if (!resultado.advertencia.empty()) cierre.texto += "\n" + resultado.advertencia;
  cierre.detalles = resultado.resumen;
  // A box cannot show, nor anyone read, a summary of megabytes: its head, and where the rest is.
  CortarCola(cierre.detalles,
             DondeSigue(resultado, orden == Orden::Exportar ? "comprobar" : "importar", registro));
  if (resultado.tablas_guardadas) {
    cierre.detalles += std::string(kTablasGuardadasEnVentana) + "\n";
  }
  return cierre;
}

void Controlador::Terminar() {
  if (preguntando_) {
    terminar_pendiente_ = true;  // once the question is answered
    return;
  }
  hilo_.join();
  // The run's peak is not the idle window's.
  ReturnFreeMemory();
  vista_.Ocupada(false);
  // Back on the button that started the run, so that Enter after the closing message opens the
  // dialog again, and never falls on Salir.
  vista_.Enfocar(OrdenEnMarcha());
  // What the last run wrote: a result document, or (an export, an undo) the tables.
  if (resultado_en_marcha_ && tarea_ != Tarea::Comprobar) {
    estado_.resultado = resultado_en_marcha_->resultado;
  }
  // The outcome is shown also when the window closes afterwards: a failure must not go unseen.
  Refrescar();
  bool ofrecer_exportar = false;
  if (error_) {
    // The outcome first: what could not be done, then why.
    vista_.MostrarError(std::string(kNoTerminada[static_cast<int>(tarea_)]) + "\n" + *error_);
  } else if (resultado_en_marcha_) {
    Resultado& hecho = *resultado_en_marcha_;
    Cierre cierre;
    switch (tarea_) {
      case Tarea::Exportar:
      case Tarea::Importar:
        cierre = CierreDe(OrdenEnMarcha(), hecho, Registro());
        break;
      case Tarea::Comprobar:
        CortarCola(hecho.resumen, DondeSigue(hecho, "comprobar", Registro()));
        cierre = {Comprobado(estado_.ArchivoActual), false, std::move(hecho.resumen)};
        ofrecer_exportar = true;
        break;
      case Tarea::Deshacer:
        // An undo that found nothing to put back says so; it has no summary.
        cierre = hecho.resumen.empty()
                     ? Cierre{std::string(kNadaGuardado), false, {}}
                     : Cierre{std::string(kDeshecha), false, std::move(hecho.resumen)};
        break;
    }
    // What a run changed can be looked at at once: the tables, or the result document.
    if (tarea_ != Tarea::Comprobar && !(tarea_ == Tarea::Deshacer && hecho.resumen.empty())) {
      cierre.abrir = tarea_ == Tarea::Importar ? std::string(kAbrirCarpetaDelResultado)
                                               : std::string(kAbrirCarpetaDeTrabajo);
      cierre.carpeta = CarpetaDelResultado();
    }
    Mostrar(cierre);
  }
  resultado_en_marcha_.reset();
  error_.reset();
  if (cerrar_al_terminar_) {
    vista_.Cerrar();
    return;
  }
  if (ofrecer_exportar &&
      vista_.Preguntar(std::string(kExportarAhora) + "\n" +
                       QueCambiaExportar(estado_.ArchivoActual, estado_.carpeta))) {
    Abrir(Orden::Exportar, estado_.ArchivoActual);
  }
}

void Controlador::Mostrar(const Cierre& cierre) {
  if (vista_.Informar(cierre) && !cierre.carpeta.empty()) Abrir(cierre.carpeta);
}

void Controlador::Abrir(const fs::path& carpeta) {
  if (vista_.AbrirCarpeta(carpeta)) return;
  Cierre donde{std::string(kNoSeAbreLaCarpeta), false, PathText(carpeta)};
  donde.desplegada = true;
  vista_.Informar(donde);
}

void Controlador::AbrirCarpetaDelResultado() {
  if (EnMarcha()) return;
  Abrir(CarpetaDelResultado());
}

bool Controlador::PedirCierre() {
  if (!EnMarcha()) return true;
  // The tables are replaced all at once at a command's end, but only a command that ends says
  // what it did: the window waits for it.
  if (preguntando_ || cerrar_al_terminar_) return false;
  preguntando_ = true;
  cerrar_al_terminar_ = vista_.Preguntar(std::string(disposicion::kPreguntaEsperar));
  preguntando_ = false;
  if (terminar_pendiente_) {
    terminar_pendiente_ = false;
    vista_.Despachar([this] { Terminar(); });
  }
  return false;
}

void Controlador::Comprobar() {
  if (EnMarcha()) return;
  auto elegido = vista_.PedirArchivo(estado_.ArchivoActual, CarpetaDelDialogo());
  if (!elegido || !Existe(*elegido)) return;
  estado_.ArchivoActual = *elegido;
  // Off the window's thread, as a command: a large document takes a while to read.
  Nucleo& nucleo = *nucleo_;
  Lanzar(Tarea::Comprobar,
         [&nucleo, documento = estado_.ArchivoActual, carpeta = estado_.carpeta](
             const std::function<void()>& al_empezar, const AlAvanzar& al_avanzar) {
           if (al_empezar) al_empezar();
           return Resultado{nucleo.Comprobar(documento, carpeta, al_avanzar), 0, false, {}, {}, {}};
         });
}

void Controlador::Deshacer() {
  if (EnMarcha()) return;
  std::vector<std::string> guardados;
  try {
    guardados = nucleo_->Guardados(estado_.carpeta);
  } catch (const Error& e) {
    vista_.MostrarError(e.what());
    return;
  }
  if (guardados.empty()) {
    Mostrar({std::string(kNadaGuardado), false, {}});
    return;
  }
  std::size_t cual = 0;
  if (guardados.size() > 1) {
    const auto elegido = vista_.Elegir(std::string(kElegirDeshacer), guardados);
    if (!elegido) return;
    cual = *elegido;
  }
  if (!vista_.Preguntar(PreguntaDeshacer(guardados[cual], estado_.carpeta))) {
    return;
  }
  Nucleo& nucleo = *nucleo_;
  Lanzar(Tarea::Deshacer, [&nucleo, cual, carpeta = estado_.carpeta](
                              const std::function<void()>& al_empezar,
                              const AlAvanzar& al_avanzar) {
    if (al_empezar) al_empezar();
    return Resultado{
        nucleo.Deshacer(carpeta, cual, al_avanzar).value_or(std::string()), 0, false, {}, {}, {}};
  });
}

void Controlador::VerRegistro() {
  if (EnMarcha()) return;
  const fs::path registro = Registro();
  // The log is only appended to and renamed whole, so what is read is whole lines. It is read
  // as the commands write it: never through a link.
  std::string texto;
  EntryType tipo = EntryType::kMissing;
  Status estado = env_.TypeOf(registro, Links::kKeep, tipo);
  if (estado.ok() && tipo == EntryType::kMissing) {
    Mostrar({SinRegistro(registro), false, {}});
    return;
  }
  if (estado.ok() && tipo != EntryType::kFile) {
    estado = Status(tipo == EntryType::kFolder ? Cause::kIsAFolder : Cause::kNotRegular);
  }
  // A log is rotated past kTopeRegistro; one far larger is not ours to show.
  if (estado.ok()) estado = ReadWholeFile(env_, registro, 16 * tables::kTopeRegistro, texto);
  if (!estado.ok()) {
    vista_.MostrarError(RegistroIlegible(registro, estado.Text()));
    return;
  }
  CortarCabeza(texto, LineasAnteriores(registro));
  Cierre cierre{TituloRegistro(registro), false, std::move(texto)};
  cierre.desplegada = true;
  Mostrar(cierre);
}

bool Controlador::Hacer(disposicion::Accion accion) {
  using disposicion::Accion;
  if (EnMarcha()) return accion != Accion::Ayuda && accion != Accion::AcercaDe;
  switch (accion) {
    case Accion::Comprobar:
      Comprobar();
      return true;
    case Accion::Deshacer:
      Deshacer();
      return true;
    case Accion::Carpeta:
      ElegirCarpeta();
      return true;
    case Accion::Registro:
      VerRegistro();
      return true;
    case Accion::Resultado:
      AbrirCarpetaDelResultado();
      return true;
    default:
      return false;
  }
}

void Controlador::ElegirCarpeta() {
  if (EnMarcha()) return;
  if (estado_.carpeta_fijada) {
    Mostrar({CarpetaFijadaPorElAdministrador(estado_.carpeta), false, {}});
    return;
  }
  const auto elegida = vista_.PedirCarpeta(estado_.carpeta, CarpetasDeWine(env_));
  if (!elegida) return;
  estado_.carpeta = *elegida;
  estado_.resultado.clear();
  preferencias_.Guardar(kPreferenciaCarpeta, estado_.carpeta);
  Refrescar();
}

}  // namespace puentia::ventana
