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

enum class SentenceType : std::uint8_t { Other, Gll, Rmc, Gga, Vtg };

// One sentence type a format takes: the three letters after the talker, and whether the format
// takes its position, its speed or both.
struct SentenceUse {
  SentenceType type = SentenceType::Other;
  std::string_view name;
  bool position = false;
  bool speed = false;
};

struct NmeaFormat {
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
  std::array<SentenceUse, 4> uses{};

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
    const std::string_view name = text.substr(start + 3, 3);
    for (const SentenceUse& use : uses) {
      if (use.type != SentenceType::Other && use.name == name) return use.type;
    }
    return SentenceType::Other;
  }
  constexpr bool takesPosition(SentenceType type) const { return use(type).position; }
  constexpr bool takesSpeed(SentenceType type) const { return use(type).speed; }

  // The part of text this format reads: at most 352 characters, up to the first zero unless
  // the format reads by commas.
  constexpr std::string_view textRead(std::string_view text) const {
    text = text.substr(0, std::min(text.size(), SENTENCE_TEXT_SIZE));
    return byCommas ? text : text.substr(0, std::min(text.find('\0'), text.size()));
  }

 private:
  static constexpr bool isCapital(char c) { return c >= 'A' && c <= 'Z'; }
  constexpr SentenceUse use(SentenceType type) const {
    for (const SentenceUse& entry : uses) {
      if (entry.type == type && type != SentenceType::Other) return entry;
    }
    return {};
  }
};

// NMEA 0183 1.5: the position from "$GPGLL", the speed from "$GPVTG". 2.0: the position from
// "$GPGLL", the speed from "$GPRMC". Any receiver: the position from GLL, RMC or GGA, the speed
// from RMC or VTG, of any talker.
inline constexpr std::array<NmeaFormat, 3> NMEA_FORMATS = {{
    {NMEA_VERSION_1_5, false, false,
     {{{SentenceType::Gll, "GLL", true, false}, {SentenceType::Vtg, "VTG", false, true}}}},
    {NMEA_VERSION_2_0, false, false,
     {{{SentenceType::Gll, "GLL", true, false}, {SentenceType::Rmc, "RMC", false, true}}}},
    {NMEA_ANY_RECEIVER, true, true,
     {{{SentenceType::Gll, "GLL", true, false},
       {SentenceType::Rmc, "RMC", true, true},
       {SentenceType::Gga, "GGA", true, false},
       {SentenceType::Vtg, "VTG", false, true}}}},
}};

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

// The sentence whose "$" stands at start of text (text as `textRead` gives it).
Sentence sentenceAt(const NmeaFormat& format, std::string_view text, std::size_t start);

// A position sentence: one the format takes for its position, whatever its fields say (a
// receiver without a position still sends it).
inline bool isPositionSentence(const NmeaFormat& format, const Sentence& sentence) {
  return sentence.usable && format.takesPosition(sentence.type);
}
inline bool isSpeedSentence(const NmeaFormat& format, const Sentence& sentence) {
  return sentence.usable && format.takesSpeed(sentence.type);
}

}  // namespace gps
