#pragma once
// 2000K map data for the drawing tests, built with the dexgen writers on a temporary drive C:.
//
// With pelView() (east edge 0, south edge 0, a million pels per degree) the point (x, y) in
// micro-degrees lands on pel (1024 + x, y): pel() gives the point of a pel, so a fixture can
// be written in pels.
#include <QGuiApplication>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mapdraw/draw_thread.h"
#include "mapdraw/two_million_layers.h"
#include "mapdraw/workspace.h"
#include "platform/surface.h"
#include "tests/mapdraw/drawing_rig.h"
#include "tests/support/dex_fixtures.h"
#include "tests/support/temp_drive.h"
#include "tools/dexgen/dex_writer.h"

namespace test_support {

// Fonts and text need the application's font database.
inline void ensureGui() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "mapdraw_test";
  static char* argv[] = {name, nullptr};
  static QGuiApplication app(argc, argv);
}

inline mapdata::DexPoint pel(int x, int y) { return {x - MAP_BITMAP_WIDTH, y}; }

inline std::vector<mapdata::DexPoint> pels(std::initializer_list<std::pair<int, int>> list) {
  std::vector<mapdata::DexPoint> result;
  for (const auto& [x, y] : list) result.push_back(pel(x, y));
  return result;
}

// A horizontal line of n points from (x0, y) to (x1, y).
inline std::vector<mapdata::DexPoint> hline(int x0, int x1, int y, int n = 5) {
  std::vector<mapdata::DexPoint> result;
  for (int i = 0; i < n; ++i) result.push_back(pel(x0 + (x1 - x0) * i / (n - 1), y));
  return result;
}

// A closed square outline from (x0, y0) to (x1, y1).
inline std::vector<mapdata::DexPoint> square(int x0, int y0, int x1, int y1) {
  return pels({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}});
}

// The pels of text in the colour within the box (x0, y0)-(x1, y1), and how many of their eight
// neighbours are of neither the text's colour nor the map's ground: lines touching the letters.
struct LabelPels {
  std::set<std::pair<int, int>> text;
  int touched = 0;
};
inline LabelPels labelPels(const platform::Surface& s, int x0, int y0, int x1, int y1, int textColour) {
  LabelPels result;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      if (s.queryPel({x, y}) != textColour) continue;
      result.text.insert({x, y});
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int c = s.queryPel({x + dx, y + dy});
          result.touched += c != textColour && c != mapdraw::MAP_GROUND_COLOR;
        }
      }
    }
  }
  return result;
}

// A new map bitmap as the requesters prepare it: pale grey, overpaint.
inline std::shared_ptr<platform::Surface> mapSurface() {
  return platform::filledSurface(MAP_BITMAP_WIDTH, MAP_BITMAP_HEIGHT, platform::CLR_PALEGRAY);
}

// The pel view of the fixtures: a point (x, y) lands on pel (1024 + x, y).
inline MapView pelMapView(int resolutionIndex, SharedSurface surface = nullptr) {
  MapView view;
  view.resolutionIndex = resolutionIndex;
  view.extentX = 1024.0;
  view.extentY = 768.0;
  view.scaleX = 1000000.0;
  view.scaleY = 1000000.0;
  view.surface = std::move(surface);
  return view;
}

// A drawing by the service onto surface in the pel view.
inline mapdraw::MapDrawContext pelView(mapdraw::DrawingService& service, platform::Surface& surface,
                                       int resolutionIndex) {
  mapdraw::MapDrawContext context(service, workspace(service));
  context.surface = &surface;
  context.view = pelMapView(resolutionIndex);
  return context;
}

inline constexpr const char* BD = "BDLE01.DEX";
inline constexpr const char* HY = "HYLE01.DEX";
inline constexpr const char* TR = "TRLE01.DEX";
inline constexpr const char* MS = "MSLE01.DEX";
inline constexpr const char* ROUTES = "TRARDM.DEX";
inline constexpr const char* TOWNS = "MSBMSP.DEX";

// The files of the five areas. Every line, route-name and town file is written (empty unless
// given records), except those named in `missing`; `raw` replaces a file's bytes.
struct TwoMillionData {
  std::map<std::string, dexgen::LineFileWriter> lineFiles;
  std::map<std::string, dexgen::RouteNameFileWriter> routeFiles;
  std::map<std::string, dexgen::TownFileWriter> townFiles;
  std::set<std::string> missing;
  std::map<std::string, std::string> raw;

  dexgen::LineFileWriter& lines(const std::string& area, const char* tail) { return lineFiles[area + tail]; }
  dexgen::RouteNameFileWriter& routes(const std::string& area) { return routeFiles[area + ROUTES]; }
  dexgen::TownFileWriter& towns(const std::string& area) { return townFiles[area + TOWNS]; }

  // Writes the files under folder ("c:\\2000K\\") of the drives; removes the missing ones.
  void writeTo(const TempDrives& drives, const std::string& folder = "c:\\2000K\\") const {
    for (std::string_view code : mapdraw::twoMillionAreaCodes) {
      const std::string area(code);
      for (const char* tail : {BD, HY, TR, MS, ROUTES, TOWNS}) {
        const std::string name = area + tail;
        if (missing.contains(name)) {
          std::filesystem::remove(drives.hostPath(folder + name));
          continue;
        }
        std::string content;
        if (auto r = raw.find(name); r != raw.end()) {
          content = r->second;
        } else if (auto l = lineFiles.find(name); l != lineFiles.end()) {
          content = std::string(asText(l->second.bytes));
        } else if (auto rt = routeFiles.find(name); rt != routeFiles.end()) {
          content = std::string(asText(rt->second.bytes));
        } else if (auto t = townFiles.find(name); t != townFiles.end()) {
          content = std::string(asText(t->second.bytes));
        }
        drives.write(folder + name, content);
      }
    }
  }
};

// A boundary of area `area` that makes it visible: a short line with side code 3 (drawn at
// every index) along the top of the map rectangle.
inline void makeVisible(TwoMillionData& data, const std::string& area) {
  data.lines(area, BD).line(1600000, 0, 0, 3, 1, hline(20, 60, 740));
}

}  // namespace test_support
