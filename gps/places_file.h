#pragma once
// The places file: the places the traveller noted on the 100K maps, one 512-byte record each
// (a 36-byte PlaceRecord and its description). GPS start loads the records into the program
// state, where the waypoints are drawn from.
#include <array>
#include <span>
#include <string_view>

#include "mapdata/place_record.h"

struct ProgramState;

namespace gps {

inline constexpr std::string_view PLACES_FILE_NAME = "..zodizudo\\placesfl.txt";

// A description as the file keeps it: at most 475 characters and a terminating zero.
using PlaceDescription = std::array<char, mapdata::PLACE_DESCRIPTION_SIZE>;
PlaceDescription placeDescription(std::string_view text);

// Reads the 36-byte head of each record of the file at the DOS path, skipping the descriptions,
// into places; at most places.size() records. Returns the number read: 0 when the file does not
// exist. Only whole 512-byte records count: a record cut short by the end of the file (a crash
// while writing, a copy cut short) is no place.
int readPlacesFile(std::string_view dosPath, std::span<mapdata::PlaceRecord> places);

// Writes the place and its description as one record after the last whole record of the file,
// creating the file if it is new; a partial record at the end is overwritten, so the file is whole
// records again. False when the file cannot be opened or written (no folder, a full or read-only
// drive); the whole records already there are kept.
bool appendPlaceRecord(std::string_view dosPath, const mapdata::PlaceRecord& place, const PlaceDescription& description);

// Reads the description of record index into text; false when the file or the record is missing.
bool readPlaceDescription(std::string_view dosPath, int index, PlaceDescription& text);
// Rewrites the description of an existing whole record; the file is never extended. False when
// the record is not there or cannot be written; a write that fails part way is undone by
// writing the old description back.
bool writePlaceDescription(std::string_view dosPath, int index, const PlaceDescription& description);

// GPS start: loads PLACES_FILE_NAME (on the current drive) into the state's places and
// placeCount, replacing what was there. A missing file leaves no place, without a message.
void loadPlaces(ProgramState& s);

}  // namespace gps
