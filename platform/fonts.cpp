// The public font list: the program looks for small "Helv", "Tms Rmn" and "Courier" faces by
// average character width; scalable faces stand in for them, rendered without antialiasing at the
// pixel sizes whose measured average widths are 8 down to 4 pels.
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
  std::array<const char*, 2> families;  // the first one installed draws the face
  bool fixedPitch;
};

constexpr Face PUBLIC_FACES[] = {
    {"Helv", {"DejaVu Sans", nullptr}, false},
    // Route labels use the narrowest "Tms Rmn", about 8 pels high. Liberation Serif's hinting for
    // black-and-white rendering keeps its digits and capitals apart there; DejaVu Serif's run into
    // blots ("29" into "28", "S62" into "968").
    {"Tms Rmn", {"Liberation Serif", "DejaVu Serif"}, false},
    {"Courier", {"DejaVu Sans Mono", nullptr}, true},
};
constexpr int WIDEST_AVERAGE = 8;
constexpr int NARROWEST_AVERAGE = 4;
constexpr int LARGEST_PIXEL_SIZE = 32;  // width 8 needs about 16
constexpr std::string_view CACHE_FORMAT = "quendrel public fonts 1";

const char* familyOf(const Face& face) {
  for (const char* family : face.families) {
    if (family != nullptr && QFontDatabase::hasFamily(QString::fromLatin1(family))) return family;
  }
  return face.families[0];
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
  for (const Face& face : PUBLIC_FACES) key << "; " << familyOf(face);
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
    std::size_t faceIndex = 0;
    if (!(fields >> faceIndex) || faceIndex >= std::size(PUBLIC_FACES)) return std::nullopt;
    const Face& face = PUBLIC_FACES[faceIndex];
    FontMetrics fm;
    fm.szFamilyname = familyOf(face);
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
      out << faceIndex;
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
    const char* family = familyOf(face);
    std::vector<double> widths(LARGEST_PIXEL_SIZE + 1, 0.0);
    for (int px = 1; px <= LARGEST_PIXEL_SIZE; ++px) {
      FontMetrics probe;
      probe.szFamilyname = family;
      probe.lEmHeight = px;
      widths[px] = measuredAverageWidth(qtFontOf(probe));
    }
    for (int w = WIDEST_AVERAGE; w >= NARROWEST_AVERAGE; --w) {
      for (int px = LARGEST_PIXEL_SIZE; px >= 1; --px) {
        if (std::lround(widths[px]) == w) {
          fonts.push_back(metricsOf(face, family, px, w, static_cast<std::int32_t>(fonts.size() + 1)));
          break;
        }
      }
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
