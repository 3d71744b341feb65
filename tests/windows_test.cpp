// The Windows build on Windows' own ground (under Wine in scripts/windows.sh): the batch command
// on the example school writes the bytes the Linux build writes, a table another Windows program
// holds stops the inbound command before anything changes, paths with characters outside the ANSI
// code page pass through the command line and back, redirected output is in the console's code
// page, C:\KTEMP is the working folder, and the programs and texts handed out carry what Windows
// and its users look for.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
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

// A program of the build run as a child, with its standard input, output and error on pipes and
// no console window: a console of its own in the system's OEM code page, or none (Wine).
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

// A path as a child writes it to a pipe: in the OEM code page, "?" for what the page lacks.
std::string EnPaginaOem(const fs::path& ruta) {
  const std::wstring& ancho = ruta.native();
  const int n = ::WideCharToMultiByte(CP_OEMCP, 0, ancho.data(), static_cast<int>(ancho.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string texto(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_OEMCP, 0, ancho.data(), static_cast<int>(ancho.size()), texto.data(), n,
                        nullptr, nullptr);
  return texto;
}

// A table's bytes without the day its header says it was written (bytes 1 to 3).
std::string SinFecha(std::string tabla) {
  if (tabla.size() >= 4) tabla.replace(1, 3, "AMD");
  return tabla;
}

std::string Archivo(const tables::TableDef& tabla) {
  return std::string(tabla.name) + ".DBF";
}

// A working folder `carpeta` holding the example school's seven tables, and its document copied
// to `documento`.
void CarpetaDelEjemplo(const fs::path& carpeta, const fs::path& documento) {
  fs::create_directory(carpeta);
  fs::copy_file(kEjemplo / "intercambio.xml", documento);
  for (const tables::TableDef& tabla : tables::kTablasDeTrabajo) {
    fs::copy_file(kEjemplo / Archivo(tabla), carpeta / Archivo(tabla));
  }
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

  // The tables it replaced are kept in a folder that is hidden: its leading dot hides nothing here.
  const DWORD atributos =
      ::GetFileAttributesW((carpeta / (std::string(tables::kCarpetaAnterior) + "-000001")).c_str());
  ASSERT_NE(atributos, INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(atributos & FILE_ATTRIBUTE_HIDDEN, 0u);

  fs::copy_file(kEjemplo / "SOLUC.DBF", carpeta / "SOLUC.DBF");
  // Stored by the timetabler on the tables just written: a copy may keep the original's time.
  puentia::testing::WrittenNow(carpeta / "SOLUC.DBF");
  fin = Cli({L"importar", documento, L"--directorio", carpeta});
  ASSERT_EQ(fin.codigo, 0u) << fin.errores;
  EXPECT_TRUE(ReadBytes(raiz / kResultado) == ReadBytes(kEjemplo / kResultado));
}

// Each program carries what Explorer, the list of installed programs and inventory tools read:
// the icon at the sizes Windows asks for, a version resource with the build's version, and a
// manifest that makes it DPI-aware per monitor, long-path aware and a user of common controls 6.
TEST(Windows, TheProgramsCarryIconVersionAndManifest) {
  const std::string version = PUENTIA_VERSION;  // "1.03": 1.3.0.0 for Windows
  const WORD mayor = static_cast<WORD>(std::stoi(version));
  const WORD menor = static_cast<WORD>(std::stoi(version.substr(version.find('.') + 1)));
  for (const wchar_t* nombre : {L"puentia.exe", L"puentia-cli.exe", L"puentia-horario.exe"}) {
    SCOPED_TRACE(Utf8(nombre));
    const fs::path programa = Programa(nombre);
    const std::unique_ptr<std::remove_pointer_t<HMODULE>, decltype(&::FreeLibrary)> modulo(
        ::LoadLibraryExW(programa.c_str(), nullptr,
                         LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE),
        &::FreeLibrary);
    ASSERT_NE(modulo, nullptr);
    // A resource's bytes, empty when there is none.
    const auto recurso = [&](LPCWSTR tipo) {
      const HRSRC r = ::FindResourceW(modulo.get(), MAKEINTRESOURCEW(1), tipo);
      if (r == nullptr) return std::string();
      const auto* bytes = static_cast<const char*>(::LockResource(::LoadResource(modulo.get(), r)));
      return std::string(bytes, ::SizeofResource(modulo.get(), r));
    };

    // The icon group: a 6-byte head with the count, then 14 bytes an image, width first (0: 256).
    const std::string grupo = recurso(MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
    ASSERT_GE(grupo.size(), 6u);
    std::vector<int> lados;
    for (std::size_t i = 6; i + 14 <= grupo.size(); i += 14) {
      const auto ancho = static_cast<unsigned char>(grupo[i]);
      lados.push_back(ancho == 0 ? 256 : ancho);
    }
    for (const int lado : {16, 24, 32, 48, 256}) {
      EXPECT_NE(std::find(lados.begin(), lados.end(), lado), lados.end()) << lado;
    }

    const DWORD tamano = ::GetFileVersionInfoSizeW(programa.c_str(), nullptr);
    ASSERT_GT(tamano, 0u);
    std::vector<char> info(tamano);
    ASSERT_TRUE(::GetFileVersionInfoW(programa.c_str(), 0, tamano, info.data()));
    VS_FIXEDFILEINFO* fija = nullptr;
    UINT largo = 0;
    ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fija), &largo));
    EXPECT_EQ(fija->dwFileVersionMS, static_cast<DWORD>(MAKELONG(menor, mayor)));
    EXPECT_EQ(fija->dwProductVersionMS, static_cast<DWORD>(MAKELONG(menor, mayor)));
    const auto texto = [&](std::wstring_view campo) {
      wchar_t* valor = nullptr;
      const std::wstring ruta = L"\\StringFileInfo\\0C0A04B0\\" + std::wstring(campo);
      if (!::VerQueryValueW(info.data(), ruta.c_str(), reinterpret_cast<void**>(&valor), &largo)) {
        return std::string();
      }
      return Utf8(std::wstring(valor));
    };
    EXPECT_EQ(texto(L"ProductName"), "Puentia");
    EXPECT_EQ(texto(L"ProductVersion"), version);
    EXPECT_EQ(texto(L"FileVersion"), version);
    EXPECT_EQ(texto(L"OriginalFilename"), Utf8(nombre));
    EXPECT_TRUE(texto(L"FileDescription").starts_with("Puentia: ")) << texto(L"FileDescription");

    const std::string manifiesto = recurso(MAKEINTRESOURCEW(24));  // RT_MANIFEST
    for (const std::string_view parte :
         {std::string_view(">PerMonitorV2, PerMonitor</dpiAwareness>"),
          std::string_view(">true/pm</dpiAware>"), std::string_view(">true</longPathAware>"),
          std::string_view("\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
          std::string_view("<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>")}) {
      EXPECT_NE(manifiesto.find(parte), std::string::npos) << parte;
    }
  }
}

// The texts handed out with the programs have Windows line ends on every line, for every Notepad,
// and the UTF-8 mark, so that the accents show.
TEST(Windows, TheTextsOfThePackageHaveWindowsLineEnds) {
  for (const char* nombre : {"LEEME.txt", "LICENCIA.txt"}) {
    SCOPED_TRACE(nombre);
    const std::string texto = ReadBytes(fs::path(PUENTIA_PAQUETE) / nombre);
    ASSERT_FALSE(texto.empty());
    EXPECT_TRUE(texto.ends_with("\r\n"));
    std::size_t lineas = 0;
    for (std::size_t i = 0; i < texto.size(); ++i) {
      if (texto[i] == '\n') {
        ++lineas;
        EXPECT_TRUE(i > 0 && texto[i - 1] == '\r') << "línea " << lineas;
      } else if (texto[i] == '\r') {
        EXPECT_TRUE(i + 1 < texto.size() && texto[i + 1] == '\n') << "línea " << lineas + 1;
      }
    }
  }
  EXPECT_TRUE(ReadBytes(fs::path(PUENTIA_PAQUETE) / "LEEME.txt").starts_with("\xEF\xBB\xBF"));
}

// A table another Windows program holds open, whatever it lets others do with it, stops the
// inbound command before it changes anything: the last table it would replace is the one held.
TEST(Windows, ATableHeldByAnotherProgramStopsTheInboundCommandBeforeAnyChange) {
  TempFolder raiz;
  const fs::path carpeta = raiz / "KTEMP";
  const fs::path documento = raiz / "intercambio.xml";
  CarpetaDelEjemplo(carpeta, documento);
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
// ω in none of the Western ones) reach the core whole from the command line, and come back in the
// output on a pipe in the console's code page, with Windows line ends.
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
  EXPECT_TRUE(fin.salida.starts_with(EnPaginaOem(carpeta / "SOLUC.DBF") + ": ")) << fin.salida;

  fin = Cli({L"importar", documento, L"--directorio=" + carpeta.native()});
  ASSERT_EQ(fin.codigo, 0u) << fin.errores;
  const fs::path resultado = anyo / L"ResultadoQuimbarHorario Señor €.xml";
  EXPECT_TRUE(fs::is_regular_file(resultado));
  EXPECT_NE(fin.salida.find("Documento de resultado: \"" + EnPaginaOem(resultado) + "\"\r\n"),
            std::string::npos)
      << fin.salida;

  const fs::path falta = anyo / L"Ñandú €";
  fin = Cli({L"exportar", documento, L"--directorio", falta});
  EXPECT_EQ(fin.codigo, 1u);
  EXPECT_EQ(fin.errores, "No existe la carpeta de trabajo \"" + EnPaginaOem(falta) + "\".\r\n");
}

// Output sent to a file or a pipe is in the console's code page, as `type` and `more` read it: in
// the pages of Western Europe's consoles (850, and 437 which Wine gives) "opción", «» and "código"
// come as their bytes there, and a character the page lacks as "?"; "/?" is "--help".
TEST(Windows, RedirectedOutputIsInTheConsolesCodePage) {
  if (::GetOEMCP() != 850 && ::GetOEMCP() != 437) GTEST_SKIP() << "página " << ::GetOEMCP();
  Fin fin = Cli({L"--zzz"});
  EXPECT_EQ(fin.codigo, 2u);
  EXPECT_TRUE(
      fin.errores.starts_with("La opci\xA2"
                              "n \xAE--zzz\xAF no existe.\r\n"))
      << fin.errores;

  TempFolder raiz;
  const fs::path documento = raiz.path() / L"Señor ω.xml";
  fs::copy_file(kEjemplo / "intercambio.xml", documento);
  fin = Cli({L"comprobar", documento, L"--directorio", raiz.path()});
  ASSERT_EQ(fin.codigo, 0u) << fin.errores;
  EXPECT_EQ(fin.salida.find("\xC3"), std::string::npos) << "UTF-8 en la salida";
  EXPECT_NE(fin.salida.find("todav\xA1"
                            "a"),
            std::string::npos)
      << fin.salida;

  fin = Cli({L"exportar", documento, L"--directorio", raiz.path() / L"Ñandú ω"});
  EXPECT_EQ(fin.codigo, 1u);
  EXPECT_TRUE(
      fin.errores.ends_with("\xA5"
                            "and\xA3 ?\".\r\n"))
      << fin.errores;

  const Fin ayuda = Cli({L"/?"});
  EXPECT_EQ(ayuda.codigo, 0u);
  EXPECT_EQ(ayuda.salida, Cli({L"--help"}).salida);
  EXPECT_NE(ayuda.salida.find("qu\x82 har\xA1"
                              "a exportar"),
            std::string::npos)
      << ayuda.salida;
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

// The folder IT presets for every user of the machine (HKLM\Software\Puentia, CarpetaTrabajo,
// which the installer's CARPETA_TRABAJO writes) comes before C:\KTEMP for the batch command.
TEST(Windows, TheMachinesPresetWorkingFolderComesFirst) {
  TempFolder raiz;
  const fs::path carpeta = raiz.path() / L"Horarios del centro ñ";
  fs::create_directory(carpeta);
  const fs::path documento = raiz / "intercambio.xml";
  fs::copy_file(kEjemplo / "intercambio.xml", documento);
  const std::wstring valor = carpeta.native();
  ASSERT_EQ(
      ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, L"Software\\Puentia", L"CarpetaTrabajo", REG_SZ,
                        valor.c_str(), static_cast<DWORD>((valor.size() + 1) * sizeof(wchar_t))),
      ERROR_SUCCESS);
  struct Quitar {
    ~Quitar() { ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, L"Software\\Puentia", L"CarpetaTrabajo"); }
  } quitar;

  EXPECT_EQ(tables::DefaultWorkingFolder(Env::Default()), carpeta);
  const Fin fin = Cli({L"exportar", documento});
  ASSERT_EQ(fin.codigo, 0u) << fin.errores;
  EXPECT_TRUE(fs::is_regular_file(carpeta / "PROFT.DBF"));
}

// A table marked read-only (attrib +r) stops the inbound command before any change but its line
// in the log, naming it; the mark stays.
TEST(Windows, AReadOnlyTableStopsTheInboundCommand) {
  TempFolder raiz;
  const fs::path carpeta = raiz / "KTEMP";
  const fs::path documento = raiz / "intercambio.xml";
  CarpetaDelEjemplo(carpeta, documento);
  const fs::path proft = carpeta / "PROFT.DBF";
  ASSERT_TRUE(::SetFileAttributesW(proft.c_str(), FILE_ATTRIBUTE_READONLY));
  const auto antes = Snapshot(carpeta);

  const Fin fin = Cli({L"exportar", documento, L"--directorio", carpeta});
  EXPECT_EQ(fin.codigo, 1u);
  EXPECT_NE(fin.errores.find("La tabla \"PROFT\""), std::string::npos) << fin.errores;
  EXPECT_NE(fin.errores.find("es de solo lectura"), std::string::npos) << fin.errores;
  auto despues = Snapshot(carpeta);
  despues.erase(std::string(tables::kRegistro));  // the run's line in the log
  EXPECT_EQ(despues, antes);
  EXPECT_NE(::GetFileAttributesW(proft.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  ::SetFileAttributesW(proft.c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
}  // namespace puentia
