#pragma once
// The serial reader thread: reads the receiver's text in blocks and hands every block that holds a
// position sentence to the position thread through `sentenceBuffer`, under `gpsEventSem`.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "gps/gps_link.h"
#include "gps/nmea_parser.h"
#include "gps/tour_progress.h"

namespace platform {
class GpsSource;
}

namespace gps {

inline constexpr std::size_t SERIAL_BLOCK_SIZE = SENTENCE_BUFFER_SIZE;  // 352
// A block or a copy of the sentence buffer: 352 characters and a terminating zero.
using SentenceText = std::array<char, SERIAL_BLOCK_SIZE + 1>;
// `handoffTime`: minutes, hours, hundredths, seconds of the local time of day.
using HandoffTime = std::array<std::uint8_t, 4>;

// How long each side may wait for the sentence buffer.
inline constexpr int HANDOVER_WAIT_MS = 10;
inline constexpr int TAKEOVER_WAIT_MS = 100;
// After a failed read: a vanished device fails every read at once, so the loop must not spin.
inline constexpr int READ_RETRY_PAUSE_MS = 1000;

inline constexpr const char* READ_FAILED_TEXT = "Can't read communications port.";
inline constexpr const char* READ_FAILED_TITLE = "DosRead";

// The hand-over test: true when the block holds a position sentence of the format, by the same
// rule as the parser's (`holdsPositionSentence`): "$GPGLL" before the first zero for versions
// 1.5 and 2.0; for NMEA_ANY_RECEIVER a whole GLL, RMC or GGA of a standard talker ("$GNGLL",
// "$BDRMC"..., never a maker's "$PGRMC") whose checksum holds, anywhere among its bytes. A
// sentence cut by the end of the block counts in the next block, which starts with its piece.
bool containsPositionSentence(std::string_view block, int nmeaVersion = NMEA_VERSION_2_0);

// For NMEA_ANY_RECEIVER: how many bytes at the end of the block belong to a sentence that the
// block cuts short (from its "$", with no line end after it); the reader puts them before the
// next block so that the sentence arrives whole. 0 when the block ends with a line end, or when
// the unfinished piece is too long to be one sentence.
std::size_t unfinishedTail(std::string_view block);
// The longest piece carried over: longer than any NMEA sentence, short enough to leave room for
// the next read.
inline constexpr std::size_t MAX_CARRIED_TAIL = 128;

// Copies up to 352 characters of block into out, stopping at a zero (for NMEA_ANY_RECEIVER all
// the block's bytes, zeros included); every position after the copied bytes, and the
// terminator, become zero.
void copySentenceText(std::string_view block, SentenceText& out, int nmeaVersion = NMEA_VERSION_2_0);

// The local time of day now, in the layout of `handoffTime`.
HandoffTime timeOfDayStamp();

// Reader side: claims the link's buffer (at most 10 ms), stores the stamp and the block, releases
// it and wakes the tour's position thread. False when the buffer could not be claimed in time;
// the block is then dropped.
bool handOverBlock(GpsLink& link, TourProgress& tour, std::string_view block, const HandoffTime& stamp,
                   int nmeaVersion = NMEA_VERSION_2_0);

// What the position thread takes each cycle.
struct SentenceCopy {
  SentenceText text{};
  std::uint8_t hundredths = 0;
  std::uint8_t seconds = 0;
  // The text was handed over since the last take-over. A block gives a fix once: when the
  // receiver falls silent or goes away, its last position is not shown as current.
  bool newBlock = false;
};

// Position-thread side: claims the buffer (at most 100 ms), copies its 352 characters and the
// hundredths and seconds of `handoffTime`, notes whether the block is new, releases it. False
// when it could not be claimed in time; copy then keeps its text, no longer new.
bool takeOverSentence(GpsLink& link, SentenceCopy& copy);

// The thread body, run on the link's serialThread: reads blocks of up to 352 bytes from port and hands
// over those that hold a position sentence (`containsPositionSentence`; for NMEA_ANY_RECEIVER each
// block starts with the unfinished sentence of the one before), until `tourState` is TourIdle or the worker is asked to stop
// (within 100 ms, also during a read). A failed read shows "Can't read communications port."
// and pauses before the next read. The port must stay open until the thread has been joined.
void serialReaderThread(GpsLink& link, TourProgress& tour, platform::GpsSource& port);

}  // namespace gps
