// Any bytes as what a receiver sends, cut into reads as the serial reader cuts them and parsed
// in each of the three formats: every fix lies on the globe, the reader hands over exactly the
// blocks in which the parser sees a position sentence, the carried tail of a cut sentence fits
// its room, and nothing crashes or reads past the block.
//
// Input: a byte that chooses the format and the lengths of the reads, then the receiver's bytes.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "gps/nmea_parser.h"
#include "gps/serial_reader.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void checkFix(const gps::NmeaFix& fix) {
  check(std::isfinite(fix.fix.speed));
  if (!fix.sentenceFound) return;
  check(std::isfinite(fix.fix.latitude) && std::fabs(fix.fix.latitude) <= 90.0);
  check(std::isfinite(fix.fix.longitude) && std::fabs(fix.fix.longitude) <= 180.0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int version = 1 + data[0] % 3;
  const unsigned pattern = data[0] / 3;
  std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);

  // The serial reader's loop: a read lands after the piece carried from the block before.
  gps::SentenceText block{};
  gps::SentenceText copy{};
  std::size_t carried = 0;
  double speed = 0.0;
  for (unsigned read = 0; !stream.empty(); ++read) {
    const std::size_t room = gps::SERIAL_BLOCK_SIZE - carried;
    check(room > 0);
    const std::size_t count = std::min<std::size_t>(stream.size(), 1 + (pattern * 37 + read * 101) % room);
    std::memcpy(block.data() + carried, stream.data(), count);
    stream.remove_prefix(count);
    const std::string_view text(block.data(), carried + count);
    // Every block, handed over or not, is parsed as the position thread would parse its copy:
    // the reader hands it over exactly when the parser sees a position sentence in it.
    const bool handedOver = gps::containsPositionSentence(text, version);
    gps::copySentenceText(text, copy, version);
    check(copy[gps::SERIAL_BLOCK_SIZE] == '\0');
    const gps::NmeaFix fix = gps::parseNmea(std::string_view(copy.data(), gps::SERIAL_BLOCK_SIZE), version, speed);
    check(fix.positionSentence == handedOver);
    checkFix(fix);
    if (handedOver) speed = fix.fix.speed;
    // As the reader does: the tail is cut from the end of what was read, binary bytes and zeros
    // of a receiver's own packets included.
    carried = version == gps::NMEA_ANY_RECEIVER ? gps::unfinishedTail(text) : 0;
    check(carried <= gps::MAX_CARRIED_TAIL && carried <= text.size());
    if (carried != 0) std::memmove(block.data(), text.data() + text.size() - carried, carried);
  }
  return 0;
}
