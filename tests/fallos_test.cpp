// What the machine can do to a run: the disk filling up, a folder that cannot be written, a table
// held by another program, the document vanishing after it was chosen, a document far too big.
// Each must end in a clear message, with the working folder exactly as it was and no temporary
// file left behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/base.h"
#include "base/testing.h"
#include "inbound/inbound.h"
#include "ordenes/ordenes.h"
#include "outbound/outbound.h"

namespace puentia {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::Snapshot;
using testing::TempFolder;
using testing::WriteBytes;

const fs::path kEjemplo = PUENTIA_EJEMPLO;               // the example school's exchange document
const fs::path kTablasEjemplo = PUENTIA_TABLAS_EJEMPLO;  // its eight working tables

// How a command run in a child process ended.
struct Desenlace {
  bool correcto = false;          // it returned
  std::string mensaje;            // the puentia::Error's message when it threw one
  std::optional<ErrorKind> tipo;  // and its kind
};

// Runs `orden` in a child process after `preparar` there (limits, identity), so that what they
// change never reaches the test itself. Anything but a return or a puentia::Error fails the test.
Desenlace EnOtroProceso(const std::function<void()>& preparar, const std::function<void()>& orden) {
  int tubo[2];
  if (::pipe(tubo) != 0) throw std::runtime_error("pipe");
  const pid_t hijo = ::fork();
  if (hijo < 0) throw std::runtime_error("fork");
  if (hijo == 0) {
    ::close(tubo[0]);
    std::string salida;
    int codigo = 0;
    try {
      preparar();
      orden();
      salida = "+";
    } catch (const Error& error) {
      salida =
          std::string("-") + static_cast<char>('0' + static_cast<int>(error.kind())) + error.what();
    } catch (const std::exception& error) {
      salida = std::string("inesperado: ") + error.what();
      codigo = 3;
    }
    for (std::size_t hecho = 0; hecho < salida.size();) {
      const ssize_t n = ::write(tubo[1], salida.data() + hecho, salida.size() - hecho);
      if (n <= 0) ::_exit(4);
      hecho += static_cast<std::size_t>(n);
    }
    ::_exit(codigo);  // no destructor of the parent's objects may run here
  }
  ::close(tubo[1]);
  std::string leido;
  char bloque[4096];
  for (ssize_t n; (n = ::read(tubo[0], bloque, sizeof bloque)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    leido.append(bloque, static_cast<std::size_t>(n));
  }
  ::close(tubo[0]);
  int estado = 0;
  ::waitpid(hijo, &estado, 0);
  EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0)
      << "el proceso hijo acabó mal (estado " << estado << "): " << leido;
  Desenlace desenlace;
  desenlace.correcto = leido == "+";
  if (leido.size() > 1 && leido[0] == '-') {
    desenlace.tipo = static_cast<ErrorKind>(leido[1] - '0');
    desenlace.mensaje = leido.substr(2);
  }
  return desenlace;
}

// In the child: files may grow to `bytes` at most; a write past it fails with EFBIG, as on a full
// disk, instead of killing the process.
std::function<void()> LimiteDeArchivo(rlim_t bytes) {
  return [bytes] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limite{bytes, bytes};
    if (::setrlimit(RLIMIT_FSIZE, &limite) != 0) throw std::runtime_error("setrlimit");
  };
}

// In the child: give up the superuser's right to write anywhere, so that permissions count.
void SinPrivilegios() {
  if (::geteuid() != 0) return;
  if (::setgid(65534) != 0 || ::setuid(65534) != 0) throw std::runtime_error("setuid");
}

// Whether `nombre` is the folder of a set of tables kept for undoing a run.
bool EsConjuntoGuardado(const std::string& nombre) {
  const std::string prefijo = std::string(tables::kCarpetaAnterior) + "-";
  return nombre.starts_with(prefijo) && nombre.size() == prefijo.size() + 6 &&
         nombre.find_first_not_of("0123456789", prefijo.size()) == std::string::npos;
}

// Entries left by a run that must not stay: staging folders and temporary files (the sets of
// tables the inbound runs replaced stay, for undoing them).
std::vector<std::string> Restos(const fs::path& carpeta) {
  std::vector<std::string> restos;
  for (const fs::directory_entry& entrada : fs::directory_iterator(carpeta)) {
    const std::string nombre = entrada.path().filename().string();
    if (nombre.starts_with(".") && !EsConjuntoGuardado(nombre) &&
        nombre != tables::kArchivoOrigen && nombre != tables::kArchivoTurno) {
      restos.push_back(nombre);
    }
  }
  return restos;
}

// The ways another program may hold a table.
enum class Cerrojo {
  kFlock,     // a whole-file lock
  kRegistro,  // a POSIX record lock on one range far past the end, as dBase programs lock a record
  kOfd,       // an open-file-description record lock on the whole file
  kWine,      // no lock at all, only the file held open by a process named as Wine's server
};

// Another process that keeps `tabla` held, as the timetabler does while it works on it.
class OtroPrograma {
 public:
  explicit OtroPrograma(const fs::path& tabla, Cerrojo cerrojo = Cerrojo::kFlock) {
    int listo[2];
    if (::pipe(listo) != 0 || ::pipe(fin_) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(listo[0]);
      ::close(fin_[1]);
      const int fd = ::open(tabla.c_str(), O_RDWR);
      if (fd < 0 || !Cerrar(fd, cerrojo)) ::_exit(1);
      if (cerrojo == Cerrojo::kWine) {
        // The server's name, on a program that waits until the test closes its end of the pipe.
        (void)!::write(listo[1], "x", 1);
        ::dup2(fin_[0], 0);
        const char* const argumentos[] = {"wineserver", nullptr};
        ::execv(kServidorWine, const_cast<char* const*>(argumentos));
        ::_exit(1);
      }
      (void)!::write(listo[1], "x", 1);
      char c;
      (void)!::read(fin_[0], &c, 1);  // until the test closes its end
      ::_exit(0);
    }
    ::close(listo[1]);
    ::close(fin_[0]);
    char c = 0;
    if (::read(listo[0], &c, 1) != 1) throw std::runtime_error("el otro programa no arrancó");
    ::close(listo[0]);
    if (cerrojo == Cerrojo::kWine) EsperarNombre("wineserver");
  }
  ~OtroPrograma() {
    ::close(fin_[1]);
    ::waitpid(pid_, nullptr, 0);
  }

  // A copy of cat named as Wine's server: it reads its input (the pipe) until the test ends it.
  static inline const char* kServidorWine = nullptr;

 private:
  // Until the child's exec has given it its new name.
  void EsperarNombre(const std::string& nombre) const {
    for (int intento = 0; intento < 400; ++intento) {
      std::string comm;
      try {
        comm = ReadBytes("/proc/" + std::to_string(pid_) + "/comm");
      } catch (const std::exception&) {
      }
      if (comm == nombre + "\n") return;
      ::usleep(5000);
    }
    throw std::runtime_error("el otro programa no tomó el nombre " + nombre);
  }

  static bool Cerrar(int fd, Cerrojo cerrojo) {
    struct flock rango {};
    rango.l_type = F_WRLCK;
    rango.l_whence = SEEK_SET;
    switch (cerrojo) {
      case Cerrojo::kFlock:
        return ::flock(fd, LOCK_SH) == 0;
      case Cerrojo::kRegistro:
        rango.l_start = 1000000000;
        rango.l_len = 1;
        return ::fcntl(fd, F_SETLK, &rango) == 0;
      case Cerrojo::kOfd:
        return ::fcntl(fd, F_OFD_SETLK, &rango) == 0;
      case Cerrojo::kWine:
        return true;
    }
    return false;
  }

  pid_t pid_ = -1;
  int fin_[2] = {-1, -1};
};

// A school as the program leaves it between two runs: the exchange document in `documentos`, a
// previous result beside it, and the eight working tables in `trabajo`.
class Fallos : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(documentos_);
    fs::create_directory(trabajo_);
    fs::copy_file(kEjemplo, documento_);
    for (const fs::directory_entry& tabla : fs::directory_iterator(kTablasEjemplo)) {
      if (tabla.path().extension() == ".DBF") {
        fs::copy_file(tabla.path(), trabajo_ / tabla.path().filename());
      }
    }
    // The timetable was stored on these tables, after they were written.
    puentia::testing::WrittenNow(trabajo_ / "SOLUC.DBF");
    outbound::Importar(documento_, trabajo_, puentia::Env::Default());
    // Whoever runs the child without privileges must be able to reach these.
    fs::permissions(carpeta_.path(), fs::perms::all, fs::perm_options::add);
    fs::permissions(documentos_, fs::perms::all, fs::perm_options::add);
  }

  void Exportar() const { ordenes::Exportar(documento_, trabajo_, puentia::Env::Default()); }
  void Importar() const { ordenes::Importar(documento_, trabajo_, puentia::Env::Default()); }
  std::vector<std::function<void()>> Ordenes() const {
    return {[this] { Exportar(); }, [this] { Importar(); }};
  }

  // The run failed with a message holding `causa`, and left both folders as they were.
  void FallaSinTocarNada(const Desenlace& desenlace, ErrorKind tipo, const std::string& causa,
                         const std::map<std::string, std::string>& trabajo,
                         const std::map<std::string, std::string>& documentos) const {
    EXPECT_FALSE(desenlace.correcto);
    EXPECT_EQ(desenlace.tipo, tipo) << desenlace.mensaje;
    EXPECT_NE(desenlace.mensaje.find(causa), std::string::npos) << desenlace.mensaje;
    EXPECT_TRUE(IsValidUtf8(desenlace.mensaje)) << desenlace.mensaje;
    // The run log notes the failure: everything else is as it was.
    auto ahora = Snapshot(trabajo_);
    auto antes = trabajo;
    ahora.erase(std::string(tables::kRegistro));
    antes.erase(std::string(tables::kRegistro));
    EXPECT_EQ(ahora, antes);
    EXPECT_EQ(Snapshot(documentos_), documentos);
    EXPECT_TRUE(Restos(trabajo_).empty()) << Restos(trabajo_).front();
    EXPECT_TRUE(Restos(documentos_).empty()) << Restos(documentos_).front();
  }

  TempFolder carpeta_;
  fs::path documentos_ = carpeta_ / "documentos";
  fs::path trabajo_ = carpeta_ / "KTEMP";
  fs::path documento_ = documentos_ / "intercambio.xml";
};

// The disk fills up at every stage of writing: the first table, a table half written, the last
// and biggest one. Writing the result, the same at its start, middle and last bytes.
TEST_F(Fallos, DiskFillingUpChangesNothing) {
  const auto trabajo = Snapshot(trabajo_);
  const auto documentos = Snapshot(documentos_);
  for (const rlim_t limite : {0, 100, 1000, 3000, 5000}) {
    SCOPED_TRACE("exportar con archivos de " + std::to_string(limite) + " bytes");
    FallaSinTocarNada(EnOtroProceso(LimiteDeArchivo(limite), [&] { Exportar(); }),
                      ErrorKind::DemasiadoGrande, "supera el tamaño que el sistema permite",
                      trabajo, documentos);
  }
  const auto resultado = fs::file_size(outbound::RutaResultado(documento_));
  for (const rlim_t limite : {rlim_t{0}, resultado / 2, resultado - 1}) {
    SCOPED_TRACE("importar con archivos de " + std::to_string(limite) + " bytes");
    FallaSinTocarNada(EnOtroProceso(LimiteDeArchivo(limite), [&] { Importar(); }),
                      ErrorKind::DemasiadoGrande, "supera el tamaño que el sistema permite",
                      trabajo, documentos);
  }
  // With room enough both succeed.
  EXPECT_TRUE(EnOtroProceso(LimiteDeArchivo(1 << 20), [&] { Exportar(); }).correcto);
  EXPECT_TRUE(EnOtroProceso(LimiteDeArchivo(1 << 20), [&] { Importar(); }).correcto);
}

// A working folder nobody may write in: the inbound command refuses it untouched; the outbound
// command only reads it, so it still works, even with every table read-only. A document folder
// that cannot be written stops the outbound command before any result is written.
TEST_F(Fallos, FoldersThatCannotBeWritten) {
  for (const fs::directory_entry& tabla : fs::directory_iterator(trabajo_)) {
    fs::permissions(tabla.path(), fs::perms::owner_write, fs::perm_options::remove);
  }
  fs::permissions(trabajo_, fs::perms::owner_write, fs::perm_options::remove);
  const auto trabajo = Snapshot(trabajo_);
  const auto documentos = Snapshot(documentos_);

  FallaSinTocarNada(EnOtroProceso(SinPrivilegios, [&] { Exportar(); }), ErrorKind::Sistema,
                    "permiso denegado", trabajo, documentos);
  EXPECT_TRUE(EnOtroProceso(SinPrivilegios, [&] { Importar(); }).correcto);
  EXPECT_EQ(Snapshot(trabajo_), trabajo);

  fs::permissions(documentos_,
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const auto documentos_protegidos = Snapshot(documentos_);
  FallaSinTocarNada(EnOtroProceso(SinPrivilegios, [&] { Importar(); }), ErrorKind::Sistema,
                    "permiso denegado", trabajo, documentos_protegidos);
  fs::permissions(trabajo_, fs::perms::owner_write, fs::perm_options::add);
  fs::permissions(documentos_, fs::perms::owner_write, fs::perm_options::add);
}

// While the timetabler, another process, holds a table, neither command goes ahead, whichever way
// it holds it.
TEST_F(Fallos, TableHeldByAnotherProcess) {
  const fs::path servidor = carpeta_ / "wineserver";
  fs::copy_file("/bin/cat", servidor);
  OtroPrograma::kServidorWine = servidor.c_str();
  ASSERT_TRUE(EnOtroProceso([] {}, [&] { Exportar(); }).correcto);  // a run to undo
  const auto trabajo = Snapshot(trabajo_);
  const auto documentos = Snapshot(documentos_);
  const std::pair<Cerrojo, const char*> cerrojos[] = {{Cerrojo::kFlock, "flock"},
                                                      {Cerrojo::kRegistro, "fcntl"},
                                                      {Cerrojo::kOfd, "fcntl OFD"},
                                                      {Cerrojo::kWine, "Wine"}};
  for (const auto& [cerrojo, nombre] : cerrojos) {
    SCOPED_TRACE(nombre);
    {
      const OtroPrograma timetabler(trabajo_ / "GRUPOST.DBF", cerrojo);
      FallaSinTocarNada(EnOtroProceso([] {}, [&] { Exportar(); }), ErrorKind::EnUso,
                        "está en uso por otro programa. No se ha cambiado ninguna tabla.", trabajo,
                        documentos);
    }
    {
      const OtroPrograma timetabler(trabajo_ / "SOLUC.DBF", cerrojo);
      FallaSinTocarNada(EnOtroProceso([] {}, [&] { Importar(); }), ErrorKind::EnUso, "SOLUC",
                        trabajo, documentos);
    }
    {
      const OtroPrograma timetabler(trabajo_ / "ASIGT.DBF", cerrojo);
      FallaSinTocarNada(
          EnOtroProceso([] {}, [&] { ordenes::Deshacer(trabajo_, puentia::Env::Default(), 1); }),
          ErrorKind::EnUso, "está en uso por otro programa. No se ha cambiado", trabajo,
          documentos);
    }
  }
  EXPECT_TRUE(EnOtroProceso([] {}, [&] { ordenes::Deshacer(trabajo_, puentia::Env::Default(), 1); })
                  .correcto);
  EXPECT_TRUE(EnOtroProceso([] {}, [&] { Importar(); }).correcto);  // free again
}

// A late table that the system will not let go (immutable): the tables moved before it come
// back, and the message says nothing changed.
TEST_F(Fallos, ALateTableThatCannotBeReplacedChangesNothing) {
  const fs::path tardia = trabajo_ / "DIASHORAST.DBF";
  if (std::system(("chattr +i '" + tardia.string() + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "chattr +i no está disponible aquí";
  }
  const auto trabajo = Snapshot(trabajo_);
  const auto documentos = Snapshot(documentos_);
  const Desenlace desenlace = EnOtroProceso([] {}, [&] { Exportar(); });
  std::system(("chattr -i '" + tardia.string() + "'").c_str());
  FallaSinTocarNada(desenlace, ErrorKind::Sistema, "No se ha cambiado ninguna tabla.", trabajo,
                    documentos);
  EXPECT_NE(desenlace.mensaje.find("DIASHORAST"), std::string::npos) << desenlace.mensaje;
}

// Runs killed at any moment, the commit included, leave nothing a good run does not clear: after
// it the working folder holds only the tables, and they are the document's, with the set the
// last run replaced.
TEST_F(Fallos, RunsKilledAtAnyMomentLeaveOnlyTheTables) {
  for (int espera_us : {0, 300, 1000, 2000, 4000, 8000, 16000}) {
    const pid_t hijo = ::fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
      try {
        Exportar();
      } catch (...) {
      }
      ::_exit(0);
    }
    ::usleep(static_cast<useconds_t>(espera_us));
    ::kill(hijo, SIGKILL);
    ::waitpid(hijo, nullptr, 0);
  }
  EXPECT_TRUE(EnOtroProceso([] {}, [&] { Exportar(); }).correcto);
  // The tables, and the kept sets of the runs that went through, each whole.
  std::vector<std::string> nombres;
  for (const auto& entrada : fs::directory_iterator(trabajo_)) {
    const std::string nombre = entrada.path().filename().string();
    if (!EsConjuntoGuardado(nombre)) {
      if (nombre != tables::kArchivoOrigen && nombre != tables::kArchivoTurno &&
          nombre != tables::kRegistro) {
        nombres.push_back(nombre);
      }
      continue;
    }
    std::vector<std::string> dentro;
    for (const auto& e : fs::directory_iterator(entrada.path())) {
      // The note of where the tables came from, when they had one.
      if (e.path().filename().string().ends_with(tables::kArchivoOrigen)) continue;
      dentro.push_back(e.path().filename().string());
    }
    std::sort(dentro.begin(), dentro.end());
    EXPECT_EQ(dentro, (std::vector<std::string>{".vivo", "DESCRIPCION", "anterior-ASIGNOMT.DBF",
                                                "anterior-ASIGT.DBF", "anterior-AULAT.DBF",
                                                "anterior-CURSOST.DBF", "anterior-DIASHORAST.DBF",
                                                "anterior-GRUPOST.DBF", "anterior-PROFT.DBF"}))
        << nombre;
  }
  std::sort(nombres.begin(), nombres.end());
  EXPECT_EQ(nombres,
            (std::vector<std::string>{"ASIGNOMT.DBF", "ASIGT.DBF", "AULAT.DBF", "CURSOST.DBF",
                                      "DIASHORAST.DBF", "GRUPOST.DBF", "PROFT.DBF", "SOLUC.DBF"}));
}

// The document was there when it was chosen and is gone when the command reads it: the message
// names it, and the outbound command, which has opened the tables by then, lets them go.
// A run killed inside its commit leaves the tables half replaced. Whatever command comes next
// puts them back before it does anything else, even one that then refuses its document; the dry
// run, which changes nothing, says so and fails rather than report the mix. A failed call in that
// recovery changes nothing, and the recovery after it still puts everything back.
TEST_F(Fallos, AKilledRunIsPutRightByWhateverCommandComesNext) {
  const auto inicio = Snapshot(trabajo_);
  const fs::path otro = documentos_ / "otro.xml";
  WriteBytes(otro, "<OTRO/>");
  // Kills a run at its third rename: some tables are new, the others old.
  const auto matar = [&] {
    for (const auto& entrada : fs::directory_iterator(trabajo_)) fs::remove_all(entrada.path());
    for (const auto& [nombre, bytes] : inicio) WriteBytes(trabajo_ / nombre, bytes);
    const pid_t hijo = ::fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
      testing::FaultyEnv env;
      env.DieAt(testing::Call::kReplace, 3);
      ordenes::Exportar(documento_, trabajo_, env);
      ::_exit(1);
    }
    int estado = 0;
    ::waitpid(hijo, &estado, 0);
    ASSERT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
    ASSERT_FALSE(Restos(trabajo_).empty());
    ASSERT_NE(Snapshot(trabajo_), inicio);
  };
  Env& env = Env::Default();
  const struct {
    const char* nombre;
    std::function<void()> orden;
  } siguientes[] = {
      {"exportar de un documento rechazado", [&] { ordenes::Exportar(otro, trabajo_, env); }},
      {"importar", [&] { ordenes::Importar(documento_, trabajo_, env); }},
      {"deshacer",
       [&] { EXPECT_FALSE(ordenes::Deshacer(trabajo_, env, 1).resultado.has_value()); }},
  };
  for (const auto& siguiente : siguientes) {
    SCOPED_TRACE(siguiente.nombre);
    matar();
    testing::ErrorOf(siguiente.orden);
    EXPECT_TRUE(Restos(trabajo_).empty());
    auto tablas = Snapshot(trabajo_);
    tablas.erase("puentia.log");
    EXPECT_EQ(tablas, inicio);
  }

  matar();
  const auto mezcla = Snapshot(trabajo_);
  const std::string mensaje =
      testing::ErrorOf([&] { ordenes::Comprobar(documento_, trabajo_, env); });
  EXPECT_NE(mensaje.find("se interrumpió"), std::string::npos) << mensaje;
  EXPECT_EQ(Snapshot(trabajo_), mezcla);

  testing::FaultyEnv contador;
  tables::RecoverWorkingFolder(trabajo_, contador);
  for (testing::Call llamada : testing::kEveryCall) {
    for (int n = 1; n <= contador.Count(llamada); ++n) {
      SCOPED_TRACE(std::string(testing::CallName(llamada)) + " " + std::to_string(n));
      matar();
      testing::FaultyEnv fallo;
      fallo.FailNth(llamada, n);
      testing::ErrorOf([&] { tables::RecoverWorkingFolder(trabajo_, fallo); });
      tables::RecoverWorkingFolder(trabajo_, env);
      EXPECT_EQ(Snapshot(trabajo_), inicio);
    }
  }
}

TEST_F(Fallos, DocumentVanishesAfterItWasChosen) {
  ASSERT_TRUE(fs::exists(documento_));  // what the front ends test first
  fs::remove(documento_);
  const auto trabajo = Snapshot(trabajo_);
  const auto documentos = Snapshot(documentos_);
  // The commands themselves, past the front ends' check and the door's.
  const std::vector<std::function<void()>> ordenes = {
      [this] { inbound::Exportar(documento_, trabajo_, puentia::Env::Default()); },
      [this] { outbound::Importar(documento_, trabajo_, puentia::Env::Default()); }};
  for (const auto& orden : ordenes) {
    FallaSinTocarNada(EnOtroProceso([] {}, orden), ErrorKind::NoExiste, "intercambio.xml", trabajo,
                      documentos);
    EXPECT_NE(EnOtroProceso([] {}, orden).mensaje.find("no existe el archivo"), std::string::npos);
  }
  // No table is left held.
  fs::copy_file(kEjemplo, documento_);
  EXPECT_TRUE(EnOtroProceso([] {}, [&] { Importar(); }).correcto);
}

// A 200 MB document is refused from its size before it is read, by both commands; loading one
// would take well over two gigabytes.
TEST_F(Fallos, HugeDocumentIsRefused) {
  std::string cabeza = ReadBytes(kEjemplo);
  WriteBytes(documento_, cabeza);
  fs::resize_file(documento_, std::uintmax_t{200} << 20);
  const auto trabajo = Snapshot(trabajo_);
  const auto documentos_antes = fs::file_size(documento_);
  const std::string resultado = ReadBytes(outbound::RutaResultado(documento_));
  for (const auto& orden : Ordenes()) {
    const Desenlace desenlace = EnOtroProceso([] {}, orden);
    EXPECT_FALSE(desenlace.correcto);
    EXPECT_NE(desenlace.mensaje.find("ocupa 200 MB, más de los 50 MB que se admiten"),
              std::string::npos)
        << desenlace.mensaje;
    auto ahora = Snapshot(trabajo_);
    ahora.erase(std::string(tables::kRegistro));  // which notes the failure
    EXPECT_EQ(ahora, trabajo);
    EXPECT_EQ(fs::file_size(documento_), documentos_antes);
    EXPECT_EQ(ReadBytes(outbound::RutaResultado(documento_)), resultado);
    EXPECT_TRUE(Restos(documentos_).empty());
  }
}

}  // namespace
}  // namespace puentia
