#include "gps/places_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

#include "mapdraw/drawing_service.h"
#include "platform/files.h"

namespace gps {
namespace {

constexpr long long RECORD_BYTES = static_cast<long long>(mapdata::PLACES_FILE_RECORD_SIZE);

long long recordOffset(long long index) { return RECORD_BYTES * index; }

long long descriptionOffset(int index) {
  return recordOffset(index) + static_cast<long long>(mapdata::PLACE_RECORD_SIZE);
}

}  // namespace

PlaceDescription placeDescription(std::string_view text) {
  PlaceDescription buffer{};
  std::memcpy(buffer.data(), text.data(), std::min(text.size(), buffer.size() - 1));
  return buffer;
}

std::optional<platform::TravellerFile> placesFileOfCurrentDrive() {
  return platform::travellerFile(platform::currentDrive(), platform::PLACES_FILE);
}

std::vector<mapdata::PlaceRecord> readPlacesFile(const std::filesystem::path& path) {
  std::vector<mapdata::PlaceRecord> places;
  platform::File file;
  if (!file.openHost(path, platform::OpenMode::ReadOnly)) return places;
  const long long size = file.size();
  if (size < 0) return places;
  // A trailing partial record holds stray bytes where a position should be: no place.
  const long long wholeRecords = size / RECORD_BYTES;
  std::array<std::uint8_t, mapdata::PLACE_RECORD_SIZE> bytes{};
  for (long long k = 0; k < wholeRecords; ++k) {
    // Record k starts at 512 k: the description of the one before is skipped.
    if (!file.seek(recordOffset(k))) break;
    if (file.read(bytes.data(), bytes.size()) != static_cast<long>(bytes.size())) break;
    places.push_back(mapdata::decodePlaceRecord(bytes.data()));
  }
  return places;
}

bool appendPlaceRecord(const std::filesystem::path& path, const mapdata::PlaceRecord& place,
                       const PlaceDescription& description) {
  std::array<std::uint8_t, mapdata::PLACES_FILE_RECORD_SIZE> bytes{};
  mapdata::encodePlaceRecord(place, bytes.data());
  std::memcpy(bytes.data() + mapdata::PLACE_RECORD_SIZE, description.data(), description.size());
  platform::File file;
  if (!file.openHost(path, platform::OpenMode::ReadWrite)) return false;
  const long long size = file.size();
  if (size < 0) return false;
  // Written at a record boundary, so that the note is read back where the next GPS start looks.
  const long long end = size / RECORD_BYTES * RECORD_BYTES;
  // The record and its description go in one write; one that fails part way, or does not reach
  // the disk, is taken back, so that pressing OK again does not note the place twice.
  if (!file.seek(end) || file.write(bytes.data(), bytes.size()) != static_cast<long>(bytes.size()) || !file.sync()) {
    file.truncate(end);
    return false;
  }
  return true;
}

bool readPlaceDescription(const std::filesystem::path& path, int index, PlaceDescription& text) {
  platform::File file;
  PlaceDescription read{};
  if (index < 0 || !file.openHost(path, platform::OpenMode::ReadOnly) || !file.seek(descriptionOffset(index)) ||
      file.read(read.data(), read.size()) <= 0) {
    return false;
  }
  read.back() = '\0';
  text = read;
  return true;
}

bool writePlaceDescription(const std::filesystem::path& path, int index, const PlaceDescription& description) {
  platform::File file;
  PlaceDescription before{};
  if (index < 0 || !file.openHost(path, platform::OpenMode::ReadWrite) || file.size() < recordOffset(index + 1) ||
      !file.seek(descriptionOffset(index)) || file.read(before.data(), before.size()) != static_cast<long>(before.size())) {
    return false;
  }
  if (file.seek(descriptionOffset(index)) &&
      file.write(description.data(), description.size()) == static_cast<long>(description.size()) && file.sync()) {
    return true;
  }
  // A write that failed part way would leave the start of the new text over the old one: the old
  // description is put back (and one that did not reach the disk is not taken as saved).
  if (file.seek(descriptionOffset(index))) file.write(before.data(), before.size());
  return false;
}

void loadPlaces(mapdraw::DrawingSettings& settings) {
  const auto placesFile = placesFileOfCurrentDrive();
  std::vector<mapdata::PlaceRecord> loaded;
  if (placesFile) loaded = readPlacesFile(placesFile->readFrom());
  std::lock_guard lock(settings.placesMutex);
  settings.places = std::move(loaded);
}

}  // namespace gps
