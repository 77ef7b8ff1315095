#include "shell/map_view.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "geodesy/utm.h"
#include "mapdata/catalogue.h"
#include "mapdraw/draw_thread.h"
#include "mapdraw/map_coverage.h"
#include "mapdraw/map_series.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/surface.h"
#include "platform/window.h"
#include "shell/program_state.h"

namespace {


// The level the map will show next: that of the drawing requested, running or waiting to be
// published, else the one shown. A command for another level replaces such a drawing, even a
// finished one, so that no command is lost while the drawing waits for its publishing.
int comingResolutionIndex(const ProgramState& s) {
  const int state = s.mapDrawState;
  const bool pending = state == MapDrawRequested || state == MapDrawDrawing || state == MapDrawFinished;
  if (pending) {
    if (const SharedMapView requested = mapdraw::requestedViewSnapshot(s)) return requested->resolutionIndex;
  }
  return s.shownResolutionIndex;
}

void setMapScaleOrder(ProgramState& s, int a, int b, int c) {
  s.mapScaleOrder[0] = a;
  s.mapScaleOrder[1] = b;
  s.mapScaleOrder[2] = c;
}

}  // namespace

MapBitmapSize mapBitmapSizeFor(int clientWidth, int clientHeight) {
  return {std::max(clientWidth, MAP_BITMAP_WIDTH), std::max(clientHeight, MAP_BITMAP_HEIGHT)};
}

namespace {

MapBitmapSize mainClientBitmapSize(const ProgramState& s) {
  if (!platform::windowExists(s.mainClientWindow)) return {};
  const platform::Rect client = platform::windowRect(s.mainClientWindow);
  return mapBitmapSizeFor(client.right - client.left, client.top - client.bottom);
}

}  // namespace

MapView setUpMapView(ProgramState& s, int resolutionIndex) {
  const MapBitmapSize size = mainClientBitmapSize(s);
  s.viewWidthPels = size.width;
  s.viewHeightPels = size.height;
  return mapdraw::mapSeries(resolutionIndex)
      .viewAround(resolutionIndex, s.centreLatitudeMicro, s.centreLongitudeMicro, s.viewWidthPels, s.viewHeightPels);
}

MapView setUpMapViewAtGpsStart(ProgramState& s) {
  // The level chosen stays the one selected, so that the position thread can still go to it
  // around the traveller, and the keys step from it.
  const int chosen = s.shownResolutionIndex;
  s.selectedResolution = chosen + 1;
  // Drawn where the drives have maps around the centre; else at the nearest level that has; with
  // none near, at the chosen level, whose drawing then says that there is no map.
  const int index = mapdraw::nearestLevelWithMaps(s, chosen, fromMicroDegrees(s.centreLatitudeMicro),
                                                  fromMicroDegrees(s.centreLongitudeMicro))
                        .value_or(chosen);
  return setUpMapView(s, index);
}

bool findAndLoadMapCatalogue(ProgramState& s) {
  const int drive = platform::FindFileOnDrives(MAP_CATALOGUE_SEARCH_PATH);
  if (drive == 0) {
    platform::messageBox(MAP_CATALOGUE_MISSING_TEXT, MAP_CATALOGUE_MISSING_TITLE, platform::MB_ERROR_STYLE);
    return false;
  }
  mapdata::loadMapCatalogue(s.catalogue, drive);
  return true;
}

void closeMapWindow(ProgramState& s) {
  // Taken out of the state first, so that the other threads stop looking at them.
  const platform::WindowHandle client = s.mapClientWindow.exchange(nullptr);
  const platform::WindowHandle frame = s.mapFrameWindow.exchange(nullptr);
  if (client && platform::windowExists(client)) platform::destroyWindow(client);
  if (frame && frame != client && platform::windowExists(frame)) platform::destroyWindow(frame);
  {
    std::lock_guard lock(s.mapWindowMutex);
    s.mapWindowPs.reset();
  }
  s.mapWindowOpen = 0;
}

void requestRedraw(ProgramState& s, int level, StopKind stop) {
  if (level < 1 || level > 6) return;
  mapdraw::DrawingRequest request;
  request.ownerWindow = s.mainClientWindow;
  request.priority = platform::PriorityClass::Regular;
  request.previous = stop == StopKind::Forced ? mapdraw::PreviousRun::StopForced : mapdraw::PreviousRun::Stop;
  request.setUpView = [&s, level] {
    const int index = level - 1;
    const mapdraw::MapSeries& from = mapdraw::mapSeries(s.shownResolutionIndex);
    const mapdraw::MapSeries& to = mapdraw::mapSeries(index);
    if (!to.mapWindowOver) closeMapWindow(s);
    if (&to != &from && !from.centreFollowsFix) {
      // The centre stayed where the last drawing of the old series put it: the new view is
      // centred on the traveller; with no fix yet the centre stays.
      const geodesy::UtmPosition traveller = mapdraw::latestPosition(s);
      if (traveller.zone >= 1 && traveller.zone <= 60) {
        const geodesy::GeographicPosition g = geodesy::geographicFromUtm(traveller);
        mapdraw::centreViewOn(s, g.latitude, g.longitude);
      }
    }
    const MapView view =
        to.viewAround(index, s.centreLatitudeMicro, s.centreLongitudeMicro, s.viewWidthPels, s.viewHeightPels);
    if (&to == &from && to.keptCentre) {
      if (const auto centre = to.keptCentre(view)) {
        mapdraw::centreViewOn(s, centre->latitude, centre->longitude);
      }
    }
    return view;
  };
  mapdraw::requestDrawing(s, request);
}

void mainWindowResized(ProgramState& s, int clientWidth, int clientHeight) {
  const MapBitmapSize size = mapBitmapSizeFor(clientWidth, clientHeight);
  if (size == MapBitmapSize{s.viewWidthPels, s.viewHeightPels}) return;
  s.viewWidthPels = size.width;
  s.viewHeightPels = size.height;
  // Only a Travel map follows the window; before GPS start the next set-up takes the new size.
  if (s.tourState != TourTracking || s.collection != CollectionTravel) return;
  requestRedraw(s, comingResolutionIndex(s) + 1, StopKind::Cooperative);
}

void resolutionCommand(ProgramState& s, int level) {
  if (level < 1 || level > 6) return;
  s.selectedResolution = level;
  s.collectionMapShown = 0;
  if (level == 1) {
    setMapScaleOrder(s, 1, 2, 3);
  } else if (level == 4) {
    setMapScaleOrder(s, 2, 1, 3);
  } else {
    setMapScaleOrder(s, 3, 2, 1);
  }
  if (s.simulationOn == 1) s.cyclePause = SIMULATION_CYCLE_PAUSE_BY_LEVEL[level - 1];

  if (s.tourState == TourIdle) {
    s.shownResolutionIndex = level - 1;
    return;
  }
  if (s.tourState == TourTracking && s.collection == CollectionTravel && level - 1 != comingResolutionIndex(s)) {
    requestRedraw(s, level, StopKind::Forced);
  }
}

void resolutionKey(ProgramState& s, unsigned keyFlags, unsigned virtualKey) {
  const unsigned released = platform::KC_VIRTUALKEY | platform::KC_KEYUP;
  if ((keyFlags & released) != released) return;
  int level = s.selectedResolution;
  if (virtualKey == platform::VK_UP) {
    if (++level > 6) {
      s.selectedResolution = 6;
      return;
    }
  } else if (virtualKey == platform::VK_DOWN) {
    if (--level < 1) {
      s.selectedResolution = 1;
      return;
    }
  } else {
    return;
  }
  s.selectedResolution = level;
  s.collectionMapShown = 0;
  if (s.tourState == TourTracking && s.collection == CollectionTravel && level - 1 != comingResolutionIndex(s)) {
    requestRedraw(s, level, StopKind::Cooperative);
  }
}
