/*
 * Renders a field's type byte as text for messages.
 */
#include "tables/files.h"

namespace puentia::tables {

std::string TypeText(char type) {
  const auto byte = static_cast<unsigned char>(type);
  // Only bytes above a space print as themselves, so a space gives "0x20".
  if (byte > ' ' && byte < 0x7F) return std::string(1, type);
  static constexpr char kHex[] = "0123456789ABCDEF";
  return std::string("0x") + kHex[byte >> 4] + kHex[byte & 0x0F];
}

}  // namespace puentia::tables
