#include "gps/nmea_parser.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <system_error>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace gps {
namespace {

// Where the last usable "$GPGLL" may start, and where each version's speed sentence keeps its
// field and where a fixed-width one ends (the next sentence's "$").
constexpr std::size_t LAST_START_1_5 = 326;
constexpr std::size_t LAST_START_2_0 = 320;
constexpr std::size_t VTG_SPEED_OFFSET = 23;
constexpr std::size_t VTG_NEXT_SENTENCE = 43;
constexpr std::size_t RMC_SPEED_OFFSET = 39;
constexpr std::size_t RMC_NEXT_SENTENCE = 70;
constexpr std::size_t SPEED_FIELD_WIDTH = 5;

constexpr double POWERS_OF_TEN[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// Up to 15 digits make an integer below 2^53, exact in a double, and every power of ten up to
// 1e22 is exact too: one multiplication or division of the two is then correctly rounded.
constexpr int EXACT_DIGITS = 15;
constexpr int EXACT_POWER_LIMIT = 22;
constexpr int EXPONENT_CAP = 100000;  // far beyond any double; keeps the sum from overflowing

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// Blanks, sign, digits, point, digits, exponent, as far as the characters continue the number.
double convertCharacters(const char* text, std::size_t count) {
  const char* p = text;
  const char* const end = text + count;
  while (p < end && isBlank(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  const char* const mantissaStart = p;
  std::uint64_t mantissa = 0;
  while (p < end && isDigit(*p)) mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
  int digits = static_cast<int>(p - mantissaStart);
  int exponent = 0;
  if (p < end && *p == '.') {
    const char* const fraction = ++p;
    while (p < end && isDigit(*p)) mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
    exponent = -static_cast<int>(p - fraction);
    digits -= exponent;
  }
  if (digits == 0) return 0.0;
  if (p < end && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    bool exponentNegative = false;
    if (q < end && (*q == '+' || *q == '-')) {
      exponentNegative = *q == '-';
      ++q;
    }
    if (q < end && isDigit(*q)) {
      int written = 0;
      while (q < end && isDigit(*q)) {
        if (written < EXPONENT_CAP) written = written * 10 + (*q - '0');
        ++q;
      }
      exponent += exponentNegative ? -written : written;
      p = q;
    }
  }

  double value = 0.0;
  if (digits <= EXACT_DIGITS && exponent >= -EXACT_POWER_LIMIT && exponent <= EXACT_POWER_LIMIT) {
    const auto exact = static_cast<double>(mantissa);
    value = exponent < 0 ? exact / POWERS_OF_TEN[-exponent] : exact * POWERS_OF_TEN[exponent];
  } else {
    // Long or far-scaled numbers: the library's correctly rounded conversion of the same text.
    auto [last, error] = std::from_chars(mantissaStart, p, value, std::chars_format::general);
    if (error != std::errc{} || last != p) return 0.0;
  }
  return negative ? -value : value;
}

// The text handed over as its format reads it (`NmeaFormat::textRead`), with a map of where its
// "$" characters stand.
// Characters past the end read as zero, so the fixed offsets never reach beyond the copy.
struct Block {
  static constexpr std::size_t WORDS = (SENTENCE_TEXT_SIZE + 63) / 64;

  const char* data = nullptr;
  std::size_t length = 0;
  std::array<std::uint64_t, WORDS> dollars{};  // bit i % 64 of word i / 64: a "$" at i

  char at(std::size_t q) const { return q < length ? data[q] : '\0'; }
  double number(std::size_t q, std::size_t count) const {
    return q < length ? convertCharacters(data + q, std::min(count, length - q)) : 0.0;
  }
  bool digits(std::size_t q, std::size_t count) const {
    for (std::size_t i = 0; i < count; ++i) {
      if (!isDigit(at(q + i))) return false;
    }
    return true;
  }
  // Six characters of minutes: two digits below 60, a point and digits; with two decimals the
  // sixth character is the comma that ends the field.
  bool minutes(std::size_t q) const {
    if (!digits(q, 2) || at(q) > '5' || at(q + 2) != '.' || !digits(q + 3, 2)) return false;
    return isDigit(at(q + 5)) || at(q + 5) == ',';
  }
  std::string_view text() const { return {data, length}; }
};

// Maps the "$" characters and finds the first zero in one pass: sixteen characters at a time
// where the processor allows (SSE2), one at a time for the rest. With wholeBlock a zero ends
// nothing: the block is all 352 bytes, as a receiver that mixes binary packets sends them.
Block mapBlock(std::string_view text, bool wholeBlock = false) {
  Block block;
  block.data = text.data();
  const std::size_t size = std::min(text.size(), SENTENCE_TEXT_SIZE);
  std::size_t i = 0;
#if defined(__x86_64__)
  std::uint64_t word = 0;  // the "$" bits of the current 64 characters
  for (; i + 16 <= size; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    const auto dollars = static_cast<std::uint64_t>(static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('$')))));
    const auto zeros = wholeBlock ? 0u : static_cast<std::uint32_t>(_mm_movemask_epi8(
                                             _mm_cmpeq_epi8(chunk, _mm_setzero_si128())));
    if (zeros != 0) {
      const int end = std::countr_zero(zeros);
      block.dollars[i / 64] = word | (dollars & ((std::uint64_t{1} << end) - 1)) << (i % 64);
      block.length = i + static_cast<std::size_t>(end);
      return block;
    }
    word |= dollars << (i % 64);
    if (i % 64 == 48) {
      block.dollars[i / 64] = word;
      word = 0;
    }
  }
  if (i % 64 != 0) block.dollars[i / 64] = word;
#endif
  for (; i < size; ++i) {
    if (text[i] == '\0' && !wholeBlock) break;
    if (text[i] == '$') block.dollars[i / 64] |= std::uint64_t{1} << (i % 64);
  }
  block.length = i;
  return block;
}

// Calls visit(start) for each "$" at or before last, from the last one back, until visit
// returns true; returns that start, or length when it never did.
template <typename Visit>
std::size_t visitBackward(const Block& block, std::size_t last, Visit visit) {
  for (std::size_t word = last / 64 + 1; word-- > 0;) {
    std::uint64_t bits = block.dollars[word];
    if (word == last / 64) bits &= ~std::uint64_t{0} >> (63 - last % 64);
    while (bits != 0) {
      const int top = 63 - std::countl_zero(bits);
      const std::size_t start = word * 64 + static_cast<std::size_t>(top);
      if (visit(start)) return start;
      bits &= ~(std::uint64_t{1} << top);
    }
  }
  return block.length;
}

// The last sentence the format takes for its position that starts at or before lastStart, or
// length when there is none.
std::size_t findPositionSentence(const Block& block, const NmeaFormat& format, std::size_t lastStart) {
  if (block.length == 0) return block.length;
  return visitBackward(block, std::min(lastStart, block.length - 1), [&](std::size_t start) {
    return isPositionSentence(format, sentenceAt(format, block.text(), start));
  });
}

// The first sentence the format takes for its speed, or length when there is none.
std::size_t findFirstSpeedSentence(const Block& block, const NmeaFormat& format) {
  for (std::size_t word = 0; word < Block::WORDS; ++word) {
    std::uint64_t bits = block.dollars[word];
    while (bits != 0) {
      const std::size_t start = word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
      if (isSpeedSentence(format, sentenceAt(format, block.text(), start))) return start;
      bits &= bits - 1;
    }
  }
  return block.length;
}

// Format 3: any receiver. The block is cut into sentences by their "$" and line ends and each
// sentence is read by its commas.

// The comma-separated fields of a sentence body, split once ("GPGLL,4916.45,N,..." has field 0
// "GPGLL"); fields past the Nth, and past the end, read as empty.
template <std::size_t N = 8>  // RMC's speed is field 7
class Fields {
 public:
  explicit Fields(std::string_view body) {
    std::size_t index = 0;
    std::size_t at = 0;
    for (std::size_t i = 0; i <= body.size(); ++i) {
      if (i < body.size() && body[i] != ',') continue;
      items_[index] = body.substr(at, i - at);
      if (++index == items_.size()) break;
      at = i + 1;
    }
  }
  std::string_view operator[](std::size_t index) const {
    return index < items_.size() ? items_[index] : std::string_view{};
  }

 private:
  std::array<std::string_view, N> items_{};
};

bool allDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), isDigit);
}

// "ddmm.mmmm" (or "dddmm.mmmm") and its hemisphere letter as signed degrees and minutes; any
// number of decimals, none at all included.
bool readAngle(std::string_view value, std::string_view hemisphere, std::size_t degreeDigits,
               char positive, char negative, double& degrees, double& minutes) {
  if (hemisphere.size() != 1 || (hemisphere[0] != positive && hemisphere[0] != negative)) {
    return false;
  }
  const std::size_t point = std::min(value.find('.'), value.size());
  if (point != degreeDigits + 2 || !allDigits(value.substr(0, point))) return false;
  if (point + 1 < value.size() && !allDigits(value.substr(point + 1))) return false;
  if (point + 1 == value.size()) return false;  // a point with no decimals after it
  degrees = convertCharacters(value.data(), degreeDigits);
  minutes = convertCharacters(value.data() + degreeDigits, value.size() - degreeDigits);
  if (minutes >= 60.0) return false;
  if (hemisphere[0] == negative) {
    degrees = -degrees;
    minutes = -minutes;
  }
  return true;
}

// A speed field: digits with an optional point; empty is no speed.
bool readSpeed(std::string_view value, double& speed) {
  if (value.empty()) return false;
  const std::size_t point = std::min(value.find('.'), value.size());
  if (!allDigits(value.substr(0, point))) return false;
  if (point < value.size() && !allDigits(value.substr(point + 1))) return false;
  if (point == 0 && value.size() == 1) return false;
  speed = convertCharacters(value.data(), value.size());
  return true;
}

// Where a position sentence keeps its position and what says that it is one: GLL has it in
// fields 1-4 and status "A" in 6; RMC status "A" in 2 and the position in 3-6; GGA the position
// in 2-5 and a fix quality in 6, of which 1 to 5 (GPS, differential, PPS, RTK fixed and float)
// are positions and 0, 6, 7 and 8 (none, dead reckoning, manual, simulator) are not.
bool positionStatusGood(SentenceType type, const Fields<>& field) {
  switch (type) {
    case SentenceType::Gll: return field[6] == "A";
    case SentenceType::Rmc: return field[2] == "A";
    case SentenceType::Gga: return field[6].size() == 1 && field[6][0] >= '1' && field[6][0] <= '5';
    default: return false;
  }
}

std::size_t firstPositionField(SentenceType type) {
  return type == SentenceType::Gll ? 1 : type == SentenceType::Rmc ? 3 : 2;
}

// A count of satellites: one to three digits.
int satelliteCount(std::string_view value) {
  if (value.empty() || value.size() > 3 || !allDigits(value)) return SATELLITES_UNKNOWN;
  return static_cast<int>(convertCharacters(value.data(), value.size()));
}

// GSA: field 2 the mode (1 no fix, 2 2D, 3 3D), fields 3 to 14 the satellites used, one a field.
constexpr std::size_t GSA_FIRST_SATELLITE = 3;
constexpr std::size_t GSA_SATELLITES = 12;
using GsaFields = Fields<GSA_FIRST_SATELLITE + GSA_SATELLITES>;

// What the block's GGA, GSA and GSV sentences (whole, of the format's talkers) tell of the fix.
// The last GGA gives the satellites used and says No fix with quality 0. A receiver of several
// systems sends a GSA for each, one after another: the last such run gives the mode (the best of
// its sentences) and, without a GGA, the satellites used (the sum). Each talker's GSV sentences
// carry the satellites it has in view; the talkers' last counts are added.
void readFixQuality(const Block& block, const NmeaFormat& format, Fix& fix) {
  const std::string_view text = block.text();
  int ggaQuality = -1;
  int ggaUsed = SATELLITES_UNKNOWN;
  int gsaMode = 0;
  int gsaUsed = SATELLITES_UNKNOWN;
  bool inGsaRun = false;
  struct TalkerInView {
    std::string_view talker;
    int count = 0;
  };
  std::array<TalkerInView, 8> inView{};
  std::size_t talkers = 0;
  for (std::size_t word = 0; word < Block::WORDS; ++word) {
    for (std::uint64_t bits = block.dollars[word]; bits != 0; bits &= bits - 1) {
      const std::size_t start = word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
      const SentenceType type = format.typeAt(text, start);
      if (!format.takesQuality(type)) {
        if (type != SentenceType::Other) inGsaRun = false;
        continue;
      }
      std::string_view body;
      if (!readWholeSentence(text, start, body)) continue;
      const GsaFields field(body);
      if (type == SentenceType::Gga) {
        inGsaRun = false;
        if (field[6].size() != 1 || !isDigit(field[6][0])) continue;
        ggaQuality = field[6][0] - '0';
        ggaUsed = satelliteCount(field[7]);
      } else if (type == SentenceType::Gsa) {
        if (field[2].size() != 1 || field[2][0] < '1' || field[2][0] > '3') continue;
        if (!inGsaRun) {
          gsaMode = 0;
          gsaUsed = 0;
        }
        inGsaRun = true;
        gsaMode = std::max(gsaMode, field[2][0] - '0');
        for (std::size_t i = 0; i < GSA_SATELLITES; ++i) gsaUsed += field[GSA_FIRST_SATELLITE + i].empty() ? 0 : 1;
      } else {
        inGsaRun = false;
        const int count = satelliteCount(field[3]);
        if (count == SATELLITES_UNKNOWN) continue;
        const std::string_view talker = body.substr(0, 2);
        std::size_t i = 0;
        while (i < talkers && inView[i].talker != talker) ++i;
        if (i == inView.size()) continue;
        if (i == talkers) inView[talkers++].talker = talker;
        inView[i].count = count;
      }
    }
  }
  if (gsaMode != 0) fix.fixMode = static_cast<FixMode>(gsaMode);
  else if (ggaQuality == 0) fix.fixMode = FixMode::NoFix;
  fix.satellitesUsed = ggaUsed != SATELLITES_UNKNOWN ? ggaUsed : gsaUsed;
  if (talkers > 0) {
    fix.satellitesInView = 0;
    for (std::size_t i = 0; i < talkers; ++i) fix.satellitesInView += inView[i].count;
  }
}

NmeaFix parseAnyReceiver(std::string_view text, const NmeaFormat& format, double previousSpeed) {
  NmeaFix fix;
  fix.fix.speed = previousSpeed;
  const Block block = mapBlock(text, format.byCommas);
  if (block.length == 0) return fix;
  readFixQuality(block, format, fix.fix);
  text = block.text();
  // The last usable position and the last usable speed count: read from the end of the block
  // back, each is taken once and nothing before both is read.
  bool speedFound = false;
  double speed = 0.0;
  visitBackward(block, block.length - 1, [&](std::size_t start) {
    // The type first: a sentence no longer wanted is not read to its end.
    const SentenceType type = format.typeAt(text, start);
    const bool positionWanted = !fix.sentenceFound && format.takesPosition(type);
    const bool speedWanted = !speedFound && format.takesSpeed(type);
    if (!positionWanted && !speedWanted) return false;
    const Sentence sentence = sentenceAt(format, text, start, type);
    const bool wantPosition = positionWanted && isPositionSentence(format, sentence);
    const bool wantSpeed = speedWanted && isSpeedSentence(format, sentence);
    if (!wantPosition && !wantSpeed) return false;
    const Fields<> field(sentence.body);
    if (wantPosition) {
      fix.positionSentence = true;
      const std::size_t first = firstPositionField(type);
      double latitudeDegrees = 0, latitudeMinutes = 0, longitudeDegrees = 0,
             longitudeMinutes = 0;
      if (positionStatusGood(type, field) &&
          readAngle(field[first], field[first + 1], 2, 'N', 'S', latitudeDegrees,
                    latitudeMinutes) &&
          readAngle(field[first + 2], field[first + 3], 3, 'E', 'W', longitudeDegrees,
                    longitudeMinutes)) {
        const double latitude = latitudeDegrees + latitudeMinutes / 60.0;
        const double longitude = longitudeDegrees + longitudeMinutes / 60.0;
        if (latitude >= -90.0 && latitude <= 90.0 && longitude >= -180.0 && longitude <= 180.0) {
          fix.sentenceFound = true;
          fix.fix.latitude = latitude;
          fix.fix.longitude = longitude;
          fix.fix.latitudeMinutes = latitudeMinutes;
          fix.fix.longitudeMinutes = longitudeMinutes;
        }
      }
    }
    if (wantSpeed && readSpeed(field[type == SentenceType::Rmc ? 7 : 5], speed)) {
      speedFound = true;
    }
    return fix.sentenceFound && speedFound;
  });
  // As with the fixed offsets: no speed is taken from a block without a position.
  if (fix.sentenceFound && speedFound) {
    fix.fix.speed = speed;
    fix.speedRead = true;
  }
  return fix;
}

}  // namespace

double convertNumber(std::string_view text, std::size_t count) {
  return convertCharacters(text.data(), std::min(count, text.size()));
}

bool holdsPositionSentence(std::string_view text, int nmeaVersion) {
  const NmeaFormat* format = nmeaFormat(nmeaVersion);
  if (format == nullptr) return false;
  const Block block = mapBlock(text, format->byCommas);
  return findPositionSentence(block, *format, block.length) < block.length;
}

NmeaFix parseNmea(std::string_view text, int nmeaVersion, double previousSpeed) {
  NmeaFix fix;
  fix.fix.speed = previousSpeed;
  const NmeaFormat* format = nmeaFormat(nmeaVersion);
  if (format == nullptr) return fix;
  if (format->byCommas) return parseAnyReceiver(text, *format, previousSpeed);
  const bool v15 = nmeaVersion == NMEA_VERSION_1_5;

  const Block block = mapBlock(text, format->byCommas);
  readFixQuality(block, *format, fix.fix);
  // The sentence read is the last that starts early enough; one that starts later still makes
  // the block one with a position sentence.
  const std::size_t start = findPositionSentence(block, *format, v15 ? LAST_START_1_5 : LAST_START_2_0);
  fix.positionSentence =
      start < block.length || findPositionSentence(block, *format, block.length) < block.length;
  if (start == block.length) return fix;

  // Version 2.0 minutes have four decimals: six characters are read and seven passed. Version
  // 1.5 minutes have two or three; with two, the six characters take in the comma as well.
  // A field of another width shifts everything after it, so a fix is given only when each value
  // read is a well-formed number and each hemisphere letter stands where it is read: anything
  // else would be a position the receiver never sent.
  const std::size_t minutesStep = v15 ? 6 : 7;
  std::size_t q = start + 7;
  if (!block.digits(q, 2) || !block.minutes(q + 2)) return fix;
  double latitudeDegrees = block.number(q, 2);
  q += 2;
  double latitudeMinutes = block.number(q, 6);
  q += minutesStep;
  if (block.at(q) == ',') ++q;
  const char latitudeHemisphere = block.at(q);
  if (latitudeHemisphere != 'N' && latitudeHemisphere != 'S') return fix;
  if (latitudeHemisphere == 'S') {
    latitudeDegrees = -latitudeDegrees;
    latitudeMinutes = -latitudeMinutes;
  }
  q += 2;
  if (!block.digits(q, 3) || !block.minutes(q + 3)) return fix;
  double longitudeDegrees = block.number(q, 3);
  q += 3;
  double longitudeMinutes = block.number(q, 6);
  q += minutesStep;
  if (block.at(q) == ',') ++q;
  const char longitudeHemisphere = block.at(q);
  if (longitudeHemisphere != 'E' && longitudeHemisphere != 'W') return fix;
  if (longitudeHemisphere == 'W') {
    longitudeDegrees = -longitudeDegrees;
    longitudeMinutes = -longitudeMinutes;
  }

  const double latitude = latitudeDegrees + latitudeMinutes / 60.0;
  const double longitude = longitudeDegrees + longitudeMinutes / 60.0;
  if (latitude < -90.0 || latitude > 90.0 || longitude < -180.0 || longitude > 180.0) return fix;
  fix.sentenceFound = true;
  fix.fix.latitude = latitude;
  fix.fix.longitude = longitude;
  fix.fix.latitudeMinutes = latitudeMinutes;
  fix.fix.longitudeMinutes = longitudeMinutes;

  // The speed field must stand between commas, or the fixed offset has landed in another field.
  const std::size_t speedStart = findFirstSpeedSentence(block, *format);
  const std::size_t nextSentence = speedStart + (v15 ? VTG_NEXT_SENTENCE : RMC_NEXT_SENTENCE);
  const std::size_t speedField = speedStart + (v15 ? VTG_SPEED_OFFSET : RMC_SPEED_OFFSET);
  if (speedStart < block.length && block.at(nextSentence) == '$' &&
      block.at(speedField - 1) == ',' && block.at(speedField + SPEED_FIELD_WIDTH) == ',') {
    fix.fix.speed = block.number(speedField, SPEED_FIELD_WIDTH);
    fix.speedRead = true;
  }
  return fix;
}

}  // namespace gps
