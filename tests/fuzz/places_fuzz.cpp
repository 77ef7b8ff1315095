// Any bytes as the places file: the reader keeps every record that is whole, each tag
// terminated, and never crashes.
#include <cstdint>
#include <cstdlib>

#include "gps/places_file.h"
#include "tests/fuzz/fuzz_drive.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::writeFile("PLACESFL.TXT", data, size);
  const auto places = gps::readPlacesFile(*platform::resolveDosPath("c:\\placesfl.txt"));
  check(places.size() == size / mapdata::PLACES_FILE_RECORD_SIZE);
  for (const auto& place : places) {
    check(place.tag[mapdata::PLACE_TAG_USED] == '\0');
    check(place.tagText().size() <= mapdata::PLACE_TAG_USED);
  }
  return 0;
}
