/*
 * Decodes picture files through QImageReader and hands them out a row at a time as 0xRRGGBB,
 * bottom row first. For BMP files, open reads the headers itself, so the declared size is checked
 * against the limits before decoding. A truncated uncompressed bitmap is padded with zero bytes so
 * that it decodes. Decoded records how many row bytes the file really held, letting readRow report
 * cut rows as shorter or absent. Other formats are checked by the reader's declared size and again
 * after decoding.
 */
#include "platform/image.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <system_error>

namespace platform {

namespace {

// Little-endian; readBitmapHeader reads only offsets it has checked lie within the file.
std::uint32_t le16(const QByteArray& b, qsizetype at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8;
}

std::uint32_t le32(const QByteArray& b, qsizetype at) { return le16(b, at) | le16(b, at + 2) << 16; }

// What the headers of a bitmap file say about its rows.
struct BitmapLayout {
  std::int64_t dataOffset = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;  // rows
  bool topDown = false;     // a negative height: the top row comes first
  int bitCount = 0;
  bool uncompressed = true;
};

enum class BitmapHeader { NotABitmap, Short, Incompatible, Ok };

constexpr qsizetype FILE_HEADER_SIZE = 14;
constexpr std::uint32_t CORE_HEADER_SIZE = 12;  // 16-bit sizes, no compression
constexpr std::uint32_t MIN_INFO_HEADER_SIZE = 16;
constexpr std::uint32_t MAX_INFO_HEADER_SIZE = 124;
constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_BITFIELDS = 3;
constexpr std::uint32_t BI_ALPHABITFIELDS = 6;

BitmapHeader readBitmapHeader(const QByteArray& file, BitmapLayout& layout) {
  if (file.size() < 2 || file[0] != 'B' || file[1] != 'M') return BitmapHeader::NotABitmap;
  if (file.size() < FILE_HEADER_SIZE + 4) return BitmapHeader::Short;
  const std::uint32_t infoSize = le32(file, FILE_HEADER_SIZE);
  if (infoSize != CORE_HEADER_SIZE && (infoSize < MIN_INFO_HEADER_SIZE || infoSize > MAX_INFO_HEADER_SIZE))
    return BitmapHeader::Incompatible;
  if (file.size() < FILE_HEADER_SIZE + static_cast<qsizetype>(infoSize)) return BitmapHeader::Short;
  layout.dataOffset = le32(file, 10);
  std::uint32_t compression = BI_RGB;
  if (infoSize == CORE_HEADER_SIZE) {
    layout.width = le16(file, 18);
    // Core header sizes are unsigned 16-bit, so such a bitmap is never top-down.
    layout.height = le16(file, 20);
    layout.bitCount = static_cast<int>(le16(file, 24));
  } else {
    layout.width = static_cast<std::int32_t>(le32(file, 18));
    const auto height = static_cast<std::int32_t>(le32(file, 22));
    layout.topDown = height < 0;
    // Widened before abs so that a height of INT32_MIN does not overflow.
    layout.height = std::abs(static_cast<std::int64_t>(height));
    layout.bitCount = static_cast<int>(le16(file, 28));
    // The compression field sits at file offset 30, within only info headers of at least 20 bytes;
    // shorter ones count as uncompressed.
    if (infoSize >= 20) compression = le32(file, 30);
  }
  const int b = layout.bitCount;
  if (layout.width <= 0 || layout.height <= 0 || (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32))
    return BitmapHeader::Incompatible;
  // Only these kinds store rows at imageRowBytes each; other compressions skip the row accounting
  // in open.
  layout.uncompressed = compression == BI_RGB || compression == BI_BITFIELDS || compression == BI_ALPHABITFIELDS;
  return BitmapHeader::Ok;
}

}  // namespace

struct ImageFile::Decoded {
  QImage image;  // Format_RGB32, top row first
  // What the file holds: the bytes of pel rows from the first one it stores, and their order.
  std::int64_t dataBytes = 0;
  bool rowsCounted = false;  // false: every row counts as whole (compressed or other formats)
  bool topDown = false;
};

ImageKind identifyImageFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return ImageKind::Missing;
  QFile file(QString::fromStdString(path.string()));
  if (!file.open(QIODevice::ReadOnly)) return ImageKind::Missing;
  QImageReader reader(&file);
  reader.setDecideFormatFromContent(true);
  if (reader.canRead()) return ImageKind::Image;
  // Only an unsupported-format error makes a file no image; any other failure still counts as
  // Image, left for open to report.
  return reader.error() == QImageReader::UnsupportedFormatError ? ImageKind::NotAnImage : ImageKind::Image;
}

std::int64_t imageRowBytes(std::int64_t cx, int bitCount) {
  // 3 pels at 24 bits are 9 bytes, stored as 12; 10 pels at 1 bit are 2 bytes, stored as 4.
  const std::int64_t bytes = (cx * bitCount + 7) / 8;
  return (bytes + 3) / 4 * 4;
}

ImageFile::ImageFile() = default;
ImageFile::~ImageFile() = default;

void ImageFile::close() {
  decoded_.reset();
  header_ = {};
}

ImageOpenResult ImageFile::open(const std::filesystem::path& path, const ImageLimits& limits) {
  close();
  QFile file(QString::fromStdString(path.string()));
  if (!file.open(QIODevice::ReadOnly)) return ImageOpenResult::CannotOpen;
  QByteArray bytes = file.readAll();
  file.close();

  auto decoded = std::make_unique<Decoded>();
  BitmapLayout layout;
  switch (readBitmapHeader(bytes, layout)) {
    case BitmapHeader::NotABitmap: break;
    case BitmapHeader::Short: return ImageOpenResult::HeaderUnavailable;
    case BitmapHeader::Incompatible: return ImageOpenResult::IncompatibleHeader;
    case BitmapHeader::Ok: {
      if (!limits.allows(layout.width, layout.height)) return ImageOpenResult::TooLarge;
      // A compressed bitmap is decoded as it is; rowsCounted stays false, so every row counts as
      // whole.
      if (!layout.uncompressed) break;
      // A short file is decoded as if its missing bytes were there; its rows past the end are
      // then left out, so that they stay as the bitmap was created.
      const std::int64_t promised = layout.dataOffset + imageRowBytes(layout.width, layout.bitCount) * layout.height;
      // allocationLimit is in megabytes; a shortfall beyond it is not padded, and the reader gets
      // the file as it is.
      const std::int64_t limit = static_cast<std::int64_t>(QImageReader::allocationLimit()) * 1024 * 1024;
      decoded->rowsCounted = true;
      decoded->topDown = layout.topDown;
      // Counted before padding, and 0 when the data offset lies past the end.
      decoded->dataBytes = std::max<std::int64_t>(0, bytes.size() - layout.dataOffset);
      if (bytes.size() < promised && promised - bytes.size() <= limit) bytes.append(promised - bytes.size(), '\0');
      break;
    }
  }

  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  int bitCount = layout.bitCount > 0 ? layout.bitCount : QImage::toPixelFormat(reader.imageFormat()).bitsPerPixel();
  if (bitCount <= 0) bitCount = 32;

  // A reader that cannot tell its size gives an invalid one, left to the check after decoding.
  if (const QSize declared = reader.size(); declared.isValid() && !limits.allows(declared.width(), declared.height()))
    return ImageOpenResult::TooLarge;
  QImage image;
  if (!reader.read(&image) || image.isNull()) return ImageOpenResult::CannotTranslate;
  // A reader that could not tell the size before decoding.
  if (!limits.allows(image.width(), image.height())) return ImageOpenResult::TooLarge;
  decoded->image = image.convertToFormat(QImage::Format_RGB32);
  if (decoded->image.isNull()) return ImageOpenResult::CannotTranslate;
  header_.cx = decoded->image.width();
  header_.cy = decoded->image.height();
  header_.bitCount = bitCount;
  header_.rowBytes = imageRowBytes(header_.cx, bitCount);
  decoded_ = std::move(decoded);
  return ImageOpenResult::Ok;
}

int ImageFile::readRow(int y, std::span<std::uint32_t> rgb) const {
  if (!decoded_ || y < 0 || y >= header_.cy) return 0;
  int pels = header_.cx;
  if (decoded_->rowsCounted) {
    // With cy = 4, y = 0 is file row 0 when rows are stored bottom first, and file row 3 when
    // top-down.
    const std::int64_t fileRow = decoded_->topDown ? header_.cy - 1 - y : y;
    const std::int64_t start = fileRow * header_.rowBytes;
    const std::int64_t held = decoded_->dataBytes - start;
    if (held <= 0) return 0;
    // With rows of 12 bytes at 24 bits and 20 data bytes, row 1 starts at 12 and holds 8 bytes, so
    // 8 * 8 / 24 = 2 pels.
    pels = static_cast<int>(std::min<std::int64_t>(header_.cx, held * 8 / header_.bitCount));
  }
  pels = std::min(pels, static_cast<int>(rgb.size()));
  // QImage keeps its top row first, so row y from the bottom is scan line cy - 1 - y.
  const auto* row = reinterpret_cast<const QRgb*>(decoded_->image.constScanLine(header_.cy - 1 - y));
  for (int x = 0; x < pels; ++x) rgb[static_cast<std::size_t>(x)] = row[x] & 0xFFFFFFu;
  return pels;
}

}  // namespace platform
