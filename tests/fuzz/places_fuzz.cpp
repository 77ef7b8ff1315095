// Any bytes as the places file: the reader keeps the records whose 36-byte head is whole, at most
// the table's room, each tag terminated, and never crashes.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "gps/places_file.h"
#include "tests/fuzz/fuzz_drive.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::array<mapdata::PlaceRecord, mapdata::MAX_PLACES> places{};
  fuzz::writeFile("PLACESFL.TXT", data, size);
  // A table of room left by the input's length, so that both a full and a roomy table are read.
  const std::size_t room = size % (mapdata::MAX_PLACES + 1);
  const int read = gps::readPlacesFile(*platform::resolveDosPath("c:\\placesfl.txt"), std::span(places.data(), room));
  check(read >= 0 && static_cast<std::size_t>(read) <= room);
  // A record counts once its head is whole; its description may be cut by the end of the file.
  const std::size_t heads = (size + mapdata::PLACES_FILE_RECORD_SIZE - mapdata::PLACE_RECORD_SIZE) /
                            mapdata::PLACES_FILE_RECORD_SIZE;
  check(static_cast<std::size_t>(read) <= heads);
  for (int i = 0; i < read; ++i) {
    const auto& place = places[static_cast<std::size_t>(i)];
    check(place.tag[mapdata::PLACE_TAG_USED] == '\0');
    check(place.tagText().size() <= mapdata::PLACE_TAG_USED);
  }
  return 0;
}
