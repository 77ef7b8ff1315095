#pragma once
// Drawing surfaces: a bitmap with its presentation-space state, drawn in pels with the origin at
// the lower-left corner and y upward. Colours are exact and nothing is antialiased, so flood fills
// and pel queries see exactly what was drawn.
//
// Every operation takes the surface's lock itself. A caller may also hold mutex() around a
// sequence of operations (the lock is recursive) so that a copy to a window never sees half of
// it; the window layer holds it while it reads image().
#include <QImage>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QFont;
class QPainterPath;

namespace platform {

// Colour indices of the default colour table.
inline constexpr int CLR_DEFAULT = -3;  // the foreground default (black) or background default (white)
inline constexpr int CLR_WHITE = -2;
inline constexpr int CLR_BLACK = -1;
inline constexpr int CLR_BACKGROUND = 0;
inline constexpr int CLR_BLUE = 1;
inline constexpr int CLR_RED = 2;
inline constexpr int CLR_PINK = 3;
inline constexpr int CLR_GREEN = 4;
inline constexpr int CLR_CYAN = 5;
inline constexpr int CLR_YELLOW = 6;
inline constexpr int CLR_NEUTRAL = 7;
inline constexpr int CLR_DARKGRAY = 8;
inline constexpr int CLR_DARKBLUE = 9;
inline constexpr int CLR_DARKRED = 10;
inline constexpr int CLR_DARKPINK = 11;
inline constexpr int CLR_DARKGREEN = 12;
inline constexpr int CLR_DARKCYAN = 13;
inline constexpr int CLR_BROWN = 14;
inline constexpr int CLR_PALEGRAY = 15;

// 0xRRGGBB of a colour index (CLR_WHITE .. CLR_PALEGRAY); nothing for another index.
std::optional<std::uint32_t> colorRgb(int colorIndex);
// The colour index of an RGB value: white -2, black -1, another table colour its index, any other
// value the index of the nearest table colour.
int colorIndexOf(std::uint32_t rgb);

// Cosmetic line widths, 16.16 fixed point.
inline constexpr std::int32_t LINEWIDTH_DEFAULT = 0;  // as normal
inline constexpr std::int32_t LINEWIDTH_NORMAL = 0x10000;  // 1 pel
inline constexpr std::int32_t LINEWIDTH_THICK = 0x20000;   // 2 pels

inline constexpr int LINETYPE_DEFAULT = 0;  // solid
inline constexpr int LINETYPE_DOT = 1;
inline constexpr int LINETYPE_SHORTDASH = 2;
inline constexpr int LINETYPE_DASHDOT = 3;
inline constexpr int LINETYPE_DOUBLEDOT = 4;
inline constexpr int LINETYPE_LONGDASH = 5;
inline constexpr int LINETYPE_DASHDOUBLEDOT = 6;
inline constexpr int LINETYPE_SOLID = 7;
inline constexpr int LINETYPE_INVISIBLE = 8;
inline constexpr int LINETYPE_ALTERNATE = 9;

inline constexpr int LINEEND_DEFAULT = 0;  // flat
inline constexpr int LINEEND_FLAT = 1;
inline constexpr int LINEEND_SQUARE = 2;
inline constexpr int LINEEND_ROUND = 3;

inline constexpr int LINEJOIN_DEFAULT = 0;  // bevel
inline constexpr int LINEJOIN_BEVEL = 1;
inline constexpr int LINEJOIN_ROUND = 2;
inline constexpr int LINEJOIN_MITRE = 3;

// Foreground mixes: overpaint paints, leave-alone draws nothing.
inline constexpr int FM_DEFAULT = 0;  // overpaint
inline constexpr int FM_OVERPAINT = 2;
inline constexpr int FM_LEAVEALONE = 5;

// Background mixes, used by text: overpaint fills the text box with the back colour first.
inline constexpr int BM_DEFAULT = 0;  // leave alone
inline constexpr int BM_OVERPAINT = 2;
inline constexpr int BM_LEAVEALONE = 5;

// Marker symbols, each centred on its point.
inline constexpr int MARKER_DEFAULT = 0;         // a diagonal cross, 7 pels
inline constexpr int MARKER_CROSS = 1;           // a diagonal cross, 7 pels
inline constexpr int MARKER_PLUS = 2;            // an upright cross, 7 pels
inline constexpr int MARKER_DIAMOND = 3;         // a diamond outline, 7 pels
inline constexpr int MARKER_SQUARE = 4;          // a square outline, 7 pels
inline constexpr int MARKER_SIXPOINTSTAR = 5;    // two triangle outlines, 9 pels
inline constexpr int MARKER_EIGHTPOINTSTAR = 6;  // a cross and a plus, 9 pels
inline constexpr int MARKER_SOLIDDIAMOND = 7;    // a filled diamond, 7 pels
inline constexpr int MARKER_SOLIDSQUARE = 8;     // a filled square, 7 pels
inline constexpr int MARKER_DOT = 9;             // one pel
inline constexpr int MARKER_SMALLCIRCLE = 10;    // a circle outline, 7 pels
inline constexpr int MARKER_BLANK = 64;          // nothing
inline constexpr int MARKSYM_SOLIDDIAMOND = MARKER_SOLIDDIAMOND;

// Full arc controls.
inline constexpr int DRO_FILL = 1;
inline constexpr int DRO_OUTLINE = 2;
inline constexpr int DRO_OUTLINEFILL = 3;

// Flood fill options.
inline constexpr int FF_BOUNDARY = 0;  // the 4-connected region of pels that are not the boundary colour
inline constexpr int FF_SURFACE = 1;   // the 4-connected region of pels equal to the start pel

// Font selection results.
inline constexpr int GPI_ERROR = 0;
inline constexpr int FONT_DEFAULT = 1;  // the face was not found: the default font is used
inline constexpr int FONT_MATCH = 2;

inline constexpr int LCID_DEFAULT = 0;  // the surface's default font
inline constexpr int MAX_LCID = 254;

// Font type flag: every character has the same width.
inline constexpr std::uint16_t FM_TYPE_FIXED = 0x0001;

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Metrics of one public font. Distances in pels.
struct FontMetrics {
  std::string szFamilyname;  // the face actually drawn: "DejaVu Sans", ...
  std::string szFacename;    // "Helv", "Tms Rmn" or "Courier"
  std::uint16_t idRegistry = 0;
  std::uint16_t usCodePage = 850;
  std::int32_t lEmHeight = 0;
  std::int32_t lXHeight = 0;
  std::int32_t lMaxAscender = 0;
  std::int32_t lMaxDescender = 0;
  std::int32_t lLowerCaseAscent = 0;
  std::int32_t lLowerCaseDescent = 0;
  std::int32_t lInternalLeading = 0;
  std::int32_t lExternalLeading = 0;
  std::int32_t lAveCharWidth = 0;
  std::int32_t lMaxCharInc = 0;
  std::int32_t lEmInc = 0;
  std::int32_t lMaxBaselineExt = 0;  // lMaxAscender + lMaxDescender
  std::uint16_t usWeightClass = 5;   // medium
  std::uint16_t usWidthClass = 5;    // normal
  std::int16_t sXDeviceRes = 96;
  std::int16_t sYDeviceRes = 96;
  std::int16_t sFirstChar = 32;
  std::int16_t sLastChar = 223;    // offset from sFirstChar: up to character 255
  std::int16_t sDefaultChar = 31;  // '?'
  std::int16_t sBreakChar = 0;     // ' '
  std::int16_t sNominalPointSize = 0;  // decipoints at 96 pels per inch
  std::uint16_t fsType = 0;            // FM_TYPE_FIXED for Courier
  std::uint16_t fsDefn = 0;            // a sized (bitmap-like) font
  std::uint16_t fsSelection = 0;
  std::int32_t lMatch = 0;  // identifies this font exactly
};

// Attributes of a logical font, filled by the callers from a FontMetrics record.
struct FontAttrs {
  std::uint16_t usRecordLength = 56;
  std::uint16_t fsSelection = 0;
  std::int32_t lMatch = 0;
  std::string szFacename;
  std::uint16_t idRegistry = 0;
  std::uint16_t usCodePage = 0;
  std::int32_t lMaxBaselineExt = 0;
  std::int32_t lAveCharWidth = 0;
  std::uint16_t fsType = 0;
  std::uint16_t fsFontUse = 0;
};

// The public font list: "Helv", "Tms Rmn" and "Courier" (drawn with DejaVu Sans, Liberation Serif
// (DejaVu Serif where it is missing) and DejaVu Sans Mono); for each face, largest first, one size
// for each average character width from 8 down to 4 pels. Needs a QGuiApplication. Made once per
// process, when first asked for, from the cache file (fontCachePath()) when that was written for
// the fonts installed now; safe from any thread.
std::span<const FontMetrics> publicFonts();
// The list measured anew: the average width of every face at every pixel size (slow).
std::vector<FontMetrics> measurePublicFonts();
// The list from cacheFile when its key matches the fonts installed now, else measured and written
// there (a cache that cannot be written is only not kept).
std::vector<FontMetrics> loadPublicFonts(const std::filesystem::path& cacheFile);
// $XDG_CACHE_HOME/quendrel/fonts.txt (normally ~/.cache/quendrel/fonts.txt).
std::filesystem::path fontCachePath();

// The font search of the labels and the read-out: the index of the first of the first `examined`
// fonts whose face name begins with one of the prefixes and whose average character width passes
// widthFits, or -1.
template <typename WidthFits>
int findFont(std::span<const FontMetrics> fonts, std::span<const std::string_view> prefixes, std::size_t examined,
             WidthFits widthFits) {
  const std::size_t count = std::min(fonts.size(), examined);
  for (std::size_t i = 0; i < count; ++i) {
    const FontMetrics& f = fonts[i];
    const bool face = std::any_of(prefixes.begin(), prefixes.end(),
                                  [&](std::string_view prefix) { return f.szFacename.starts_with(prefix); });
    if (face && widthFits(f.lAveCharWidth)) return static_cast<int>(i);
  }
  return -1;
}
// The Qt font that draws a public font: family szFamilyname at pixel size lEmHeight, without
// antialiasing.
QFont qtFontOf(const FontMetrics& metrics);

// The presentation-space attributes of a surface.
struct SurfaceState {
  int color = CLR_NEUTRAL;
  int backColor = CLR_BACKGROUND;
  int mix = FM_OVERPAINT;
  int backMix = BM_LEAVEALONE;
  std::int32_t lineWidth = LINEWIDTH_NORMAL;  // 16.16
  int lineType = LINETYPE_DEFAULT;
  int lineWidthGeom = 1;  // pels
  int lineEnd = LINEEND_DEFAULT;
  int lineJoin = LINEJOIN_DEFAULT;
  int marker = MARKER_DEFAULT;
  std::array<std::int32_t, 4> arcParams = {1, 1, 0, 0};  // P, Q, R, S: the unit circle
  Point currentPosition;
  int charSet = LCID_DEFAULT;
};

namespace detail {
// A run of pels of row y from left to right; dy is the direction the fill is going.
struct FillSpan {
  std::int32_t y, left, right, dy;
};
}  // namespace detail

// A memory device context, presentation space and bitmap in one. Created with its size, the
// bitmap all black; released when destroyed. A size the image cannot be made for gives a 0 by 0
// surface on which drawing has no effect.
class Surface {
 public:
  Surface(int width, int height);
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  // The page size.
  int width() const;
  int height() const;

  // The lock that drawing and copying hold. Recursive, so a caller can hold it around calls.
  std::recursive_mutex& mutex() const { return mutex_; }
  // The bitmap, top row first (row = height - 1 - y). Read it while holding mutex(). The
  // non-const form lets the window layer erase a paint surface with QImage::fill; keep every pel
  // opaque, and end any QPainter opened on it before the next call on the surface.
  const QImage& image() const { return image_; }
  QImage& image() { return image_; }

  SurfaceState state() const;

  // Attributes. A value out of range is refused (false) and the attribute keeps its value.
  bool setColor(int colorIndex);
  bool setBackColor(int colorIndex);
  bool setMix(int mix);
  bool setBackMix(int backMix);
  bool setLineWidth(std::int32_t fixedWidth);  // cosmetic, 16.16: 1 or 2 pels and up
  bool setLineType(int lineType);
  bool setLineWidthGeom(int pels);  // width of stroked paths
  bool setLineEnd(int lineEnd);
  bool setLineJoin(int lineJoin);
  bool setMarker(int symbol);
  void setArcParams(std::int32_t p, std::int32_t q, std::int32_t r, std::int32_t s);

  // Current position: move starts a new figure (also in a path).
  void move(Point p);
  void setCurrentPosition(Point p);
  Point currentPosition() const;

  // Cosmetic lines from the current position, both end pels drawn, in the current colour, line
  // width and line type; the position moves to the last point. Inside a path they are recorded,
  // not drawn.
  void line(Point to);
  void polyLine(std::span<const Point> points);

  // A path of moves and lines, stroked (solid) with the geometric width, line end and line join.
  void beginPath();
  void endPath();
  void strokePath();

  // A circle (or the ellipse of the arc parameters) around the current position, radius
  // multiplier / 65536 times the arc parameters; the outline in the cosmetic line width. The
  // current position stays.
  void fullArc(int control, std::int32_t multiplier);

  // The current marker symbol centred on p in the current colour; the position moves to p.
  void marker(Point p);

  // Fills from the current position in the current colour. FF_BOUNDARY: the 4-connected region of
  // pels that are not boundaryColor; FF_SURFACE: the 4-connected region of pels equal to the start
  // pel (boundaryColor is not used). False when the start lies outside the bitmap or an argument
  // is invalid.
  bool floodFill(int options, int boundaryColor);

  // Colour index of a pel; -1 for a pel outside the bitmap.
  int queryPel(Point p) const;

  // The public font list (publicFonts()): with an empty buffer the number of public fonts, else
  // the buffer filled with the first of them and how many were filled.
  int queryFonts(std::span<FontMetrics> out) const;
  // Fonts. createLogFont selects the public font whose lMatch and face name are given, else the
  // size of the face nearest to lAveCharWidth and lMaxBaselineExt; an unknown face gives the
  // default font. setCharSet makes a logical font (or LCID_DEFAULT) current.
  int createLogFont(std::string_view name, int lcid, const FontAttrs& attrs);
  bool setCharSet(int lcid);
  // The metrics of the current font.
  FontMetrics currentFontMetrics() const;
  // Text in the current font and colour, its baseline starting at p (the lowest pel row of a
  // capital letter is p.y). With BM_OVERPAINT the text box (advance by lMaxBaselineExt, from the
  // descender up) is filled with the back colour first. Characters are Latin-1. The position
  // moves to the end of the text on the baseline. Without a QGuiApplication nothing is drawn.
  void charStringAt(Point p, std::string_view text);
  // Advance width of the text in the current font, in pels.
  int textWidth(std::string_view text) const;

  // Block copy from source (which may be this surface). points: target lower-left, target
  // upper-right (exclusive), source lower-left and, for a stretch, source upper-right (exclusive).
  // Three points copy one to one, four stretch (nearest pel). Parts outside either bitmap are
  // left out. Returns false for a point count other than 3 or 4.
  bool bitBlt(const Surface& source, std::span<const Point> points);

  // The whole of source drawn smoothly (filtered, not pel by pel) into the largest rectangle of
  // its shape that fits the target rectangle (lower-left, upper-right exclusive), centred in it:
  // the rest of the target is left as it was. Returns the rectangle drawn into.
  struct Box {
    Point lowerLeft, upperRight;
    friend bool operator==(const Box&, const Box&) = default;
  };
  Box drawPictureFitted(const Surface& source, Point targetLowerLeft, Point targetUpperRight);

  // Sets the pels of row y (from x = 0) from 0xRRGGBB values; for picture loading.
  void setRow(int y, std::span<const std::uint32_t> rgb);

 private:
  int currentFontIndex() const;
  const QFont& currentQtFont();
  std::uint32_t backPel() const;

  mutable std::recursive_mutex mutex_;
  QImage image_;
  SurfaceState state_;
  std::uint32_t pel_ = 0xff000000;  // the current colour as a pel
  std::int64_t dashStep_ = 0;       // position in the line-type pattern along the current figure
  bool inPath_ = false;
  std::unique_ptr<QPainterPath> path_;  // in image coordinates, through pel centres
  std::array<std::int16_t, MAX_LCID + 1> logicalFonts_{};  // public font index + 1 by local id
  std::unique_ptr<QFont> font_;  // the Qt font of fontIndex_, made on first use
  int fontIndex_ = -1;
  // Kept between fills, so that a fill allocates nothing once the surface has filled before.
  std::vector<detail::FillSpan> fillStack_;
  std::vector<std::uint64_t> filledBits_;
  std::vector<std::int32_t> stretchColumns_;
};

// The largest rectangle of the source's shape (sourceWidth by sourceHeight) that fits in the
// target box, centred in it.
Surface::Box fittedBox(int sourceWidth, int sourceHeight, Point targetLowerLeft, Point targetUpperRight);

// A new surface of the size painted all in the colour, as the program paints its bitmaps: a new
// bitmap holds no white pel, so a boundary fill from the origin against white covers it. Left
// with that colour, the normal line width and the overpaint mix.
std::shared_ptr<Surface> filledSurface(int width, int height, int color);

// Makes a font of the font list current on the surface as logical font lcid (named name), asked
// for by its own metrics, so that its match number selects exactly that font.
void selectFont(Surface& surface, const FontMetrics& font, std::string_view name, int lcid);

}  // namespace platform
