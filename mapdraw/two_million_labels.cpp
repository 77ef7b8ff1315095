#include "mapdraw/two_million_labels.h"

#include <algorithm>
#include <string>

#include "mapdraw/workspace.h"

namespace mapdraw {

namespace {

constexpr std::string_view TOWN_FILE_TAIL = "MSBMSP.DEX";
constexpr std::string_view LABEL_FONT_NAME = "small_01";
constexpr int LABEL_FONT_ID = 1;
constexpr int LABEL_FONT_WIDTH = 4;

struct FontRule {
  std::array<std::string_view, 2> prefixes;
  bool exactWidth;  // routes need exactly the width, towns at most
};

const FontRule& fontRule(LabelFontRule rule) {
  static constexpr FontRule towns{{"Helv", "Tms"}, false};
  static constexpr FontRule routes{{"Courier", "Tms"}, true};
  return rule == LabelFontRule::Towns ? towns : routes;
}

// The text of a fixed name cell, at most `limit` characters.
template <std::size_t N>
std::string_view cellText(const std::array<char, N>& cell, std::size_t limit) {
  std::size_t n = 0;
  while (n < N && n < limit && cell[n] != '\0') ++n;
  return {cell.data(), n};
}

}  // namespace

int findLabelFont(std::span<const platform::FontMetrics> fonts, LabelFontRule rule) {
  const FontRule& r = fontRule(rule);
  return platform::findFont(fonts, r.prefixes, MAX_FONTS_EXAMINED, [&r](int width) {
    return r.exactWidth ? width == LABEL_FONT_WIDTH : width <= LABEL_FONT_WIDTH;
  });
}

bool chooseLabelFont(platform::Surface& surface, LabelFontRule rule, std::span<const platform::FontMetrics> fonts) {
  if (fonts.empty()) fonts = platform::publicFonts();
  const int chosen = findLabelFont(fonts, rule);
  if (chosen < 0) return false;
  platform::selectFont(surface, fonts[static_cast<std::size_t>(chosen)], LABEL_FONT_NAME, LABEL_FONT_ID);
  return true;
}

void drawTwoMillionLabels(const MapDrawContext& context) {
  DrawingWorkspace& workspace = context.workspace;
  const TwoMillionPass& pass = workspace.twoMillion;
  platform::Surface& surface = *context.surface;
  const int index = std::clamp(context.view.resolutionIndex, 0, 2);
  const int threshold = townPopulationThreshold[static_cast<std::size_t>(index)];

  for (int area = 0; area < TWO_MILLION_AREAS; ++area) {
    if (!pass.visible[area]) continue;
    const std::string_view code = twoMillionAreaCodes[area];

    if (pass.townAnchors.count > 0) {
      if (!chooseLabelFont(surface, LabelFontRule::Towns, context.fonts)) {
        warnDrawing(context.service, TOWN_FONT_MISSING_TEXT, TOWN_FONT_MISSING_TITLE);
      } else {
        mapdata::loadTowns(twoMillionFileName(context.twoMillionPathTemplate, code, TOWN_FILE_TAIL), workspace.towns,
                           drawingWarningReport(context.service));
        surface.setBackMix(platform::BM_LEAVEALONE);
        for (const LabelAnchor& anchor : pass.townAnchors.view()) {
          if (anchor.area != area || anchor.number < 0 || anchor.number > mapdata::TOWN_MAX) continue;
          const mapdata::TownEntry& town = workspace.towns[static_cast<std::size_t>(anchor.number)];
          if (town.population <= threshold) continue;
          surface.setColor(platform::CLR_DARKRED);
          surface.marker({anchor.x, anchor.y});
          drawLabelText(context, {anchor.x + TOWN_LABEL_OFFSET, anchor.y}, cellText(town.townName, TOWN_LABEL_CHARS),
                        platform::CLR_BLACK);
          checkForcedStop();
        }
      }
    }

    if (context.view.resolutionIndex != 0 && pass.routeAnchors.count > 0) {
      if (!chooseLabelFont(surface, LabelFontRule::Routes, context.fonts)) {
        failDrawing(context.service, ROUTE_FONT_MISSING_TEXT, ROUTE_FONT_MISSING_TITLE);
      }
      surface.setColor(platform::CLR_BLACK);
      surface.setBackMix(platform::BM_LEAVEALONE);
      for (const LabelAnchor& anchor : pass.routeAnchors.view()) {
        if (anchor.area != area || anchor.number < 0 || anchor.number > mapdata::HIGHWAY_MAX) continue;
        const mapdata::RouteName& name = workspace.routeNames[static_cast<std::size_t>(anchor.number)][area];
        drawLabelText(context, {anchor.x, anchor.y}, cellText(name, ROUTE_LABEL_CHARS), platform::CLR_BLACK);
        checkForcedStop();
      }
    }
  }
}

}  // namespace mapdraw
