/*
 * Writes and reads the kept set's description and note of origin as text with one fact per line
 * and tab-separated fields, checksums table files, and moves a finished private folder into the
 * working folder as the next numbered kept set. Promote lists the working folder and finds the
 * highest set number. It moves the folder under the next free name, flushes the working folder,
 * then hands every set to Trim, which drops the oldest. ReadDescription reads the description
 * file, capped at a megabyte, and parses it with Descripcion::Read, which accepts all three header
 * versions.
 */
#include "tables/conjunto.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <utility>

#include "tables/carpeta.h"

namespace puentia::tables::conjunto {

namespace fs = std::filesystem;

namespace {

// The three headers have the same length, so Read can strip kHeaderV1.size() bytes whichever
// version it found.
constexpr std::string_view kHeaderV1 = "puentia-anterior 1\n";
constexpr std::string_view kHeaderV2 = "puentia-anterior 2\n";
constexpr std::string_view kHeaderV3 = "puentia-anterior 3\n";
constexpr std::size_t kMaxDescriptionBytes = 1 << 20;

// Splits at every tab, so "a\tb\t" gives "a", "b" and "", and an empty line gives one empty field;
// the result is never empty.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t tab; (tab = line.find('\t')) != std::string_view::npos;) {
    fields.push_back(line.substr(0, tab));
    line.remove_prefix(tab + 1);
  }
  fields.push_back(line);
  return fields;
}

// Succeeds only when the whole non-empty text is a number in range: "12x" and "" give nothing, and
// "-5" parses as a signed type but not as an unsigned one.
template <typename Number>
std::optional<Number> Parse(std::string_view text, int base = 10) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Sixteen lower-case hex digits, zero-padded (255 gives "00000000000000ff"); the seventeenth byte
// holds snprintf's terminator.
std::string Hex(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

// Rejects "", ".", ".." and any name holding a slash or a backslash.
bool PlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string_view::npos;
}

// Only bytes 'a' to 'z' change; windows-1252 letters such as 'ñ' are left as they are.
std::string UpperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Always writes the third version. The size, checksum and record count follow only for a table
// that existed and has a sum; an unknown count is "-", as in
// "T\tPROFT\t1\t1234\t00000000000000ff\t-".
std::string Descripcion::Write() const {
  std::string text(kHeaderV3);
  text += "fecha\t" + fecha + "\n";
  text += "documento\t" + documento + "\n";
  if (hasta) text += "hasta\t" + std::to_string(*hasta) + "\n";
  if (por_deshacer) text += "motivo\tdeshacer\n";
  for (const Tabla& t : tablas) {
    text += "T\t" + t.nombre + "\t" + (t.habia ? "1" : "0");
    if (t.habia && t.suma) {
      text += "\t" + std::to_string(t.suma->size) + "\t" + Hex(t.suma->checksum) + "\t" +
              (t.registros ? std::to_string(*t.registros) : std::string("-"));
    }
    text += "\n";
  }
  return text;
}

std::optional<Descripcion> Descripcion::Read(std::string_view text) {
  const bool v3 = text.starts_with(kHeaderV3);
  const bool v2 = v3 || text.starts_with(kHeaderV2);
  // The final newline guarantees that every line's find('\n') below succeeds.
  if ((!v2 && !text.starts_with(kHeaderV1)) || !text.ends_with('\n')) return std::nullopt;
  text.remove_prefix(kHeaderV1.size());
  Descripcion set;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::vector<std::string_view> f = Fields(text.substr(0, end));
    text.remove_prefix(end + 1);
    // A repeated fecha or documento line overwrites the earlier one.
    if (f.size() == 2 && f[0] == "fecha") {
      set.fecha = f[1];
    } else if (f.size() == 2 && f[0] == "documento") {
      set.documento = f[1];
    } else if (v3 && f.size() == 2 && f[0] == "hasta") {
      set.hasta = Parse<std::int64_t>(f[1]);
      if (!set.hasta) return std::nullopt;
    } else if (v3 && f.size() == 2 && f[0] == "motivo" && f[1] == "deshacer") {
      set.por_deshacer = true;
    } else if (f[0] == "T" && f.size() >= 3 && (f[2] == "0" || f[2] == "1") && PlainName(f[1])) {
      Tabla t{std::string(f[1]), f[2] == "1", std::nullopt, std::nullopt};
      if (f.size() == 6 && v2 && t.habia) {
        const auto size = Parse<std::uint64_t>(f[3]);
        const auto sum = Parse<std::uint64_t>(f[4], 16);
        if (!size || !sum) return std::nullopt;
        t.suma = FileSum{*size, *sum};
        if (f[5] != "-") {
          // "-" leaves registros empty; anything else must parse, or the whole description is
          // rejected.
          t.registros = Parse<std::size_t>(f[5]);
          if (!t.registros) return std::nullopt;
        }
      } else if (f.size() != 3) {
        return std::nullopt;
      }
      set.tablas.push_back(std::move(t));
    } else {
      return std::nullopt;
    }
  }
  return set;
}

}  // namespace puentia::tables::conjunto

namespace puentia::tables {

namespace {
constexpr std::string_view kHeaderOrigen = "puentia-origen 1\n";
}  // namespace

// The note of origin is written and read like a description, a line per fact.
std::string Origen::Write() const {
  std::string text(kHeaderOrigen);
  text += "fecha\t" + fecha + "\n";
  text += "documento\t" + documento + "\n";
  for (const Periodo& p : anteriores) {
    text += "vigencia\t" + std::to_string(p.desde) + "\t" + std::to_string(p.hasta) + "\n";
  }
  return text;
}

// Read the same way as a description: an unknown line, or a vigencia line whose two numbers do not
// parse, rejects the whole note, and periods are kept in file order.
std::optional<Origen> Origen::Read(std::string_view text) {
  if (!text.starts_with(kHeaderOrigen) || !text.ends_with('\n')) return std::nullopt;
  text.remove_prefix(kHeaderOrigen.size());
  Origen origen;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::vector<std::string_view> f = conjunto::Fields(text.substr(0, end));
    text.remove_prefix(end + 1);
    if (f.size() == 2 && f[0] == "fecha") {
      origen.fecha = f[1];
    } else if (f.size() == 2 && f[0] == "documento") {
      origen.documento = f[1];
    } else if (f.size() == 3 && f[0] == "vigencia") {
      const auto desde = conjunto::Parse<std::int64_t>(f[1]);
      const auto hasta = conjunto::Parse<std::int64_t>(f[2]);
      if (!desde || !hasta) return std::nullopt;
      origen.anteriores.push_back({*desde, *hasta});
    } else {
      return std::nullopt;
    }
  }
  return origen;
}

}  // namespace puentia::tables

namespace puentia::tables::conjunto {

// out is cleared first, so a failed read or a damaged file leaves nothing. A link or a folder
// under the description's name counts as no description.
Status ReadDescription(Env& env, const fs::path& folder, std::optional<Descripcion>& out) {
  out.reset();
  const fs::path file = folder / std::string(kArchivoDescripcion);
  EntryType type = EntryType::kMissing;
  if (Status s = env.TypeOf(file, Links::kKeep, type); !s.ok()) return s;
  if (type != EntryType::kFile) return Status::Ok();
  std::string text;
  if (Status s = ReadWholeFile(env, file, kMaxDescriptionBytes, text); !s.ok()) return s;
  out = Descripcion::Read(text);
  return Status::Ok();
}

namespace {

// 64-bit FNV-1a: enough to tell a table changed since it was kept.
constexpr std::uint64_t kBasis = 14695981039346656037ULL;

// FNV-1a over each byte: xor, then multiply. Because the state is passed in, hashing in chunks
// gives the same value as hashing the whole at once.
std::uint64_t Hash(std::uint64_t hash, std::string_view bytes) {
  constexpr std::uint64_t kPrime = 1099511628211ULL;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= kPrime;
  }
  return hash;
}

}  // namespace

FileSum SumOfBytes(std::string_view bytes) {
  return {bytes.size(), Hash(kBasis, bytes)};
}

// Reads up to the size taken at the start, a megabyte at a time; if a read gives nothing, the loop
// stops and the sum keeps that first size.
Status SumOf(File& file, FileSum& sum, std::optional<std::size_t>& records) {
  constexpr std::size_t kChunk = 1 << 20;    // read a megabyte at a time
  constexpr std::size_t kRecordCountAt = 4;  // the dBase header's record count, little-endian
  std::uint64_t size = 0;
  if (Status s = file.Size(size); !s.ok()) return s;
  std::uint64_t hash = kBasis;
  std::string chunk;
  records.reset();
  for (std::uint64_t at = 0; at < size; at += chunk.size()) {
    if (Status s = file.ReadAt(at, kChunk, chunk); !s.ok()) return s;
    if (chunk.empty()) break;
    // Only the first chunk holds the header. Bytes 4..7 are read high byte first, so 10 00 00 00
    // gives 16.
    if (at == 0 && chunk.size() >= kRecordCountAt + 4) {
      std::size_t n = 0;
      for (int i = 3; i >= 0; --i)
        n = n * 256 + static_cast<unsigned char>(chunk[kRecordCountAt + i]);
      records = n;
    }
    hash = Hash(hash, chunk);
  }
  sum = {size, hash};
  return Status::Ok();
}

// Sorting from newest to oldest (7, 5, 3) leaves the sets to drop at positions kConjuntosGuardados
// and on. The folder is removed only after its description is gone.
void Trim(Env& env, const fs::path& working,
          std::vector<std::pair<std::size_t, std::string>> sets) {
  // The newest sets stay. An old set loses its description first, so that what a failure leaves
  // is no set, which the next recovery removes.
  std::sort(sets.begin(), sets.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  for (std::size_t i = kConjuntosGuardados; i < sets.size(); ++i) {
    const fs::path old = working / PathOfName(sets[i].second);
    if (env.Remove(old / std::string(kArchivoDescripcion)).ok()) env.RemoveFolder(old);
  }
}

Status Promote(Env& env, const fs::path& working, const fs::path& folder, fs::path* moved_to) {
  std::vector<std::string> names;
  if (Status s = env.List(working, names); !s.ok()) return s;
  std::vector<std::pair<std::size_t, std::string>> sets;
  // next ends one past the highest number under any entry named as a set, links and files
  // included, so the new name never takes theirs.
  std::size_t next = 1;
  for (const std::string& name : names) {
    const auto n = KeptSetNumber(name);
    if (!n) continue;
    next = std::max(next, *n + 1);
    // Only a set's own folder is ever trimmed: a link or a file under a set's name is left
    // alone, and nothing it points to is touched.
    EntryType type = EntryType::kMissing;
    if (Status s = env.TypeOf(working / PathOfName(name), Links::kKeep, type); !s.ok()) return s;
    if (type == EntryType::kFolder) sets.emplace_back(*n, name);
  }

  // Another run may be making a set at the same moment: a name taken meanwhile means the next.
  Status moved(Cause::kExists);
  std::string made;
  fs::path target;
  // Up to three names are tried. Any failure other than kNotFound moves on to the next name;
  // kNotFound stops, because another run has already moved the folder.
  for (int attempt = 0; attempt < 3; ++attempt, ++next) {
    made = KeptSetName(next);
    target = working / made;
    EntryType type = EntryType::kMissing;
    if (Status s = env.TypeOf(target, Links::kKeep, type); !s.ok()) return s;
    if (type != EntryType::kMissing) continue;
    moved = env.Replace(folder, target);
    if (moved.ok() || moved.cause() == Cause::kNotFound) break;
  }
  if (!moved.ok()) return moved;
  // Where the folder now is, told without allocating: the caller may be out of memory.
  if (moved_to != nullptr) *moved_to = std::move(target);
  if (Status s = env.FlushFolder(working); !s.ok()) return s;
  // The liveness file comes along, and stays: no run's recovery looks inside a kept set.
  sets.emplace_back(next, made);
  // The new set is passed in too, so it counts among those kept.
  Trim(env, working, sets);
  return Status::Ok();
}

}  // namespace puentia::tables::conjunto
