#pragma once
// A noted place of the places file: the first 36 bytes of each 512-byte record. The rest of the
// record is the place's description, which stays in the file.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mapdata/little_endian.h"

namespace mapdata {

inline constexpr std::size_t PLACES_FILE_RECORD_SIZE = 512;
inline constexpr std::size_t PLACE_RECORD_SIZE = 36;
inline constexpr std::size_t PLACE_DESCRIPTION_SIZE = PLACES_FILE_RECORD_SIZE - PLACE_RECORD_SIZE;  // 476
inline constexpr std::size_t PLACE_TAG_USED = 15;

struct PlaceRecord {
  std::int32_t index = 0;   // the table position the place had when it was noted
  double latitude = 0.0;    // degrees
  double longitude = 0.0;   // degrees, negative west
  // Fifteen characters, NUL-padded, and a zero that always ends them.
  std::array<char, PLACE_TAG_USED + 1> tag{};

  std::string_view tagText() const {
    std::size_t n = 0;
    while (n < PLACE_TAG_USED && tag[n] != '\0') ++n;
    return {tag.data(), n};
  }
};

// Offsets in the record: index 0, latitude 4, longitude 12, tag 20, the terminating zero 35.
inline PlaceRecord decodePlaceRecord(const std::uint8_t* bytes) {
  PlaceRecord record;
  record.index = getInt32(bytes);
  record.latitude = getDouble(bytes + 4);
  record.longitude = getDouble(bytes + 12);
  for (std::size_t i = 0; i < PLACE_TAG_USED; ++i) record.tag[i] = static_cast<char>(bytes[20 + i]);
  record.tag[PLACE_TAG_USED] = '\0';
  return record;
}

inline void encodePlaceRecord(const PlaceRecord& record, std::uint8_t* bytes) {
  putInt32(bytes, record.index);
  putDouble(bytes + 4, record.latitude);
  putDouble(bytes + 12, record.longitude);
  for (std::size_t i = 0; i < PLACE_TAG_USED; ++i) bytes[20 + i] = static_cast<std::uint8_t>(record.tag[i]);
  bytes[35] = 0;
}

}  // namespace mapdata
