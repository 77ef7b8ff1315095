#include "gps/trace.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "platform/files.h"

namespace gps {
namespace {

// A line longer than this is no record of ours; it is skipped as unreadable.
constexpr std::size_t SIMULATION_LINE_MAX = 256;

// Whether the text fits its field and stays apart from the field before it: the fields are
// scanned as numbers in a row, so a value that begins with a digit keeps a leading blank
// ("-45.45763 167.1528", never "-45.45763167.15275"); a minus sign parts it by itself.
bool fitsField(const char* text, const std::to_chars_result& written) {
  if (written.ec != std::errc{}) return false;
  const auto length = static_cast<std::size_t>(written.ptr - text);
  return length <= (text[0] == '-' ? TRACE_FIELD_WIDTH : TRACE_FIELD_WIDTH - 1);
}

// Writes value right-aligned into the 9 characters at field.
void formatField(double value, char* field) {
  char text[64];
  std::to_chars_result written{};
  bool fits = false;
  for (int decimals = TRACE_DECIMALS; decimals >= 0 && !fits; --decimals) {
    written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    fits = fitsField(text, written);
  }
  for (int digits = 3; digits >= 0 && !fits; --digits) {
    written = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific,
                            digits);
    fits = fitsField(text, written);
  }
  // "-1e+308" and "1e+308" are the widest exponent forms, so one of the forms above fits.
  const auto length = static_cast<std::size_t>(written.ptr - text);
  std::memset(field, ' ', TRACE_FIELD_WIDTH - length);
  std::memcpy(field + TRACE_FIELD_WIDTH - length, text, length);
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One "%lf": blanks, an optional sign, then a decimal number. Advances pos past it.
bool scanNumber(std::string_view text, std::size_t& pos, double& value) {
  while (pos < text.size() && isBlank(text[pos])) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  const char* first = text.data() + pos;
  auto [end, error] =
      std::from_chars(first, text.data() + text.size(), value, std::chars_format::general);
  if (error != std::errc{}) return false;
  pos += static_cast<std::size_t>(end - first);
  if (negative) value = -value;
  return true;
}

// Where the file's whole lines end: before the piece of a record that a failed write left after
// its last line end when taking it back failed as well (fewer than 38 characters of a record's
// own, no line feed). Any other ending, a line of the user's own included, is kept as it is.
long long endOfWholeRecords(platform::File& file, long long length) {
  char tail[TRACE_RECORD_SIZE];
  const long long start = std::max(0LL, length - static_cast<long long>(TRACE_RECORD_SIZE));
  const auto count = static_cast<std::size_t>(length - start);
  if (count == 0 || !file.seek(start) || file.read(tail, count) != static_cast<long>(count)) return length;
  if (tail[count - 1] == '\n') return length;
  std::size_t piece = count;
  while (piece > 0 && tail[piece - 1] != '\n') --piece;
  if (piece == 0 && count == TRACE_RECORD_SIZE) return length;  // a long last line: not ours
  for (std::size_t i = piece; i < count; ++i)
    if (std::string_view(" 0123456789.+-e\r").find(tail[i]) == std::string_view::npos) return length;
  return start + static_cast<long long>(piece);
}

}  // namespace

TraceRecord formatTraceRecord(double fixLatitude, double fixLongitude, double fixSpeed,
                              double fixTime) {
  TraceRecord record{};
  const double values[] = {fixLatitude, fixLongitude, fixSpeed, fixTime};
  for (std::size_t i = 0; i < 4; ++i) formatField(values[i], record.data() + i * TRACE_FIELD_WIDTH);
  record[36] = '\r';
  record[37] = '\n';
  return record;
}

bool writeTraceRecord(platform::File& traceFile, double fixLatitude, double fixLongitude,
                      double fixSpeed, double fixTime, std::chrono::steady_clock::duration syncInterval) {
  const TraceRecord record = formatTraceRecord(fixLatitude, fixLongitude, fixSpeed, fixTime);
  long long length = traceFile.seekEnd();
  if (length < 0) return false;
  const long long whole = endOfWholeRecords(traceFile, length);
  if (whole != length) {
    // Nothing is appended after a piece of a record: it would make the next line unreadable.
    if (!traceFile.truncate(whole)) return false;
    length = whole;
  }
  if (!traceFile.seek(length) ||
      traceFile.write(record.data(), record.size()) != static_cast<long>(record.size())) {
    traceFile.truncate(length);
    return false;
  }
  return traceFile.sinceSync() < syncInterval || traceFile.sync();
}

bool scanSimulationRecord(std::string_view record, double& latitude, double& longitude,
                          double& speed) {
  std::size_t pos = 0;
  double lat = 0.0;
  double lon = 0.0;
  double knots = 0.0;
  if (!scanNumber(record, pos, lat) || !scanNumber(record, pos, lon) ||
      !scanNumber(record, pos, knots)) {
    return false;
  }
  // Not finite, or off the globe: a position nothing downstream could place.
  if (!std::isfinite(knots) || !(std::fabs(lat) <= 90.0) || !(std::fabs(lon) <= 180.0)) {
    return false;
  }
  latitude = lat;
  longitude = lon;
  speed = knots;
  return true;
}

SimulationResult takeSimulationRecord(platform::File& simulationFile,
                                      SimulationPlayback& playback) {
  char line[SIMULATION_LINE_MAX];
  std::size_t length = 0;
  bool tooLong = false;
  long got = 0;
  // Byte by byte, so that the file stays positioned at the start of the next line; nothing
  // read ahead has to be kept for a file that may be closed and opened again.
  while (true) {
    char c = 0;
    got = simulationFile.read(&c, 1);
    if (got != 1) break;
    if (length < sizeof line) {
      line[length++] = c;
    } else {
      tooLong = true;
    }
    if (c == '\n') break;
  }
  if (got < 0) {
    simulationFile.close();
    return SimulationResult::SimulationEnded;
  }
  if (length == 0) {
    // The end of the file: the last record stays in effect.
    if (playback.haveRecord) return SimulationResult::RecordTaken;
    simulationFile.close();
    return SimulationResult::SimulationEnded;
  }
  double latitude = 0.0;
  double longitude = 0.0;
  double speed = 0.0;
  if (tooLong || !scanSimulationRecord(std::string_view(line, length), latitude, longitude, speed)) {
    return SimulationResult::RecordUnreadable;
  }
  playback.haveRecord = true;
  playback.fixLatitude = latitude;
  playback.fixLongitude = longitude;
  playback.fixSpeed = speed;
  return SimulationResult::RecordTaken;
}

}  // namespace gps
