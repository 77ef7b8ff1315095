/*
 * Reads the receiver's text from the port in blocks and keeps only those that hold a position
 * sentence. Each kept block goes to the position thread through the link's sentence buffer, under
 * gpsEventSem and with a time-of-day stamp. The reader stores the block, the stamp and the
 * new-block flag, then wakes the position thread. The take-over copies them back and clears the
 * flag, so each block counts as new once. For NMEA_ANY_RECEIVER a cut-off sentence is moved to the
 * block's front so the next read completes it.
 */
#include "gps/serial_reader.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "gps/comm_port.h"
#include "platform/message_box.h"
#include "platform/gps_source.h"
#include "platform/threads.h"
#include "platform/trace_times.h"

namespace gps {

namespace {

std::string_view textOf(std::string_view block) {
  // Without a zero, find gives npos and min keeps the whole block.
  return block.substr(0, std::min(block.find('\0'), block.size()));
}

}  // namespace

bool containsPositionSentence(std::string_view block, int nmeaVersion) {
  // The parser's own test, so that every block handed over is one it sees a position sentence in.
  return holdsPositionSentence(block, nmeaVersion);
}

std::size_t unfinishedTail(std::string_view text) {
  const std::size_t start = text.rfind('$');
  if (start == std::string_view::npos) return 0;
  // A line end after the last "$" means that sentence is complete, so nothing is carried.
  if (text.find_first_of("\r\n", start) != std::string_view::npos) return 0;
  const std::size_t length = text.size() - start;
  // Example: 352 bytes whose last "$" is at 300 with no line end carry 52; a "$" at 200 would be
  // 152, over 128, so 0 is returned and the piece is lost.
  return length <= MAX_CARRIED_TAIL ? length : 0;
}

void copySentenceText(std::string_view block, SentenceText& out, int nmeaVersion) {
  // Capping at 352 keeps copy and zero fill inside out's 353 characters.
  block = block.substr(0, std::min(block.size(), SERIAL_BLOCK_SIZE));
  const std::string_view text = readsByCommas(nmeaVersion) ? block : textOf(block);
  std::copy(text.begin(), text.end(), out.begin());
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(text.size()), out.end(), '\0');
}

HandoffTime timeOfDayStamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  // The re-entrant form: the position thread may ask for the time as well.
  localtime_r(&seconds, &local);
  // Hundredths are milliseconds over ten, e.g. 457 ms gives 45; a negative remainder is first
  // raised by 1000.
  return {static_cast<std::uint8_t>(local.tm_min), static_cast<std::uint8_t>(local.tm_hour),
          static_cast<std::uint8_t>((millis < 0 ? millis + 1000 : millis) / 10),
          static_cast<std::uint8_t>(local.tm_sec)};
}

bool handOverBlock(GpsLink& link, TourProgress& tour, std::string_view block, const HandoffTime& stamp, int nmeaVersion) {
  if (!link.gpsEventSem.claim(HANDOVER_WAIT_MS)) return false;
  link.handoffTime = stamp;
  copySentenceText(block, link.sentenceBuffer, nmeaVersion);
  // The flag is set under the semaphore with the text, so a take-over sees both from the same
  // block.
  link.sentenceNew = true;
  link.gpsEventSem.release();
  platform::traceTime("block");
  tour.positionThread.wake(POSITION_WAKE_BLOCK_HANDED_OVER);
  return true;
}

bool takeOverSentence(GpsLink& link, SentenceCopy& copy) {
  if (!link.gpsEventSem.claim(TAKEOVER_WAIT_MS)) {
    copy.newBlock = false;
    return false;
  }
  // Only 352 characters are copied; the terminator is written afterwards, whatever the buffer
  // holds at its end.
  std::copy(link.sentenceBuffer.begin(), link.sentenceBuffer.begin() + SERIAL_BLOCK_SIZE, copy.text.begin());
  copy.hundredths = link.handoffTime[2];
  copy.seconds = link.handoffTime[3];
  copy.newBlock = link.sentenceNew;
  link.sentenceNew = false;
  link.gpsEventSem.release();
  copy.text[SERIAL_BLOCK_SIZE] = '\0';
  return true;
}

void serialReaderThread(GpsLink& link, TourProgress& tour, platform::GpsSource& port) {
  SentenceText block{};
  std::size_t carried = 0;  // the unfinished sentence kept at the front of the block
  while (tour.tourState != TourIdle && !platform::stopRequested()) {
    // New bytes land after the carried piece, so carried plus count never exceeds 352.
    const long count = port.read(block.data() + carried, SERIAL_BLOCK_SIZE - carried);
    if (platform::stopRequested()) break;
    if (count < 0) {
      platform::messageBox(portReadFailedText(port), READ_FAILED_TITLE, platform::MB_ERROR_STYLE);
      // Nothing was delivered; wait before trying again, so a vanished device does not keep a
      // core busy when nobody has to dismiss the box.
      platform::sleepFor(READ_RETRY_PAUSE_MS);
      continue;
    }
    const int version = link.nmeaVersion;
    const std::string_view text(block.data(), carried + static_cast<std::size_t>(count));
    if (containsPositionSentence(text, version)) handOverBlock(link, tour, text, timeOfDayStamp(), version);
    // Other versions carry nothing, so each of their blocks stands alone.
    carried = readsByCommas(version) ? unfinishedTail(text) : 0;
    // The tail moves to the block's start, where the next read appends to it.
    if (carried != 0) std::copy(text.end() - static_cast<std::ptrdiff_t>(carried), text.end(), block.begin());
  }
}

}  // namespace gps
