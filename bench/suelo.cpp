#include "bench/suelo.h"

#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "base/base.h"
#include "tables/tables.h"

namespace puentia::bench {

namespace {

namespace fs = std::filesystem;

std::string Nombre(const fs::path& ruta) {
  return Quoted(Cp1252FromUtf8(ruta.string()));
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

std::string LeerBytes(const fs::path& ruta) {
  Descriptor f(open(ruta.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat datos {};
  if (f.fd() < 0 || fstat(f.fd(), &datos) != 0) {
    throw Error("No se pudo leer " + Nombre(ruta) + ": " + std::strerror(errno));
  }
  std::string bytes(static_cast<std::size_t>(datos.st_size), '\0');
  std::size_t hecho = 0;
  while (hecho < bytes.size()) {
    const ssize_t n = read(f.fd(), bytes.data() + hecho, bytes.size() - hecho);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw Error("No se pudo leer " + Nombre(ruta) + ": " + std::strerror(errno));
    hecho += static_cast<std::size_t>(n);
  }
  return bytes;
}

void EscribirBytes(const fs::path& ruta, std::string_view bytes) {
  Descriptor f(open(ruta.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (f.fd() < 0) throw Error("No se pudo crear " + Nombre(ruta) + ": " + std::strerror(errno));
  while (!bytes.empty()) {
    const ssize_t n = write(f.fd(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw Error("No se pudo escribir " + Nombre(ruta) + ": " + std::strerror(errno));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

using Arbol = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

Arbol Analizar(const fs::path& documento) {
  Arbol arbol(xmlReadFile(documento.c_str(), nullptr, XML_PARSE_NONET), &xmlFreeDoc);
  if (!arbol) throw Error("libxml2 no pudo leer " + Nombre(documento));
  return arbol;
}

}  // namespace

std::vector<Archivo> LeerTablas(const fs::path& carpeta, std::span<const tables::TableDef> tablas) {
  std::vector<Archivo> archivos;
  for (const tables::TableDef& tabla : tablas) {
    const fs::path ruta = tables::TableFile(carpeta, tabla.name);
    archivos.push_back({ruta.filename().string(), LeerBytes(ruta)});
  }
  return archivos;
}

void SueloEntrada(const fs::path& documento, const std::vector<Archivo>& tablas,
                  const fs::path& destino) {
  const Arbol arbol = Analizar(documento);
  for (const auto& archivo : tablas) EscribirBytes(destino / archivo.nombre, archivo.bytes);
}

void SueloSalida(const fs::path& carpeta, const fs::path& resultado, const fs::path& destino) {
  const auto tablas = LeerTablas(carpeta, tables::kTablasDeTrabajo);
  const Arbol arbol = Analizar(resultado);
  if (xmlSaveFile(destino.c_str(), arbol.get()) < 0) {
    throw Error("libxml2 no pudo guardar " + Nombre(destino));
  }
}

}  // namespace puentia::bench
