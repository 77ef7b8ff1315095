/*
 * Reads ISO 8211 modules. The data descriptive record at the start of the file gives one
 * FieldDefinition per field, holding its name, subfield labels and expanded format controls.
 * RecordReader then walks the data records after it one at a time and matches each directory tag
 * to a definition. Field data are views into the module's own byte buffer, so records and
 * subfields are valid only while that buffer lives, and next() reuses one record object that its
 * following call overwrites. Subfields are cut from a field only on demand by splitSubfields, and
 * Subfield turns text or binary bytes into numbers; every structural problem throws Iso8211Error
 * naming the file and, for data records, the record number.
 */
#include "tools/dlg2dex/iso8211.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <system_error>

namespace dlg {
namespace {

// The leader has a fixed size; the directory begins right after it.
constexpr std::size_t LEADER_SIZE = 24;
// Bounds on expanded format controls; real ones have a few dozen subfields.
constexpr std::size_t MAX_FORMATS = 4096;
// Bounds the recursion of nested parenthesised groups in FormatParser::list.
constexpr int MAX_FORMAT_NESTING = 8;

[[noreturn]] void fail(const std::string& where, const std::string& problem) {
  throw Iso8211Error(where.empty() ? problem : where + ": " + problem);
}

// Where a problem lies: the file and, for data records, the record's number (from 1). The
// message is only built when there is a problem.
struct Place {
  // A reference, so building a Place copies nothing; the name it refers to must outlive it.
  const std::string& file;
  std::size_t record = 0;
};

[[noreturn]] void fail(const Place& place, const std::string& problem) {
  if (place.record == 0) fail(place.file, problem);
  fail(place.file + ": record " + std::to_string(place.record), problem);
}

// Only spaces are trimmed; all blanks give an empty view.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// A decimal number of exactly text.size() digits (blanks count as leading zeros, as some
// writers pad with them); nothing if another character is there.
std::optional<std::size_t> digits(std::string_view text) {
  std::size_t value = 0;
  bool any = false;
  for (char c : text) {
    // Blanks are skipped only before the first digit: "  42" gives 42, while "4 2" and "   " give
    // nothing.
    if (c == ' ' && !any) continue;
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::size_t>(c - '0');
    any = true;
  }
  if (!any) return std::nullopt;
  return value;
}

struct Leader {
  std::size_t recordLength = 0;
  char leaderId = ' ';
  std::size_t fieldControlLength = 0;
  std::size_t baseAddress = 0;
  std::size_t sizeOfLength = 0;
  std::size_t sizeOfPosition = 0;
  std::size_t sizeOfTag = 0;
};

// Reads the fixed leader positions: record length at 0 to 4, leader identifier at 6, field control
// length at 10 and 11, base address of the field area at 12 to 16, and the entry map's sizes of
// length, position and tag at 20, 21 and 23. The first record must be a data descriptive record
// ('L'); data records must be 'D' or 'R'.
Leader readLeader(std::string_view bytes, const Place& where, bool descriptive) {
  if (bytes.size() < LEADER_SIZE) fail(where, "the file ends inside a record leader");
  Leader leader;
  const auto length = digits(bytes.substr(0, 5));
  const auto base = digits(bytes.substr(12, 5));
  const auto sizeOfLength = digits(bytes.substr(20, 1));
  const auto sizeOfPosition = digits(bytes.substr(21, 1));
  const auto sizeOfTag = digits(bytes.substr(23, 1));
  if (!length || !base || !sizeOfLength || !sizeOfPosition || !sizeOfTag)
    fail(where, "the record leader is not ISO 8211");
  leader.recordLength = *length;
  leader.baseAddress = *base;
  leader.sizeOfLength = *sizeOfLength;
  leader.sizeOfPosition = *sizeOfPosition;
  leader.sizeOfTag = *sizeOfTag;
  leader.leaderId = bytes[6];
  if (descriptive) {
    if (leader.leaderId != 'L') fail(where, "the first record is not a data descriptive record");
    const auto controlLength = digits(bytes.substr(10, 2));
    // A field control length that is not numeric falls back to 6 characters.
    leader.fieldControlLength = controlLength ? *controlLength : 6;
  } else if (leader.leaderId != 'D' && leader.leaderId != 'R') {
    fail(where, "a data record has the leader identifier '" + std::string(1, leader.leaderId) + "'");
  }
  // A zero size would make directory entries that hold no tag, length or position.
  if (leader.sizeOfLength == 0 || leader.sizeOfPosition == 0 || leader.sizeOfTag == 0)
    fail(where, "the record leader's entry map has a zero size");
  // The directory's terminator is read at baseAddress - 1 and its size taken as baseAddress - 1 -
  // 24, so the base must lie past the leader.
  if (leader.baseAddress <= LEADER_SIZE) fail(where, "the record has no directory");
  return leader;
}

struct DirectoryEntry {
  std::string tag;
  std::size_t length = 0;
  std::size_t position = 0;
};

// The directory between the leader and the field area; record is the whole record as far as
// the file holds it (its length may still be unknown).
std::vector<DirectoryEntry> readDirectory(std::string_view record, const Leader& leader, const Place& where) {
  if (record.size() < leader.baseAddress) fail(where, "the file ends inside a record directory");
  const std::size_t entrySize = leader.sizeOfTag + leader.sizeOfLength + leader.sizeOfPosition;
  if (record[leader.baseAddress - 1] != FIELD_TERMINATOR) fail(where, "the record directory has no terminator");
  // E.g. tag 4, length 3 and position 4 give 11-byte entries; a base address of 58 leaves 58 - 1 -
  // 24 = 33 bytes, which is three entries.
  const std::size_t directoryBytes = leader.baseAddress - 1 - LEADER_SIZE;
  if (directoryBytes % entrySize != 0) fail(where, "the record directory has a partial entry");
  std::vector<DirectoryEntry> entries;
  entries.reserve(directoryBytes / entrySize);
  for (std::size_t at = LEADER_SIZE; at < leader.baseAddress - 1; at += entrySize) {
    DirectoryEntry entry;
    entry.tag = std::string(record.substr(at, leader.sizeOfTag));
    const auto length = digits(record.substr(at + leader.sizeOfTag, leader.sizeOfLength));
    const auto position = digits(record.substr(at + leader.sizeOfTag + leader.sizeOfLength, leader.sizeOfPosition));
    if (!length || !position) fail(where, "a directory entry of field " + entry.tag + " is not numeric");
    entry.length = *length;
    entry.position = *position;
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string_view withoutTerminator(std::string_view data) {
  if (!data.empty() && data.back() == FIELD_TERMINATOR) data.remove_suffix(1);
  return data;
}

// Expands format controls into one SubfieldFormat per subfield, unrolling repetition counts and
// groups: "(A,3I(6),2(R,B(32)))" gives A, I, I, I, R, B, R, B, with widths 0, 6, 6, 6, 0, 4, 0, 4.
struct FormatParser {
  std::string_view text;
  std::size_t pos = 0;
  std::size_t produced = 0;

  [[noreturn]] void bad(const std::string& why) const {
    throw Iso8211Error("format controls \"" + std::string(text) + "\": " + why);
  }
  void skipBlanks() {
    while (pos < text.size() && text[pos] == ' ') ++pos;
  }
  // Stops at MAX_FORMATS, so the value cannot overflow and no single count can exceed the subfield
  // limit.
  std::optional<std::size_t> number() {
    const std::size_t start = pos;
    std::size_t value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      value = value * 10 + static_cast<std::size_t>(text[pos] - '0');
      if (value > MAX_FORMATS) bad("a number is too large");
      ++pos;
    }
    if (pos == start) return std::nullopt;
    return value;
  }
  // The limit is checked before each copy, so a huge repetition count fails early instead of
  // allocating.
  void append(std::vector<SubfieldFormat>& out, const std::vector<SubfieldFormat>& item, std::size_t times) {
    for (std::size_t i = 0; i < times; ++i) {
      if (out.size() + item.size() > MAX_FORMATS) bad("too many subfields");
      out.insert(out.end(), item.begin(), item.end());
    }
  }
  // Reads one format letter and its optional width in parentheses. A 'b' form is followed by two
  // digits, the binary form and the width in bytes: forms 1 (unsigned) and 2 (signed) take widths
  // 1, 2, 4 or 8, and form 4 (floating) takes 4 or 8. A 'B' width is given in bits and stored in
  // bytes, so B(16) gives 2.
  SubfieldFormat single() {
    SubfieldFormat format;
    format.type = text[pos++];
    switch (format.type) {
      case 'A': case 'I': case 'R': case 'S': case 'C': case 'X': case 'B': break;
      case 'b': {
        if (pos + 2 > text.size()) bad("a 'b' form without its type and width");
        const char form = text[pos];
        const char width = text[pos + 1];
        if (width < '1' || width > '8') bad("a 'b' form has a bad width");
        format.binaryForm = form - '0';
        format.width = static_cast<std::size_t>(width - '0');
        const bool integer = (format.binaryForm == 1 || format.binaryForm == 2) &&
                             (format.width == 1 || format.width == 2 || format.width == 4 || format.width == 8);
        const bool floating = format.binaryForm == 4 && (format.width == 4 || format.width == 8);
        if (!integer && !floating) bad("the 'b' form is not supported");
        pos += 2;
        return format;
      }
      default: bad(std::string("unknown format '") + format.type + "'");
    }
    skipBlanks();
    if (pos < text.size() && text[pos] == '(') {
      ++pos;
      const auto width = number();
      if (!width || pos >= text.size() || text[pos] != ')') bad("a width is not a number");
      ++pos;
      format.width = *width;
    }
    if (format.type == 'B') {
      if (format.width == 0 || format.width % 8 != 0 || format.width > 64) bad("a binary width is not 8 to 64 bits");
      format.width /= 8;
      if (format.width != 1 && format.width != 2 && format.width != 4 && format.width != 8)
        bad("a binary width is not 8, 16, 32 or 64 bits");
    }
    return format;
  }
  // A list of items up to a closing parenthesis (not consumed) or the end.
  std::vector<SubfieldFormat> list(int depth) {
    if (depth > MAX_FORMAT_NESTING) bad("too deeply nested");
    std::vector<SubfieldFormat> out;
    for (;;) {
      skipBlanks();
      if (pos >= text.size() || text[pos] == ')') break;
      // A count before an item is optional and defaults to 1; "2A" gives two A subfields.
      const std::size_t times = number().value_or(1);
      skipBlanks();
      if (pos >= text.size()) bad("it ends after a repetition count");
      std::vector<SubfieldFormat> item;
      if (text[pos] == '(') {
        ++pos;
        item = list(depth + 1);
        if (pos >= text.size() || text[pos] != ')') bad("a parenthesis is not closed");
        ++pos;
      } else {
        item.push_back(single());
      }
      append(out, item, times);
      skipBlanks();
      // The commas between items are optional.
      if (pos < text.size() && text[pos] == ',') ++pos;
    }
    return out;
  }
};

}  // namespace

// The trimmed controls must be one pair of parentheses around the list, and the list must end
// exactly at the last character: "(A)(I)" is refused because the list stops at the first ')'.
std::vector<SubfieldFormat> parseFormatControls(std::string_view controls) {
  FormatParser parser{trimmed(controls)};
  if (parser.text.size() < 2 || parser.text.front() != '(' || parser.text.back() != ')')
    parser.bad("they are not enclosed in parentheses");
  parser.pos = 1;
  auto formats = parser.list(0);
  if (parser.pos != parser.text.size() - 1) parser.bad("a parenthesis closes too early");
  return formats;
}

std::string_view Subfield::text() const { return trimmed(raw); }

namespace {

// 'B' is read most significant byte first and 'b' least significant first. 'B' and form 2 are
// sign-extended from their width: bytes FE FF as b22 give 0xFFFE, whose sign bit 0x8000 is set, so
// the result is -2. An unsigned 8-byte value above INT64_MAX has no long long and gives nothing.
std::optional<long long> binaryInteger(const SubfieldFormat& format, std::string_view raw) {
  if (raw.size() != format.width || format.width == 0 || format.width > 8) return std::nullopt;
  std::uint64_t value = 0;
  const auto byte = [&](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(raw[i])); };
  const bool msbFirst = format.type == 'B';
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const std::size_t index = msbFirst ? i : raw.size() - 1 - i;
    value = (value << 8) | byte(index);
  }
  const bool isSigned = format.type == 'B' || format.binaryForm == 2;
  if (isSigned && raw.size() < 8) {
    const std::uint64_t signBit = std::uint64_t{1} << (raw.size() * 8 - 1);
    if (value & signBit) value |= ~((signBit << 1) - 1);
  }
  if (!isSigned && raw.size() == 8 && value > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  return static_cast<long long>(value);
}

// Form 4 is little-endian and its bits are copied into a float or a double; every other binary
// form is read as an integer and converted.
std::optional<double> binaryReal(const SubfieldFormat& format, std::string_view raw) {
  if (format.type == 'b' && format.binaryForm == 4) {
    if (raw.size() != format.width) return std::nullopt;
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < raw.size(); ++i)
      bits |= static_cast<std::uint64_t>(static_cast<unsigned char>(raw[i])) << (8 * i);
    if (raw.size() == 4) {
      float value;
      const auto narrow = static_cast<std::uint32_t>(bits);
      std::memcpy(&value, &narrow, sizeof value);
      return value;
    }
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  const auto integer = binaryInteger(format, raw);
  if (!integer) return std::nullopt;
  return static_cast<double>(*integer);
}

std::string_view withoutPlus(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  return text;
}

}  // namespace

// A floating binary subfield gives no integer. Text loses one leading '+', which from_chars does
// not accept, and must be an integer as a whole; failing that, a real that is a whole number
// inside the long long range is taken, so "12.0" gives 12 and "12.5" gives nothing.
std::optional<long long> Subfield::integer() const {
  if (format && format->isBinary()) {
    if (format->type == 'b' && format->binaryForm == 4) return std::nullopt;
    return binaryInteger(*format, raw);
  }
  const auto digitsText = withoutPlus(text());
  if (digitsText.empty()) return std::nullopt;
  long long value = 0;
  const auto [end, error] = std::from_chars(digitsText.data(), digitsText.data() + digitsText.size(), value);
  if (error == std::errc() && end == digitsText.data() + digitsText.size()) return value;
  const auto asReal = real();
  if (asReal && *asReal == static_cast<double>(static_cast<long long>(*asReal)) && *asReal > -9.2e18 && *asReal < 9.2e18)
    return static_cast<long long>(*asReal);
  return std::nullopt;
}

std::optional<double> Subfield::real() const {
  if (format && format->isBinary()) return binaryReal(*format, raw);
  const auto numberText = withoutPlus(text());
  if (numberText.empty()) return std::nullopt;
  double value = 0.0;
  const auto [end, error] = std::from_chars(numberText.data(), numberText.data() + numberText.size(), value);
  // The whole text must be a number; trailing characters give nothing.
  if (error != std::errc() || end != numberText.data() + numberText.size()) return std::nullopt;
  return value;
}

// Fields are searched in record order, so the first field with the tag wins; null when none has
// it.
const Field* Iso8211Record::field(std::string_view tag) const {
  for (const auto& f : fields)
    if (f.definition && f.definition->tag == tag) return &f;
  return nullptr;
}

const FieldDefinition* Iso8211Module::definition(std::string_view tag) const {
  for (const auto& d : definitions)
    if (d.tag == tag) return &d;
  return nullptr;
}

namespace {

// The description after its field controls is split at unit terminators into the name, the
// '!'-separated labels and the format controls. The first label marked '*' starts the repeating
// group: "RCID!*X!Y" gives the labels RCID, X and Y with repeatFrom 1. With no mark, repeatFrom is
// the label count and nothing repeats.
FieldDefinition readFieldDefinition(std::string tag, std::string_view description, const Leader& leader) {
  FieldDefinition definition;
  definition.tag = std::move(tag);
  description = withoutTerminator(description);
  // A description no longer than its field controls yields a definition with only its tag, which
  // splitSubfields later returns as one text subfield.
  if (description.size() <= leader.fieldControlLength) return definition;
  const auto rest = description.substr(leader.fieldControlLength);
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto unit = rest.find(UNIT_TERMINATOR, start);
    parts.push_back(rest.substr(start, unit == std::string_view::npos ? std::string_view::npos : unit - start));
    if (unit == std::string_view::npos) break;
    start = unit + 1;
  }
  definition.name = std::string(parts[0]);
  if (parts.size() >= 2 && !parts[1].empty()) {
    std::string_view labels = parts[1];
    std::size_t index = 0;
    bool found = false;
    std::size_t from = 0;
    for (;;) {
      const auto bang = labels.find('!', from);
      auto label = labels.substr(from, bang == std::string_view::npos ? std::string_view::npos : bang - from);
      if (!label.empty() && label.front() == '*') {
        if (!found) definition.repeatFrom = index;
        found = true;
        label.remove_prefix(1);
      }
      definition.labels.emplace_back(trimmed(label));
      ++index;
      if (bang == std::string_view::npos) break;
      from = bang + 1;
    }
    if (!found) definition.repeatFrom = definition.labels.size();
  }
  // A format problem is kept rather than thrown, so the module still loads and only splitting that
  // field fails.
  if (!definition.labels.empty()) {
    try {
      definition.formats = parseFormatControls(parts.size() >= 3 ? parts[2] : std::string_view{});
      if (definition.formats.size() != definition.labels.size())
        definition.formatProblem = "its format controls give " + std::to_string(definition.formats.size()) +
                                   " formats for " + std::to_string(definition.labels.size()) + " subfields";
    } catch (const Iso8211Error& error) {
      definition.formatProblem = error.what();
    }
  }
  return definition;
}

// Blanks, NULs and 0x1A after the last record are taken as the end of the file.
bool onlyPadding(std::string_view rest) {
  return std::all_of(rest.begin(), rest.end(), [](char c) { return c == ' ' || c == '\0' || c == '\x1a'; });
}

}  // namespace

Iso8211Module parseIso8211(std::vector<char> bytes, std::string fileName, RecordParsing parsing) {
  Iso8211Module module;
  module.fileName = std::move(fileName);
  module.bytes = std::move(bytes);
  const std::string_view all(module.bytes.data(), module.bytes.size());
  const std::string& name = module.fileName;

  const Place ddrPlace{name, 0};
  const Leader ddrLeader = readLeader(all, ddrPlace, true);
  if (ddrLeader.recordLength > all.size()) fail(name, "the file ends inside the data descriptive record");
  const auto ddr = all.substr(0, ddrLeader.recordLength);
  const auto ddrEntries = readDirectory(ddr, ddrLeader, ddrPlace);
  const auto ddrArea = ddr.substr(ddrLeader.baseAddress);
  for (const auto& entry : ddrEntries) {
    // Written as two tests so that position + length cannot overflow.
    if (entry.position > ddrArea.size() || entry.length > ddrArea.size() - entry.position)
      fail(name, "the description of field " + entry.tag + " lies outside its record");
    auto definition = readFieldDefinition(entry.tag, ddrArea.substr(entry.position, entry.length), ddrLeader);
    // The name of field "0000" is the module's title.
    if (definition.tag == "0000") module.title = std::string(trimmed(definition.name));
    module.definitions.push_back(std::move(definition));
  }

  // Data records begin right after the data descriptive record.
  module.firstRecordOffset = ddrLeader.recordLength;
  if (parsing == RecordParsing::All) {
    // Each record is copied, because the reader reuses one record object.
    RecordReader reader(module);
    while (const Iso8211Record* record = reader.next()) module.records.push_back(*record);
  }
  return module;
}

RecordReader::RecordReader(const Iso8211Module& module) : module_(module), offset_(module.firstRecordOffset) {}

// Like readDirectory, but it fills the reused entries_ storage and resolves each tag to its
// definition, refusing any tag that is not defined.
void RecordReader::readEntries(std::string_view record, std::size_t baseAddress, std::size_t sizeOfTag,
                               std::size_t sizeOfLength, std::size_t sizeOfPosition) {
  const Place where{module_.fileName, recordNumber_};
  const std::size_t entrySize = sizeOfTag + sizeOfLength + sizeOfPosition;
  const std::size_t directoryBytes = baseAddress - 1 - LEADER_SIZE;
  if (directoryBytes % entrySize != 0) fail(where, "the record directory has a partial entry");
  entries_.resize(directoryBytes / entrySize);
  std::size_t at = LEADER_SIZE;
  for (auto& entry : entries_) {
    entry.tag.assign(record.substr(at, sizeOfTag));
    const auto length = digits(record.substr(at + sizeOfTag, sizeOfLength));
    const auto position = digits(record.substr(at + sizeOfTag + sizeOfLength, sizeOfPosition));
    if (!length || !position) fail(where, "a directory entry of field " + entry.tag + " is not numeric");
    entry.length = *length;
    entry.position = *position;
    entry.definition = module_.definition(entry.tag);
    if (!entry.definition) fail(where, "it has field " + entry.tag + ", which is not defined");
    at += entrySize;
  }
}

// Returns null at the end of the file. A record whose leader is 'R' switches the reader into reuse
// mode for the rest of the file: each later record is just a field area of the same size, read
// with the same directory.
const Iso8211Record* RecordReader::next() {
  const std::string_view all(module_.bytes.data(), module_.bytes.size());
  if (offset_ >= all.size()) return nullptr;
  ++recordNumber_;
  const Place where{module_.fileName, recordNumber_};
  const auto rest = all.substr(offset_);
  std::string_view area;
  if (reuse_) {
    if (rest.size() < reusedAreaSize_) {
      // A short remainder made only of padding ends the file quietly.
      if (onlyPadding(rest)) return nullptr;
      fail(where, "the file ends inside the record");
    }
    area = rest.substr(0, reusedAreaSize_);
    offset_ += reusedAreaSize_;
  } else {
    if (rest.size() < LEADER_SIZE && onlyPadding(rest)) return nullptr;
    const Leader leader = readLeader(rest, where, false);
    if (rest.size() < leader.baseAddress) fail(where, "the file ends inside a record directory");
    if (rest[leader.baseAddress - 1] != FIELD_TERMINATOR) fail(where, "the record directory has no terminator");
    readEntries(rest, leader.baseAddress, leader.sizeOfTag, leader.sizeOfLength, leader.sizeOfPosition);
    std::size_t length = leader.recordLength;
    // A record length of 0 is taken from the directory: a base of 58 with fields ending at 120
    // gives 178.
    if (length == 0) {
      std::size_t end = 0;
      for (const auto& entry : entries_) end = std::max(end, entry.position + entry.length);
      length = leader.baseAddress + end;
    }
    if (length < leader.baseAddress) fail(where, "the record is shorter than its directory");
    if (length > rest.size()) fail(where, "the file ends inside the record");
    area = rest.substr(leader.baseAddress, length - leader.baseAddress);
    offset_ += length;
    if (leader.leaderId == 'R') {
      reuse_ = true;
      reusedAreaSize_ = area.size();
      if (reusedAreaSize_ == 0) fail(where, "a record to be repeated has no fields");
    }
  }
  record_.fields.clear();
  for (const auto& entry : entries_) {
    // Fields are bounds-checked again for every record, since reused areas come from new bytes.
    if (entry.position > area.size() || entry.length > area.size() - entry.position)
      fail(where, "field " + entry.tag + " lies outside the record");
    record_.fields.push_back(Field{entry.definition, withoutTerminator(area.substr(entry.position, entry.length))});
  }
  return &record_;
}

// Names a file by its folder and file for messages, e.g. "/maps/sheet/LE01.DDF" gives
// "sheet/LE01.DDF".
std::string messageName(const std::filesystem::path& path) {
  const auto folder = path.parent_path().filename();
  if (folder.empty() || folder == "." || folder == "..") return path.filename().string();
  return (folder / path.filename()).generic_string();
}

Iso8211Module readIso8211File(const std::filesystem::path& path, RecordParsing parsing) {
  const std::string name = messageName(path);
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) fail(name, "cannot be read (" + error.message() + ")");
  // The size is checked before reading, so an oversized file is refused without being loaded.
  if (size > MAX_MODULE_BYTES) fail(name, "is too large for a module");
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(name, "cannot be opened");
  std::vector<char> bytes(static_cast<std::size_t>(size));
  if (size > 0 && !in.read(bytes.data(), static_cast<std::streamsize>(size))) fail(name, "cannot be read");
  if (bytes.empty()) fail(name, "is empty");
  return parseIso8211(std::move(bytes), name, parsing);
}

std::vector<Subfield> splitSubfields(const Field& field) {
  std::vector<Subfield> out;
  splitSubfields(field, out);
  return out;
}

// Clears out first, so a caller can reuse one buffer. A field with no labels becomes one text
// subfield; wholeText is static, so the pointer kept in the Subfield stays valid. Subfields before
// repeatFrom are read once, then the repeating group is read again and again until the data are
// used up.
void splitSubfields(const Field& field, std::vector<Subfield>& out) {
  static const SubfieldFormat wholeText{};
  out.clear();
  const FieldDefinition& definition = *field.definition;
  if (definition.labels.empty()) {
    out.push_back(Subfield{&wholeText, field.data, {}});
    return;
  }
  if (!definition.formatProblem.empty()) throw Iso8211Error("field " + definition.tag + ": " + definition.formatProblem);

  const std::string_view data = field.data;
  std::size_t pos = 0;
  auto take = [&](std::size_t index) {
    const SubfieldFormat& format = definition.formats[index];
    if (format.width > 0) {
      if (format.width > data.size() - pos)
        throw Iso8211Error("field " + definition.tag + " ends inside subfield " + definition.labels[index]);
      out.push_back(Subfield{&format, data.substr(pos, format.width), definition.labels[index]});
      pos += format.width;
      return;
    }
    // A binary subfield needs a width, because its bytes may hold any value, the unit terminator
    // included.
    if (format.isBinary()) throw Iso8211Error("field " + definition.tag + " has a binary subfield without a width");
    const auto unit = data.find(UNIT_TERMINATOR, pos);
    const std::size_t end = unit == std::string_view::npos ? data.size() : unit;
    out.push_back(Subfield{&format, data.substr(pos, end - pos), definition.labels[index]});
    // The terminator is consumed, so the next subfield starts after it.
    pos = unit == std::string_view::npos ? data.size() : unit + 1;
  };
  for (std::size_t i = 0; i < definition.repeatFrom; ++i) take(i);
  if (definition.repeats()) {
    // A group cut short by the end of the data throws from take, not here.
    while (pos < data.size()) {
      for (std::size_t i = definition.repeatFrom; i < definition.labels.size(); ++i) take(i);
    }
  }
}

}  // namespace dlg
