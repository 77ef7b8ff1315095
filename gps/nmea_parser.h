#pragma once
// Turns the position thread's copy of the sentence buffer into a fix: latitude and longitude from
// "$GPGLL", the speed from "$GPVTG" (NMEA 0183 version 1.5) or "$GPRMC" (version 2.0), each read
// at fixed character offsets from the start of its sentence; or, for any receiver, from its GLL,
// RMC, GGA and VTG sentences read field by field.
#include <cstddef>
#include <string_view>

#include "gps/nmea_sentences.h"
#include "model/fix.h"

namespace gps {

struct NmeaFix {
  // A position sentence was found and read, and gave a position. When false there is no fix
  // and the caller pauses.
  bool sentenceFound = false;
  // The block holds a position sentence of the format (`holdsPositionSentence`), whatever its
  // fields say: a receiver that has no position yet still beats the clock of simulation.
  bool positionSentence = false;
  // The speed sentence was complete and `fix.speed` holds its field.
  bool speedRead = false;
  // The position read (0.0 when none: no fix), its minutes as read with the hemisphere sign, and
  // the speed in knots as sent, or the previous speed when none was read. No time: the receiving
  // side stamps the fix when it takes it.
  Fix fix;
};

// Parses the first 352 characters of text (up to its first zero for versions 1.5 and 2.0;
// nothing beyond is read).
// previousSpeed is the speed held from earlier cycles; it is returned in fix.speed when the block
// gives no complete speed sentence. The position is given (sentenceFound) only when the fields
// read at the fixed offsets are what the sentence holds: two or three degree digits, minutes
// below 60 with a point, the hemisphere letters N/S and E/W where they are read, and a position
// within -90..90 / -180..180 degrees. Otherwise there is no fix and the speed is not read.
//
// With NMEA_ANY_RECEIVER the sentences are read by their commas: the last complete GLL or RMC of
// any standard talker (two capital letters; "$P..." is a maker's own) with status "A", or GGA with a fix quality of 1 to 5, gives the position (any number
// of decimals), the last complete RMC or VTG the speed. All 352 bytes are read, zeros and other
// binary bytes included, since receivers mix their own binary packets between the sentences. A
// complete sentence is printable text that ends with a line end inside the text; one whose "*hh"
// checksum does not match is dropped, one without a checksum is read.
//
// Whatever the format, the whole GGA, GSA and GSV sentences of its talkers (read by their commas,
// with a checksum that holds or none) give the fix's mode and satellites (`Fix::fixMode`,
// `satellitesUsed`, `satellitesInView`), left unknown when the block has none; they change
// nothing of the position or the speed.
NmeaFix parseNmea(std::string_view text, int nmeaVersion, double previousSpeed);

// Whether the first 352 characters of text hold a position sentence of the format (the table of
// gps/nmea_sentences.h): for versions 1.5 and 2.0 "$GPGLL" before the first zero; for any
// receiver a whole GLL, RMC or GGA of a standard talker whose checksum holds. The serial reader
// hands over a block when this holds, and parseNmea gives it as `positionSentence`.
bool holdsPositionSentence(std::string_view text, int nmeaVersion);

// Converts the first count characters of text (fewer if text is shorter) as a decimal number:
// leading blanks, an optional sign, digits with an optional point and exponent, ending at the
// first character that cannot continue it; 0.0 when nothing converts or the value is beyond the
// range of a double.
double convertNumber(std::string_view text, std::size_t count);

}  // namespace gps
