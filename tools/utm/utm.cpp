// utm: converts positions between latitude/longitude and UTM grid coordinates on the Clarke 1866
// ellipsoid (NAD 27) with the program's own conversions, for making and checking map data.
//
//   utm fwd LAT LON                 prints ZONE NORTHING EASTING, and a second such line for the
//                                   neighbouring zone when the position is within 0.25 degree
//                                   of a zone edge
//   utm inv ZONE NORTHING EASTING   prints LAT LON
//   utm fwd | utm inv               reads those arguments from standard input, one conversion a
//                                   line (blank lines are skipped); the neighbour-zone result, if
//                                   any, follows on the same output line
//
// Degrees are decimal, north and east positive; metres print with 3 decimals, degrees with 9.
// A bad line is reported on standard error and gives no output; the others are still converted
// and the exit status is 1. Usage errors exit with 2. An argument that begins with "-" and then
// a digit or a point is a negative number; any other is an option.
#include "geodesy/utm.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>

#include "tools/tool_usage.h"

namespace {

constexpr tools::Usage USAGE{"utm",
                             "usage: utm fwd [LAT LON]\n"
                             "       utm inv [ZONE NORTHING EASTING]\n"
                             "  fwd: latitude and longitude (degrees, north and east positive) to ZONE NORTHING\n"
                             "  EASTING (metres, Clarke 1866); inv: the way back. Without the numbers, one\n"
                             "  conversion is read from each line of standard input.\n"
                             "  -h, --help  this text\n"};

bool isOption(std::string_view argument) {
  return argument.size() > 1 && argument[0] == '-' && !std::isdigit(static_cast<unsigned char>(argument[1])) &&
         argument[1] != '.';
}

// The fields of a line: the first few kept, all of them counted (for the message).
struct Fields {
  static constexpr std::size_t KEPT = 4;
  std::array<std::string_view, KEPT> field;
  std::size_t count = 0;
  void add(std::string_view f) {
    if (count < KEPT) field[count] = f;
    ++count;
  }
};

Fields splitFields(std::string_view line) {
  Fields fields;
  constexpr std::string_view SPACE = " \t\r";
  std::size_t pos = line.find_first_not_of(SPACE);
  while (pos != std::string_view::npos) {
    const std::size_t end = line.find_first_of(SPACE, pos);
    fields.add(line.substr(pos, end == std::string_view::npos ? end : end - pos));
    pos = line.find_first_not_of(SPACE, end);
  }
  return fields;
}

std::optional<double> parseNumber(std::string_view text) {
  if (text.size() > 1 && text[0] == '+') text.remove_prefix(1);
  double value = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<int> parseZone(std::string_view text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > 60) {
    return std::nullopt;
  }
  return value;
}

constexpr std::size_t FORWARD_FIELDS = 2;
constexpr std::size_t INVERSE_FIELDS = 3;

std::string fieldCountError(std::size_t expected, std::size_t got) {
  return std::string(expected == FORWARD_FIELDS ? "expected LAT LON"
                                                : "expected ZONE NORTHING EASTING") +
         ", got " + std::to_string(got) + (got == 1 ? " field" : " fields");
}

// Fixed decimals as printf's "%.Nf" writes them (to_chars rounds the exact binary value the same
// way), without printf's parsing of its format for every number.
void appendFixed(std::string& out, double value, int decimals) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  out.append(buffer, ec == std::errc() ? end : buffer);
}

void appendGrid(std::string& out, const geodesy::UtmPosition& p) {
  char buffer[16];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, p.zone).ptr;
  out.append(buffer, end);
  out += ' ';
  appendFixed(out, p.northing, 3);
  out += ' ';
  appendFixed(out, p.easting, 3);
}

// One conversion appended to out (without a newline), or what was wrong with the input (out
// unchanged). separator: between entry 0 and entry 1 ("\n" on the command line, " " in bulk mode).
std::optional<std::string> forward(const Fields& fields, const char* separator, std::string& out) {
  if (fields.count != FORWARD_FIELDS) return fieldCountError(FORWARD_FIELDS, fields.count);
  const auto lat = parseNumber(fields.field[0]);
  const auto lon = parseNumber(fields.field[1]);
  if (!lat) return "latitude is not a number: \"" + std::string(fields.field[0]) + "\"";
  if (!lon) return "longitude is not a number: \"" + std::string(fields.field[1]) + "\"";
  if (std::fabs(*lat) > 90.0) return "latitude outside -90 to 90: " + std::string(fields.field[0]);
  if (std::fabs(*lon) > 180.0) return "longitude outside -180 to 180: " + std::string(fields.field[1]);
  const geodesy::UtmResult r = geodesy::utmFromGeographic(*lat, *lon);
  appendGrid(out, r.entry[0]);
  if (r.hasNeighbour()) {
    out += separator;
    appendGrid(out, r.entry[1]);
  }
  return std::nullopt;
}

std::optional<std::string> inverse(const Fields& fields, std::string& out) {
  if (fields.count != INVERSE_FIELDS) return fieldCountError(INVERSE_FIELDS, fields.count);
  const auto zone = parseZone(fields.field[0]);
  const auto northing = parseNumber(fields.field[1]);
  const auto easting = parseNumber(fields.field[2]);
  if (!zone) return "zone is not a whole number 1 to 60: \"" + std::string(fields.field[0]) + "\"";
  if (!northing) return "northing is not a number: \"" + std::string(fields.field[1]) + "\"";
  if (!easting) return "easting is not a number: \"" + std::string(fields.field[2]) + "\"";
  const geodesy::GeographicPosition g = geodesy::geographicFromUtm(*northing, *easting, *zone);
  appendFixed(out, g.latitude, 9);
  out += ' ';
  appendFixed(out, g.longitude, 9);
  return std::nullopt;
}

// The whole of data to standard output; false when it cannot be written.
bool writeAll(std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

constexpr std::size_t BLOCK = 1 << 20;

// Bulk mode: standard input read and standard output written a block at a time, so that a
// million points cost their conversions, not a read and a write for every line.
int convertStream(bool isForward) {
  bool allGood = true, writable = true;
  std::string pending, out;
  out.reserve(BLOCK + 4096);
  std::array<char, BLOCK> block;
  long lineNumber = 0;
  const auto convertLine = [&](std::string_view line) {
    ++lineNumber;
    const Fields fields = splitFields(line);
    if (fields.count == 0) return;
    const std::size_t before = out.size();
    const auto error = isForward ? forward(fields, " ", out) : inverse(fields, out);
    if (error) {
      out.resize(before);
      std::fprintf(stderr, "utm: line %ld: %s\n", lineNumber, error->c_str());
      allGood = false;
      return;
    }
    out += '\n';
    if (out.size() >= BLOCK) {
      writable = writable && writeAll(out);
      out.clear();
    }
  };
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::string_view data(block.data(), static_cast<std::size_t>(n));
    // A line cut by the block's end waits in pending for the rest.
    if (!pending.empty()) {
      const std::size_t newline = data.find('\n');
      if (newline == std::string_view::npos) {
        pending.append(data);
        continue;
      }
      pending.append(data.substr(0, newline));
      convertLine(pending);
      pending.clear();
      data.remove_prefix(newline + 1);
    }
    for (std::size_t newline; (newline = data.find('\n')) != std::string_view::npos;) {
      convertLine(data.substr(0, newline));
      data.remove_prefix(newline + 1);
    }
    pending.assign(data);
  }
  if (!pending.empty()) convertLine(pending);
  writable = writable && writeAll(out);
  if (!writable) std::fprintf(stderr, "utm: cannot write the output\n");
  return writable && allGood ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (tools::isHelpOption(argv[i])) return USAGE.help();
    if (isOption(argv[i])) return USAGE.fault(tools::unknownOption(argv[i]));
  }
  if (argc < 2) return USAGE.fault("no mode given: fwd or inv");
  const std::string_view mode = argv[1];
  const bool isForward = mode == "fwd";
  if (!isForward && mode != "inv") return USAGE.fault("unknown mode \"" + std::string(mode) + "\"");
  if (argc == 2) return convertStream(isForward);

  Fields fields;
  for (int i = 2; i < argc; ++i) fields.add(argv[i]);
  const std::size_t expected = isForward ? FORWARD_FIELDS : INVERSE_FIELDS;
  if (fields.count != expected) return USAGE.fault(fieldCountError(expected, fields.count));
  std::string out;
  const auto error = isForward ? forward(fields, "\n", out) : inverse(fields, out);
  if (error) {
    std::fprintf(stderr, "utm: %s\n", error->c_str());
    return 1;
  }
  out += '\n';
  if (!writeAll(out)) {
    std::fprintf(stderr, "utm: cannot write the output\n");
    return 1;
  }
  return 0;
}
