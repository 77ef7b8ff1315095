// The public font list: the program looks for small "Helv", "Tms Rmn" and "Courier" faces by
// average character width; scalable faces stand in for them, rendered without antialiasing at the
// pixel sizes whose measured average widths are 8 down to 4 pels.
//
// At 7 or 8 pels a face's hinting can run strokes together or tear them apart ("3" into "2", "w"
// into two pieces), and a label then names another road. So a size stands for a width only when
// the characters of labels keep there the holes and pieces they have at a large size; where no
// size of a face's family does, the next family of the face is tried.
//
// Measuring every size of every face loads some nine thousand glyphs, most of the start-up time of
// the program and of render_map, so the list is kept in a cache file between runs; the file names
// the Qt version, the families drawn and the state of the font folders it was made from.
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QStandardPaths>
#include <QString>

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/surface.h"

namespace platform {

namespace {

struct Face {
  const char* faceName;
  // In order of preference: a width is drawn by the first installed family with a size of that
  // width that keeps the characters' shapes.
  std::array<const char*, 3> families;
  bool fixedPitch;
};

constexpr Face PUBLIC_FACES[] = {
    // Place labels and the read-out use the narrowest "Helv", 7 pels: DejaVu Sans there opens the
    // 4 and parts the w from its word; Liberation Sans's hints keep them.
    {"Helv", {"DejaVu Sans", "Liberation Sans", nullptr}, false},
    // Route labels use the narrowest "Tms Rmn". No serif face keeps its digits at 7 or 8 pels
    // (Liberation Serif's 3 falls into two strokes and reads as a 2, DejaVu Serif's 2 closes into
    // an 8): that width is drawn in Liberation Sans.
    {"Tms Rmn", {"Liberation Serif", "DejaVu Serif", "Liberation Sans"}, false},
    {"Courier", {"DejaVu Sans Mono", "Liberation Mono", nullptr}, true},
};
// The characters labels are made of, whose shapes a size must keep.
constexpr std::string_view SHAPE_CHARACTERS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZwm";
constexpr int REFERENCE_PIXEL_SIZE = 48;
constexpr int WIDEST_AVERAGE = 8;
constexpr int NARROWEST_AVERAGE = 4;
constexpr int LARGEST_PIXEL_SIZE = 32;  // width 8 needs about 16
constexpr std::string_view CACHE_FORMAT = "quendrel public fonts 2";

bool installed(const char* family) { return family != nullptr && QFontDatabase::hasFamily(QString::fromLatin1(family)); }

// The index in the face's list of the family an entry of the list names.
std::size_t familyIndexOf(const Face& face, const std::string& family) {
  for (std::size_t i = 0; i < face.families.size(); ++i) {
    if (face.families[i] != nullptr && family == face.families[i]) return i;
  }
  return 0;
}

// The holes (enclosed 4-connected background areas) and pieces (8-connected ink areas) of one
// character drawn as a label draws it.
struct Shape {
  int holes = 0;
  int pieces = 0;
  bool operator==(const Shape&) const = default;
};

Shape shapeOf(const QFont& font, QChar c) {
  const QFontMetrics m(font);
  const int size = std::max(m.height(), m.maxWidth()) + 8;
  QImage image(size, size, QImage::Format_RGB32);
  image.fill(Qt::black);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QPoint(4, 4 + m.ascent()), QString(c));
  }
  const auto ink = [&](int x, int y) { return (image.pixel(x, y) & 0xffffff) != 0; };
  std::vector<char> seen(static_cast<std::size_t>(size * size), 0);
  std::vector<QPoint> todo;
  Shape shape;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      if (seen[static_cast<std::size_t>(y * size + x)]) continue;
      const bool inked = ink(x, y);
      bool open = false;
      seen[static_cast<std::size_t>(y * size + x)] = 1;
      todo.assign(1, QPoint(x, y));
      while (!todo.empty()) {
        const QPoint p = todo.back();
        todo.pop_back();
        open = open || p.x() == 0 || p.y() == 0 || p.x() == size - 1 || p.y() == size - 1;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            if ((dx == 0 && dy == 0) || (!inked && dx != 0 && dy != 0)) continue;
            const int nx = p.x() + dx, ny = p.y() + dy;
            if (nx < 0 || ny < 0 || nx >= size || ny >= size || seen[static_cast<std::size_t>(ny * size + nx)] ||
                ink(nx, ny) != inked) {
              continue;
            }
            seen[static_cast<std::size_t>(ny * size + nx)] = 1;
            todo.emplace_back(nx, ny);
          }
        }
      }
      if (inked) ++shape.pieces;
      else if (!open) ++shape.holes;
    }
  }
  return shape;
}

FontMetrics probeOf(const char* family, int pixelSize) {
  FontMetrics probe;
  probe.szFamilyname = family;
  probe.lEmHeight = pixelSize;
  return probe;
}

// Whether the characters of labels keep at this size the shapes they have at a large one.
bool keepsShapes(const char* family, int pixelSize, std::span<const Shape> reference) {
  const QFont font = qtFontOf(probeOf(family, pixelSize));
  for (std::size_t i = 0; i < SHAPE_CHARACTERS.size(); ++i) {
    if (shapeOf(font, QChar::fromLatin1(SHAPE_CHARACTERS[i])) != reference[i]) return false;
  }
  return true;
}

// Mean advance of the printable ASCII characters: the widths that labels and read-outs are made of.
double measuredAverageWidth(const QFont& font) {
  const QFontMetricsF m(font);
  double sum = 0;
  for (char16_t c = 32; c < 127; ++c) sum += m.horizontalAdvance(QChar(c));
  return sum / 95.0;
}

FontMetrics metricsOf(const Face& face, const char* family, int pixelSize, int averageWidth, std::int32_t match) {
  FontMetrics fm;
  fm.szFamilyname = family;
  fm.szFacename = face.faceName;
  fm.lEmHeight = pixelSize;
  const QFont font = qtFontOf(fm);
  const QFontMetrics m(font);
  fm.lMaxAscender = m.ascent();
  fm.lMaxDescender = m.descent();
  fm.lMaxBaselineExt = fm.lMaxAscender + fm.lMaxDescender;
  fm.lInternalLeading = std::max(0, fm.lMaxBaselineExt - pixelSize);
  fm.lExternalLeading = std::max(0, m.leading());
  fm.lXHeight = m.xHeight();
  fm.lLowerCaseAscent = static_cast<std::int32_t>(std::lround(-m.tightBoundingRect(QStringLiteral("bdfhklt")).top()));
  fm.lLowerCaseDescent = static_cast<std::int32_t>(std::lround(m.tightBoundingRect(QStringLiteral("gjpqy")).bottom()));
  fm.lAveCharWidth = averageWidth;
  fm.lMaxCharInc = m.maxWidth();
  fm.lEmInc = m.horizontalAdvance(QLatin1Char('M'));
  fm.sNominalPointSize = static_cast<std::int16_t>(std::lround(pixelSize * 72.0 * 10.0 / 96.0));
  fm.fsType = face.fixedPitch ? FM_TYPE_FIXED : 0;
  fm.lMatch = match;
  return fm;
}

// The measured fields of a cached entry, in the order they stand on its line.
constexpr std::int32_t FontMetrics::*CACHED_FIELDS[] = {
    &FontMetrics::lEmHeight,        &FontMetrics::lXHeight,          &FontMetrics::lMaxAscender,
    &FontMetrics::lMaxDescender,    &FontMetrics::lLowerCaseAscent,  &FontMetrics::lLowerCaseDescent,
    &FontMetrics::lInternalLeading, &FontMetrics::lExternalLeading,  &FontMetrics::lAveCharWidth,
    &FontMetrics::lMaxCharInc,      &FontMetrics::lEmInc,            &FontMetrics::lMaxBaselineExt,
    &FontMetrics::lMatch,
};

std::uint64_t fnv1a(std::uint64_t hash, std::string_view bytes) {
  for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
  return hash;
}

// Fonts come and go with their folders' contents, and fontconfig's rules decide which file a
// family names: like fontconfig's own cache, the stamp is the folders' modification times.
std::uint64_t fontFoldersStamp() {
  QStringList roots = QStandardPaths::standardLocations(QStandardPaths::FontsLocation);
  roots << QStringLiteral("/usr/share/fonts") << QStringLiteral("/usr/local/share/fonts")
        << QStringLiteral("/etc/fonts") << QDir::homePath() + QStringLiteral("/.fonts");
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const QString& root : roots) {
    const std::filesystem::path top = root.toStdString();
    std::error_code ec;
    if (!std::filesystem::is_directory(top, ec)) continue;
    std::vector<std::filesystem::path> folders{top};
    for (std::filesystem::recursive_directory_iterator it(top, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->is_directory(ec)) folders.push_back(it->path());
    }
    for (const auto& folder : folders) {
      const auto time = std::filesystem::last_write_time(folder, ec);
      hash = fnv1a(hash, folder.native());
      hash = fnv1a(hash, std::to_string(ec ? 0 : time.time_since_epoch().count()));
    }
  }
  return hash;
}

std::string cacheKey() {
  std::ostringstream key;
  key << CACHE_FORMAT << "; Qt " << qVersion();
  for (const Face& face : PUBLIC_FACES) {
    for (const char* family : face.families) {
      if (installed(family)) key << "; " << family;
    }
  }
  key << "; fonts " << std::hex << fontFoldersStamp();
  return key.str();
}

std::optional<std::vector<FontMetrics>> readCache(const std::filesystem::path& file, const std::string& key) {
  std::ifstream in(file);
  std::string line;
  if (!std::getline(in, line) || line != key) return std::nullopt;
  std::vector<FontMetrics> fonts;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::size_t faceIndex = 0, familyIndex = 0;
    if (!(fields >> faceIndex >> familyIndex) || faceIndex >= std::size(PUBLIC_FACES)) return std::nullopt;
    const Face& face = PUBLIC_FACES[faceIndex];
    if (familyIndex >= face.families.size() || face.families[familyIndex] == nullptr) return std::nullopt;
    FontMetrics fm;
    fm.szFamilyname = face.families[familyIndex];
    fm.szFacename = face.faceName;
    for (auto field : CACHED_FIELDS) {
      if (!(fields >> fm.*field)) return std::nullopt;
    }
    std::string rest;
    if (fields >> rest) return std::nullopt;
    fm.sNominalPointSize = static_cast<std::int16_t>(std::lround(fm.lEmHeight * 72.0 * 10.0 / 96.0));
    fm.fsType = face.fixedPitch ? FM_TYPE_FIXED : 0;
    fonts.push_back(std::move(fm));
  }
  if (fonts.empty()) return std::nullopt;
  return fonts;
}

// Written beside and renamed into place, so that programs starting together never read half a file.
void writeCache(const std::filesystem::path& file, const std::string& key, const std::vector<FontMetrics>& fonts) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  const std::filesystem::path temporary = file.string() + "." + std::to_string(getpid());
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << key << '\n';
    for (const FontMetrics& fm : fonts) {
      std::size_t faceIndex = 0;
      while (fm.szFacename != PUBLIC_FACES[faceIndex].faceName) ++faceIndex;
      out << faceIndex << ' ' << familyIndexOf(PUBLIC_FACES[faceIndex], fm.szFamilyname);
      for (auto field : CACHED_FIELDS) out << ' ' << fm.*field;
      out << '\n';
    }
    if (!out.flush()) {
      out.close();
      std::filesystem::remove(temporary, ec);
      return;
    }
  }
  std::filesystem::rename(temporary, file, ec);
  if (ec) std::filesystem::remove(temporary, ec);
}

}  // namespace

std::vector<FontMetrics> measurePublicFonts() {
  std::vector<FontMetrics> fonts;
  for (const Face& face : PUBLIC_FACES) {
    // Per installed family, measured when first needed: the average width at every pixel size
    // and the characters' shapes at a large one.
    struct Measured {
      const char* family = nullptr;
      std::vector<double> widths;
      std::vector<Shape> reference;
    };
    std::vector<Measured> families;
    for (const char* family : face.families) {
      if (installed(family)) families.push_back({family, {}, {}});
    }
    // Without any of them Qt's substitute for the first draws the face.
    if (families.empty()) families.push_back({face.families[0], {}, {}});
    const auto measure = [](Measured& m) {
      if (!m.widths.empty()) return;
      m.widths.assign(LARGEST_PIXEL_SIZE + 1, 0.0);
      for (int px = 1; px <= LARGEST_PIXEL_SIZE; ++px) m.widths[px] = measuredAverageWidth(qtFontOf(probeOf(m.family, px)));
      const QFont large = qtFontOf(probeOf(m.family, REFERENCE_PIXEL_SIZE));
      for (const char c : SHAPE_CHARACTERS) m.reference.push_back(shapeOf(large, QChar::fromLatin1(c)));
    };
    // The largest size of the family whose average width rounds to w; with keep, only a size that
    // keeps the characters' shapes. 0 when there is none.
    const auto sizeFor = [&](Measured& m, int w, bool keep) {
      measure(m);
      for (int px = LARGEST_PIXEL_SIZE; px >= 1; --px) {
        if (std::lround(m.widths[px]) == w && (!keep || keepsShapes(m.family, px, m.reference))) return px;
      }
      return 0;
    };
    for (int w = WIDEST_AVERAGE; w >= NARROWEST_AVERAGE; --w) {
      const Measured* chosen = nullptr;
      int px = 0;
      for (Measured& m : families) {
        if ((px = sizeFor(m, w, true)) != 0) {
          chosen = &m;
          break;
        }
      }
      // No family keeps them at this width: the first family's size, as it draws.
      if (chosen == nullptr && (px = sizeFor(families.front(), w, false)) != 0) chosen = &families.front();
      if (chosen == nullptr) continue;
      fonts.push_back(metricsOf(face, chosen->family, px, w, static_cast<std::int32_t>(fonts.size() + 1)));
    }
  }
  return fonts;
}

std::vector<FontMetrics> loadPublicFonts(const std::filesystem::path& cacheFile) {
  const std::string key = cacheKey();
  if (auto cached = readCache(cacheFile, key)) return std::move(*cached);
  std::vector<FontMetrics> fonts = measurePublicFonts();
  writeCache(cacheFile, key, fonts);
  return fonts;
}

std::filesystem::path fontCachePath() {
  // A relative XDG_CACHE_HOME is invalid and ignored, as the base-directory rules say.
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') {
    return std::filesystem::path(xdg) / "quendrel" / "fonts.txt";
  }
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : "/") / ".cache" / "quendrel" / "fonts.txt";
}

QFont qtFontOf(const FontMetrics& metrics) {
  QFont font(QString::fromStdString(metrics.szFamilyname));
  font.setPixelSize(std::max(1, metrics.lEmHeight));
  // Exact colours: mono glyphs, and whole-pel advances so that widths add up. Full hinting gives
  // the fonts' own black-and-white hints their say at these small sizes.
  font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias | QFont::NoFontMerging));
  font.setHintingPreference(QFont::PreferFullHinting);
  font.setKerning(false);
  return font;
}

std::span<const FontMetrics> publicFonts() {
  static std::mutex mutex;
  static std::vector<FontMetrics> fonts;
  static bool built = false;
  std::lock_guard lock(mutex);
  if (!built) {
    // Fonts need the application's font database; without one there are no fonts yet.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return {};
    fonts = loadPublicFonts(fontCachePath());
    built = true;
  }
  return fonts;
}

}  // namespace platform
