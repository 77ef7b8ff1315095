#pragma once
// ISO 8211, the file encoding of SDTS transfers: the data descriptive record (field definitions
// with their subfield labels and format controls), the data records with their directories, and
// the subfields of one field. Every length, position and number read from a file is checked, so
// that a damaged or hostile file gives an Iso8211Error and never a read outside the file.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dlg {

// A file that is not valid ISO 8211; the message names the file and the place.
class Iso8211Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr char UNIT_TERMINATOR = '\x1f';
inline constexpr char FIELD_TERMINATOR = '\x1e';

// One format control of a subfield: "A(4)", "I", "R", "B(32)", "b24".
struct SubfieldFormat {
  char type = 'A';        // A text, I integer, R/S real, C text, B binary MSB first, b binary
  std::size_t width = 0;  // bytes; 0: the subfield ends at a unit or field terminator
  int binaryForm = 2;     // 'b' forms: 1 unsigned, 2 signed, 4 IEEE float; 'B' is signed
  bool isBinary() const { return type == 'B' || type == 'b'; }
};

struct FieldDefinition {
  std::string tag;
  std::string name;
  std::vector<std::string> labels;   // subfield labels, without the repetition mark
  std::size_t repeatFrom = 0;        // first label of the repeated group; labels.size() if none
  std::vector<SubfieldFormat> formats;  // one per label
  std::string formatProblem;            // why the format controls are unusable, or empty
  bool repeats() const { return repeatFrom < labels.size(); }
};

// One subfield's bytes with its format and label (both owned by the module's definitions).
struct Subfield {
  const SubfieldFormat* format = nullptr;
  std::string_view raw;
  std::string_view label;

  // The text without leading and trailing blanks.
  std::string_view text() const;
  // Text digits (I, R, S with an integral value) or a binary integer; nothing when the
  // subfield is empty or holds no such number.
  std::optional<long long> integer() const;
  // Text number or a binary number of any form.
  std::optional<double> real() const;
};

struct Field {
  const FieldDefinition* definition = nullptr;
  std::string_view data;  // without its field terminator
};

struct Iso8211Record {
  std::vector<Field> fields;
  // The first field with this tag, or null.
  const Field* field(std::string_view tag) const;
};

// A whole module read into memory; the records' views point into it, so it cannot be copied.
struct Iso8211Module {
  std::string fileName;  // as named in messages
  std::vector<char> bytes;
  std::vector<FieldDefinition> definitions;
  std::vector<Iso8211Record> records;  // all records, unless the module was read for streaming
  std::string title;  // the file title of the control field "0000" (for example "RD01LE01")
  std::size_t firstRecordOffset = 0;  // where the data records begin in bytes

  Iso8211Module() = default;
  Iso8211Module(const Iso8211Module&) = delete;
  Iso8211Module& operator=(const Iso8211Module&) = delete;
  Iso8211Module(Iso8211Module&&) = default;
  Iso8211Module& operator=(Iso8211Module&&) = default;

  const FieldDefinition* definition(std::string_view tag) const;
};

// Larger files are refused: no real module comes near it, and a bogus length must not make us
// allocate without bound.
inline constexpr std::uintmax_t MAX_MODULE_BYTES = 512u * 1024u * 1024u;

// How much of a module to parse at once: every record, or only the descriptive record, the
// data records being read one at a time by a RecordReader.
enum class RecordParsing { All, Streaming };

// Reads and parses a module file; the messages of its errors begin with the file's name.
Iso8211Module readIso8211File(const std::filesystem::path& path, RecordParsing parsing = RecordParsing::All);
// A module's name in messages: its folder and file ("westford-ma/HY01CATD.DDF"), since every
// transfer names its modules alike.
std::string messageName(const std::filesystem::path& path);

// Parses the bytes of a module; fileName names it in messages.
Iso8211Module parseIso8211(std::vector<char> bytes, std::string fileName, RecordParsing parsing = RecordParsing::All);

// Reads the data records of a module one at a time into one record that it reuses, so that a
// large module costs no memory per record. A damaged record throws Iso8211Error naming the file
// and the record.
class RecordReader {
 public:
  explicit RecordReader(const Iso8211Module& module);
  // The next record, valid until the next call; null at the end.
  const Iso8211Record* next();
  // The number (from 1) of the record last returned.
  std::size_t recordNumber() const { return recordNumber_; }

 private:
  struct Entry {
    std::string tag;
    std::size_t length = 0;
    std::size_t position = 0;
    const FieldDefinition* definition = nullptr;
  };
  void readEntries(std::string_view record, std::size_t baseAddress, std::size_t sizeOfTag, std::size_t sizeOfLength,
                   std::size_t sizeOfPosition);

  const Iso8211Module& module_;
  std::size_t offset_ = 0;
  bool reuse_ = false;
  std::size_t reusedAreaSize_ = 0;
  std::vector<Entry> entries_;
  Iso8211Record record_;
  std::size_t recordNumber_ = 0;
};

// Expands format controls such as "(A(4),I(6),A(2))", "(A,I,5A)" or "((2B(32)))" into one
// format per subfield; throws Iso8211Error (without a file name) when they cannot be read.
std::vector<SubfieldFormat> parseFormatControls(std::string_view controls);

// The subfields of a field in order; a repeated group gives its labels' subfields once per
// repetition. A field without labels is one text subfield of all its data. The second form
// fills a vector that the caller reuses from field to field.
std::vector<Subfield> splitSubfields(const Field& field);
void splitSubfields(const Field& field, std::vector<Subfield>& out);

}  // namespace dlg
