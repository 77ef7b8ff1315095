// Any bytes as what a gpsd daemon sends, read in pieces of any length: what is kept is exactly
// the lines that do not begin with "{", in order, wherever the reads cut them.
//
// Input: a byte that chooses the lengths of the reads, then the daemon's bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/gpsd_source.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// Line by line, as a person would read the rule.
std::string receiverLines(std::string_view text) {
  std::string kept;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = end == std::string_view::npos ? text : text.substr(0, end + 1);
    if (line.front() != '{') kept += line;
    text.remove_prefix(line.size());
  }
  return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const unsigned pattern = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  platform::GpsdLineFilter filter;
  std::string kept;
  std::string piece;
  for (std::size_t at = 0, read = 0; at < text.size(); ++read) {
    const std::size_t n = std::min(text.size() - at, 1 + (pattern * 13 + read * 29) % 97);
    piece.assign(text.substr(at, n));
    const std::size_t count = filter.keepNmeaText(piece.data(), n);
    check(count <= n);
    kept.append(piece, 0, count);
    at += n;
  }
  check(kept == receiverLines(text));
  return 0;
}
