#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "base/env.h"
#include "tables/dbf_format.h"
#include "tables/files.h"
#include "tables/tables.h"

namespace puentia::tables {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxFieldName = dbf::kNameSize - 1;  // a NUL ends the name
constexpr std::size_t kMaxStringWidth = 254;
constexpr int kIntegerWidth = 11;
constexpr int kFloatWidth = 20;
constexpr int kFloatDecimals = 4;
// Records posted to a table are kept in blocks of about this many bytes.
constexpr std::size_t kBlockBytes = 64 * 1024;
// A table is read whole, but never more than its header declares plus this margin (the end byte,
// and whatever a writer leaves after it): a damaged count cannot make us read a huge file.
constexpr std::size_t kReadMargin = 4096;
// The largest table read at all: a school's tables are a few megabytes, the largest timetable a
// few hundred.
constexpr std::uint64_t kMaxTableBytes = std::uint64_t{1} << 30;
// A code-page file holds a page's name: "850", "UTF-8". Anything longer is no such file, and
// messages show no more of it than this.
constexpr std::size_t kMaxCodePageFileBytes = 256;
constexpr std::size_t kMaxCodePageShown = 40;

std::string Describe(const std::string& name, const fs::path& path) {
  return "la tabla " + NameText(name) + " (" + PathText(path) + ")";
}

std::uint64_t BigEndian(std::string_view bytes) {
  std::uint64_t value = 0;
  for (char c : bytes) value = (value << 8) | static_cast<unsigned char>(c);
  return value;
}

std::uint64_t LittleEndian(std::string_view bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = bytes.size(); i > 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[i - 1]);
  }
  return value;
}

bool AllZeroBytes(std::string_view bytes) {
  return bytes.find_first_not_of('\0') == bytes.npos;
}

// A field name's length and first eight bytes: equal names have equal keys, and names of up to
// eight bytes are equal when their keys are.
struct NameKey {
  std::size_t size = std::string_view::npos;  // no name has this key
  std::uint64_t head = 0;
  bool operator==(const NameKey&) const = default;
};

NameKey KeyOf(std::string_view name) {
  NameKey key{name.size(), 0};
  std::memcpy(&key.head, name.data(), std::min(name.size(), sizeof key.head));
  return key;
}

}  // namespace

struct Table::Impl {
  std::string name;
  std::string label;  // "la tabla "PROFT" ("/ruta/PROFT.DBF")", for messages
  Env* env = nullptr;
  std::unique_ptr<File> file;
  bool writable = false;
  dbf::Layout layout;
  std::string data;              // the header and the records the file held, without the end byte
  std::size_t stored_count = 0;  // records in `data`
  // The records posted since opening, `block_records` to a block: a growing table is never
  // copied into a larger buffer, and its memory is touched once.
  std::vector<std::string> blocks;
  std::size_t block_records = 1;
  std::size_t live_count = 0;
  std::size_t position = 0;  // index of the current record; record_count when past the end
  bool filter_set = false;
  bool filtered = false;
  std::size_t filter_field = 0;
  std::string filter_text;
  bool appending = false;
  std::string pending;  // the record between Append and Post
  std::string blank;    // a new record before any field is set
  // Per field, its name's exact spelling in brief, for the quick look-up; a field that an
  // earlier one hides (same name without regard to case) has none, as a name never finds it.
  std::vector<NameKey> exact_names;
  mutable std::size_t last_found = 0;  // where FieldNamed found a field last: only a hint
  bool posted = false;                 // records posted since the file was last written

  // The label as the subject of a sentence: "La tabla ...".
  std::string Subject() const {
    std::string subject = label;
    subject.front() = 'L';
    return subject;
  }

  std::string_view Record(std::size_t index) const {
    if (index < stored_count) {
      return std::string_view(data).substr(layout.header_length + index * layout.record_length,
                                           layout.record_length);
    }
    const std::size_t new_index = index - stored_count;
    return std::string_view(blocks[new_index / block_records])
        .substr((new_index % block_records) * layout.record_length, layout.record_length);
  }

  bool Deleted(std::size_t index) const { return Record(index).front() == dbf::kDeletedRecord; }

  // dBase 7 binary numbers are big-endian with the sign bit flipped; FoxPro's are plain
  // little-endian two's complement.
  bool IsBinaryInteger(const dbf::Field& field) const {
    return field.type == 'I' || (field.type == '+' && layout.family == dbf::Family::kDbase7);
  }
  bool IsBinaryDouble(const dbf::Field& field) const {
    return (field.type == 'O' && layout.family == dbf::Family::kDbase7) ||
           (field.type == 'B' && layout.family == dbf::Family::kFoxPro &&
            layout.version != dbf::kVersionFoxPro2Memo);
  }
  bool IsNumeric(const dbf::Field& field) const { return field.type == 'N' || field.type == 'F'; }

  // A dBase 7 binary field of zero bytes was never written; it reads as blank.
  bool BinaryBlank(std::string_view raw) const {
    return layout.family == dbf::Family::kDbase7 && AllZeroBytes(raw);
  }

  long long BinaryInteger(std::string_view raw) const {
    std::uint32_t bits = 0;
    if (layout.family == dbf::Family::kDbase7) {
      bits = static_cast<std::uint32_t>(BigEndian(raw)) ^ 0x80000000u;
    } else {
      bits = static_cast<std::uint32_t>(LittleEndian(raw));
    }
    return static_cast<std::int32_t>(bits);
  }

  double BinaryDouble(std::string_view raw) const {
    std::uint64_t bits = 0;
    if (layout.family == dbf::Family::kDbase7) {
      // Ordered so that the bytes sort like the numbers: positives have the sign bit set,
      // negatives are stored with every bit inverted.
      bits = BigEndian(raw);
      bits = (bits & 0x8000000000000000ull) ? bits & 0x7FFFFFFFFFFFFFFFull : ~bits;
    } else {
      bits = LittleEndian(raw);
    }
    return std::bit_cast<double>(bits);
  }

  void PutBinaryInteger(const dbf::Field& field, std::int32_t value) {
    auto bits = static_cast<std::uint32_t>(value);
    char* out = pending.data() + field.offset;
    if (layout.family == dbf::Family::kDbase7) {
      bits ^= 0x80000000u;
      for (int i = 3; i >= 0; --i, bits >>= 8) out[i] = static_cast<char>(bits & 0xFF);
    } else {
      for (int i = 0; i < 4; ++i, bits >>= 8) out[i] = static_cast<char>(bits & 0xFF);
    }
  }

  std::string RecordText() const {
    return appending ? std::string("registro nuevo") : "registro " + std::to_string(position + 1);
  }

  std::string FieldText(const dbf::Field& field) const { return NameText(field.name); }

  // "El campo "DIA" del registro 3 de la tabla "SOLUC" ("/ruta/SOLUC.DBF")"
  std::string Where(const dbf::Field& field) const {
    return "El campo " + FieldText(field) + " del " + RecordText() + " de " + label;
  }

  void RequireOpen() const {
    if (!file) Closed();
  }

  [[noreturn, gnu::noinline]] void Closed() const {
    throw Error(ErrorKind::Incoherente, Subject() + " está cerrada");
  }

  // Called once the layout is known.
  void PrepareFields() {
    const std::vector<dbf::Field>& fields = layout.fields;
    exact_names.clear();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      bool hidden = false;
      for (std::size_t j = 0; j < i && !hidden; ++j) {
        hidden = EqualsIgnoreCase1252(fields[j].name, fields[i].name);
      }
      exact_names.push_back(hidden ? NameKey{} : KeyOf(fields[i].name));
    }
    block_records =
        std::max<std::size_t>(1, kBlockBytes / std::max<std::size_t>(1, layout.record_length));
    blank.assign(layout.record_length, ' ');
    blank[0] = dbf::kLiveRecord;
    // Binary fields start as zero bytes, which both families read as blank or 0.
    for (const dbf::Field& field : fields) {
      if (IsBinaryInteger(field) || IsBinaryDouble(field)) {
        blank.replace(field.offset, field.length, field.length, '\0');
      }
    }
  }

  const dbf::Field& FieldNamed(std::string_view field_name) const {
    // Callers mostly spell a name as the table does: that is found without case folding or
    // comparing texts, field after field of every record.
    // A record is mostly filled or read field after field: the search starts after the field
    // found last.
    const NameKey key = KeyOf(field_name);
    const std::size_t count = exact_names.size();
    for (std::size_t k = 0, i = last_found + 1; k < count; ++k, ++i) {
      if (i >= count) i = 0;
      if (exact_names[i] == key &&
          (key.size <= sizeof key.head || layout.fields[i].name == field_name)) {
        last_found = i;
        return layout.fields[i];
      }
    }
    return FieldNamedIgnoringCase(field_name);
  }

  // Out of line, so that the quick look-up above stays small.
  [[gnu::noinline]] const dbf::Field& FieldNamedIgnoringCase(std::string_view field_name) const {
    for (const dbf::Field& field : layout.fields) {
      if (EqualsIgnoreCase1252(field.name, field_name)) return field;
    }
    throw Error(ErrorKind::NoExiste, Subject() + " no tiene el campo " + Quoted(field_name));
  }

  std::string_view Current() const {
    RequireOpen();
    if (appending) return pending;
    if (position >= layout.record_count) {
      throw Error(ErrorKind::Incoherente,
                  Subject() + " no tiene registro actual: el recorrido ha pasado del último");
    }
    return Record(position);
  }

  std::string Text(const dbf::Field& field, std::string_view record) const {
    const std::string_view raw = record.substr(field.offset, field.length);
    if (IsNumeric(field)) {
      const std::string_view trimmed = dbf::TrimPadding(raw);
      if (trimmed.empty()) return {};
      // Text that is no number ("****" for an overflow) reads as it stands.
      return dbf::PlainDecimal(trimmed).value_or(std::string(trimmed));
    }
    if (IsBinaryInteger(field)) {
      return BinaryBlank(raw) ? std::string() : std::to_string(BinaryInteger(raw));
    }
    if (IsBinaryDouble(field)) {
      if (BinaryBlank(raw)) return {};
      const double value = BinaryDouble(raw);
      return std::isfinite(value) ? dbf::DoubleText(value) : std::string();
    }
    switch (field.type) {
      case 'C':
      case 'D':
      case 'L':
        return TextIn1252(dbf::TrimTrailingPadding(raw));
      default:
        throw Error(ErrorKind::DatoIlegible, Subject() + ": el campo " + FieldText(field) +
                                                 " es de tipo " + TypeText(field.type) +
                                                 ", que este programa no lee.");
    }
  }

  bool InWindowsAnsi() const { return layout.code_page == dbf::kWindowsAnsiCodePage; }

  std::string TextIn1252(std::string_view text) const {
    if (InWindowsAnsi()) return std::string(text);
    std::size_t replaced = 0;
    return Cp1252FromCodePage(text, layout.code_page, replaced);
  }

  bool Visible(std::size_t index) const {
    if (Deleted(index)) return false;
    if (!filtered || !filter_set) return true;
    const dbf::Field& field = layout.fields[filter_field];
    const std::string_view record = Record(index);
    if (field.type == 'C' && InWindowsAnsi()) {
      return dbf::TrimTrailingPadding(record.substr(field.offset, field.length)) == filter_text;
    }
    return Text(field, record) == filter_text;
  }

  void SeekVisible() {
    while (position < layout.record_count && !Visible(position)) ++position;
  }

  const dbf::Field& Editable(std::string_view field_name) const {
    RequireOpen();
    const dbf::Field& field = FieldNamed(field_name);
    if (!appending) NotAppending(field);
    return field;
  }

  [[noreturn, gnu::noinline]] void NotAppending(const dbf::Field& field) const {
    throw Error(ErrorKind::Incoherente,
                Subject() + ": no hay un registro nuevo en el que escribir el campo " +
                    FieldText(field) + ".");
  }

  void PutText(const dbf::Field& field, std::string_view text) {
    const std::size_t kept = std::min(text.size(), field.length);
    char* out = pending.data() + field.offset;
    text.copy(out, kept);
    std::fill(out + kept, out + field.length, ' ');
  }

  void PutNumber(const dbf::Field& field, const std::string& text) {
    if (text.size() > field.length) {
      throw Error(ErrorKind::DemasiadoGrande, Where(field) + " mide " +
                                                  std::to_string(field.length) +
                                                  " posiciones y no cabe el número " + text + ".");
    }
    // Right-aligned, as dBase keeps numbers.
    const std::size_t blanks = field.length - text.size();
    char* out = pending.data() + field.offset;
    std::fill(out, out + blanks, ' ');
    text.copy(out + blanks, text.size());
  }

  void PutDouble(const dbf::Field& field, double value) {
    const auto text = dbf::FixedText(value, field.decimals);
    if (!text) {
      throw Error(ErrorKind::DatoIlegible,
                  Where(field) + " no admite un valor que no es un número finito");
    }
    PutNumber(field, *text);
  }

  void PutInteger(const dbf::Field& field, long long value) {
    std::string text = std::to_string(value);
    // Appending the zeros keeps every digit of a large integer, which a double would round.
    if (field.decimals > 0) {
      text += '.';
      text.append(static_cast<std::size_t>(field.decimals), '0');
    }
    PutNumber(field, text);
  }

  void PutCheckedBinary(const dbf::Field& field, long long value) {
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
      throw Error(ErrorKind::DemasiadoGrande,
                  Where(field) + " guarda enteros de 32 bits y no cabe el número " +
                      std::to_string(value) + ".");
    }
    PutBinaryInteger(field, static_cast<std::int32_t>(value));
  }

  [[noreturn]] void Unwritable(const dbf::Field& field) const {
    throw Error(ErrorKind::Incoherente, Where(field) + " es de tipo " + std::string(1, field.type) +
                                            ", en el que este programa no escribe.");
  }

  void WriteTo(File& out) {
    const Env::Date today = env->Today();
    // The header is the start of `data`.
    dbf::StampHeader(data, layout.record_count, today.year, today.month, today.day);
    std::vector<std::string_view> pieces = {data};
    pieces.insert(pieces.end(), blocks.begin(), blocks.end());
    pieces.push_back(std::string_view(&dbf::kEndOfFile, 1));
    if (Status s = out.WriteAll(pieces); !s.ok())
      throw ErrorFrom("No se pudo escribir " + label, s);
    posted = false;
  }

  void Lock(Access access) {
    const Status s = file->TryLock(access == Access::Exclusive);
    if (s.cause() == Cause::kInUse) {
      throw Error(ErrorKind::EnUso, Subject() + " está en uso por otro programa.");
    }
    if (!s.ok()) throw ErrorFrom("No se pudo bloquear " + label, s);
  }

  // A header that names no language driver leaves the page to a code-page file beside the table
  // ("SOLUC.cpg", the name matched without regard to case), as GDAL writes one for a table in
  // the DOS page 850. Without one the table is windows-1252. A file that names
  // a page not known here is refused: reading the texts in a page they are not in would give
  // other letters, and codes that silently match nothing.
  void ReadCodePageFile(const fs::path& table_file) {
    const fs::path folder = table_file.has_parent_path() ? table_file.parent_path() : fs::path(".");
    std::vector<std::string> names;
    if (Status s = env->List(folder, names); !s.ok()) {
      throw ErrorFrom("No se pudo buscar la página de códigos de " + label, s);
    }
    const std::vector<std::string> found =
        MatchesIgnoringCase(names, NameOfPath(table_file.stem()) + ".cpg");
    if (found.empty()) return;
    const fs::path cpg = folder / PathOfName(found.front());
    const auto refuse = [&](const std::string& what) {
      return Error(ErrorKind::DatoIlegible,
                   Subject() +
                       " no dice en su cabecera en qué página de códigos está, y su "
                       "archivo " +
                       PathText(cpg) + " " + what +
                       ". Escriba en ese archivo la página de la tabla (por ejemplo 850 o 1252), "
                       "o bórrelo si la tabla está en windows-1252.");
    };
    std::string content;
    const Status s = ReadWholeFile(*env, cpg, kMaxCodePageFileBytes, content);
    if (s.cause() == Cause::kNotFound) return;  // gone since the folder was listed
    if (s.cause() == Cause::kTooLarge) {
      throw refuse("ocupa más de " + std::to_string(kMaxCodePageFileBytes) +
                   " bytes, y solo debería decir el nombre de una página");
    }
    if (!s.ok()) {
      throw ErrorFrom("No se pudo leer la página de códigos de " + label + " en " + PathText(cpg),
                      s);
    }
    const std::string_view said = TrimControls(content);
    if (said.empty()) return;
    const std::optional<int> page = dbf::CodePageOfCpg(said);
    if (!page) {
      throw refuse("dice " + NameText(said.substr(0, kMaxCodePageShown)) +
                   ", que no es ninguna página que este programa conozca");
    }
    layout.code_page = *page;
  }

  // The file's bytes, as far as its header says they go: the header, the records it declares and
  // a margin. A file shorter than its header says is read whole, for ReadLayout to name the damage.
  void ReadBounded() {
    std::uint64_t size = 0;
    if (Status s = file->Size(size); !s.ok()) throw ErrorFrom("No se pudo leer " + label, s);
    std::string head;
    if (Status s = file->ReadAt(0, dbf::kFileHeaderSize, head); !s.ok()) {
      throw ErrorFrom("No se pudo leer " + label, s);
    }
    std::uint64_t wanted = size;
    if (head.size() == dbf::kFileHeaderSize) {
      wanted = std::min(size, dbf::DeclaredSize(head) + kReadMargin);
    }
    if (wanted > kMaxTableBytes) {
      constexpr std::uint64_t kMiB = 1 << 20;
      throw Error(ErrorKind::DemasiadoGrande,
                  Subject() + " ocupa " + std::to_string((wanted + kMiB - 1) / kMiB) +
                      " MB, más de los " + std::to_string(kMaxTableBytes / kMiB) +
                      " MB que se leen");
    }
    if (Status s = file->ReadAt(0, static_cast<std::size_t>(wanted), data); !s.ok()) {
      throw ErrorFrom("No se pudo leer " + label, s);
    }
  }
};

Table::Table(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Table::Table(Table&&) noexcept = default;
Table& Table::operator=(Table&&) noexcept = default;
Table::~Table() = default;

Table Table::Open(const fs::path& file, Access access, Env& env) {
  auto impl = std::make_unique<Impl>();
  impl->env = &env;
  impl->name = NameOfPath(file.stem());
  impl->label = Describe(impl->name, file);

  Status opened = env.Open(file, OpenMode::kReadWrite, impl->file);
  impl->writable = opened.ok();
  // On Windows another program holding the table may let others read it but not write it: the
  // opening is then refused as "in use", and reading is still allowed.
  if (opened.cause() == Cause::kDenied || opened.cause() == Cause::kReadOnly ||
      opened.cause() == Cause::kInUse) {
    opened = env.Open(file, OpenMode::kRead, impl->file);
  }
  if (opened.cause() == Cause::kNotFound || opened.cause() == Cause::kNotAFolder) {
    throw Error(ErrorKind::NoExiste, "No existe la tabla " + NameText(impl->name) +
                                         ": falta el archivo " + PathText(file));
  }
  // Windows refuses the opening itself to a program that would not share the file as its holder
  // does: the same conflict as a lock that cannot be taken.
  if (opened.cause() == Cause::kInUse) {
    throw Error(ErrorKind::EnUso, impl->Subject() + " está en uso por otro programa.");
  }
  if (!opened.ok()) throw ErrorFrom("No se pudo abrir " + impl->label, opened);
  impl->Lock(access);
  impl->ReadBounded();
  impl->layout = dbf::ReadLayout(impl->data, impl->Subject());
  if (impl->layout.language_driver == dbf::kNoLanguageDriver) impl->ReadCodePageFile(file);
  // What lies after the last record (the end byte, leftovers) is not ours to keep.
  impl->data.resize(impl->layout.header_length +
                    impl->layout.record_count * impl->layout.record_length);
  impl->stored_count = impl->layout.record_count;
  impl->PrepareFields();
  for (std::size_t i = 0; i < impl->layout.record_count; ++i) {
    if (!impl->Deleted(i)) ++impl->live_count;
  }
  Table table(std::move(impl));
  table.First();
  return table;
}

Table Table::Create(const fs::path& file, std::span<const FieldDef> fields, Access access,
                    Env& env) {
  auto impl = std::make_unique<Impl>();
  impl->env = &env;
  impl->name = NameOfPath(file.stem());
  impl->label = Describe(impl->name, file);
  const auto refuse = [&impl](const std::string& why, ErrorKind kind = ErrorKind::Incoherente) {
    return Error(kind, "No se pudo crear " + impl->label + ": " + why);
  };

  if (fields.empty()) throw refuse("no tiene campos");
  // Both lengths are 16-bit fields of the header: past them it would describe another table.
  if (fields.size() > dbf::kMaxNewFields) {
    throw refuse("tiene " + std::to_string(fields.size()) +
                     " campos y una tabla dBase admite como mucho " +
                     std::to_string(dbf::kMaxNewFields),
                 ErrorKind::DemasiadoGrande);
  }
  std::size_t offset = dbf::kFirstFieldOffset;
  for (const FieldDef& def : fields) {
    const std::string which = "el campo " + Quoted(def.name);
    if (def.name.empty() || def.name.size() > kMaxFieldName ||
        def.name.find('\0') != def.name.npos) {
      throw refuse(which + " no tiene un nombre de 1 a 10 caracteres");
    }
    for (const dbf::Field& earlier : impl->layout.fields) {
      if (EqualsIgnoreCase1252(earlier.name, def.name)) throw refuse(which + " está repetido");
    }
    dbf::Field field;
    field.name = def.name;
    field.offset = offset;
    switch (def.type) {
      case FieldType::String:
        if (def.width < 1 || static_cast<std::size_t>(def.width) > kMaxStringWidth) {
          throw refuse(which + " tiene una anchura de " + std::to_string(def.width) +
                       " (debe estar entre 1 y 254)");
        }
        field.type = 'C';
        field.length = static_cast<std::size_t>(def.width);
        break;
      case FieldType::Integer:
        field.type = 'N';
        field.length = kIntegerWidth;
        break;
      case FieldType::Float:
        field.type = 'N';
        field.length = kFloatWidth;
        field.decimals = kFloatDecimals;
        break;
    }
    offset += field.length;
    impl->layout.fields.push_back(std::move(field));
  }
  if (offset > dbf::kMaxRecordLength) {
    throw refuse("cada registro mediría " + std::to_string(offset) +
                     " bytes y una tabla dBase los admite de " +
                     std::to_string(dbf::kMaxRecordLength) + " como mucho",
                 ErrorKind::DemasiadoGrande);
  }
  impl->layout.record_length = offset;
  impl->data = dbf::NewHeader(impl->layout.fields, offset);
  impl->layout.header_length = impl->data.size();
  impl->PrepareFields();

  // Not truncated on opening: a file someone else holds must stay as it is.
  if (Status s = env.Open(file, OpenMode::kCreate, impl->file); !s.ok()) {
    throw ErrorFrom("No se pudo crear " + impl->label, s);
  }
  impl->writable = true;
  impl->Lock(Access::Exclusive);
  impl->WriteTo(*impl->file);
  if (access == Access::Shared) impl->Lock(Access::Shared);
  return Table(std::move(impl));
}

const std::string& Table::Name() const {
  return impl_->name;
}

bool Table::HasField(std::string_view field) const {
  for (const dbf::Field& f : impl_->layout.fields) {
    if (EqualsIgnoreCase1252(f.name, field)) return true;
  }
  return false;
}

std::vector<std::string> Table::FieldNames() const {
  std::vector<std::string> names;
  for (const dbf::Field& f : impl_->layout.fields) names.push_back(f.name);
  return names;
}

void Table::First() {
  impl_->appending = false;
  impl_->position = 0;
  impl_->SeekVisible();
}

void Table::Next() {
  impl_->appending = false;
  if (impl_->position < impl_->layout.record_count) {
    ++impl_->position;
    impl_->SeekVisible();
  }
}

bool Table::Eof() const {
  return impl_->position >= impl_->layout.record_count;
}

std::size_t Table::RecordCount() const {
  return impl_->live_count;
}

std::size_t Table::RecordNumber() const {
  return Eof() ? 0 : impl_->position + 1;
}

void Table::Go(std::size_t number) {
  Impl& impl = *impl_;
  impl.appending = false;
  if (number == 0 || number > impl.layout.record_count || !impl.Visible(number - 1)) {
    throw Error(ErrorKind::Incoherente,
                impl.Subject() + " no tiene el registro " + std::to_string(number) + ".");
  }
  impl.position = number - 1;
}

std::string Table::AsString(std::string_view field) const {
  const dbf::Field& f = impl_->FieldNamed(field);
  return impl_->Text(f, impl_->Current());
}

long long Table::AsInteger(std::string_view field) const {
  const Impl& impl = *impl_;
  const dbf::Field& f = impl.FieldNamed(field);
  const std::string_view record = impl.Current();
  if (impl.IsBinaryInteger(f)) {
    const std::string_view raw = record.substr(f.offset, f.length);
    return impl.BinaryBlank(raw) ? 0 : impl.BinaryInteger(raw);
  }
  const std::string text = impl.Text(f, record);
  const std::string_view trimmed = dbf::TrimPadding(text);
  if (trimmed.empty()) return 0;
  const auto value = dbf::ParseInteger(trimmed);
  if (!value) {
    throw Error(ErrorKind::DatoIlegible,
                impl.Where(f) + " no contiene un número entero válido: " + Quoted(text));
  }
  return *value;
}

int Table::CodePage() const {
  return impl_->layout.code_page;
}

std::optional<std::string> Table::UnrepresentableText(std::string_view field) const {
  const Impl& impl = *impl_;
  const dbf::Field& f = impl.FieldNamed(field);
  const std::string_view record = impl.Current();
  if (impl.InWindowsAnsi() || f.type != 'C') return std::nullopt;
  const std::string_view raw = dbf::TrimTrailingPadding(record.substr(f.offset, f.length));
  std::size_t replaced = 0;
  Cp1252FromCodePage(raw, impl.layout.code_page, replaced);
  if (replaced == 0) return std::nullopt;
  return Utf8FromCodePage(raw, impl.layout.code_page);
}

void Table::RequireField(std::string_view field) const {
  impl_->FieldNamed(field);
}

double Table::AsFloat(std::string_view field) const {
  const Impl& impl = *impl_;
  const dbf::Field& f = impl.FieldNamed(field);
  const std::string_view record = impl.Current();
  if (impl.IsBinaryInteger(f) || impl.IsBinaryDouble(f)) {
    const std::string_view raw = record.substr(f.offset, f.length);
    if (impl.BinaryBlank(raw)) return 0;
    return impl.IsBinaryInteger(f) ? static_cast<double>(impl.BinaryInteger(raw))
                                   : impl.BinaryDouble(raw);
  }
  const std::string text = impl.Text(f, record);
  const std::string_view trimmed = dbf::TrimPadding(text);
  if (trimmed.empty()) return 0;
  const auto value = dbf::ParseDouble(trimmed);
  if (!value) {
    throw Error(ErrorKind::DatoIlegible,
                impl.Where(f) + " no contiene un número válido: " + Quoted(text));
  }
  return *value;
}

void Table::SetFilter(std::string_view expression) {
  Impl& impl = *impl_;
  const auto malformed = [&] {
    return Error(ErrorKind::Incoherente, "El filtro " + Quoted(expression) + " de " + impl.label +
                                             " no tiene la forma CAMPO= 'texto'.");
  };
  std::size_t at = 0;
  const auto skip_blanks = [&] {
    while (at < expression.size() && expression[at] == ' ') ++at;
  };
  skip_blanks();
  const std::size_t name_begin = at;
  while (at < expression.size() && expression[at] != '=' && expression[at] != ' ' &&
         expression[at] != '\'') {
    ++at;
  }
  const std::string_view field_name = expression.substr(name_begin, at - name_begin);
  skip_blanks();
  if (field_name.empty() || at >= expression.size() || expression[at] != '=') throw malformed();
  ++at;
  skip_blanks();
  if (at >= expression.size() || expression[at] != '\'') throw malformed();
  ++at;
  std::string text;
  bool closed = false;
  while (at < expression.size()) {
    const char c = expression[at++];
    if (c != '\'') {
      text += c;
    } else if (at < expression.size() && expression[at] == '\'') {
      text += '\'';
      ++at;
    } else {
      closed = true;
      break;
    }
  }
  skip_blanks();
  if (!closed || at != expression.size()) throw malformed();

  const dbf::Field& field = impl.FieldNamed(field_name);
  impl.filter_field = static_cast<std::size_t>(&field - impl.layout.fields.data());
  impl.filter_text = std::move(text);
  impl.filter_set = true;
  First();
}

void Table::SetFiltered(bool on) {
  impl_->filtered = on;
  First();
}

void Table::Append() {
  Impl& impl = *impl_;
  impl.RequireOpen();
  if (!impl.writable)
    throw Error(ErrorKind::Sistema,
                impl.Subject() + " es de solo lectura: no admite registros nuevos");
  // Our texts are windows-1252: in a table of another page they would read as other letters.
  if (!impl.InWindowsAnsi()) {
    throw Error(ErrorKind::Incoherente,
                impl.Subject() + " está en la página de códigos " +
                    std::to_string(impl.layout.code_page) +
                    " y este programa solo añade registros a tablas en windows-1252");
  }
  impl.pending = impl.blank;
  impl.appending = true;
}

void Table::SetString(std::string_view field, std::string_view text) {
  Impl& impl = *impl_;
  const dbf::Field& f = impl.Editable(field);
  if (f.type == 'C') return impl.PutText(f, text);
  const std::string_view trimmed = dbf::TrimPadding(text);
  if (impl.IsNumeric(f) || impl.IsBinaryInteger(f)) {
    if (trimmed.empty()) {
      if (impl.IsNumeric(f))
        impl.PutNumber(f, "");
      else
        impl.PutCheckedBinary(f, 0);
      return;
    }
    if (const auto whole = dbf::ParseInteger(trimmed)) {
      return impl.IsNumeric(f) ? impl.PutInteger(f, *whole) : impl.PutCheckedBinary(f, *whole);
    }
    if (const auto value = dbf::ParseDouble(trimmed); value && impl.IsNumeric(f)) {
      return impl.PutDouble(f, *value);
    }
    throw Error(ErrorKind::DatoIlegible,
                impl.Where(f) + " es numérico y no admite el texto " + Quoted(text));
  }
  impl.Unwritable(f);
}

void Table::SetFloat(std::string_view field, double value) {
  Impl& impl = *impl_;
  const dbf::Field& f = impl.Editable(field);
  if (f.type == 'C') {
    if (!std::isfinite(value))
      throw Error(ErrorKind::DatoIlegible,
                  impl.Where(f) + " no admite un valor que no es un número finito");
    return impl.PutText(f, dbf::DoubleText(value));
  }
  if (impl.IsNumeric(f)) return impl.PutDouble(f, value);
  impl.Unwritable(f);
}

void Table::SetInteger(std::string_view field, long long value) {
  Impl& impl = *impl_;
  const dbf::Field& f = impl.Editable(field);
  if (f.type == 'C') return impl.PutText(f, std::to_string(value));
  if (impl.IsNumeric(f)) return impl.PutInteger(f, value);
  if (impl.IsBinaryInteger(f)) return impl.PutCheckedBinary(f, value);
  impl.Unwritable(f);
}

void Table::Post() {
  Impl& impl = *impl_;
  impl.RequireOpen();
  if (!impl.appending) {
    throw Error(ErrorKind::Incoherente, impl.Subject() + ": no hay un registro nuevo que guardar");
  }
  if (impl.layout.record_count >= std::numeric_limits<std::uint32_t>::max()) {
    throw Error(ErrorKind::DemasiadoGrande, impl.Subject() + " no admite más registros");
  }
  const std::size_t block_length = impl.block_records * impl.layout.record_length;
  if (impl.blocks.empty() || impl.blocks.back().size() == block_length) {
    impl.blocks.emplace_back().reserve(block_length);
  }
  impl.blocks.back() += impl.pending;
  impl.appending = false;
  impl.position = impl.layout.record_count++;
  ++impl.live_count;
  impl.posted = true;
}

void Table::Close() {
  if (!impl_ || !impl_->file) return;
  impl_->appending = false;
  // Released on every way out, a failed write included.
  const std::unique_ptr<File> file = std::move(impl_->file);
  if (impl_->posted) impl_->WriteTo(*file);
  if (Status s = file->Close(); !s.ok()) throw ErrorFrom("No se pudo escribir " + impl_->label, s);
}

}  // namespace puentia::tables
