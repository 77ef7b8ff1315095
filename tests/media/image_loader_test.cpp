#include "media/image_loader.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/image.h"
#include "platform/message_box.h"
#include "model/shown_map.h"
#include "tests/support/temp_drive.h"

namespace {

std::string encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes.toStdString();
}

// A 24-bit picture whose every row has its own colour: row r from the top is rowColor(r).
QImage stripedPicture(int width, int height) {
  QImage image(width, height, QImage::Format_RGB888);
  for (int r = 0; r < height; ++r)
    for (int x = 0; x < width; ++x) image.setPixel(x, r, qRgb(10 + 20 * r, 200 - 20 * r, 77));
  return image;
}

std::uint32_t rowColor(int rowFromTop) {
  return static_cast<std::uint32_t>(qRgb(10 + 20 * rowFromTop, 200 - 20 * rowFromTop, 77)) & 0xFFFFFFu;
}

std::uint32_t pelAt(const platform::Surface& s, int x, int y) {
  std::lock_guard lock(s.mutex());
  return s.image().pixel(x, s.height() - 1 - y) & 0xFFFFFFu;
}

// A 1-bit bitmap of 78 bytes that declares width x height pels and holds only its first pels.
std::string declaredBitmap(std::uint32_t width, std::uint32_t height) {
  std::string b(78, '\0');
  auto put32 = [&b](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, 78);    // file size as written
  put32(10, 62);   // pels after the two headers and two palette entries
  put32(14, 40);   // info header size
  put32(18, width);
  put32(22, height);
  b[26] = 1;       // planes
  b[28] = 1;       // bits per pel
  put32(46, 2);    // colours used
  put32(58, 0xFFFFFF);  // palette entry 1 white
  return b;
}

class ImageLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::clearMessageLog();
    std::lock_guard lock(shown.surfaceMutex);
    shown.shownMap.surface = std::make_shared<platform::Surface>(8, 8);
  }
  void TearDown() override { platform::clearMessageLog(); }
  std::shared_ptr<platform::Surface> shownPs() const {
    std::lock_guard lock(shown.surfaceMutex);
    return shown.shownMap.surface;
  }
  // The shown map the pictures replace.
  ShownMapState shown;
  test_support::TempDrives drives{'C'};
};

TEST_F(ImageLoaderTest, EveryFailureHasItsBoxAndLeavesNoPictureShown) {
  drives.write("c:\\pict\\notes.bmp", "These are words about a battlefield, not a picture.\n");
  drives.write("c:\\pict\\empty.bmp", "");
  // A bitmap file whose pels are compressed in a way that no reader translates.
  std::string compressed = encoded(stripedPicture(6, 4), "BMP");
  compressed[30] = 4;
  drives.write("c:\\pict\\compressed.bmp", compressed);
  const std::string bitmap = encoded(stripedPicture(6, 4), "BMP");
  drives.write("c:\\pict\\short.bmp", bitmap.substr(0, 30));
  std::string noWidth = bitmap;
  noWidth[18] = 0;
  drives.write("c:\\pict\\nowidth.bmp", noWidth);
  drives.write("c:\\pict\\vast.bmp", declaredBitmap(5600, 5600));
  drives.write("c:\\pict\\overlimit.bmp", declaredBitmap(2897, 2897));
  drives.write("c:\\pict\\toowide.bmp", declaredBitmap(8193, 1));
  drives.write("c:\\pict\\toowide.png", encoded(stripedPicture(9000, 1), "PNG"));
  struct Case {
    const char* path;
    const char* text;
  };
  const Case cases[] = {
      {"c:\\pict\\missing.bmp", IMAGE_NOT_FOUND_TEXT},
      {"c:\\nofolder\\missing.bmp", IMAGE_NOT_FOUND_TEXT},
      {"c:\\pict", IMAGE_NOT_FOUND_TEXT},
      {"x:\\pict\\missing.bmp", IMAGE_NOT_FOUND_TEXT},
      {"c:\\pict\\notes.bmp", IMAGE_NOT_INTERPRETED_TEXT},
      {"c:\\pict\\empty.bmp", IMAGE_NOT_INTERPRETED_TEXT},
      {"c:\\pict\\compressed.bmp", IMAGE_NOT_TRANSLATABLE_TEXT},
      {"c:\\pict\\short.bmp", IMAGE_HEADER_UNAVAILABLE_TEXT},
      {"c:\\pict\\nowidth.bmp", IMAGE_INCOMPATIBLE_HEADER_TEXT},
      {"c:\\pict\\vast.bmp", IMAGE_NO_MEMORY_TEXT},
      {"c:\\pict\\overlimit.bmp", IMAGE_NO_MEMORY_TEXT},
      {"c:\\pict\\toowide.bmp", IMAGE_NO_MEMORY_TEXT},
      {"c:\\pict\\toowide.png", IMAGE_NO_MEMORY_TEXT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    platform::clearMessageLog();
    {
      std::lock_guard lock(shown.surfaceMutex);
      shown.shownMap.surface = std::make_shared<platform::Surface>(8, 8);
    }
    EXPECT_EQ(GetBitMap(shown, nullptr, c.path), nullptr);
    const std::vector<platform::LoggedMessage> log = platform::messageLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].text, c.text);
    EXPECT_EQ(log[0].title, IMAGE_OPEN_TITLE);
    EXPECT_EQ(log[0].style, 0x4040u);
    EXPECT_EQ(log[1].text, "Error Return from LoadBitmap");
    EXPECT_EQ(log[1].title, "GetBitMap Module");
    EXPECT_EQ(log[1].style, 0x4040u);
    EXPECT_EQ(shownPs(), nullptr) << "the old picture is gone";
  }
}

TEST_F(ImageLoaderTest, PicturesAtTheSizeLimitsAreShown) {
  struct Case {
    const char* path;
    std::uint32_t width, height;
  };
  const Case cases[] = {
      {"c:\\widest.bmp", MAX_PICTURE_SIDE, 1},
      {"c:\\largest.bmp", 2896, 2896},  // just under 32 MB of surface
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    platform::clearMessageLog();
    drives.write(c.path, declaredBitmap(c.width, c.height));
    const std::shared_ptr<platform::Surface> surface = GetBitMap(shown, nullptr, c.path);
    ASSERT_NE(surface, nullptr) << (platform::messageLog().empty() ? "" : platform::messageLog()[0].text);
    EXPECT_EQ(surface->width(), static_cast<int>(c.width));
    EXPECT_EQ(surface->height(), static_cast<int>(c.height));
    EXPECT_TRUE(platform::messageLog().empty());
  }
}

TEST_F(ImageLoaderTest, PelsLandBottomRowFirstAtTheirPlaces) {
  // Top row red, green, blue; bottom row yellow, cyan, pink.
  QImage picture(3, 2, QImage::Format_RGB888);
  const QRgb top[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
  const QRgb bottom[] = {qRgb(255, 255, 0), qRgb(0, 255, 255), qRgb(255, 0, 255)};
  for (int x = 0; x < 3; ++x) {
    picture.setPixel(x, 0, top[x]);
    picture.setPixel(x, 1, bottom[x]);
  }
  struct Case {
    const char* name;
    QImage picture;
    const char* format;
  };
  const Case cases[] = {
      {"24-bit bitmap", picture, "BMP"},
      {"8-bit bitmap with a colour table", picture.convertToFormat(QImage::Format_Indexed8), "BMP"},
      {"PNG", picture, "PNG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::clearMessageLog();
    drives.write("c:\\100k\\zodizudo\\pict1001.bmp", encoded(c.picture, c.format));
    const std::shared_ptr<platform::Surface> surface = GetBitMap(shown, nullptr, "..zodizudo\\pict1001.bmp");
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(platform::messageLog().empty());
    EXPECT_EQ(shownPs(), surface);
    ASSERT_EQ(surface->width(), 3);
    ASSERT_EQ(surface->height(), 2);
    EXPECT_EQ(surface->queryPel({0, 0}), platform::CLR_YELLOW);
    EXPECT_EQ(surface->queryPel({1, 0}), platform::CLR_CYAN);
    EXPECT_EQ(surface->queryPel({2, 0}), platform::CLR_PINK);
    EXPECT_EQ(surface->queryPel({0, 1}), platform::CLR_RED);
    EXPECT_EQ(surface->queryPel({1, 1}), platform::CLR_GREEN);
    EXPECT_EQ(surface->queryPel({2, 1}), platform::CLR_BLUE);
  }
}

// The picture shown before stays until the new one is whole and the caller has drawn on it, so that
// a repaint while the rows come in (the window thread paints while the position thread loads a
// picture map) never shows a half black picture or a map without its sites.
TEST_F(ImageLoaderTest, APictureIsShownOnlyOnceWholeAndReady) {
  drives.write("c:\\pict\\striped.bmp", encoded(stripedPicture(5, 4), "BMP"));
  const std::shared_ptr<platform::Surface> before = shownPs();
  ASSERT_NE(before, nullptr);
  bool readyCalled = false;
  const std::shared_ptr<platform::Surface> surface =
      GetBitMap(shown, nullptr, "c:\\pict\\striped.bmp", [&](platform::Surface& picture) {
        readyCalled = true;
        EXPECT_EQ(shownPs(), before) << "the new picture is not shown yet";
        for (int y = 0; y < 4; ++y) EXPECT_EQ(pelAt(picture, 4, y), rowColor(3 - y)) << "row " << y << " is read";
        picture.setColor(platform::CLR_RED);
        picture.move({2, 2});
        picture.line({2, 2});
      });
  ASSERT_NE(surface, nullptr);
  EXPECT_TRUE(readyCalled);
  EXPECT_EQ(shownPs(), surface);
  EXPECT_EQ(surface->queryPel({2, 2}), platform::CLR_RED);
  EXPECT_TRUE(platform::messageLog().empty());
}

TEST(ImageRowBytes, AreThePelBytesRoundedUpToAMultipleOfFour) {
  struct Case {
    int cx, bitCount;
    std::int64_t rowBytes;
  };
  const Case cases[] = {{641, 24, 1924}, {640, 24, 1920}, {1, 1, 4}, {32, 1, 4}, {33, 1, 8},
                        {3, 4, 4},       {9, 4, 8},       {5, 8, 8}, {3, 16, 8}, {3, 32, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cx) + " pels of " + std::to_string(c.bitCount) + " bits");
    EXPECT_EQ(platform::imageRowBytes(c.cx, c.bitCount), c.rowBytes);
  }
}

TEST_F(ImageLoaderTest, AWidePictureHasRowsOfItsFileLength) {
  const std::string bmp = encoded(stripedPicture(641, 3), "BMP");
  // The file holds exactly three rows of 1924 bytes after its headers.
  const std::size_t dataOffset = 54;
  ASSERT_EQ(bmp.size(), dataOffset + 3 * 1924);
  const std::filesystem::path path = drives.write("c:\\wide.bmp", bmp);
  platform::ImageFile file;
  ASSERT_EQ(file.open(path), platform::ImageOpenResult::Ok);
  EXPECT_EQ(file.header().cx, 641);
  EXPECT_EQ(file.header().cy, 3);
  EXPECT_EQ(file.header().bitCount, 24);
  EXPECT_EQ(file.header().rowBytes, 1924);

  // Cut in the middle row, after its 400th pel: rows are counted by that length.
  drives.write("c:\\wide.bmp", bmp.substr(0, dataOffset + 1924 + 400 * 3 + 2));
  const std::shared_ptr<platform::Surface> surface = GetBitMap(shown, nullptr, "c:\\wide.bmp");
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(pelAt(*surface, 640, 0), rowColor(2));
  EXPECT_EQ(pelAt(*surface, 0, 1), rowColor(1));
  EXPECT_EQ(pelAt(*surface, 399, 1), rowColor(1));
  EXPECT_EQ(pelAt(*surface, 400, 1), 0u);
  EXPECT_EQ(pelAt(*surface, 0, 2), 0u);
}

TEST_F(ImageLoaderTest, AShortFileKeepsTheRowsItHadAndTheRestStayAsCreated) {
  const std::string bmp = encoded(stripedPicture(5, 4), "BMP");  // rows of 16 bytes
  ASSERT_EQ(bmp.size(), 54u + 4 * 16);
  struct Case {
    const char* name;
    std::size_t length;
    int rowsKept;
  };
  const Case cases[] = {
      {"whole", bmp.size(), 4},
      {"two rows", 54 + 2 * 16, 2},
      {"two rows and a few bytes of padding short", 54 + 3 * 16 - 1, 3},
      {"headers only", 54, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::clearMessageLog();
    drives.write("c:\\cut.bmp", bmp.substr(0, c.length));
    const std::shared_ptr<platform::Surface> surface = GetBitMap(shown, nullptr, "c:\\cut.bmp");
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(platform::messageLog().empty());
    ASSERT_EQ(surface->width(), 5);
    ASSERT_EQ(surface->height(), 4);
    for (int y = 0; y < 4; ++y) {
      SCOPED_TRACE(y);
      const std::uint32_t expected = y < c.rowsKept ? rowColor(3 - y) : 0u;
      for (int x = 0; x < 5; ++x) EXPECT_EQ(pelAt(*surface, x, y), expected);
    }
  }
}

}  // namespace
