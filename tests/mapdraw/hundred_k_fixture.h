#pragma once
// 100K map data for the drawing tests: a view as the view set-up makes it, catalogue records placed
// around that view, and DEX files written in pels of the view.
//
//   HundredKScene scene(5, 39.5, -77.5);          // level 6, centred at 39.5 N 77.5 W
//   scene.water("CONHYA01").line(500000, 0, 0, 0, 0, scene.pels({{100, 200}, {900, 200}}));
//   scene.write();                                // files on C:, catalogue in the scene's service
//   scene.draw();                                 // the whole 100K pass
//
// The scene owns the parts its drawings work with (scene.rig), new for each scene.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "geodesy/utm.h"
#include "mapdraw/live_maps.h"
#include "mapdraw/map_series.h"
#include "mapdraw/view_geometry.h"
#include "platform/message_box.h"
#include "tests/mapdraw/two_million_fixture.h"

namespace test_support {

inline constexpr const char* MAP_FOLDER = "c:\\100K\\PA\\";

// The view of a 100K level at resolution index `index` centred on (lat, lon), as the view set-up
// makes it for a view of 1024 by 768 pels.
inline MapView hundredKTestView(int index, double latitude, double longitude) {
  return mapdraw::hundredKViewAround(index, geodesy::utmFromGeographic(latitude, longitude), 1024, 768);
}

// The UTM point (centimetres) of the view's frame that lands in the middle of pel (x, y).
inline mapdata::DexPoint cmOfPel(const MapView& v, int x, int y) {
  return {static_cast<std::int32_t>(std::lround(v.originX + (x + 0.5) / v.scaleX)),
          static_cast<std::int32_t>(std::lround(v.originY + (y + 0.5) / v.scaleY))};
}

struct MapEntry {
  std::string base;  // 8-character base name
  int zone = 0;
  mapdata::GeoCorner sw, nw, ne, se;
  mapdata::UtmCorner swUtm, nwUtm, neUtm, seUtm;
};

// A scene: the view, the catalogue of each layer and the files of the maps.
class HundredKScene {
 public:
  HundredKScene(int index, double latitude, double longitude)
      : index_(index), latitude_(latitude), longitude_(longitude) {
    ensureGui();
    platform::clearMessageLog();
    rig.service.viewWidthPels = 1024;
    rig.service.viewHeightPels = 768;
    rig.service.mapDrawState = MapDrawDrawing;
    view_ = hundredKTestView(index, latitude, longitude);
    corners_ = mapdraw::viewCornersOf(view_.originX, view_.originY, view_.extentX, view_.extentY, view_.utmZone);
  }

  // A drawing thread the test started ends before the files it reads go, however the test ended.
  ~HundredKScene() { rig.stopDrawing(); }
  HundredKScene(const HundredKScene&) = delete;
  HundredKScene& operator=(const HundredKScene&) = delete;

  // The same place at another index, on a fresh bitmap; the files and catalogue stay.
  void restart(int index) {
    index_ = index;
    platform::clearMessageLog();
    rig.service.mapDrawState = MapDrawDrawing;
    view_ = hundredKTestView(index, latitude_, longitude_);
    surface = mapSurface();
  }

  const MapView& view() const { return view_; }
  const mapdraw::ViewCorners& corners() const { return corners_; }
  int index() const { return index_; }

  // Geographic corners of a map that covers the view with a margin (degrees) on every side.
  MapEntry covering(const std::string& base, double margin = 0.05) const {
    MapEntry m;
    m.base = base;
    m.zone = view_.zone;
    m.sw = {corners_.lat1 - margin, corners_.lon1 - margin};
    m.nw = {corners_.lat2 + margin, corners_.lon1 - margin};
    m.ne = {corners_.lat2 + margin, corners_.lon2 + margin};
    m.se = {corners_.lat1 - margin, corners_.lon2 + margin};
    return m;
  }

  static std::string path(const std::string& base, const std::string& extension = "DEX") {
    return std::string(MAP_FOLDER) + base + "." + extension;
  }

  // Catalogue entries, in order; the map's line file is written empty unless given records, and
  // a road map's route-name file too.
  void addMap(mapdraw::HundredKLayer layer, const MapEntry& entry) { maps_[layer].push_back(entry); }
  dexgen::LineFileWriter& lines(const std::string& base) { return lineFiles_[base]; }
  dexgen::RouteNameFileWriter& routes(const std::string& base) { return routeFiles_[base]; }
  dexgen::PlaceNameFileWriter& places(const std::string& base) { return placeFiles_[base]; }
  // A file whose bytes are given as they are, or that is not written at all.
  void raw(const std::string& base, std::string bytes) { raw_[base] = std::move(bytes); }
  void missing(const std::string& base) { missing_.insert(base); }

  // The points of a line given in pels of the view.
  std::vector<mapdata::DexPoint> pels(std::initializer_list<std::pair<int, int>> list) const {
    std::vector<mapdata::DexPoint> result;
    for (const auto& [x, y] : list) result.push_back(cmOfPel(view_, x, y));
    return result;
  }
  mapdata::DexPoint pel(int x, int y) const { return cmOfPel(view_, x, y); }
  // UTM metres of pel (x, y): for place-name records.
  std::pair<double, double> metresOfPel(int x, int y) const {
    const mapdata::DexPoint p = pel(x, y);
    return {p.y / 100.0, p.x / 100.0};  // northing, easting
  }

  // Writes every file named by the catalogue (and the route-name, place-name and extra files),
  // and puts the catalogue into the scene's service.
  void write() {
    mapdata::MapCatalogue& c = rig.service.catalogue;
    c.catalogueCount.fill(0);
    auto record = [](const MapEntry& e) {
      return dexgen::catalogueRecord(path(e.base), e.zone, e.sw, e.nw, e.ne, e.se);
    };
    for (const auto& [layer, entries] : maps_) {
      for (const MapEntry& e : entries) {
        const auto base = dexgen::catalogueRecord(path(e.base), e.zone, e.sw, e.nw, e.ne, e.se);
        switch (layer) {
          case mapdraw::LayerHy: {
            const int n = c.catalogueCount[mapdata::CatalogueHy]++;
            c.waterCatalogue[static_cast<std::size_t>(n)] =
                dexgen::waterCatalogueRecord(base, e.swUtm, e.nwUtm, e.neUtm, e.seUtm);
            writeLineFile(e.base);
            std::string wa = e.base;
            if (auto at = wa.find("HY"); at != std::string::npos) wa.replace(at, 2, "WA");
            writeLineFile(wa);
            break;
          }
          case mapdraw::LayerRr:
            c.railroadCatalogue[static_cast<std::size_t>(c.catalogueCount[mapdata::CatalogueRr]++)] = record(e);
            writeLineFile(e.base);
            break;
          case mapdraw::LayerRd:
            c.highwayCatalogue[static_cast<std::size_t>(c.catalogueCount[mapdata::CatalogueRd]++)] = record(e);
            writeLineFile(e.base);
            routeFiles_[e.base.substr(0, 6) + "DM"];  // an empty route-name file unless given one
            break;
          case mapdraw::LayerMt:
            c.mtCatalogue[static_cast<std::size_t>(c.catalogueCount[mapdata::CatalogueMt]++)] = record(e);
            writeLineFile(e.base);
            break;
          default:
            break;
        }
      }
    }
    for (const auto& [base, writer] : routeFiles_) writeFile(base, writer.bytes);
    for (const auto& [base, writer] : placeFiles_) writeFile(base, writer.bytes);
  }

  mapdraw::MapDrawContext context() {
    mapdraw::MapDrawContext context(rig.service, workspace());
    context.surface = surface.get();
    context.view = view_;
    context.options = mapdraw::drawingOptions(rig.settings);
    return context;
  }

  // Runs the whole 100K pass on the calling thread; placement tells where it put the maps.
  mapdraw::DrawingEnd draw() {
    write();
    const mapdraw::MapDrawContext c = context();
    return mapdraw::runDrawingStep([&] { mapdraw::drawLiveMaps(c, placement); });
  }

  int at(int x, int y) const { return surface->queryPel({x, y}); }
  mapdraw::DrawingWorkspace& workspace() { return test_support::workspace(rig.service); }

  // Declared first, so that it goes last: after the files and surfaces its drawings used.
  DrawingRig rig;
  TempDrives drives{'C'};
  std::shared_ptr<platform::Surface> surface = mapSurface();
  mapdraw::HundredKPlacement placement;

 private:
  void writeFile(const std::string& base, const dexgen::Bytes& bytes) {
    if (missing_.contains(base)) return;
    if (auto r = raw_.find(base); r != raw_.end()) {
      drives.write(path(base), r->second);
      return;
    }
    drives.write(path(base), asText(bytes));
  }
  void writeLineFile(const std::string& base) { writeFile(base, lineFiles_[base].bytes); }

  int index_;
  double latitude_, longitude_;
  MapView view_;
  mapdraw::ViewCorners corners_;
  std::map<int, std::vector<MapEntry>> maps_;
  std::map<std::string, dexgen::LineFileWriter> lineFiles_;
  std::map<std::string, dexgen::RouteNameFileWriter> routeFiles_;
  std::map<std::string, dexgen::PlaceNameFileWriter> placeFiles_;
  std::map<std::string, std::string> raw_;
  std::set<std::string> missing_;
};

inline std::vector<std::string> messageTitles() {
  std::vector<std::string> titles;
  for (const auto& m : platform::messageLog()) titles.push_back(m.title);
  return titles;
}

}  // namespace test_support
