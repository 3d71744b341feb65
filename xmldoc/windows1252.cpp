#include "xmldoc/windows1252.h"

#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/xmlversion.h>

#ifndef LIBXML_ICONV_ENABLED
#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>

#include "base/base.h"
#endif

namespace puentia::xmldoc {

#ifdef LIBXML_ICONV_ENABLED

void EnsureWindows1252() {}

#else

namespace {

// windows-1252 bytes to UTF-8: as many whole characters as `out` holds.
int FromWindows1252(unsigned char* out, int* outlen, const unsigned char* in, int* inlen) {
  int read = 0;
  int written = 0;
  while (read < *inlen) {
    // A byte takes at most three UTF-8 bytes: convert what surely fits, all at once.
    const int room = (*outlen - written) / 3;
    const int step = std::min(*inlen - read, std::max(room, 1));
    const std::string utf8 =
        Utf8FromCp1252(std::string_view(reinterpret_cast<const char*>(in + read), step));
    if (written + static_cast<int>(utf8.size()) > *outlen) break;  // one character, too long
    std::copy(utf8.begin(), utf8.end(), out + written);
    written += static_cast<int>(utf8.size());
    read += step;
  }
  *inlen = read;
  *outlen = written;
  return written;
}

// The length of the UTF-8 sequence a lead byte starts; 0 for a byte that starts none.
int SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

// Whether windows-1252 leaves `byte` undefined. Read, such a byte is the C1 control of the same
// value, as Windows reads it; written, the control goes out as a character reference, as iconv
// writes it, so that a document saved here is byte for byte the one saved on Linux.
bool Undefined(unsigned char byte) {
  return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

// UTF-8 to windows-1252. A character the page lacks stops the conversion with -2 and `*inlen` at
// it: libxml2 then writes it as a character reference (&#937;) and goes on, as it does with
// iconv.
int ToWindows1252(unsigned char* out, int* outlen, const unsigned char* in, int* inlen) {
  int read = 0;
  int written = 0;
  int result = 0;
  while (read < *inlen && written < *outlen) {
    const int length = SequenceLength(in[read]);
    if (length == 0) {
      result = -2;
      break;
    }
    if (read + length > *inlen) break;  // the rest of the character comes with the next call
    if (length == 1) {
      out[written++] = in[read++];
      continue;
    }
    const std::string byte =
        Cp1252FromUtf8(std::string_view(reinterpret_cast<const char*>(in + read), length));
    if (byte.size() != 1 || byte == "?" || Undefined(static_cast<unsigned char>(byte[0]))) {
      result = -2;
      break;
    }
    out[written++] = static_cast<unsigned char>(byte[0]);
    read += length;
  }
  *inlen = read;
  *outlen = written;
  return result == 0 ? written : result;
}

}  // namespace

void EnsureWindows1252() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    // Each handler is registered with libxml2 and lives as long as the program.
    for (const char* name : {"windows-1252", "cp1252"}) {
      xmlNewCharEncodingHandler(name, &FromWindows1252, &ToWindows1252);
    }
  });
}

#endif

}  // namespace puentia::xmldoc
