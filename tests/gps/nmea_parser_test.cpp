/*
 * Tests gps::parseNmea, which reads one block of receiver text of at most SENTENCE_TEXT_SIZE (352)
 * characters and returns an NmeaFix. The fix holds a position, a speed that keeps the caller's
 * previous speed when none is read, and the fix mode and satellite counts. Table tests feed
 * hand-made sentences through the two fixed-offset formats (NMEA_VERSION_1_5, NMEA_VERSION_2_0)
 * and through NMEA_ANY_RECEIVER, which reads sentences by their commas and checksums, covering
 * cut, malformed and binary input. Helpers build checksummed sentences and exact-size heap blocks,
 * so a read past the block shows up under the address sanitizer. The log tests cut shared receiver
 * logs into blocks the way the serial reader does, then check each fix against the positions the
 * log's own sentences state, as read by test_support. gps::convertNumber and
 * gps::holdsPositionSentence are checked alongside.
 */
#include "gps/nmea_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/receiver_logs.h"

namespace {

using gps::NMEA_ANY_RECEIVER;
using gps::NMEA_VERSION_1_5;
using gps::NMEA_VERSION_2_0;
using gps::parseNmea;
using gps::SENTENCE_TEXT_SIZE;
using test_support::fieldPosition;
using test_support::sentenceFields;
using test_support::sentencePosition;
using test_support::sharedFile;
using test_support::validPosition;
using test_support::withoutComments;

constexpr double MINUTE_STEP = 1.0 / 60000.0;  // one thousandth of a minute, in degrees

// Filler that holds no "$": it moves a sentence to a chosen start position.
std::string filler(std::size_t n) { return std::string(n, 'x'); }

// A sentence starting at start in a text of exactly 352 characters, held in a buffer of exactly
// that size, so that any read beyond it is caught by the address sanitizer.
std::unique_ptr<char[]> exactBlock(const std::string& text) {
  // The buffer is exactly SENTENCE_TEXT_SIZE long with no spare byte for a terminating zero, so
  // the parser has only the view's length to stop at.
  auto block = std::make_unique<char[]>(SENTENCE_TEXT_SIZE);
  // Filling with 'x' first leaves the part after a short text with neither a "$" nor a zero, so
  // the padding can neither start a sentence nor end the text; a 27-character text is followed by
  // 325 'x'.
  std::fill_n(block.get(), SENTENCE_TEXT_SIZE, 'x');
  // A text longer than the block is cut to its first SENTENCE_TEXT_SIZE characters; std::min keeps
  // the copy inside the buffer.
  std::copy_n(text.data(), std::min(text.size(), SENTENCE_TEXT_SIZE), block.get());
  return block;
}

// Parses the padded block rather than the text itself, so the view always spans all
// SENTENCE_TEXT_SIZE characters, padding included; previousSpeed is the speed the fix keeps when
// none is read.
gps::NmeaFix parseExact(const std::string& text, int version, double previousSpeed = 0.0) {
  // The block has to outlive the call, since the string_view below points into it.
  auto block = exactBlock(text);
  return parseNmea(std::string_view(block.get(), SENTENCE_TEXT_SIZE), version, previousSpeed);
}

// A binary packet of a receiver's own protocol, zeros, line ends and a "$" among its bytes.
const std::string BINARY_PACKET("\xb5\x62\x01\x07\x5c\x00\x24\x0a\x00\x00\x0d\xff\x80\x2a", 14);

// Under 1.5 the speed is taken from a fixed place: "005.5" stands at characters 23 to 27, between
// commas at 22 and 28, and the tables expect 5.5 from it.
constexpr const char* VTG_15 = "$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48\r\n";  // 43 characters
// The 2.0 tables read the speed 022.4 from this RMC; a log RMC of the same 70-character length but
// with other fields gives no speed (see PositionsOfChosenBlocks).
constexpr const char* RMC_20 =
    "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n";  // 70 characters

// One row of the sentence tables: the text given to parseNmea, the format version, and what the
// returned NmeaFix must hold.
struct Case {
  const char* name;
  std::string text;
  int version;
  // Expected sentenceFound; when false, the expected latitude and longitude are 0, the values a
  // miss must leave.
  bool found;
  double latitude;
  double longitude;
  // Expected speedRead; when false the row's speed is the previous speed passed in, so the speed
  // check proves nothing was taken.
  bool speedRead;
  double speed;  // the previous speed is 7.0
};

TEST(NmeaParser, TableOfSentenceLayouts) {
  // The VTG is 43 characters; substr(0, 23) and substr(28) keep all of it but the speed field, so
  // the second VTG built from them differs only in its 099.9.
  const std::string vtg = VTG_15;
  const std::string rmc = RMC_20;
  // gll15 is 41 characters: 27 up to the longitude hemisphere W, then time, status, checksum and
  // line end. A filler of 326 - 41 = 285 therefore puts a later sentence at 326, and 41 + 300 =
  // 341 puts one past the last start the rows show being read.
  const std::string gll15 = "$GPGLL,3956.26,N,07706.26,W,120000,A*00\r\n";
  // Start limits the rows pin down: a 1.5 sentence at 325 has its W at character 351, the block's
  // last, and is read; at 326 the W would fall at 352, outside. The 31-character 2.0 sentence is
  // read at 320 but not at 321, though 321 + 31 still ends at the block's last character. A last
  // sentence that starts in range but is cut gives no fix even beside a whole earlier one; one
  // starting beyond the range is passed over for the earlier one.
  const Case cases[] = {
      {"1.5 two-decimal minutes", gll15 + "$GPGGA", NMEA_VERSION_1_5, true,
       39 + 56.26 / 60, -(77 + 6.26 / 60), false, 7.0},
      {"1.5 three-decimal minutes", "$GPGLL,3956.263,N,07706.264,W,120000,A*00\r\n$",
       NMEA_VERSION_1_5, true, 39 + 56.263 / 60, -(77 + 6.264 / 60), false, 7.0},
      {"2.0 four-decimal minutes drop the fourth", "$GPGLL,3956.2638,N,07706.2649,W,1,A*00\r\n",
       NMEA_VERSION_2_0, true, 39 + 56.263 / 60, -(77 + 6.264 / 60), false, 7.0},
      {"2.0 three-decimal minutes also read", "$GPGLL,3348.452,N,11821.142,W,142214,A*3B\r\n",
       NMEA_VERSION_2_0, true, 33 + 48.452 / 60, -(118 + 21.142 / 60), false, 7.0},
      {"2.0 four-decimal minutes under 1.5 give no fix",
       "$GPGLL,3854.5087,N,07726.4523,W,125106,V,S*55\r\n", NMEA_VERSION_1_5, false, 0, 0,
       false, 7.0},
      {"five-decimal minutes under 2.0 give no fix",
       "$GPGLL,4002.10504,N,07531.20566,W,1,A*00\r\n", NMEA_VERSION_2_0, false, 0, 0, false,
       7.0},
      {"two-decimal minutes under 2.0 give no fix", "$GPGLL,3956.26,N,07706.26,W,1,A*00\r\n",
       NMEA_VERSION_2_0, false, 0, 0, false, 7.0},
      {"one-decimal minutes under 1.5 give no fix", "$GPGLL,3956.2,N,07706.2,W,1,A*00\r\n",
       NMEA_VERSION_1_5, false, 0, 0, false, 7.0},
      {"minutes of 60 give no fix", "$GPGLL,3960.263,N,07706.264,W,1,A*00\r\n",
       NMEA_VERSION_1_5, false, 0, 0, false, 7.0},
      {"longitude minutes of 60 give no fix", "$GPGLL,3956.263,N,07760.264,W,1,A*00\r\n",
       NMEA_VERSION_1_5, false, 0, 0, false, 7.0},
      {"a blank in the degrees gives no fix", "$GPGLL, 956.263,N,07706.264,W,1,A*00\r\n",
       NMEA_VERSION_1_5, false, 0, 0, false, 7.0},
      {"a sign in the longitude degrees gives no fix", "$GPGLL,3956.263,N,-7706.264,W,1,A*00\r\n",
       NMEA_VERSION_1_5, false, 0, 0, false, 7.0},
      {"south and east", "$GPGLL,4527.458,S,16709.165,E,225309,A*3E\r\n", NMEA_VERSION_1_5,
       true, -(45 + 27.458 / 60), 167 + 9.165 / 60, false, 7.0},
      {"north and west", "$GPGLL,4527.458,N,16709.165,W,225309,A*3E\r\n", NMEA_VERSION_2_0,
       true, 45 + 27.458 / 60, -(167 + 9.165 / 60), false, 7.0},
      {"another latitude letter gives no fix", "$GPGLL,4527.458,Q,16709.165,E,225309,A*3E\r\n",
       NMEA_VERSION_1_5, false, 0, 0, false, 7.0},
      {"another longitude letter gives no fix", "$GPGLL,4527.458,N,16709.165,N,225309,A*3E\r\n",
       NMEA_VERSION_1_5, false, 0, 0, false, 7.0},
      {"two sentences: the later one", gll15 + "$GPGLL,4000.00,N,07500.00,W,1,A*00\r\n",
       NMEA_VERSION_1_5, true, 40.0, -75.0, false, 7.0},
      {"1.5 sentence starting at 325 is read", filler(325) + "$GPGLL,3956.26,N,07706.26,W",
       NMEA_VERSION_1_5, true, 39 + 56.26 / 60, -(77 + 6.26 / 60), false, 7.0},
      {"1.5 sentence starting at 326 is cut before its hemisphere",
       filler(326) + "$GPGLL,3956.26,N,07706.26,W", NMEA_VERSION_1_5, false, 0, 0, false, 7.0},
      {"an earlier sentence is not used when the last one is cut",
       gll15 + filler(326 - gll15.size()) + "$GPGLL,3956.26,N,07706.26,W", NMEA_VERSION_1_5,
       false, 0, 0, false, 7.0},
      {"1.5 sentence starting at 327 is not", filler(327) + "$GPGLL,3956.263,N,07706.264,W",
       NMEA_VERSION_1_5, false, 0, 0, false, 7.0},
      {"2.0 sentence starting at 320 is read", filler(320) + "$GPGLL,3956.2638,N,07706.2649,W",
       NMEA_VERSION_2_0, true, 39 + 56.263 / 60, -(77 + 6.264 / 60), false, 7.0},
      {"2.0 sentence starting at 321 is not", filler(321) + "$GPGLL,3956.2638,N,07706.2649,W",
       NMEA_VERSION_2_0, false, 0, 0, false, 7.0},
      {"an early sentence is used when a later one starts too late",
       gll15 + filler(300) + "$GPGLL,4000.00,N,07500.00,W", NMEA_VERSION_1_5, true,
       39 + 56.26 / 60, -(77 + 6.26 / 60), false, 7.0},
      {"1.5 speed from a complete VTG", vtg + gll15, NMEA_VERSION_1_5, true, 39 + 56.26 / 60,
       -(77 + 6.26 / 60), true, 5.5},
      {"VTG as the last sentence keeps the speed", gll15 + vtg, NMEA_VERSION_1_5, true,
       39 + 56.26 / 60, -(77 + 6.26 / 60), false, 7.0},
      {"the first VTG gives the speed", vtg + vtg.substr(0, 23) + "099.9" + vtg.substr(28) + gll15,
       NMEA_VERSION_1_5, true, 39 + 56.26 / 60, -(77 + 6.26 / 60), true, 5.5},
      {"a VTG of another width is not used",
       "$GPVTG,,T,,M,0.016,N,0.030,K,A*27\r\n" + gll15 + "$", NMEA_VERSION_1_5, true,
       39 + 56.26 / 60, -(77 + 6.26 / 60), false, 7.0},
      {"2.0 speed from a complete RMC", rmc + "$GPGLL,3956.2638,N,07706.2649,W,1,A*00\r\n",
       NMEA_VERSION_2_0, true, 39 + 56.263 / 60, -(77 + 6.264 / 60), true, 22.4},
      {"RMC as the last sentence keeps the speed", "$GPGLL,3956.2638,N,07706.2649,W,1,A*00\r\n" + rmc,
       NMEA_VERSION_2_0, true, 39 + 56.263 / 60, -(77 + 6.264 / 60), false, 7.0},
      {"1.5 ignores RMC", rmc + gll15, NMEA_VERSION_1_5, true, 39 + 56.26 / 60,
       -(77 + 6.26 / 60), false, 7.0},
      {"2.0 ignores VTG", vtg + "$GPGLL,3956.2638,N,07706.2649,W,1,A*00\r\n", NMEA_VERSION_2_0,
       true, 39 + 56.263 / 60, -(77 + 6.264 / 60), false, 7.0},
      {"no GLL: no fix and no speed", vtg + rmc + vtg, NMEA_VERSION_1_5, false, 0, 0, false, 7.0},
      {"empty fields give no fix", "$GPGLL,,,,,030851.00,V,N*45\r\n$", NMEA_VERSION_1_5,
       false, 0, 0, false, 7.0},
      {"no speed without a position", vtg + "$GPGLL,,,,,030851.00,V,N*45\r\n",
       NMEA_VERSION_1_5, false, 0, 0, false, 7.0},
      {"the text ends at a zero", std::string("$GPGLL,3956.26,N,07706.26,W", 16) + '\0' + gll15,
       NMEA_VERSION_1_5, false, 0, 0, false, 7.0},
      {"nothing after the zero is seen", std::string(1, '\0') + gll15, NMEA_VERSION_1_5, false, 0,
       0, false, 7.0},
      {"version 0 gives nothing", gll15, 0, false, 0, 0, false, 7.0},
      {"version 4 gives nothing", gll15, 4, false, 0, 0, false, 7.0},
      {"a latitude off the globe is no fix", "$GPGLL,9959.00,N,07706.26,W,1,A*00\r\n",
       NMEA_VERSION_1_5, false, 0, 0, false, 7.0},
      {"a longitude off the globe is no fix", "$GPGLL,3956.26,N,18106.26,W,1,A*00\r\n",
       NMEA_VERSION_1_5, false, 0, 0, false, 7.0},
      {"the poles and the date line are on it", "$GPGLL,9000.00,S,18000.00,E,1,A*00\r\n",
       NMEA_VERSION_1_5, true, -90.0, 180.0, false, 7.0},
      {"exponent forms are not degrees", "$GPGLL,3956.263,N,1e106.264,W,1,A*00\r\n",
       NMEA_VERSION_1_5, false, 0, 0, false, 7.0},
      {"a speed field off its commas is not used",
       "$GPVTG,54.7,T,034.4,M,1005.5,N,010.2,K*48\r\n" + gll15, NMEA_VERSION_1_5, true,
       39 + 56.26 / 60, -(77 + 6.26 / 60), false, 7.0},
  };
  // Each row runs twice: on the std::string, whose view ends at the text's own end, and again
  // inside an exact block.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // In the row "a speed field off its commas" the shorter "54.7" moves later fields one place
    // left, so characters 23 to 27 still spell 005.5 but character 22 is '1' rather than a comma;
    // the row expects no speed, so the field has to sit between its commas.
    const gps::NmeaFix fix = parseNmea(c.text, c.version, 7.0);
    EXPECT_EQ(fix.sentenceFound, c.found);
    // The 1e-9 margin covers rounding of the minute division; for gll15 the latitude is 39 + 56.26
    // / 60 = 39.937666...
    EXPECT_NEAR(fix.fix.latitude, c.latitude, 1e-9);
    EXPECT_NEAR(fix.fix.longitude, c.longitude, 1e-9);
    EXPECT_EQ(fix.speedRead, c.speedRead);
    // A kept speed must come back as exactly 7.0 and a read one as the field's value, 5.5 from
    // "005.5" or 22.4 from "022.4".
    EXPECT_DOUBLE_EQ(fix.fix.speed, c.speed);
    // The same text in a buffer of exactly 352 characters reads the same (and never past it).
    if (c.text.size() <= SENTENCE_TEXT_SIZE && c.text.find('\0') == std::string::npos) {
      // Texts longer than the block would be cut by exactBlock, and texts holding a zero are left
      // out, so only the others are run again; only the position is compared here, now with 'x'
      // padding after the text.
      const gps::NmeaFix exact = parseExact(c.text, c.version, 7.0);
      EXPECT_EQ(exact.sentenceFound, c.found);
      EXPECT_NEAR(exact.fix.latitude, c.latitude, 1e-9);
      EXPECT_NEAR(exact.fix.longitude, c.longitude, 1e-9);
    }
  }
}

TEST(NmeaParser, AnyReceiverReadsByFields) {
  // Five-decimal minutes and the GN talker, which the fixed-offset formats do not read, are read
  // here by the commas.
  const std::string gll5 = "$GNGLL,4916.45123,N,12311.12345,W,225444.00,A,A*6E\r\n";
  const std::string rmc = "$GNRMC,225446.00,A,4916.4600,S,12311.1300,E,12.5,054.7,191194,,,A*61\r\n";
  const std::string vtg = std::string(VTG_15) ;
  // Status V marks the position as not valid: the rows expect such a GLL to give no position and
  // not to replace an earlier valid one.
  const std::string gllV = "$GLGLL,4916.45,N,12311.12,W,225444,V*3A\r\n";
  const std::string gll2 = "$GNGLL,4916.45,N,12311.12,W,225444,A*2F\r\n";
  // Worked: 16.45123 / 60 = 0.2741871..., so lat5 is 49.2741871...; the W below makes lon5
  // negative.
  const double lat5 = 49 + 16.45123 / 60;
  const double lon5 = -(123 + 11.12345 / 60);
  const double lat2 = 49 + 16.45 / 60;
  const double lon2 = -(123 + 11.12 / 60);
  // The RMC says S and E, so its latitude is negative and its longitude positive, the opposite
  // signs of the GLLs.
  const double latRmc = -(49 + 16.46 / 60);
  const double lonRmc = 123 + 11.13 / 60;
  std::string wrongChecksum = gll2;
  // gll2's own checksum "2F" is accepted by the rows, so overwriting its two digits with "30"
  // makes the sum wrong.
  wrongChecksum.replace(wrongChecksum.find('*') + 1, 2, "30");
  // Everything from the '*' on is dropped and the line end put back, leaving a sentence with no
  // checksum at all.
  std::string noChecksum = gll2.substr(0, gll2.find('*')) + "\r\n";
  // Position and speed are taken apart: rmc + vtg + gll5 gives gll5's position and the VTG's 5.5.
  // Rows with a zero or BINARY_PACKET expect those bytes to be passed over like any other: a
  // sentence after them is read, one they cut into is dropped and the earlier position stands. A
  // sentence needs its line end; without it, or when cut by the next "$", it is dropped.
  const Case cases[] = {
      {"five decimals, GN talker", gll5, NMEA_ANY_RECEIVER, true, lat5, lon5, false, 7.0},
      {"two decimals", gll2, NMEA_ANY_RECEIVER, true, lat2, lon2, false, 7.0},
      {"RMC gives position and speed", rmc, NMEA_ANY_RECEIVER, true, latRmc, lonRmc, true, 12.5},
      {"the last of GLL and RMC gives the position", rmc + gll5, NMEA_ANY_RECEIVER, true, lat5,
       lon5, true, 12.5},
      {"the last speed of RMC and VTG", rmc + vtg + gll5, NMEA_ANY_RECEIVER, true, lat5, lon5,
       true, 5.5},
      {"a speed sent after the position counts", gll5 + vtg, NMEA_ANY_RECEIVER, true, lat5, lon5,
       true, 5.5},
      {"an empty later speed leaves the earlier one",
       rmc + gll5 + "$GPVTG,,T,,M,,N,,K*4E\r\n", NMEA_ANY_RECEIVER, true, lat5, lon5, true, 12.5},
      {"status V is no position", gllV, NMEA_ANY_RECEIVER, false, 0, 0, false, 7.0},
      {"an earlier valid one stands when the last is V", gll2 + gllV, NMEA_ANY_RECEIVER, true,
       lat2, lon2, false, 7.0},
      {"a wrong checksum drops the sentence", wrongChecksum, NMEA_ANY_RECEIVER, false, 0, 0,
       false, 7.0},
      {"a wrong checksum leaves the earlier sentence", gll5 + wrongChecksum, NMEA_ANY_RECEIVER,
       true, lat5, lon5, false, 7.0},
      {"a missing checksum is accepted", noChecksum, NMEA_ANY_RECEIVER, true, lat2, lon2, false,
       7.0},
      {"a sentence without its line end is incomplete", gll5 + gll2.substr(0, gll2.size() - 2),
       NMEA_ANY_RECEIVER, true, lat5, lon5, false, 7.0},
      {"a sentence cut by the next one is dropped",
       gll5 + gll2.substr(0, 25) + "$GPVTG,,T,,M,,N,,K*4E\r\n", NMEA_ANY_RECEIVER, true, lat5,
       lon5, false, 7.0},
      {"no decimals", "$GNGLL,4916,N,12311,W,225444,A*2D\r\n", NMEA_ANY_RECEIVER, true,
       49 + 16.0 / 60, -(123 + 11.0 / 60), false, 7.0},
      {"minutes of 60 are no position", "$GNGLL,4960.45,N,12311.12,W,225444,A*2E\r\n",
       NMEA_ANY_RECEIVER, false, 0, 0, false, 7.0},
      {"an empty VTG speed keeps the previous speed",
       gll2 + "$GPVTG,,T,,M,,N,,K*4E\r\n", NMEA_ANY_RECEIVER, true, lat2, lon2, false, 7.0},
      {"no speed without a position", vtg + gllV, NMEA_ANY_RECEIVER, false, 0, 0, false, 7.0},
      {"a zero is one more byte: the sentence after it is read",
       gll5.substr(0, 20) + std::string(1, '\0') + gll2, NMEA_ANY_RECEIVER, true, lat2, lon2,
       false, 7.0},
      {"a binary packet between the sentences", rmc + BINARY_PACKET + gll2, NMEA_ANY_RECEIVER,
       true, lat2, lon2, true, 12.5},
      {"a zero inside a sentence leaves its checksum whole but drops it",
       gll5 + gll2.substr(0, 10) + std::string(1, '\0') + gll2.substr(10), NMEA_ANY_RECEIVER, true,
       lat5, lon5, false, 7.0},
      {"a binary packet cutting into a sentence drops it",
       gll5 + gll2.substr(0, 30) + BINARY_PACKET + gll2.substr(30), NMEA_ANY_RECEIVER, true, lat5,
       lon5, false, 7.0},
      {"format 2 stops at the zero", std::string("$GPVTG") + '\0' + "$GPGLL,3956.263,N,07706.264,W,1,A\r\n",
       NMEA_VERSION_2_0, false, 0, 0, false, 7.0},
      {"format 2 reads no GN talker", gll5, NMEA_VERSION_2_0, false, 0, 0, false, 7.0},
      {"a maker's own sentence is not an RMC",
       gll2 + "$PGRMC,A,218.8,100,,,,1.5,,A,3,1,2,4,30\r\n", NMEA_ANY_RECEIVER, true, lat2, lon2,
       false, 7.0},
  };
  // The same checks as the first table, without the exact-block pass.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const gps::NmeaFix fix = parseNmea(c.text, c.version, 7.0);
    EXPECT_EQ(fix.sentenceFound, c.found);
    EXPECT_NEAR(fix.fix.latitude, c.latitude, 1e-9);
    EXPECT_NEAR(fix.fix.longitude, c.longitude, 1e-9);
    EXPECT_EQ(fix.speedRead, c.speedRead);
    EXPECT_DOUBLE_EQ(fix.fix.speed, c.speed);
  }
}

// "$" + body + "*hh" and a line end.
std::string withChecksum(const std::string& body) {
  // The NMEA checksum is the XOR of every byte between "$" and "*", here the whole body. Worked:
  // for body "AB", 0x41 ^ 0x42 = 0x03, giving "$AB*03\r\n".
  unsigned sum = 0;
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  // XOR of bytes never exceeds 0xFF, so "*XX\r\n" takes five characters plus the zero, within the
  // eight.
  char tail[8];
  // %02X writes two upper-case hex digits with a leading zero, so 3 becomes "03".
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  return "$" + body + tail;
}

TEST(NmeaParser, AnyReceiverReadsGgaByItsFixQuality) {
  const std::string position = "4807.0380,N,01131.0000,W";
  const double latitude = 48 + 7.038 / 60;
  // Worked: 31.0 / 60 = 0.51666..., so the W longitude is -11.51666...
  const double longitude = -(11 + 31.0 / 60);
  // 0 no fix, 1 GPS, 2 differential, 3 PPS, 4 RTK fixed, 5 RTK float, 6 dead reckoning,
  // 7 manual input, 8 simulator.
  for (char quality = '0'; quality <= '9'; ++quality) {
    SCOPED_TRACE(quality);
    // Only qualities 1 to 5 are expected to give a position; 0 and 6 to 9 give none, though
    // positionSentence is still set for every digit.
    const bool isPosition = quality >= '1' && quality <= '5';
    for (const char* talker : {"GP", "GN"}) {
      // Each GGA gets its own right checksum, so only the quality digit decides the outcome, under
      // both the GP and the GN talker.
      const std::string gga = withChecksum(std::string(talker) + "GGA,123519.00," + position + "," + quality +
                                           ",08,0.9,545.4,M,46.9,M,,");
      // previousSpeed 7.0 is passed so the speed check below can show that GGA leaves the speed
      // untouched.
      const gps::NmeaFix fix = parseNmea(gga, NMEA_ANY_RECEIVER, 7.0);
      EXPECT_EQ(fix.sentenceFound, isPosition);
      EXPECT_NEAR(fix.fix.latitude, isPosition ? latitude : 0.0, 1e-9);
      EXPECT_NEAR(fix.fix.longitude, isPosition ? longitude : 0.0, 1e-9);
      EXPECT_DOUBLE_EQ(fix.fix.speed, 7.0);  // GGA has no speed
      EXPECT_TRUE(fix.positionSentence);
      // The fixed offsets read only "$GPGLL".
      EXPECT_FALSE(parseNmea(gga, NMEA_VERSION_2_0, 7.0).sentenceFound);
    }
  }
  // A GGA of quality 1 with talker GP, used as the earlier or later position beside an RMC and as
  // the base of the wrong-checksum row.
  const std::string gga = withChecksum("GPGGA,123519," + position + ",1,08,0.9,545.4,M,46.9,M,,");
  const std::string later = withChecksum("GPRMC,123520,A,4916.4600,N,12311.1300,E,12.5,054.7,191194,,,A");
  struct Case {
    const char* name;
    std::string text;
    bool found;
    double latitude;
  };
  std::string wrongChecksum = gga;
  // Flipping the low bit of the first checksum character always changes it, so the sum no longer
  // matches.
  wrongChecksum[wrongChecksum.find('*') + 1] ^= 1;
  // The last two rows show that GGA and RMC count as position sentences alike: whichever comes
  // last gives the latitude.
  const Case cases[] = {
      {"a wrong checksum", wrongChecksum, false, 0.0},
      {"a quality of two digits", withChecksum("GPGGA,123519," + position + ",14,08,0.9,,M,,M,,"), false, 0.0},
      {"an empty quality", withChecksum("GPGGA,123519," + position + ",,08,0.9,,M,,M,,"), false, 0.0},
      {"an empty position", withChecksum("GPGGA,123519,,,,,1,08,0.9,,M,,M,,"), false, 0.0},
      {"the later RMC gives the position", gga + later, true, 49 + 16.46 / 60},
      {"the later GGA gives the position", later + gga, true, latitude},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const gps::NmeaFix fix = parseNmea(c.text, NMEA_ANY_RECEIVER, 7.0);
    EXPECT_EQ(fix.sentenceFound, c.found);
    EXPECT_NEAR(fix.fix.latitude, c.latitude, 1e-9);
  }
}

// What GGA, GSA and GSV tell of the fix, beside the position: a table of blocks.
TEST(NmeaParser, FixQualityFromGgaGsaAndGsv) {

  const std::string gll = withChecksum("GPGLL,4916.45,N,12311.12,W,225444,A");
  const std::string rmc = withChecksum("GPRMC,123520,A,4916.4600,N,12311.1300,E,12.5,054.7,191194,,,A");
  // Builds a GGA with a chosen fix quality and satellites-used field, the rest fixed, with its
  // checksum.
  const auto gga = [](const std::string& quality, const std::string& used) {
    return withChecksum("GPGGA,123519,4807.038,N,01131.000,E," + quality + "," + used + ",0.9,545.4,M,46.9,M,,");
  };
  // Builds a GSA of a chosen talker with a chosen mode field and twelve satellite slots.
  const auto gsa = [](const std::string& talker, const std::string& mode, const std::string& satellites) {
    return withChecksum(talker + "GSA,A," + mode + "," + satellites + ",2.5,1.3,2.1");
  };
  // Builds a GSV whose third field, the satellites in view, is chosen.
  const auto gsv = [](const std::string& talker, const std::string& inView) {
    return withChecksum(talker + "GSV,3,1," + inView + ",01,40,083,46,02,17,308,41");
  };
  // Twelve satellite slots each, with four, two and none filled; the rows expect the used count to
  // be the number of filled slots.
  const std::string fourUsed = "03,19,27,13,,,,,,,,";
  const std::string twoUsed = "88,87,,,,,,,,,,";
  const std::string noneUsed = ",,,,,,,,,,,";
  std::string badChecksum = gsa("GP", "3", fourUsed);
  // The low bit of the first checksum character is flipped, so this GSA fails its checksum.
  badChecksum[badChecksum.find('*') + 1] ^= 1;
  struct Case {
    const char* name;
    std::string text;
    int version;
    FixMode mode;
    int used;
    int inView;
  };
  // The value satellitesUsed and satellitesInView are expected to hold when no sentence gave a
  // count.
  constexpr int UNKNOWN = SATELLITES_UNKNOWN;
  // Worked rows: two GN GSA in a row, 2D with 2 used and 3D with 4, give the better mode 3D and 2
  // + 4 = 6 used. An RMC between two GSA ends the run, so only the later 2D with 2 counts. GSV
  // counts are kept per talker and added: GP's last 12 plus GL's 04 gives 16 in view.
  const Case cases[] = {
      {"no quality sentence", rmc, NMEA_ANY_RECEIVER, FixMode::Unknown, UNKNOWN, UNKNOWN},
      {"GGA: satellites used, no mode", rmc + gga("1", "08"), NMEA_ANY_RECEIVER, FixMode::Unknown, 8, UNKNOWN},
      {"GGA of quality 0", rmc + gga("0", "00"), NMEA_ANY_RECEIVER, FixMode::NoFix, 0, UNKNOWN},
      {"GSA 3D", rmc + gsa("GP", "3", fourUsed), NMEA_ANY_RECEIVER, FixMode::ThreeD, 4, UNKNOWN},
      {"GSA 2D", rmc + gsa("GP", "2", fourUsed), NMEA_ANY_RECEIVER, FixMode::TwoD, 4, UNKNOWN},
      {"GSA no fix", rmc + gsa("GP", "1", noneUsed), NMEA_ANY_RECEIVER, FixMode::NoFix, 0, UNKNOWN},
      {"GGA's count before the GSA run's", gga("1", "5") + gsa("GN", "3", fourUsed) + gsa("GN", "3", "88,,,,,,,,,,,") + rmc,
       NMEA_ANY_RECEIVER, FixMode::ThreeD, 5, UNKNOWN},
      {"a run of GSA, one a system: the best mode, the sum", rmc + gsa("GN", "2", twoUsed) + gsa("GN", "3", fourUsed),
       NMEA_ANY_RECEIVER, FixMode::ThreeD, 6, UNKNOWN},
      {"the last run of GSA counts", gsa("GP", "3", fourUsed) + rmc + gsa("GP", "2", twoUsed), NMEA_ANY_RECEIVER,
       FixMode::TwoD, 2, UNKNOWN},
      {"GSV: each talker's last count, added", rmc + gsv("GP", "11") + gsv("GP", "12") + gsv("GL", "04"),
       NMEA_ANY_RECEIVER, FixMode::Unknown, UNKNOWN, 16},
      {"all three", gga("2", "09") + gsa("GP", "3", fourUsed) + gsv("GP", "10") + rmc, NMEA_ANY_RECEIVER,
       FixMode::ThreeD, 9, 10},
      // Malformed: the value is not taken, the rest is.
      {"a mode of 4", rmc + gsa("GP", "4", fourUsed), NMEA_ANY_RECEIVER, FixMode::Unknown, UNKNOWN, UNKNOWN},
      {"an empty mode", rmc + gsa("GP", "", fourUsed), NMEA_ANY_RECEIVER, FixMode::Unknown, UNKNOWN, UNKNOWN},
      {"a satellite count with a letter", rmc + gga("1", "x8") + gsv("GP", "1a"), NMEA_ANY_RECEIVER, FixMode::Unknown,
       UNKNOWN, UNKNOWN},
      {"a wrong checksum", rmc + badChecksum, NMEA_ANY_RECEIVER, FixMode::Unknown, UNKNOWN, UNKNOWN},
      {"a GSA cut by the block's end", rmc + gsa("GP", "3", fourUsed).substr(0, 30), NMEA_ANY_RECEIVER,
       FixMode::Unknown, UNKNOWN, UNKNOWN},
      {"a maker's own sentence", rmc + withChecksum("PGGSA,A,3," + fourUsed + ",2.5,1.3,2.1"), NMEA_ANY_RECEIVER,
       FixMode::Unknown, UNKNOWN, UNKNOWN},
      {"a GSA cut by another sentence", rmc + gsa("GP", "3", fourUsed).substr(0, 20) + gsv("GP", "07"),
       NMEA_ANY_RECEIVER, FixMode::Unknown, UNKNOWN, 7},
      // The fixed-offset formats read these sentences by their commas too, of their talker GP only.
      {"2.0: GP sentences", gll + rmc + gsa("GP", "3", fourUsed) + gsv("GP", "09"), NMEA_VERSION_2_0, FixMode::ThreeD,
       4, 9},
      {"1.5: GP sentences", gll + gga("0", "03"), NMEA_VERSION_1_5, FixMode::NoFix, 3, UNKNOWN},
      {"2.0: GN is not its talker", gll + rmc + gsa("GN", "3", fourUsed), NMEA_VERSION_2_0, FixMode::Unknown, UNKNOWN,
       UNKNOWN},
  };
  // Only the quality fields are checked; the position rows are covered by the tests above.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const gps::NmeaFix fix = parseNmea(c.text, c.version, 7.0);
    EXPECT_EQ(fix.fix.fixMode, c.mode);
    EXPECT_EQ(fix.fix.satellitesUsed, c.used);
    EXPECT_EQ(fix.fix.satellitesInView, c.inView);
  }
}

// The quality sentences change nothing of what makes a position, the speed or the hand-over.
TEST(NmeaParser, QualitySentencesLeaveThePositionAsItWas) {
  // One GSA and one GSV with right checksums, added before or after each block below.
  const std::string quality = withChecksum("GPGSA,A,3,03,19,27,13,,,,,,,,,2.5,1.3,2.1") +
                              withChecksum("GPGSV,3,1,11,01,40,083,46,02,17,308,41");
  // Blocks covering the position cases: an RMC alone, GLL then the 70-character RMC, GLL then the
  // 43-character VTG, a GGA of quality 0, and a GSA with no fix.
  const std::string blocks[] = {
      withChecksum("GPRMC,123520,A,4916.4600,N,12311.1300,E,12.5,054.7,191194,,,A"),
      withChecksum("GPGLL,4916.45,N,12311.12,W,225444,A") + RMC_20,
      std::string("$GPGLL,4916.45,N,12311.12,W,225444,A\r\n") + VTG_15,
      withChecksum("GPGGA,123519,4807.038,N,01131.000,E,0,00,,,M,,M,,"),
      withChecksum("GPGSA,A,1,,,,,,,,,,,,,,,"),
  };
  for (const std::string& block : blocks) {
    for (const int version : {NMEA_VERSION_1_5, NMEA_VERSION_2_0, NMEA_ANY_RECEIVER}) {
      SCOPED_TRACE(block + " version " + std::to_string(version));
      // In their place, sentences no format takes, of the same lengths: the "$" stand where they stood.
      std::string other = quality;
      // Each GSA or GSV is renamed ZDA in place until neither name is left; three characters
      // replace three, so every length and "$" offset stays the same and only the sentence type
      // differs between the two texts.
      for (std::size_t at; (at = other.find("GSA")) != std::string::npos || (at = other.find("GSV")) != std::string::npos;)
        other.replace(at, 3, "ZDA");
      // The quality sentences go both before and after the block; in both pairs the block's
      // sentences sit at the same offsets in text and plain.
      const std::pair<std::string, std::string> texts[] = {{quality + block, other + block}, {block + quality, block + other}};
      for (const auto& [text, plain] : texts) {
        const gps::NmeaFix with = parseNmea(text, version, 7.0);
        const gps::NmeaFix without = parseNmea(plain, version, 7.0);
        // Every field that makes the position or the speed must match exactly, not within a
        // tolerance.
        EXPECT_EQ(with.sentenceFound, without.sentenceFound);
        EXPECT_EQ(with.positionSentence, without.positionSentence);
        EXPECT_EQ(with.speedRead, without.speedRead);
        EXPECT_EQ(with.fix.latitude, without.fix.latitude);
        EXPECT_EQ(with.fix.longitude, without.fix.longitude);
        EXPECT_EQ(with.fix.speed, without.fix.speed);
        // holdsPositionSentence is compared on the same pair, so the quality sentences must not
        // change its answer either.
        EXPECT_EQ(gps::holdsPositionSentence(text, version), gps::holdsPositionSentence(plain, version));
      }
    }
  }
}

TEST(NmeaParser, APositionSentenceIsSeenWhateverItsFields) {
  struct Case {
    const char* name;
    std::string text;
    int version;
    bool positionSentence;
  };
  // A GLL with every position field empty and status V; the rows expect it seen, so its checksum
  // *64 is taken as right.
  const std::string emptyGll = "$GPGLL,,,,,,V,N*64\r\n";
  std::string wrongChecksum = emptyGll;
  // Setting the first checksum digit to '7' makes it *74, which no longer matches.
  wrongChecksum[wrongChecksum.find('*') + 1] = '7';
  // positionSentence is expected for a whole position sentence of a talker the format reads,
  // whatever its fields hold. A cut sentence, a wrong checksum, a talker of digits or small
  // letters, or a sentence starting "$P" is not one. Format 2 sees "$GPGLL," at 340 with nothing
  // after it, as the late row shows.
  const Case cases[] = {
      {"an empty GLL, format 2", emptyGll, NMEA_VERSION_2_0, true},
      {"an empty GLL, format 1.5", emptyGll, NMEA_VERSION_1_5, true},
      {"an empty GLL, any receiver", emptyGll, NMEA_ANY_RECEIVER, true},
      {"a GGA without a fix", "$GPGGA,,,,,,0,,,,M,,M,,*66\r\n", NMEA_ANY_RECEIVER, true},
      {"an empty RMC", withChecksum("GNRMC,,V,,,,,,,,,,N"), NMEA_ANY_RECEIVER, true},
      {"a GLL late in the block, format 2", filler(340) + "$GPGLL,", NMEA_VERSION_2_0, true},
      {"a wrong checksum", wrongChecksum, NMEA_ANY_RECEIVER, false},
      {"a GLL cut short", "$GPGLL,,,,,,V", NMEA_ANY_RECEIVER, false},
      {"a VTG alone", "$GPVTG,,T,,M,,N,,K*4E\r\n", NMEA_ANY_RECEIVER, false},
      // A maker's own sentences are no talker's, whatever letters follow the "$P".
      {"Garmin's PGRMC", withChecksum("PGRMC,A,218.8,100,,,,1.5,,A,3,1,2,4,30"), NMEA_ANY_RECEIVER, false},
      {"Garmin's PGRME", withChecksum("PGRME,15.0,M,45.0,M,25.0,M"), NMEA_ANY_RECEIVER, false},
      {"a GLL of a talker of digits", withChecksum("12GLL,,,,,,V,N"), NMEA_ANY_RECEIVER, false},
      {"a GLL in small letters", withChecksum("gpgll,,,,,,V,N"), NMEA_ANY_RECEIVER, false},
      {"no GPGLL for format 2", withChecksum("GNGLL,,,,,,V,N"), NMEA_VERSION_2_0, false},
      {"nothing", "", NMEA_VERSION_2_0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const gps::NmeaFix fix = parseNmea(c.text, c.version, 7.0);
    EXPECT_EQ(fix.positionSentence, c.positionSentence);
    // Every row has empty or no fields, so sentenceFound stays false and positionSentence is
    // checked apart from any fix.
    EXPECT_FALSE(fix.sentenceFound);
  }
}

TEST(NmeaParser, MinutesCarryTheHemisphereSign) {
  const gps::NmeaFix fix =
      parseNmea("$GPGLL,4527.458,S,16709.165,W,225309,A*3E\r\n", NMEA_VERSION_1_5, 0.0);
  // Both minute fields take the hemisphere's sign, the same as the degrees: S gives -27.458 and W
  // gives -9.165, so the latitude is -45 - 27.458 / 60.
  EXPECT_DOUBLE_EQ(fix.fix.latitudeMinutes, -27.458);
  EXPECT_DOUBLE_EQ(fix.fix.longitudeMinutes, -9.165);
  EXPECT_DOUBLE_EQ(fix.fix.latitude, -45 - 27.458 / 60);
}

TEST(NmeaParser, OnlyThe352CharactersAreRead) {
  // A sentence whose longitude runs past the end of the copy: read up to the end only.
  std::string text = filler(326) + "$GPGLL,3956.263,N,07706.264,W";
  // 326 + 29 = 355: this three-decimal sentence would end three characters past the 352, so its W
  // never lies inside the block.
  EXPECT_FALSE(parseNmea(text, NMEA_VERSION_1_5, 0).sentenceFound);
  // A longer text gives nothing from beyond 352 characters.
  const std::string far = filler(400) + "$GPGLL,3956.26,N,07706.26,W";
  // The whole sentence lies past character 400, beyond the 352 the parser reads.
  EXPECT_FALSE(parseNmea(far, NMEA_VERSION_1_5, 0).sentenceFound);
  // A VTG whose completeness test falls beyond the copy is not used, whatever follows.
  const std::string late = "$GPGLL,3956.26,N,07706.26,W\r\n" + filler(310 - 29) + VTG_15 + "$";
  ASSERT_EQ(late.find("$GPVTG"), 310u);
  // The previous speed 3.0 is passed; speedRead false means the VTG's 5.5 was not taken.
  EXPECT_FALSE(parseNmea(late, NMEA_VERSION_1_5, 3.0).speedRead);
}

TEST(NmeaParser, GarbageGivesNoFixAndNoCrash) {
  // A fixed seed gives every run the same texts, so a failure can be reproduced.
  std::mt19937 random(20240611);
  // Pieces close to real sentences: sentence heads, commas, hemisphere letters, digits, a sign, a
  // point, an exponent letter and line ends.
  const std::string pieces[] = {"$GPGLL,", "$GPVTG,", "$GPRMC,", ",", "N", "S", "E", "W",
                                "12",      "-",       ".",       "e", "9", "\r\n", "$", "\0"};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // Even rounds join pieces until the text reaches the block size, possibly past it, and
    // exactBlock cuts the rest; odd rounds fill 352 random bytes.
    if (round % 2 == 0) {
      while (text.size() < SENTENCE_TEXT_SIZE) {
        text += pieces[random() % std::size(pieces)];
      }
    } else {
      for (std::size_t i = 0; i < SENTENCE_TEXT_SIZE; ++i) text += static_cast<char>(random());
    }
    // Every round goes through an exact block, so any read past 352 characters is caught by the
    // sanitizer.
    auto block = exactBlock(text);
    for (int version : {NMEA_VERSION_1_5, NMEA_VERSION_2_0, NMEA_ANY_RECEIVER}) {
      const gps::NmeaFix fix =
          parseNmea(std::string_view(block.get(), SENTENCE_TEXT_SIZE), version, 1.0);
      // Whatever the bytes, a returned position must be finite and on the globe, in all three
      // formats.
      ASSERT_TRUE(std::isfinite(fix.fix.latitude) && std::isfinite(fix.fix.longitude));
      ASSERT_LE(std::fabs(fix.fix.latitude), 90.0);
      ASSERT_LE(std::fabs(fix.fix.longitude), 180.0);
      ASSERT_TRUE(std::isfinite(fix.fix.speed));
      // A miss must leave latitude 0 and the previous speed 1.0 exactly as passed in.
      if (!fix.sentenceFound) {
        ASSERT_EQ(fix.fix.latitude, 0.0);
        ASSERT_EQ(fix.fix.speed, 1.0);
      }
    }
  }
}

TEST(NmeaParser, TruncatedSentencesNeverReadOn) {
  // A 2.0 GLL with four-decimal minutes, 43 characters long; it is cut at every length from 0 to
  // whole.
  const std::string sentence = "$GPGLL,3956.2638,S,07706.2649,W,120000,A*00";
  for (std::size_t cut = 0; cut <= sentence.size(); ++cut) {
    SCOPED_TRACE(cut);
    // A heap copy of exactly the cut length, ended by nothing.
    auto copy = std::make_unique<char[]>(cut + 1);
    std::copy_n(sentence.data(), cut, copy.get());
    const std::string_view text(copy.get(), cut);
    const gps::NmeaFix fix = parseNmea(text, NMEA_VERSION_2_0, 0.0);
    // The longitude's hemisphere is the 31st character.
    EXPECT_EQ(fix.sentenceFound, cut >= 31);
    if (cut >= 31) {
      // Worked: 6.2649 loses its fourth decimal to 6.264, and 6.264 / 60 = 0.1044, so the
      // longitude is -77.1044.
      EXPECT_NEAR(fix.fix.longitude, -(77 + 6.264 / 60), 1e-9);
    }
  }
}

// A text, how many of its characters convertNumber may read, and the value the test expects.
struct NumberCase {
  const char* text;
  std::size_t count;
  double value;
};

TEST(NmeaParser, NumberConversion) {
  // The table expects convertNumber to read at most count characters and to stop at the first that
  // does not belong to a number: "12,5" gives 12, "123456" with count 3 gives 123, "7726.4523"
  // with count 6 reads "7726.4". Leading blanks and a sign are taken, an exponent without digits
  // is ignored ("1e" gives 1), nothing readable gives 0, an overflowing "1e999" gives 0, and a
  // count past a shorter text reads only to its end.
  const NumberCase cases[] = {
      {"56.263", 6, 56.263},    {"  12.5", 6, 12.5},      {"-3.25,", 6, -3.25},
      {"+7", 2, 7.0},           {"1e2", 3, 100.0},        {"1e", 2, 1.0},
      {"1e+", 3, 1.0},          {"2.5E-1", 6, 0.25},      {"12,5", 4, 12.0},
      {".5", 2, 0.5},           {"5.", 2, 5.0},           {"123456", 3, 123.0},
      {"abc", 3, 0.0},          {"", 0, 0.0},             {" -", 2, 0.0},
      {".", 1, 0.0},            {"N,0772", 6, 0.0},       {"1e999", 5, 0.0},
      {"00056.26", 8, 56.26},   {"-0", 2, 0.0},           {"7726.4523", 6, 7726.4},
      {"0.000000000000000000000000001", 29, 1e-27},
      {"123456789012345678901234", 24, 123456789012345678901234.0},
      {"12", 6, 12.0},  // a text shorter than the field
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.text);
    // EXPECT_DOUBLE_EQ lets the value differ by a few units in the last place.
    EXPECT_DOUBLE_EQ(gps::convertNumber(c.text, c.count), c.value);
  }
}

TEST(NmeaParser, NumberConversionRoundsLikeTheLibrary) {
  // Every minutes field the receivers send must come out exactly as the library reads it.
  for (int i = 0; i < 600000; i += 7) {
    char text[16];
    // Worked: i = 123456 prints "12.3456", seven characters; i runs in steps of 7 below 600000, so
    // the minutes go from 00 to 59.
    std::snprintf(text, sizeof text, "%02d.%04d", i / 10000, i % 10000);
    double expected = 0;
    // std::from_chars gives the correctly rounded double, so ASSERT_EQ below asks for the same
    // bits, not a value within a tolerance.
    std::from_chars(text, text + 7, expected);
    ASSERT_EQ(gps::convertNumber(text, 7), expected) << text;
    // Six of the seven characters: the fourth decimal is not read.
    double sixCharacters = 0;
    // For "12.3456" the six characters are "12.345".
    std::from_chars(text, text + 6, sixCharacters);
    ASSERT_EQ(gps::convertNumber(text, 6), sixCharacters) << text;
  }
}

// The real receiver logs, cut into blocks as the serial reader cuts them.

struct LogBlock {
  int number;       // counting every block of the log from 1
  std::size_t at;   // where the block starts in the log
  std::string text;
};

// Cuts at fixed multiples of SENTENCE_TEXT_SIZE with no carry, so a sentence lying across a
// boundary is split between two blocks.
std::vector<LogBlock> positionBlocks(const std::string& name) {
  const std::string text = withoutComments(sharedFile(name));
  std::vector<LogBlock> blocks;
  for (std::size_t at = 0; at < text.size(); at += SENTENCE_TEXT_SIZE) {
    std::string block = text.substr(at, SENTENCE_TEXT_SIZE);
    // Worked: the block at 704 is number 704 / 352 + 1 = 3.
    const int number = static_cast<int>(at / SENTENCE_TEXT_SIZE) + 1;
    // Only blocks holding "$GPGLL" are kept, but number still counts every block, so the kept
    // numbers can skip.
    if (block.find("$GPGLL") != std::string::npos) blocks.push_back({number, at, std::move(block)});
  }
  return blocks;
}

// 0.0001 degrees is 0.006 minutes, wider than the 0.0001 minutes the 2.0 format loses by dropping
// the fourth decimal.
constexpr double TRUTH_TOLERANCE = 0.0001;  // degrees

// Expected counts per log for the two fixed-offset formats, each read from the blocks
// positionBlocks cuts.
struct LogCase {
  const char* file;
  int positionBlocks;  // blocks holding "$GPGLL"
  int fixes15;         // blocks giving a fix under version 1.5, each the receiver's position
  // Blocks giving a fix under version 2.0, each the receiver's position.
  int fixes20;
};

// What the fixed offsets make of each receiver. Only the fixed-width forms (two or three-decimal
// minutes for 1.5, three or four for 2.0) give a fix; wider minutes shift the fields and give
// none, and talkers other than GP give nothing.
const LogCase LOGS[] = {
    {"GPSmap-76S.log", 12, 0, 12},
    {"eXplorist110.log", 8, 0, 8},
    {"garmin38.log", 6, 6, 6},
    {"garmin48.log", 6, 6, 6},
    {"gr601-w.log", 10, 0, 0},
    {"humminbird-M37.log", 0, 0, 0},  // INGLL
    {"navika-100-fix.log", 20, 0, 0},
    {"oncore.log", 5, 0, 5},
    {"pharos-360.log", 17, 0, 17},
    {"quectel-l76k-nmea.log", 0, 0, 0},  // GNGLL
    {"saab-r4.log", 11, 0, 0},
    {"skytraq-PX1172RH_DS.log", 0, 0, 0},  // GNGLL
    {"skytraq-fix.log", 11, 0, 0},
    {"st-teseo-liv3f.log", 28, 0, 0},
    {"tn200-all.log", 8, 0, 0},
    {"triton400.log", 4, 0, 4},
    {"ublox-lea-4h.log", 13, 0, 0},
    {"ublox-neo-m9n-nmea.log", 0, 0, 0},  // GNGLL
    {"nmea-more/blumax-gps009.log", 8, 0, 4},  // GLL with status V still read by the fixed offsets
    {"nmea-more/garmin-geko201.log", 17, 0, 16},  // status V throughout, with a position the fixed offsets read
    {"nmea-more/hemi.log", 0, 0, 0},  // position only in GGA, mostly of quality 0
    {"nmea-more/mr-350p.log", 0, 0, 0},  // position only in GGA
    {"nmea-more/ublox-zed-f9r.log", 0, 0, 0},  // binary packets between the sentences
    {"nmea-more/ublox-zed-f9t-ubx_nmea_l5.log", 0, 0, 0},  // binary packets between the sentences
    {"nmea-more/holux-gm-210.log", 0, 0, 0},  // GGA of quality 0 throughout
    {"nmea-more/hp58534a.log", 0, 0, 0},  // GGA without checksum
    {"nmea-more/nmea-fuzzy-cases.log", 0, 0, 0},
    {"nmea-more/gp-320fw-2019-04-07-coldboot.log", 9, 0, 9},  // a cold start: 0,0 before the first fix
    {"nmea-more/ublox-8.log", 0, 0, 0},
};

TEST(NmeaParserOnReceiverLogs, FixesPerLogAndVersionAreTheReceiversPositions) {
  QUENDREL_NEEDS_TESTDATA("nmea");
  QUENDREL_NEEDS_TESTDATA("nmea-more");
  for (const LogCase& log : LOGS) {
    SCOPED_TRACE(log.file);
    // The same comment-free text positionBlocks cuts, so block.at points into it.
    const std::string text = withoutComments(sharedFile(log.file));
    ASSERT_FALSE(text.empty());
    const auto blocks = positionBlocks(log.file);
    EXPECT_EQ(static_cast<int>(blocks.size()), log.positionBlocks);
    for (int version : {NMEA_VERSION_1_5, NMEA_VERSION_2_0}) {
      SCOPED_TRACE(version);
      int fixes = 0;
      for (const LogBlock& block : blocks) {
        const gps::NmeaFix fix = parseNmea(block.text, version, 0.0);
        if (!fix.sentenceFound) continue;
        ++fixes;
        // The sentence the fix came from: the last "$GPGLL" starting at or before 326 for 1.5 or
        // 320 for 2.0, the last starts the tables show being looked at.
        const std::size_t start =
            block.text.rfind("$GPGLL", version == NMEA_VERSION_1_5 ? 326 : 320);
        ASSERT_NE(start, std::string::npos);
        double latitude = 0;
        double longitude = 0;
        // The expected position is read from the whole log at that sentence's place, so fields cut
        // off by the block's end are still read whole.
        ASSERT_TRUE(sentencePosition(text, block.at + start, latitude, longitude))
            << "block " << block.number;
        EXPECT_NEAR(fix.fix.latitude, latitude, TRUTH_TOLERANCE) << "block " << block.number;
        EXPECT_NEAR(fix.fix.longitude, longitude, TRUTH_TOLERANCE) << "block " << block.number;
      }
      // Both the fix count and every fix's position must match, so a format that gave too few or
      // too many fixes also fails.
      EXPECT_EQ(fixes, version == NMEA_VERSION_1_5 ? log.fixes15 : log.fixes20);
    }
  }
}

// The blocks the reader hands over for any receiver: each starts with the unfinished sentence
// the one before ended with, and holds a GLL, RMC or GGA of some talker; zeros and binary bytes
// stay in the block.
std::vector<LogBlock> anyReceiverBlocks(const std::string& text) {
  std::vector<LogBlock> blocks;
  std::string carried;
  int number = 0;
  for (std::size_t at = 0; at < text.size();) {
    // take leaves room for the carried text, so no block exceeds SENTENCE_TEXT_SIZE; the last
    // block may be shorter.
    const std::size_t take = std::min(SENTENCE_TEXT_SIZE - carried.size(), text.size() - at);
    std::string block = carried + text.substr(at, take);
    ++number;
    // The block's place in the log starts at the carried part, not at the newly taken text.
    const std::size_t blockStart = at - carried.size();
    at += take;
    const std::size_t lastDollar = block.rfind('$');
    carried.clear();
    // A trailing sentence is carried only when no CR or LF follows its "$" and it is at most 128
    // characters; carried then never exceeds 128, take stays at least 352 - 128 = 224 and the loop
    // always advances. A longer unfinished tail is dropped.
    if (lastDollar != std::string::npos &&
        block.find_first_of("\r\n", lastDollar) == std::string::npos &&
        block.size() - lastDollar <= 128) {
      carried = block.substr(lastDollar);
    }
    // Each "$" is checked for the three letters after its two-letter talker; d + 6 <= size makes
    // substr(d + 3, 3) whole.
    for (std::size_t d = block.find('$'); d != std::string::npos && d + 6 <= block.size();
         d = block.find('$', d + 1)) {
      const std::string type = block.substr(d + 3, 3);
      if (type == "GLL" || type == "RMC" || type == "GGA") {
        // number has been raised for every block, kept or not, so it matches the reader's own
        // count.
        blocks.push_back({number, blockStart, std::move(block)});
        break;
      }
    }
  }
  return blocks;
}

struct AnyReceiverCase {
  const char* file;
  int positionBlocks;  // blocks holding a GLL, RMC or GGA of any talker
  // Blocks for which NMEA_ANY_RECEIVER gives sentenceFound.
  int fixes;           // blocks giving a fix
};

// Every receiver whose log holds a valid position gives fixes, GGA among them. The logs without
// any fix are those whose receivers never report a valid position (status V or quality 0
// throughout).
const AnyReceiverCase ANY_RECEIVER_LOGS[] = {
    {"GPSmap-76S.log", 24, 0},  // status V throughout (simulator)
    {"eXplorist110.log", 9, 0},  // status V throughout
    {"garmin38.log", 8, 8},
    {"garmin48.log", 12, 12},
    {"gr601-w.log", 15, 15},
    {"humminbird-M37.log", 11, 11},
    {"navika-100-fix.log", 34, 34},
    {"oncore.log", 8, 8},
    {"pharos-360.log", 18, 18},
    {"quectel-l76k-nmea.log", 279, 229},
    {"saab-r4.log", 14, 14},
    {"skytraq-PX1172RH_DS.log", 22, 19},
    {"skytraq-fix.log", 19, 19},
    {"st-teseo-liv3f.log", 44, 42},
    {"tn200-all.log", 11, 0},  // status V throughout
    {"triton400.log", 6, 6},
    {"ublox-lea-4h.log", 17, 13},
    {"ublox-neo-m9n-nmea.log", 122, 122},
    {"nmea-more/blumax-gps009.log", 11, 6},  // GLL with status V still read by the fixed offsets
    {"nmea-more/garmin-geko201.log", 30, 0},  // status V throughout, with a position the fixed offsets read
    {"nmea-more/hemi.log", 59, 11},  // position only in GGA, mostly of quality 0
    {"nmea-more/mr-350p.log", 7, 7},  // position only in GGA
    {"nmea-more/ublox-zed-f9r.log", 40, 38},  // binary packets between the sentences
    {"nmea-more/ublox-zed-f9t-ubx_nmea_l5.log", 16, 14},  // binary packets between the sentences
    {"nmea-more/holux-gm-210.log", 8, 0},  // GGA of quality 0 throughout
    {"nmea-more/hp58534a.log", 2, 2},  // GGA without checksum
    {"nmea-more/nmea-fuzzy-cases.log", 10, 10},
    {"nmea-more/gp-320fw-2019-04-07-coldboot.log", 22, 3},  // a cold start: 0,0 before the first fix
    {"nmea-more/ublox-8.log", 144, 144},
};

TEST(NmeaParserOnReceiverLogs, AnyReceiverFixesAreTheReceiversPositions) {
  QUENDREL_NEEDS_TESTDATA("nmea");
  QUENDREL_NEEDS_TESTDATA("nmea-more");
  for (const AnyReceiverCase& log : ANY_RECEIVER_LOGS) {
    SCOPED_TRACE(log.file);
    const std::string text = withoutComments(sharedFile(log.file));
    ASSERT_FALSE(text.empty());
    // Set when any sentence anywhere in the log passes validPosition, so a log with a real
    // position must give at least one fix.
    bool logHasPosition = false;
    for (std::size_t d = text.find('$'); d != std::string::npos; d = text.find('$', d + 1)) {
      double latitude = 0;
      double longitude = 0;
      if (validPosition(sentenceFields(text, d), latitude, longitude)) logHasPosition = true;
    }
    const auto blocks = anyReceiverBlocks(text);
    int fixes = 0;
    for (const LogBlock& block : blocks) {
      // The previous speed 0.0 is passed; only the position is checked against the truth below.
      const gps::NmeaFix fix = parseNmea(block.text, NMEA_ANY_RECEIVER, 0.0);
      if (!fix.sentenceFound) continue;
      ++fixes;
      // The truth: the last whole GLL or RMC of the block with status A, or GGA with a fix
      // quality of 1 to 5, by its commas.
      bool found = false;
      double latitude = 0;
      double longitude = 0;
      for (std::size_t d = block.text.find('$'); d != std::string::npos;
           d = block.text.find('$', d + 1)) {
        // A sentence counts only when a CR or LF comes before any next "$"; one cut by the block's
        // end or by another sentence is skipped, as the rows above expect of the parser.
        const std::size_t end = block.text.find_first_of("\r\n$", d + 1);
        if (end == std::string::npos || block.text[end] == '$') continue;
        double lat = 0;
        double lon = 0;
        // Later valid sentences overwrite earlier ones, so the last valid position in the block
        // stands.
        if (validPosition(sentenceFields(block.text, d), lat, lon)) {
          found = true;
          latitude = lat;
          longitude = lon;
        }
      }
      // A fix in a block with no valid whole sentence is a position the receiver did not send.
      ASSERT_TRUE(found) << "block " << block.number;
      EXPECT_NEAR(fix.fix.latitude, latitude, TRUTH_TOLERANCE) << "block " << block.number;
      EXPECT_NEAR(fix.fix.longitude, longitude, TRUTH_TOLERANCE) << "block " << block.number;
    }
    if (logHasPosition) {
      EXPECT_GT(fixes, 0);
    }
    // Both counts are pinned per log, so a change in how blocks are cut or which sentences count
    // shows up here.
    EXPECT_EQ(static_cast<int>(blocks.size()), log.positionBlocks);
    EXPECT_EQ(fixes, log.fixes);
  }
}

// Every position any of the log's own GLL, RMC and GGA sentences says, whatever its status.
std::vector<test_support::LogPosition> allSentencePositions(const std::string& text) {
  std::vector<test_support::LogPosition> positions;
  // Every "$" in the log is tried; sentencePosition decides which ones give a position, whatever
  // their status.
  for (std::size_t d = text.find('$'); d != std::string::npos; d = text.find('$', d + 1)) {
    test_support::LogPosition p{};
    if (sentencePosition(text, d, p.latitude, p.longitude)) positions.push_back(p);
  }
  return positions;
}

// Every log of both folders, every format: a fix is always a position the receiver itself sent.
// A receiver of two systems: a GSA for each, GSV of two talkers, cut by the blocks' ends.
TEST(NmeaParserOnReceiverLogs, FixQualityOfAGpsAndGlonassReceiver) {
  QUENDREL_NEEDS_TESTDATA("nmea-more");
  const std::string log = sharedFile("nmea-more/bu353-glonass.log");
  struct Case {
    int block;  // counting from 1, as the reader cuts the log
    FixMode mode;
    int used, inView;
  };
  const Case cases[] = {
      // The whole GNGSA after the GGA (the next is cut) says 3D; the GGA counts 5 used.
      {1, FixMode::ThreeD, 5, SATELLITES_UNKNOWN},
      // GPGSV 3 of 3 says 12 in view, GLGSV 10; the GGA counts 6 used; the GSA is cut.
      {5, FixMode::Unknown, 6, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    // Cuts the raw file at (block - 1) * 352, so block 5 starts at 1408, with nothing carried
    // between blocks.
    const std::string block = log.substr(static_cast<std::size_t>(c.block - 1) * SENTENCE_TEXT_SIZE, SENTENCE_TEXT_SIZE);
    const gps::NmeaFix fix = parseNmea(block, NMEA_ANY_RECEIVER, 0.0);
    // Every chosen block holds a position, so the quality fields are checked beside a fix.
    EXPECT_TRUE(fix.sentenceFound);
    EXPECT_EQ(fix.fix.fixMode, c.mode);
    EXPECT_EQ(fix.fix.satellitesUsed, c.used);
    EXPECT_EQ(fix.fix.satellitesInView, c.inView);
  }
}

TEST(NmeaParserOnReceiverLogs, NoFormatGivesAPositionTheLogNeverSent) {
  QUENDREL_NEEDS_TESTDATA("nmea");
  QUENDREL_NEEDS_TESTDATA("nmea-more");
  // Counts the logs read, for the check at the end.
  int logs = 0;
  for (const char* folder : {"nmea", "nmea-more"}) {
    for (const auto& entry : std::filesystem::directory_iterator(test_support::testdataPath(folder))) {
      // Only files ending in ".log" are taken.
      if (entry.path().extension() != ".log") continue;
      ++logs;
      const std::string name = std::string(folder) + "/" + entry.path().filename().string();
      SCOPED_TRACE(name);
      const std::string text = withoutComments(sharedFile(name));
      const auto truth = allSentencePositions(text);
      // A fix passes when it lies within TRUTH_TOLERANCE of any position the log's sentences
      // state, whichever sentence that was.
      const auto isTruth = [&](const gps::NmeaFix& fix) {
        return std::any_of(truth.begin(), truth.end(), [&](const test_support::LogPosition& p) {
          return std::fabs(p.latitude - fix.fix.latitude) <= TRUTH_TOLERANCE &&
                 std::fabs(p.longitude - fix.fix.longitude) <= TRUTH_TOLERANCE;
        });
      };
      // The fixed-offset formats read the fixed blocks of positionBlocks and the any-receiver
      // format the carried blocks of anyReceiverBlocks, each fed the way its format is fed.
      for (int version : {NMEA_VERSION_1_5, NMEA_VERSION_2_0}) {
        for (const LogBlock& block : positionBlocks(name)) {
          const gps::NmeaFix fix = parseNmea(block.text, version, 0.0);
          if (fix.sentenceFound) {
            EXPECT_TRUE(isTruth(fix)) << "version " << version << " block " << block.number;
          }
        }
      }
      for (const LogBlock& block : anyReceiverBlocks(text)) {
        const gps::NmeaFix fix = parseNmea(block.text, NMEA_ANY_RECEIVER, 0.0);
        if (fix.sentenceFound) {
          EXPECT_TRUE(isTruth(fix)) << "any receiver, block " << block.number;
        }
      }
    }
  }
  EXPECT_GT(logs, 100);  // both folders were read, not skipped by a wrong path
}

struct LogPositionCase {
  const char* file;
  int block;
  int version;
  // Expected latitude; 0.0 where the block gives no fix.
  double latitude;
  double longitude;
  double speed;  // held after this block, starting from 0.0 before the log
};

TEST(NmeaParserOnReceiverLogs, PositionsOfChosenBlocks) {
  QUENDREL_NEEDS_TESTDATA("nmea");
  // Worked: under 2.0, 3854.5087 keeps 54.508, so the latitude is 38 + 54.508 / 60 = 38.908466...;
  // under 1.5 the same block gives no fix.
  const LogPositionCase cases[] = {
      // 3348.452,N,11821.142,W: right under both versions.
      {"garmin38.log", 1, NMEA_VERSION_1_5, 33 + 48.452 / 60, -(118 + 21.142 / 60), 0.0},
      {"garmin38.log", 1, NMEA_VERSION_2_0, 33 + 48.452 / 60, -(118 + 21.142 / 60), 0.0},
      // 4527.458,S,16709.165,E: the southern and eastern signs.
      {"garmin48.log", 2, NMEA_VERSION_1_5, -(45 + 27.458 / 60), 167 + 9.165 / 60, 0.0},
      // 3854.5087,N,07726.4523,W: 2.0 right (fourth decimal dropped); under 1.5 the hemisphere
      // is not where it is read: no fix.
      {"GPSmap-76S.log", 2, NMEA_VERSION_2_0, 38 + 54.508 / 60, -(77 + 26.452 / 60), 0.0},
      {"GPSmap-76S.log", 2, NMEA_VERSION_1_5, 0.0, 0.0, 0.0},
      // 4002.10504,N,07531.20566,W: five decimals would shift the longitude; no fix.
      {"gr601-w.log", 1, NMEA_VERSION_2_0, 0.0, 0.0, 0.0},
      // 4215.07753,N,08811.88592,W and an RMC that happens to be 70 characters long: neither
      // the position nor the "speed" (the longitude's digits) is taken.
      {"st-teseo-liv3f.log", 1, NMEA_VERSION_2_0, 0.0, 0.0, 0.0},
  };
  for (const LogPositionCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " block " + std::to_string(c.block) + " version " +
                 std::to_string(c.version));
    // The speed carries from block to block as a caller would carry it, starting at 0.0, so the
    // speed checked is the one held after the chosen block.
    double speed = 0.0;
    bool seen = false;
    for (const LogBlock& block : positionBlocks(c.file)) {
      const gps::NmeaFix fix = parseNmea(block.text, c.version, speed);
      speed = fix.fix.speed;
      // Blocks before the chosen one still run, only to carry the speed forward.
      if (block.number != c.block) continue;
      seen = true;
      EXPECT_NEAR(fix.fix.latitude, c.latitude, 1e-9);
      EXPECT_NEAR(fix.fix.longitude, c.longitude, 1e-9);
      EXPECT_DOUBLE_EQ(speed, c.speed);
      // Later blocks are not needed once the chosen one is checked.
      break;
    }
    // Fails when the chosen block number holds no "$GPGLL" and so was never kept.
    EXPECT_TRUE(seen);
  }
}

}  // namespace
