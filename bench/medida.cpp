/*
 * Runs a piece of work or a whole program in a forked child and reports its wall time, CPU time
 * and peak resident memory as a Medida. MedirEnHijo runs two callbacks in the child: the first is
 * left out of the times, the second is timed. The child sends both times back through a Tubo as
 * two doubles, and the parent reads the peak from wait4. MedirPrograma instead execs a program
 * with its output discarded, and takes every figure from the parent side. Both go through
 * Bifurcar, which flushes buffered output before forking so that the child cannot print it a
 * second time.
 */
#include "bench/medida.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "base/base.h"

namespace puentia::bench {

namespace {

// Both ends of a pipe, closed on every way out.
class Tubo {
 public:
  Tubo() {
    if (pipe(fd_) != 0)
      throw Error(ErrorKind::Sistema,
                  std::string("No se pudo crear una tubería: ") + std::strerror(errno));
  }
  Tubo(const Tubo&) = delete;
  Tubo& operator=(const Tubo&) = delete;
  ~Tubo() {
    CierraLectura();
    CierraEscritura();
  }
  int Lectura() const { return fd_[0]; }
  int Escritura() const { return fd_[1]; }
  void CierraLectura() { Cierra(fd_[0]); }
  void CierraEscritura() { Cierra(fd_[1]); }

 private:
  // Setting the descriptor to -1 makes a second close a no-op, so CierraEscritura in the parent
  // followed by the destructor closes each end only once.
  static void Cierra(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  int fd_[2] = {-1, -1};
};

// Under load the wall time also counts the waits for a processor; this shows the work's own cost.
double SegundosDeCpu() {
  timespec ahora{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ahora);
  return static_cast<double>(ahora.tv_sec) + static_cast<double>(ahora.tv_nsec) * 1e-9;
}

// preparar runs before the clocks start, so its cost (for example loading tables into memory)
// stays out of both times but still counts toward the peak memory that wait4 reports. Exit codes
// are 3 for a short write of the figures, 1 for a std::exception and 2 for anything else; the
// parent treats any nonzero code as a failure.
[[noreturn]] void VidaDelHijo(int escritura, const std::function<void()>& preparar,
                              const std::function<void()>& trabajo) {
  int codigo = 0;
  try {
    preparar();
    const double cpu_inicio = SegundosDeCpu();
    const auto inicio = std::chrono::steady_clock::now();
    trabajo();
    const std::chrono::duration<double> duracion = std::chrono::steady_clock::now() - inicio;
    const double cifras[2] = {duracion.count(), SegundosDeCpu() - cpu_inicio};
    if (write(escritura, cifras, sizeof cifras) != static_cast<ssize_t>(sizeof cifras)) {
      codigo = 3;
    }
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    codigo = 1;
  } catch (...) {
    codigo = 2;
  }
  std::cerr.flush();
  // _exit: the child must not run the parent's exit handlers nor flush its copied buffers.
  _exit(codigo);
}

// Flushes what the parent has buffered, so that the child does not write it again, and forks.
pid_t Bifurcar(std::string_view que) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  const pid_t hijo = fork();
  if (hijo < 0) {
    throw Error(ErrorKind::Sistema, "No se pudo crear el proceso para medir " + std::string(que) +
                                        ": " + std::strerror(errno));
  }
  return hijo;
}

// Waits for the child to end; gives how it ended and what it used.
rusage Esperar(pid_t hijo, std::string_view que, int& estado) {
  rusage uso{};
  // wait4 is retried when a signal interrupts it; any other failure throws.
  pid_t esperado;
  do {
    esperado = wait4(hijo, &estado, 0, &uso);
  } while (esperado < 0 && errno == EINTR);
  if (esperado != hijo) {
    throw Error(ErrorKind::Sistema, "No se pudo esperar al proceso que mide " + std::string(que) +
                                        ": " + std::strerror(errno));
  }
  return uso;
}

bool AcaboBien(int estado) {
  return WIFEXITED(estado) && WEXITSTATUS(estado) == 0;
}

// When the child was not ended by a signal, it is assumed to have exited, so its exit code is
// shown.
std::string ComoAcabo(int estado) {
  return WIFSIGNALED(estado) ? "terminó por la señal " + std::to_string(WTERMSIG(estado))
                             : "terminó con el código " + std::to_string(WEXITSTATUS(estado));
}

}  // namespace

Medida MedirEnHijo(std::string_view que, const std::function<void()>& preparar,
                   const std::function<void()>& trabajo) {
  Tubo tubo;
  const pid_t hijo = Bifurcar(que);
  if (hijo == 0) {
    tubo.CierraLectura();
    VidaDelHijo(tubo.Escritura(), preparar, trabajo);
  }
  // The parent closes its own write end so that read sees end of file if the child dies before
  // writing, instead of blocking forever.
  tubo.CierraEscritura();

  double cifras[2] = {0, 0};
  const ssize_t leidos = read(tubo.Lectura(), cifras, sizeof cifras);
  int estado = 0;
  const rusage uso = Esperar(hijo, que, estado);
  // A read shorter than the two doubles fails the measure even when the child exited with 0.
  if (!AcaboBien(estado) || leidos != static_cast<ssize_t>(sizeof cifras)) {
    throw Error(ErrorKind::Sistema,
                "Falló la medida de " + std::string(que) + ": el proceso " + ComoAcabo(estado));
  }
  return {cifras[0], cifras[1], uso.ru_maxrss};
}

Medida MedirPrograma(std::string_view que, const std::vector<std::string>& argumentos) {
  std::vector<char*> argv;
  for (const std::string& argumento : argumentos)
    argv.push_back(const_cast<char*>(argumento.c_str()));
  argv.push_back(nullptr);
  // The clock starts before the fork, so the wall time includes fork, exec and the program's own
  // start. main subtracts that start for xmllint by timing it on a one-element document.
  const auto inicio = std::chrono::steady_clock::now();
  const pid_t hijo = Bifurcar(que);
  if (hijo == 0) {
    // If /dev/null cannot be opened, the program's output goes to the parent's streams.
    const int nulo = open("/dev/null", O_WRONLY);
    if (nulo >= 0) {
      dup2(nulo, STDOUT_FILENO);
      dup2(nulo, STDERR_FILENO);
    }
    execvp(argv[0], argv.data());
    // Code 127 is reached only when execvp fails, and it is reported as "terminó con el código
    // 127".
    _exit(127);
  }
  int estado = 0;
  const rusage uso = Esperar(hijo, que, estado);
  const std::chrono::duration<double> duracion = std::chrono::steady_clock::now() - inicio;
  if (!AcaboBien(estado)) {
    throw Error(ErrorKind::Sistema, "Falló la medida de " + std::string(que) + ": " +
                                        argumentos.front() + " " + ComoAcabo(estado));
  }
  const auto segundos = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  // The CPU time here is user plus system time of the whole reaped child, start included, unlike
  // MedirEnHijo, which counts only its timed callback.
  return {duracion.count(), segundos(uso.ru_utime) + segundos(uso.ru_stime), uso.ru_maxrss};
}

// An empty PATH entry stands for the current folder. For example, PATH "/usr/bin::/bin" checks
// "/usr/bin/xmllint", then "./xmllint", then "/bin/xmllint".
bool EnElPath(std::string_view programa) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string_view resto(path);
  while (true) {
    const std::size_t fin = resto.find(':');
    const std::string carpeta(resto.substr(0, fin));
    const std::string ruta =
        (carpeta.empty() ? std::string(".") : carpeta) + "/" + std::string(programa);
    if (access(ruta.c_str(), X_OK) == 0) return true;
    if (fin == std::string_view::npos) return false;
    resto.remove_prefix(fin + 1);
  }
}

}  // namespace puentia::bench
