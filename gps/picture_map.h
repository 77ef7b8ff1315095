#pragma once
// Picture maps of the tour collections: the picture that holds the fix is loaded into the shown
// surface and calibrated by its geographic edges and pel corners; the collection's sites are
// marked on it as circles, and the marker and track move over it as over a drawn map. After a
// site's presentation the picture comes back with the sites and the recent track.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "gps/position_display.h"
#include "gps/tour_config.h"
#include "media/image_loader.h"
#include "model/fix.h"
#include "platform/surface.h"

namespace gps {

// A site's circle covers its latitude margin and this much more, in degrees of latitude.
inline constexpr double SITE_CIRCLE_EXTRA = 0.00005;
inline constexpr int SITE_CIRCLE_MIN = 1;
inline constexpr int SITE_CIRCLE_MAX = 255;

// How the shown picture map turns degrees into pels.
struct PictureMapCalibration {
  int px0 = 0, py0 = 0;      // pel of the effective west and south edges
  double sx = 0.0, sy = 0.0;  // pels per degree of longitude and latitude
  int r = SITE_CIRCLE_MIN;    // site circle size: the circle's radius is r / 2 pels
};

PictureMapCalibration calibratePictureMap(const PictureMapRecord& map, double siteLatMargin);
// The pel of a fix on the picture, truncated toward zero.
platform::Point pictureFixToPel(const PictureMapCalibration& c, const PictureMapRecord& map, double latitude,
                                double longitude);
// Where the marker's circles and cross may go on the picture.
MarkerLimits pictureMarkerLimits(const PictureMapRecord& map);
// Marks every site whose stored position lies strictly inside the map's effective edges: a thick
// circle of r / 2 pels radius around its effective position, dark red once visited, else dark
// green. Returns the number of sites drawn.
int drawSites(platform::Surface& surface, const TourConfiguration& config, const PictureMapRecord& map,
              const PictureMapCalibration& c);

// What the tour steps ask of the rest of the program; tests put recorders here.
struct TourServices {
  // Replaces the shown surface by the picture at the DOS path once ready has drawn on it (the
  // picture loader, which asks for a repaint); false when it could not be loaded.
  std::function<bool(std::string_view path, const PictureReady& ready)> loadPicture;
  // Sets the main frame window's title.
  std::function<void(const std::string& title)> setTitle;
  // Closes the site sound, waiting.
  std::function<void()> closeSound;
  // Asks for a repaint of the main client window.
  std::function<void()> invalidate;
};

// The services of the running program, for the display's windows.
TourServices programTourServices(const PositionDisplay& display);

// What the position thread keeps for the tour collections.
struct TourContext {
  TourConfiguration config;
  PictureMapCalibration calibration;  // of the last picture map loaded
  int currentSite = 0;                // the chosen site, 1..siteCount; 0 = none
  TourServices services;
  // Stops and joins the site media thread when the context goes, so that the media thread never
  // outlives the position thread that started it.
  std::shared_ptr<void> mediaThreadOwner;
};

// Once per cycle with a usable fix, in the collections other than Travel, below TourAtSite:
// keeps the shown picture map while it holds the fix and collectionMapShown is 1, else looks the
// map up and loads it; then places the marker when the fix's pel lies strictly inside the picture.
void pictureMapStep(PositionDisplay& display, TourContext& tour, const Fix& fix);

// After a visit, as the traveller moves on: loads the shown picture map again with its sites and
// the recent track when it is still current and holds the fix; otherwise forgets it (shownMap 0)
// so that the next cycle looks the map up.
void reloadAfterVisit(PositionDisplay& display, TourContext& tour, const Fix& fix);

}  // namespace gps
