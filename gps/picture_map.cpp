#include "gps/picture_map.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <mutex>

#include "mapdraw/pel.h"
#include "model/program_title.h"
#include "media/image_loader.h"
#include "media/mci.h"

namespace gps {

namespace {

std::array<int, 3> currentScaleOrder(const TourProgress& s) {
  return {s.mapScaleOrder[0].load(), s.mapScaleOrder[1].load(), s.mapScaleOrder[2].load()};
}

bool strictlyInsidePels(const PictureMapRecord& map, platform::Point p) {
  return map.pelLeft < p.x && p.x < map.pelRight && map.pelBottom < p.y && p.y < map.pelTop;
}

// Shows the picture of a map once draw has put the sites (and the track) on it; from then on the
// main window follows the marker over it, from the picture's lower left corner when
// scrollFromCorner. Until then the window paints what it showed before, as it showed it. A picture
// that cannot be loaded has been reported; the view mode and the title are set all the same.
void showMapPicture(PositionDisplay& display, TourContext& tour, const PictureMapRecord& map, bool scrollFromCorner,
                    const PictureReady& draw) {
  ShownMapState& s = display.parts.shown;
  const auto follow = [&s, scrollFromCorner] {
    s.mainViewMode = MainViewFollow;
    if (scrollFromCorner) {
      s.viewScrollX = 0;
      s.viewScrollY = 0;
    }
  };
  display.saveUnder.width = 0;
  const bool loaded = tour.services.loadPicture(fieldText(map.fileName), [&](platform::Surface& picture) {
    draw(picture);
    follow();
  });
  if (!loaded) follow();
  tour.services.setTitle(fieldText(map.title));
  tour.services.invalidate();
}

// Loads picture map j with its sites; the fix's pel becomes the surface's current position and
// the pels under it are saved for the marker.
platform::Point showPictureMap(PositionDisplay& display, TourContext& tour, int j, double latitude,
                               double longitude) {
  const PictureMapRecord& map = tour.config.pictureMap(j);
  display.shownMap = j;
  display.parts.tour.collectionMapShown = 1;
  tour.calibration = calibratePictureMap(map, tour.config.siteLatMargin);
  const platform::Point p = pictureFixToPel(tour.calibration, map, latitude, longitude);
  showMapPicture(display, tour, map, true, [&display, &tour, &map, p](platform::Surface& picture) {
    drawSites(picture, tour.config, map, tour.calibration);
    picture.setCurrentPosition(p);
    takeSaveUnder(picture, display.saveUnder, p);
  });
  return p;
}

}  // namespace

PictureMapCalibration calibratePictureMap(const PictureMapRecord& map, double siteLatMargin) {
  PictureMapCalibration c;
  c.px0 = mapdraw::toPel(map.pelLeft);
  c.py0 = mapdraw::toPel(map.pelBottom);
  c.sx = (map.pelRight - map.pelLeft) / (map.east - map.west);
  c.sy = (map.pelTop - map.pelBottom) / (map.north - map.south);
  const std::int32_t r = mapdraw::toPel((siteLatMargin + SITE_CIRCLE_EXTRA) * c.sy);
  c.r = std::clamp(r, SITE_CIRCLE_MIN, SITE_CIRCLE_MAX);
  return c;
}

platform::Point pictureFixToPel(const PictureMapCalibration& c, const PictureMapRecord& map, double latitude,
                                double longitude) {
  const std::int64_t x = std::int64_t{mapdraw::toPel((longitude - map.effectiveWest()) * c.sx)} + c.px0;
  const std::int64_t y = std::int64_t{mapdraw::toPel((latitude - map.effectiveSouth()) * c.sy)} + c.py0;
  return {static_cast<std::int32_t>(std::clamp<std::int64_t>(x, INT_MIN, INT_MAX)),
          static_cast<std::int32_t>(std::clamp<std::int64_t>(y, INT_MIN, INT_MAX))};
}

MarkerLimits pictureMarkerLimits(const PictureMapRecord& map) {
  MarkerLimits limits;
  limits.travel = false;
  limits.left = mapdraw::toPel(map.pelLeft);
  limits.bottom = mapdraw::toPel(map.pelBottom);
  limits.right = mapdraw::toPel(map.pelRight);
  limits.top = mapdraw::toPel(map.pelTop);
  return limits;
}

int drawSites(platform::Surface& surface, const TourConfiguration& config, const PictureMapRecord& map,
              const PictureMapCalibration& c) {
  std::lock_guard lock(surface.mutex());
  int drawn = 0;
  for (int n = 1; n <= config.siteCount; ++n) {
    const SiteRecord& site = config.site(n);
    const bool inside = map.effectiveSouth() < site.latitude && site.latitude < map.effectiveNorth() &&
                        map.effectiveWest() < site.longitude && site.longitude < map.effectiveEast();
    if (!inside) continue;
    const platform::Point p{mapdraw::toPel(c.px0 + (site.effectiveLongitude() - map.effectiveWest()) * c.sx),
                            mapdraw::toPel(c.py0 + (site.effectiveLatitude() - map.effectiveSouth()) * c.sy)};
    surface.setCurrentPosition(p);
    surface.setMix(platform::FM_OVERPAINT);
    surface.setLineWidth(platform::LINEWIDTH_THICK);
    surface.setColor(site.visited == 1 ? platform::CLR_DARKRED : platform::CLR_DARKGREEN);
    surface.fullArc(platform::DRO_OUTLINE, (c.r / 2) * 65536);
    ++drawn;
  }
  return drawn;
}

TourServices programTourServices(const PositionDisplay& display) {
  TourServices services;
  platform::WindowHandle client = display.mainClient;
  platform::WindowHandle frame = display.mainFrame;
  services.loadPicture = [&s = display.parts.shown, client](std::string_view path, const PictureReady& ready) {
    return GetBitMap(s, client, path, ready) != nullptr;
  };
  // The picture map's and the site's titles come after the program's name.
  services.setTitle = [frame](const std::string& title) {
    if (frame) platform::setWindowTitle(frame, programTitle(title));
  };
  services.closeSound = [] { MciClose(SOUND_ALIAS, nullptr); };
  services.invalidate = [client] {
    if (client) platform::invalidateWindow(client);
  };
  return services;
}

void pictureMapStep(PositionDisplay& display, TourContext& tour, const Fix& fix) {
  const double latitude = fix.latitude;
  const double longitude = fix.longitude;
  const TourProgress& s = display.parts.tour;
  const TourConfiguration& config = tour.config;
  const bool keep = display.shownMap >= 1 && display.shownMap <= config.pictureMapCount &&
                    s.collectionMapShown == 1 && config.pictureMap(display.shownMap).contains(latitude, longitude);
  platform::Point p;
  if (keep) {
    p = pictureFixToPel(tour.calibration, config.pictureMap(display.shownMap), latitude, longitude);
  } else {
    display.shownMap = 0;
    const int j = LookupPictureMap(config, currentScaleOrder(s), latitude, longitude);
    if (j == 0) return;
    p = showPictureMap(display, tour, j, latitude, longitude);
  }
  const PictureMapRecord& map = config.pictureMap(display.shownMap);
  if (!strictlyInsidePels(map, p)) return;
  // The main window follows the marker over a picture larger than the window.
  moveShownMarker(display.parts.shown, p.x, p.y);
  placeMarker(display, p, pictureMarkerLimits(map));
}

void reloadAfterVisit(PositionDisplay& display, TourContext& tour, const Fix& fix) {
  const double latitude = fix.latitude;
  const double longitude = fix.longitude;
  const TourProgress& s = display.parts.tour;
  const TourConfiguration& config = tour.config;
  const int j = display.shownMap;
  if (j < 1 || j > config.pictureMapCount || s.collectionMapShown != 1 ||
      !config.pictureMap(j).contains(latitude, longitude)) {
    display.shownMap = 0;
    return;
  }
  const PictureMapRecord& map = config.pictureMap(j);
  const PictureMapCalibration& c = tour.calibration;
  // The visited site's new colour and the track are on the picture before it is shown.
  showMapPicture(display, tour, map, false, [&](platform::Surface& picture) {
    drawSites(picture, config, map, c);
    picture.setCurrentPosition(pictureFixToPel(c, map, latitude, longitude));
    // Only fixes on this map are joined; every pel of one lies inside the wide bounds below.
    const FixToPelFunction toPel = [&c, &map](double lat, double lon) {
      if (!map.contains(lat, lon)) return platform::Point{INT_MIN, INT_MIN};
      return pictureFixToPel(c, map, lat, lon);
    };
    redrawTrack(picture, display.ring, toPel, OpenBounds{INT_MIN, INT_MIN, INT_MAX, INT_MAX});
    // The track leaves the current position at its last point, where the next segment starts.
    takeSaveUnder(picture, display.saveUnder, pictureFixToPel(c, map, latitude, longitude));
  });
}

}  // namespace gps
