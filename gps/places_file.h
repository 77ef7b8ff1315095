#pragma once
// The places file: the places the traveller noted on the 100K maps, one 512-byte record each
// (a 36-byte PlaceRecord and its description). GPS start loads the records into the drawing
// settings, where the waypoints are drawn from.
#include <array>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "mapdata/place_record.h"
#include "platform/files.h"

namespace mapdraw {
struct DrawingSettings;
}  // namespace mapdraw

namespace gps {

// Where the places of the maps on the current drive are read and written (the drive's own tour
// folder, or the user's data folder: platform::travellerFile). Nothing while that drive is absent.
std::optional<platform::TravellerFile> placesFileOfCurrentDrive();

// A description as the file keeps it: at most 475 characters and a terminating zero.
using PlaceDescription = std::array<char, mapdata::PLACE_DESCRIPTION_SIZE>;
PlaceDescription placeDescription(std::string_view text);

// The file functions take the file's host path.
// Reads the 36-byte head of every record of the file, skipping the descriptions, in the file's
// order: nothing when the file does not exist. Only whole 512-byte records count: a record cut
// short by the end of the file (a crash while writing, a copy cut short) is no place.
std::vector<mapdata::PlaceRecord> readPlacesFile(const std::filesystem::path& file);

// Writes the place and its description as one record after the last whole record of the file,
// creating the file if it is new; a partial record at the end is overwritten, so the file is whole
// records again. The record is on the disk when this returns true (a power cut keeps it). False
// when the file cannot be opened, written or flushed to the disk (no folder, a full, read-only or
// failing drive); the record is then taken back and the whole records already there are kept.
bool appendPlaceRecord(const std::filesystem::path& file, const mapdata::PlaceRecord& place, const PlaceDescription& description);

// Reads the description of record index into text; false when the file or the record is missing.
bool readPlaceDescription(const std::filesystem::path& file, int index, PlaceDescription& text);
// Rewrites the description of an existing whole record, on the disk when this returns true; the
// file is never extended. False when the record is not there or cannot be written or flushed; a
// write that fails part way is undone by writing the old description back.
bool writePlaceDescription(const std::filesystem::path& file, int index, const PlaceDescription& description);

// GPS start: loads every place of the places file of the current drive into the settings' places,
// replacing what was there. A missing file leaves no place, without a message.
void loadPlaces(mapdraw::DrawingSettings& settings);

}  // namespace gps
