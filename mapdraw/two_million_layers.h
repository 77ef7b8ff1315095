#pragma once
// The 2000K overview: boundaries, hydrography, transportation and miscellaneous features of five
// state areas, drawn from whole-state DEX files, with the anchors of the labels drawn after them.
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "mapdraw/draw_thread.h"

namespace mapdraw {

inline constexpr int TWO_MILLION_AREAS = 5;
inline constexpr int MAX_LABEL_ANCHORS = 300;

inline constexpr std::array<std::string_view, TWO_MILLION_AREAS> twoMillionAreaCodes = {"VA", "NC", "MD", "WV", "PA"};

// Overlay types by the two letters after the area code in a file name.
enum OverlayType : int { OverlayBoundaries = 1, OverlayHydrography = 2, OverlayTransportation = 3, OverlayMisc = 4 };

// Attribute codes the overview styles by (major x 10000 + minor).
inline constexpr int CODE_PRINCIPAL_ROAD = 1700201;
inline constexpr int CODE_PRINCIPAL_ROAD_2 = 1700205;
inline constexpr int CODE_SECONDARY_ROAD = 1700209;
inline constexpr int CODE_RAILROAD_FIRST = 1800000;
inline constexpr int CODE_RAILROAD_LAST = 1900200;
inline constexpr int CODE_OTHER_TRANSPORT_FIRST = 1900201;
inline constexpr int CODE_TOWN_POINT = 2000410;

struct LabelAnchor {
  int area = 0;
  int x = 0;
  int y = 0;
  int number = 0;  // town number or route number
};

struct AnchorList {
  std::array<LabelAnchor, MAX_LABEL_ANCHORS> entries{};
  int count = 0;
  // A full list drops further anchors.
  void add(const LabelAnchor& anchor) {
    if (count < MAX_LABEL_ANCHORS) entries[count++] = anchor;
  }
  std::span<const LabelAnchor> view() const { return {entries.data(), static_cast<std::size_t>(count)}; }
};

// What one overview pass leaves for its labels: which areas had a boundary in view, and the
// anchors. Reset at the start of every pass; in the drawing workspace.
struct TwoMillionPass {
  std::array<bool, TWO_MILLION_AREAS> visible{};
  AnchorList townAnchors;
  AnchorList routeAnchors;
};

// The DOS path of an area's 2000K file: the template's "xxxxxxxx.xxx" replaced by the area code
// and the file name tail ("BDLE01.DEX", "TRARDM.DEX", ...).
std::string twoMillionFileName(const mapdata::PathBuffer& pathTemplate, std::string_view areaCode,
                               std::string_view tail);

// Whether the route number names a route beginning with "I" in the area's column of the table.
bool isInterstate(const mapdata::RouteNameTable& routeNames, int routeNumber, int area);

// Draws the four overlay groups for the five areas into context.surface. Ends the drawing on a
// stop request or when the drives hold no overview of the view; a damaged or unreadable file is
// told and passed over (what was read of it stays drawn).
void drawTwoMillionLayers(const MapDrawContext& context);

}  // namespace mapdraw
