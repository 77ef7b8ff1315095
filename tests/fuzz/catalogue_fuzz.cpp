// Any bytes as the four catalogue files of a drive, read from memory: the loader must keep every
// count within its table and every stored path terminated, tell a damaged file by its name, and
// never crash or loop.
//
// Input: four little-endian 16-bit lengths (0xFFFF: that file cannot be opened), then the files'
// bytes one after the other; the last file takes what is left.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "mapdata/catalogue.h"
#include "platform/message_box.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

template <typename Table>
void checkTable(const Table& table, std::int32_t count) {
  check(count >= 0 && count <= static_cast<std::int32_t>(table.size()));
  for (std::int32_t i = 0; i < count; ++i) {
    check(table[i].path[0] == 'c');
    check(std::memchr(table[i].path.data(), 0, mapdata::CATALOGUE_PATH_USED + 1) != nullptr);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto catalogue = std::make_unique<mapdata::MapCatalogue>();
  if (size < 8) return 0;
  mapdata::CatalogueFileBytes files;
  std::size_t offset = 8;
  for (int kind = 0; kind < mapdata::CATALOGUE_KINDS; ++kind) {
    std::size_t length = data[2 * kind] | (data[2 * kind + 1] << 8);
    if (length == 0xFFFF) continue;
    if (kind == 3 || length > size - offset) length = size - offset;
    files[kind] = std::span<const std::uint8_t>(data + offset, length);
    offset += length;
  }

  mapdata::loadMapCatalogueFrom(*catalogue, 'c', files);
  const auto log = platform::messageLog();
  check(log.size() <= 4);
  for (const auto& message : log) {
    if (message.text.starts_with(mapdata::CATALOGUE_DAMAGED_TEXT)) check(message.text.ends_with("XXX.DEX"));
  }
  platform::clearMessageLog();

  checkTable(catalogue->waterCatalogue, catalogue->catalogueCount[mapdata::CatalogueHy]);
  checkTable(catalogue->mtCatalogue, catalogue->catalogueCount[mapdata::CatalogueMt]);
  checkTable(catalogue->highwayCatalogue, catalogue->catalogueCount[mapdata::CatalogueRd]);
  checkTable(catalogue->railroadCatalogue, catalogue->catalogueCount[mapdata::CatalogueRr]);
  check(catalogue->catalogueCount[4] == 0 && catalogue->catalogueCount[5] == 0);
  check(catalogue->twoMillionPathTemplate[0] == 'c' && catalogue->hundredKPathTemplate[0] == 'c');
  return 0;
}
