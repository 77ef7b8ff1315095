// Any bytes as the two tour configuration files (picture maps and sites) of any collection: the
// counts stay within their tables, every kept text field is terminated, the orders are orders of
// the kept sites, and a picture map lookup never leaves the table.
//
// Input: a byte for the collection, two bytes for the length of the maps file, then the maps
// file's bytes and the sites file's bytes.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "gps/tour_config.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

template <std::size_t N>
void checkTerminated(const std::array<char, N>& field) {
  check(std::memchr(field.data(), 0, N) != nullptr);
}

void checkOrder(const std::array<int, gps::MAX_SITES>& order, int count) {
  std::array<bool, gps::MAX_SITES + 1> seen{};
  for (int i = 0; i < count; ++i) {
    const int site = order[static_cast<std::size_t>(i)];
    check(site >= 1 && site <= count && !seen[static_cast<std::size_t>(site)]);
    seen[static_cast<std::size_t>(site)] = true;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto config = std::make_unique<gps::TourConfiguration>();
  if (size < 3) return 0;
  const int collection = data[0] % 7;  // 1..5 are collections; 0 and 6 keep nothing
  std::size_t mapsLength = data[1] | (data[2] << 8);
  const std::string_view rest(reinterpret_cast<const char*>(data + 3), size - 3);
  mapsLength = std::min(mapsLength, rest.size());

  *config = gps::TourConfiguration{};
  gps::loadConfigurationFrom(collection, rest.substr(0, mapsLength), rest.substr(mapsLength), *config);

  check(config->pictureMapCount >= 0 && config->pictureMapCount <= gps::MAX_PICTURE_MAPS);
  check(config->siteCount >= 0 && config->siteCount <= gps::MAX_SITES);
  for (int i = 1; i <= config->pictureMapCount; ++i) {
    const gps::PictureMapRecord& map = config->pictureMap(i);
    check(map.collection == collection);
    checkTerminated(map.fileName);
    checkTerminated(map.title);
  }
  for (int i = 1; i <= config->siteCount; ++i) {
    const gps::SiteRecord& site = config->site(i);
    check(site.collection == collection);
    check(site.mediaCount >= 0 && site.mediaCount <= gps::MAX_MEDIA_ITEMS);
    checkTerminated(site.name);
  }
  checkOrder(config->latitudeOrder, config->siteCount);
  checkOrder(config->longitudeOrder, config->siteCount);

  // A lookup at the first kept map's corner, and at a point no map holds.
  const std::array<int, 3> order{1, 2, 3};
  if (config->pictureMapCount > 0) {
    const gps::PictureMapRecord& first = config->pictureMap(1);
    const int found = gps::LookupPictureMap(*config, order, first.effectiveNorth(), first.effectiveWest());
    check(found >= 0 && found <= config->pictureMapCount);
  }
  const int none = gps::LookupPictureMap(*config, order, NAN, NAN);
  check(none == 0);
  return 0;
}
