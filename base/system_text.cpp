/*
 * Turns a system errno value into a short Spanish phrase for a message; the listed codes get
 * lowercase phrases with no final period.
 */
#include <cerrno>
#include <cstring>

#include "base/base.h"

namespace puentia {

std::string SystemText(int error) {
  switch (error) {
    case ENOENT:
      return "no existe el archivo o la carpeta";
    case ENOTDIR:
      return "una parte de la ruta no es una carpeta";
    case EISDIR:
      return "es una carpeta, no un archivo";
    case EACCES:
    case EPERM:
      return "permiso denegado";
    case EROFS:
      return "el disco es de solo lectura";
    case ENOSPC:
      return "no queda espacio en el disco";
    case EDQUOT:
      return "se ha agotado la cuota de disco";
    case EFBIG:
      return "el archivo supera el tamaño que el sistema permite";
    case EIO:
      return "error de entrada/salida del disco";
    default:
      // Any other code gets strerror's text, in the C library's own wording and language.
      return std::strerror(error);
  }
}

}  // namespace puentia
