#pragma once
// Which sentences each sentence format takes, and what it takes them for. The serial reader's
// hand-over and the NMEA parser both ask this one table, so a block the reader hands over for a
// position sentence is one in which the parser sees a position sentence, and the other way round.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace gps {

// The sentence copy: 352 characters (a zero ends it early for the fixed-offset formats).
inline constexpr std::size_t SENTENCE_TEXT_SIZE = 352;

// `nmeaVersion` values chosen in the Communications Setup dialog.
inline constexpr int NMEA_VERSION_1_5 = 1;
inline constexpr int NMEA_VERSION_2_0 = 2;
// Any NMEA 0183 receiver: sentences of any talker, read by their commas.
inline constexpr int NMEA_ANY_RECEIVER = 3;

enum class SentenceType : std::uint8_t { Other, Gll, Rmc, Gga, Vtg, Gsa, Gsv };

// One sentence type a format takes: the three letters after the talker, and whether the format
// takes its position, its speed, or what it tells of the fix's quality (mode and satellites; these
// are read by their commas whatever the format, and only whole).
struct SentenceUse {
  SentenceType type = SentenceType::Other;
  std::string_view name;
  bool position = false;
  bool speed = false;
  bool quality = false;
};

class NmeaFormat {
 public:
  constexpr NmeaFormat(int version, bool anyTalkerTaken, bool readByCommas, std::array<SentenceUse, 6> taken)
      : nmeaVersion(version), anyTalker(anyTalkerTaken), byCommas(readByCommas), uses(taken) {
    // The names as numbers and the uses as bits, so that each "$" of a block costs a few
    // comparisons.
    for (std::size_t i = 0; i < uses.size(); ++i) {
      if (uses[i].type == SentenceType::Other || uses[i].name.size() != 3) continue;
      codes_[i] = code(uses[i].name[0], uses[i].name[1], uses[i].name[2]);
      if (uses[i].position) positionTypes_ |= bit(uses[i].type);
      if (uses[i].speed) speedTypes_ |= bit(uses[i].type);
      if (uses[i].quality) qualityTypes_ |= bit(uses[i].type);
    }
  }

  int nmeaVersion = 0;
  // Every standard talker ("GP", "GN", "GL", "GA", "BD", "IN"...: two capital letters), or only
  // "GP". A "$P" starts a maker's own sentence ("$PGRMC", "$PGRME"), never a standard one.
  bool anyTalker = false;
  // Read by commas: the type is followed by a comma, a sentence counts only whole (a line end
  // within the text, printable characters, a checksum that holds or none) and zeros end nothing,
  // since receivers put binary packets between their sentences. Otherwise the fields are read at
  // fixed offsets, the six characters of the ID are all that makes a sentence, and the text ends
  // at its first zero.
  bool byCommas = false;
  std::array<SentenceUse, 6> uses{};

  // The type of the sentence whose "$" stands at start when this format takes it; Other when it
  // does not (another type, talker or case, a maker's own sentence, an ID cut by the end).
  constexpr SentenceType typeAt(std::string_view text, std::size_t start) const {
    const std::size_t idEnd = start + 6;
    if (idEnd + (byCommas ? 1 : 0) > text.size() || text[start] != '$') return SentenceType::Other;
    if (byCommas && text[idEnd] != ',') return SentenceType::Other;
    const char first = text[start + 1];
    const char second = text[start + 2];
    const bool talker = anyTalker ? isCapital(first) && isCapital(second) && first != 'P'
                                  : first == 'G' && second == 'P';
    if (!talker) return SentenceType::Other;
    const std::uint32_t name = code(text[start + 3], text[start + 4], text[start + 5]);
    for (std::size_t i = 0; i < uses.size(); ++i) {
      if (codes_[i] == name) return uses[i].type;
    }
    return SentenceType::Other;
  }
  constexpr bool takesPosition(SentenceType type) const { return (positionTypes_ & bit(type)) != 0; }
  constexpr bool takesSpeed(SentenceType type) const { return (speedTypes_ & bit(type)) != 0; }
  constexpr bool takesQuality(SentenceType type) const { return (qualityTypes_ & bit(type)) != 0; }

  // The part of text this format reads: at most 352 characters, up to the first zero unless
  // the format reads by commas.
  constexpr std::string_view textRead(std::string_view text) const {
    text = text.substr(0, std::min(text.size(), SENTENCE_TEXT_SIZE));
    return byCommas ? text : text.substr(0, std::min(text.find('\0'), text.size()));
  }

 private:
  static constexpr bool isCapital(char c) { return c >= 'A' && c <= 'Z'; }
  // Never 0 for three letters, so an unused entry (0) matches nothing.
  static constexpr std::uint32_t code(char a, char b, char c) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(c)) | 1u << 24;
  }
  static constexpr unsigned bit(SentenceType type) {
    return type == SentenceType::Other ? 0u : 1u << static_cast<unsigned>(type);
  }

  std::array<std::uint32_t, 6> codes_{};
  unsigned positionTypes_ = 0;
  unsigned speedTypes_ = 0;
  unsigned qualityTypes_ = 0;
};

// NMEA 0183 1.5: the position from "$GPGLL", the speed from "$GPVTG". 2.0: the position from
// "$GPGLL", the speed from "$GPRMC". Any receiver: the position from GLL, RMC or GGA, the speed
// from RMC or VTG, of any talker. Each takes the fix's quality from GGA, GSA and GSV of its
// talkers.
inline constexpr std::array<NmeaFormat, 3> NMEA_FORMATS = {
    NmeaFormat(NMEA_VERSION_1_5, false, false,
               {{{SentenceType::Gll, "GLL", true, false},
                 {SentenceType::Vtg, "VTG", false, true},
                 {SentenceType::Gga, "GGA", false, false, true},
                 {SentenceType::Gsa, "GSA", false, false, true},
                 {SentenceType::Gsv, "GSV", false, false, true}}}),
    NmeaFormat(NMEA_VERSION_2_0, false, false,
               {{{SentenceType::Gll, "GLL", true, false},
                 {SentenceType::Rmc, "RMC", false, true},
                 {SentenceType::Gga, "GGA", false, false, true},
                 {SentenceType::Gsa, "GSA", false, false, true},
                 {SentenceType::Gsv, "GSV", false, false, true}}}),
    NmeaFormat(NMEA_ANY_RECEIVER, true, true,
               {{{SentenceType::Gll, "GLL", true, false},
                 {SentenceType::Rmc, "RMC", true, true},
                 {SentenceType::Gga, "GGA", true, false, true},
                 {SentenceType::Vtg, "VTG", false, true},
                 {SentenceType::Gsa, "GSA", false, false, true},
                 {SentenceType::Gsv, "GSV", false, false, true}}}),
};

// The format of an `nmeaVersion`; nullptr for a value that names none (no sentence is taken).
constexpr const NmeaFormat* nmeaFormat(int nmeaVersion) {
  for (const NmeaFormat& format : NMEA_FORMATS) {
    if (format.nmeaVersion == nmeaVersion) return &format;
  }
  return nullptr;
}

// Whether the format of an `nmeaVersion` reads by commas, zeros and all (see `byCommas`).
constexpr bool readsByCommas(int nmeaVersion) {
  const NmeaFormat* format = nmeaFormat(nmeaVersion);
  return format != nullptr && format->byCommas;
}

// One sentence as a format reads it.
struct Sentence {
  SentenceType type = SentenceType::Other;  // Other: not taken by the format
  // For a format read by commas, the text between "$" and the checksum (or the line end).
  std::string_view body;
  // Taken, and for a format read by commas whole with its checksum holding.
  bool usable = false;
};

namespace detail {

inline int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace detail

// For a format read by commas: the body of the sentence whose "$" stands at start, when the
// sentence is whole. A sentence that another "$" or the end of the text cuts short is not, nor
// one whose checksum does not match, nor one holding a byte that is no printable character (a
// binary packet cut into it; a zero would not even change the checksum). Inline, as it runs for
// every position and speed sentence of every block.
inline bool readWholeSentence(std::string_view text, std::size_t start, std::string_view& body) {
  // One pass to the line end: the first "*" and the exclusive or of the characters before it.
  std::size_t star = std::string_view::npos;
  unsigned sum = 0;
  std::size_t end = start + 1;
  for (; end < text.size(); ++end) {
    const char c = text[end];
    if (c == '\r' || c == '\n' || c == '$') break;
    if (c < ' ' || c > '~') return false;
    if (c == '*' && star == std::string_view::npos) star = end - start - 1;
    if (star == std::string_view::npos) sum ^= static_cast<unsigned char>(c);
  }
  if (end == text.size() || text[end] == '$') return false;
  body = text.substr(start + 1, end - start - 1);
  if (star != std::string_view::npos) {
    if (body.size() != star + 3) return false;
    const int high = detail::hexValue(body[star + 1]);
    const int low = detail::hexValue(body[star + 2]);
    if (high < 0 || low < 0) return false;
    if (sum != static_cast<unsigned>(high * 16 + low)) return false;
    body = body.substr(0, star);
  }
  return true;
}

// The sentence of a type already known (`typeAt`) whose "$" stands at start.
inline Sentence sentenceAt(const NmeaFormat& format, std::string_view text, std::size_t start,
                           SentenceType type) {
  Sentence sentence;
  sentence.type = type;
  if (type == SentenceType::Other) return sentence;
  sentence.usable = !format.byCommas || readWholeSentence(text, start, sentence.body);
  return sentence;
}

// The sentence whose "$" stands at start of text (text as `textRead` gives it). Most of a block
// is satellites: the type is looked at before the line end or the checksum.
inline Sentence sentenceAt(const NmeaFormat& format, std::string_view text, std::size_t start) {
  return sentenceAt(format, text, start, format.typeAt(text, start));
}

// A position sentence: one the format takes for its position, whatever its fields say (a
// receiver without a position still sends it).
inline bool isPositionSentence(const NmeaFormat& format, const Sentence& sentence) {
  return sentence.usable && format.takesPosition(sentence.type);
}
inline bool isSpeedSentence(const NmeaFormat& format, const Sentence& sentence) {
  return sentence.usable && format.takesSpeed(sentence.type);
}

}  // namespace gps
