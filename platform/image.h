#pragma once
// Picture files through QImageReader: BMP, PNG, JPEG, GIF and whatever image plugins exist.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

namespace platform {

enum class ImageKind {
  Missing,     // no such file, or it cannot be read at all
  NotAnImage,  // no reader recognises it
  Image,       // a reader recognises it (it may still fail to decode)
};
ImageKind identifyImageFile(const std::filesystem::path& path);

// Bytes of one row of a picture cx pels wide at bitCount bits a pel: ceiling(cx * bitCount / 8)
// rounded up to a multiple of 4, as bitmap files store their rows.
std::int64_t imageRowBytes(std::int64_t cx, int bitCount);

struct ImageHeader {
  int cx = 0;
  int cy = 0;
  int bitCount = 0;           // of the pels as the file holds them
  std::int64_t rowBytes = 0;  // imageRowBytes(cx, bitCount)
};

enum class ImageOpenResult {
  Ok,
  CannotOpen,          // the file went away or cannot be read
  HeaderUnavailable,   // a bitmap file too short to hold its own headers
  IncompatibleHeader,  // a bitmap file whose headers give no usable size or pel depth
  CannotTranslate,     // recognised, but no reader can decode it
  TooLarge,            // declares more pels than the caller's limit
};

// The largest picture a caller takes: no side beyond maxSide pels, no more than maxPels in all.
struct ImageLimits {
  std::int64_t maxSide = INT32_MAX;
  std::int64_t maxPels = INT64_MAX;
  bool allows(std::int64_t width, std::int64_t height) const {
    return width <= maxSide && height <= maxSide && width * height <= maxPels;
  }
};

// A decoded picture, read a row at a time, bottom row first.
class ImageFile {
 public:
  ImageFile();
  ~ImageFile();
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  // Pictures beyond the limits are refused from their declared size, before any decoding.
  ImageOpenResult open(const std::filesystem::path& path, const ImageLimits& limits = {});
  const ImageHeader& header() const { return header_; }
  // Fills rgb (0xRRGGBB, cx pels) with row y (0 = bottom); returns how many pels of the row the
  // file holds: cx, fewer for a row that a short file cuts, 0 for a row it does not reach.
  int readRow(int y, std::span<std::uint32_t> rgb) const;
  void close();

 private:
  struct Decoded;
  std::unique_ptr<Decoded> decoded_;
  ImageHeader header_;
};

}  // namespace platform
