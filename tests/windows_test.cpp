// The Windows build on Windows' own ground (under Wine in scripts/windows.sh): the batch command
// on the example school writes the bytes the Linux build writes, a table another Windows program
// holds stops the inbound command before anything changes, paths with characters outside the ANSI
// code page pass through the command line and back, and C:\KTEMP is the working folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/testing.h"
#include "inbound/inbound.h"
#include "tables/tables.h"

namespace puentia {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::Snapshot;
using testing::TempFolder;

// The example school as the Linux build leaves it: exchange document, tables, result document.
const fs::path kEjemplo = PUENTIA_TABLAS_EJEMPLO;
constexpr std::string_view kResultado = "ResultadoQuimbarintercambio.xml";

// A program of this build: they all land beside the test programs.
fs::path Programa(std::wstring_view nombre) {
  std::wstring propio(32768, L'\0');
  propio.resize(::GetModuleFileNameW(nullptr, propio.data(), static_cast<DWORD>(propio.size())));
  return fs::path(propio).parent_path() / nombre;
}

// An argument quoted so that CommandLineToArgvW and the C runtime give it back as it is.
std::wstring Citado(std::wstring_view argumento) {
  std::wstring citado = L"\"";
  for (auto c = argumento.begin();; ++c) {
    std::size_t barras = 0;
    for (; c != argumento.end() && *c == L'\\'; ++c) ++barras;
    if (c == argumento.end()) {
      citado.append(barras * 2, L'\\');
      break;
    }
    citado.append(*c == L'"' ? barras * 2 + 1 : barras, L'\\');
    citado += *c;
  }
  return citado + L"\"";
}

// UTF-8 as the standard library writes a path, to compare with what our programs print.
std::string Utf8(const fs::path& ruta) {
  const std::u8string texto = ruta.u8string();
  return std::string(texto.begin(), texto.end());
}

// A handle closed on every way out.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(Handle&& otro) noexcept : handle_(std::exchange(otro.handle_, nullptr)) {}
  Handle& operator=(Handle&&) = delete;
  ~Handle() { Cerrar(); }
  HANDLE get() const { return handle_; }
  HANDLE* out() { return &handle_; }
  void Cerrar() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

// How a child program ended: its exit code and the bytes it wrote.
struct Fin {
  DWORD codigo = 0;
  std::string salida;
  std::string errores;
};

// A program of the build run as a child, with its standard input, output and error on pipes.
class Hijo {
 public:
  Hijo(const fs::path& programa, const std::vector<std::wstring>& argumentos) {
    SECURITY_ATTRIBUTES heredable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle entrada_hijo, salida_hijo, errores_hijo;
    if (!::CreatePipe(entrada_hijo.out(), entrada_.out(), &heredable, 0) ||
        !::CreatePipe(salida_.out(), salida_hijo.out(), &heredable, 0) ||
        !::CreatePipe(errores_.out(), errores_hijo.out(), &heredable, 0)) {
      throw std::runtime_error("CreatePipe");
    }
    for (HANDLE propio : {entrada_.get(), salida_.get(), errores_.get()}) {
      ::SetHandleInformation(propio, HANDLE_FLAG_INHERIT, 0);
    }
    std::wstring linea = Citado(programa.native());
    for (const std::wstring& argumento : argumentos) linea += L" " + Citado(argumento);
    STARTUPINFOW inicio{};
    inicio.cb = sizeof inicio;
    inicio.dwFlags = STARTF_USESTDHANDLES;
    inicio.hStdInput = entrada_hijo.get();
    inicio.hStdOutput = salida_hijo.get();
    inicio.hStdError = errores_hijo.get();
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(programa.c_str(), linea.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                          nullptr, nullptr, &inicio, &info)) {
      throw std::runtime_error("CreateProcessW " + Utf8(programa));
    }
    *proceso_.out() = info.hProcess;
    ::CloseHandle(info.hThread);
  }
  Hijo(const Hijo&) = delete;
  Hijo& operator=(const Hijo&) = delete;
  ~Hijo() {
    if (proceso_.get() != nullptr) Esperar();
  }

  // One line of its standard output, "\n" included.
  std::string Linea() {
    std::string linea;
    char c = 0;
    DWORD leidos = 0;
    while (::ReadFile(salida_.get(), &c, 1, &leidos, nullptr) && leidos == 1) {
      linea += c;
      if (c == '\n') break;
    }
    return linea;
  }

  // Closes its standard input and waits for its end.
  Fin Esperar() {
    entrada_.Cerrar();
    Fin fin;
    std::thread errores([&] { fin.errores = Todo(errores_.get()); });
    fin.salida = Todo(salida_.get());
    errores.join();
    ::WaitForSingleObject(proceso_.get(), INFINITE);
    ::GetExitCodeProcess(proceso_.get(), &fin.codigo);
    proceso_.Cerrar();
    return fin;
  }

 private:
  static std::string Todo(HANDLE tuberia) {
    std::string todo;
    char bloque[4096];
    DWORD leidos = 0;
    while (::ReadFile(tuberia, bloque, sizeof bloque, &leidos, nullptr) && leidos > 0) {
      todo.append(bloque, leidos);
    }
    return todo;
  }

  Handle proceso_, entrada_, salida_, errores_;
};

Fin Ejecutar(std::wstring_view programa, const std::vector<std::wstring>& argumentos) {
  return Hijo(Programa(programa), argumentos).Esperar();
}

Fin Cli(const std::vector<std::wstring>& argumentos) {
  return Ejecutar(L"puentia-cli.exe", argumentos);
}

// A table's bytes without the day its header says it was written (bytes 1 to 3).
std::string SinFecha(std::string tabla) {
  if (tabla.size() >= 4) tabla.replace(1, 3, "AMD");
  return tabla;
}

std::string Archivo(const tables::TableDef& tabla) {
  return std::string(tabla.name) + ".DBF";
}

// The batch command, run as a Windows program, writes what the Linux build writes: the same
// tables from the example school's document, and from them and its SOLUC the same result
// document.
TEST(Windows, TheBatchCommandWritesWhatLinuxWrites) {
  TempFolder raiz;
  const fs::path carpeta = raiz / "KTEMP";
  const fs::path documento = raiz / "intercambio.xml";
  fs::create_directory(carpeta);
  fs::copy_file(kEjemplo / "intercambio.xml", documento);

  Fin fin = Cli({L"exportar", documento, L"--directorio", carpeta});
  ASSERT_EQ(fin.codigo, 0u) << fin.errores;
  EXPECT_TRUE(fin.salida.starts_with("Proceso finalizado\r\n")) << fin.salida;
  for (const tables::TableDef& tabla : tables::kTablasExportadas) {
    SCOPED_TRACE(tabla.name);
    EXPECT_TRUE(SinFecha(ReadBytes(carpeta / Archivo(tabla))) ==
                SinFecha(ReadBytes(kEjemplo / Archivo(tabla))));
  }

  fs::copy_file(kEjemplo / "SOLUC.DBF", carpeta / "SOLUC.DBF");
  fin = Cli({L"importar", documento, L"--directorio", carpeta});
  ASSERT_EQ(fin.codigo, 0u) << fin.errores;
  EXPECT_TRUE(ReadBytes(raiz / kResultado) == ReadBytes(kEjemplo / kResultado));
}

// A table another Windows program holds open, whatever it lets others do with it, stops the
// inbound command before it changes anything: the last table it would replace is the one held.
TEST(Windows, ATableHeldByAnotherProgramStopsTheInboundCommandBeforeAnyChange) {
  TempFolder raiz;
  const fs::path carpeta = raiz / "KTEMP";
  const fs::path documento = raiz / "intercambio.xml";
  fs::create_directory(carpeta);
  fs::copy_file(kEjemplo / "intercambio.xml", documento);
  for (const tables::TableDef& tabla : tables::kTablasDeTrabajo) {
    fs::copy_file(kEjemplo / Archivo(tabla), carpeta / Archivo(tabla));
  }
  const fs::path retenida = carpeta / "DIASHORAST.DBF";
  const auto antes = Snapshot(carpeta);

  for (const wchar_t* modo : {L"ninguno", L"lectura", L"lectura-escritura"}) {
    SCOPED_TRACE(Utf8(modo));
    Hijo retenedor(Programa(L"retenedor.exe"), {retenida, modo});
    ASSERT_EQ(retenedor.Linea(), "listo\n");
    std::optional<Error> error;
    try {
      inbound::Exportar(documento, carpeta, puentia::Env::Default());
    } catch (const Error& e) {
      error = e;
    }
    EXPECT_EQ(retenedor.Esperar().codigo, 0u);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), ErrorKind::EnUso) << error->what();
    // Refused before the first table moved, not put back after.
    const std::string mensaje = error->what();
    EXPECT_NE(mensaje.find("\"DIASHORAST\""), std::string::npos) << mensaje;
    EXPECT_NE(mensaje.find("está en uso por otro programa. No se ha cambiado ninguna tabla."),
              std::string::npos)
        << mensaje;
    EXPECT_EQ(Snapshot(carpeta), antes);
  }
  // Once the table is free again, the same run goes through.
  EXPECT_NO_THROW(inbound::Exportar(documento, carpeta, puentia::Env::Default()));
}

// Names with characters outside the ANSI code page (ñ is in the Western one, € not in every one,
// ω in none of the Western ones) reach the core whole from the command line, and come back whole
// in the output, as UTF-8 with Windows line ends on a pipe.
TEST(Windows, PathsOutsideTheAnsiCodePagePassThroughTheCommands) {
  TempFolder raiz;
  const fs::path anyo = raiz.path() / L"Año 2026";
  const fs::path carpeta = anyo / L"Tablas € ω";
  const fs::path documento = anyo / L"Horario Señor €.xml";
  fs::create_directories(carpeta);
  fs::copy_file(kEjemplo / "intercambio.xml", documento);

  Fin fin = Cli({L"exportar", documento, L"--directorio", carpeta});
  ASSERT_EQ(fin.codigo, 0u) << fin.errores;
  for (const tables::TableDef& tabla : tables::kTablasExportadas) {
    EXPECT_TRUE(fs::is_regular_file(carpeta / Archivo(tabla))) << tabla.name;
  }
  fin = Ejecutar(L"puentia-horario.exe", {carpeta});
  ASSERT_EQ(fin.codigo, 0u) << fin.errores;
  EXPECT_TRUE(fin.salida.starts_with(Utf8(carpeta / "SOLUC.DBF") + ": ")) << fin.salida;

  fin = Cli({L"importar", documento, L"--directorio=" + carpeta.native()});
  ASSERT_EQ(fin.codigo, 0u) << fin.errores;
  const fs::path resultado = anyo / L"ResultadoQuimbarHorario Señor €.xml";
  EXPECT_TRUE(fs::is_regular_file(resultado));
  EXPECT_NE(fin.salida.find("Documento de resultado: \"" + Utf8(resultado) + "\"\r\n"),
            std::string::npos)
      << fin.salida;

  const fs::path falta = anyo / L"Ñandú €";
  fin = Cli({L"exportar", documento, L"--directorio", falta});
  EXPECT_EQ(fin.codigo, 1u);
  EXPECT_EQ(fin.errores, "No existe la carpeta de trabajo \"" + Utf8(falta) + "\".\r\n");
}

// Without --directorio the command works on C:\KTEMP, which it never creates. A C:\KTEMP that is
// already there may be the timetabler's own, and is left alone.
TEST(Windows, TheDefaultWorkingFolderIsKtempOnDriveC) {
  const fs::path ktemp = L"C:\\KTEMP";
  if (fs::exists(ktemp)) GTEST_SKIP() << "C:\\KTEMP ya existe: no se toca";
  TempFolder raiz;
  const fs::path documento = raiz / "intercambio.xml";
  fs::copy_file(kEjemplo / "intercambio.xml", documento);

  EXPECT_NE(Cli({L"--help"}).salida.find("(por defecto: C:\\KTEMP)"), std::string::npos);
  Fin fin = Cli({L"exportar", documento});
  EXPECT_EQ(fin.codigo, 1u);
  EXPECT_EQ(fin.errores, "No existe la carpeta de trabajo \"C:\\KTEMP\".\r\n");
  EXPECT_FALSE(fs::exists(ktemp));

  fs::create_directory(ktemp);
  struct Quitar {
    ~Quitar() { fs::remove_all(L"C:\\KTEMP"); }
  } quitar;
  fin = Cli({L"exportar", documento});
  ASSERT_EQ(fin.codigo, 0u) << fin.errores;
  for (const tables::TableDef& tabla : tables::kTablasExportadas) {
    EXPECT_TRUE(fs::is_regular_file(ktemp / Archivo(tabla))) << tabla.name;
  }
}

}  // namespace
}  // namespace puentia
