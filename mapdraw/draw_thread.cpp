#include "mapdraw/draw_thread.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "geodesy/utm.h"
#include "mapdraw/live_maps.h"
#include "mapdraw/pel.h"
#include "mapdraw/two_million_labels.h"
#include "mapdraw/two_million_layers.h"
#include "mapdraw/view_geometry.h"
#include "mapdraw/workspace.h"
#include "platform/message_box.h"
#include "platform/trace_times.h"
#include "shell/program_state.h"

namespace mapdraw {

namespace {

// Thrown to end the drawing; caught only at the thread's top and by runDrawingStep.
struct DrawingEnded {};

// Shows a box from the drawing thread, flagged so that a requester waiting for this thread
// closes it instead of waiting on it.
void showDrawingBox(std::string_view message, std::string_view title) {
  ProgramState& s = programState();
  {
    std::lock_guard lock(s.mapDrawWaitMutex);
    s.mapDrawMessageShown = 1;
  }
  s.mapDrawWaitCondition.notify_all();
  platform::messageBox(message, title, platform::MB_ERROR_STYLE);
  s.mapDrawMessageShown = 0;
}

SharedSurface currentDrawPs() {
  ProgramState& s = programState();
  std::lock_guard lock(s.surfaceMutex);
  return s.drawPs;
}

MapDrawContext contextFromState(platform::Surface* surface, platform::WindowHandle owner) {
  ProgramState& s = programState();
  MapDrawContext context(s, *s.drawingWorkspace);
  context.surface = surface;
  context.resolutionIndex = s.drawResolutionIndex;
  context.mapWindowOverview = false;
  context.originX = s.drawOriginX;
  context.originY = s.drawOriginY;
  context.scaleX = s.drawScaleX;
  context.scaleY = s.drawScaleY;
  context.ownerWindow = owner;
  context.fastDraw = s.fastDraw != 0;
  context.twoMillionPathTemplate = s.catalogue.twoMillionPathTemplate;
  return context;
}

// Where the 100K pass placed its maps, in the draw fields: each part only once the pass found it.
void keepHundredKPlacement(ProgramState& s, const HundredKPlacement& p) {
  if (p.waterChosen) s.drawZoneOriginX = p.view.originX;
  if (p.neighbourZone) s.utmZone2 = *p.neighbourZone;
  if (p.turn) {
    s.drawZone2OriginX = p.turn->zone2OriginX;
    s.drawRotationCos = p.turn->rotationCos;
    s.drawRotationSin = p.turn->rotationSin;
    s.drawPivotX = p.turn->pivotX;
    s.drawPivotY = p.turn->pivotY;
  }
  HundredKFrame last;
  if (p.lastMapZone && placementFrame(p, *p.lastMapZone, last)) {
    s.drawZone = *p.lastMapZone;
    s.drawOriginX = last.originX;
  }
}

// The 100K live maps into drawPs, for the view the requester set up (and after the map window
// overview, whatever the index).
void drawHundredKPass(platform::WindowHandle ownerWindow) {
  const SharedSurface surface = currentDrawPs();
  if (!surface) return;
  // Where the pass placed its maps goes into the draw fields that keepDrawnView reads, also when
  // the pass ends early: the requester of a failed drawing looks at where its last map lay.
  struct KeepPlacement {
    ProgramState& s;
    HundredKPlacement placement;
    ~KeepPlacement() { keepHundredKPlacement(s, placement); }
  } keep{programState(), {}};
  drawLiveMaps(contextFromState(surface.get(), ownerWindow), keep.placement);
}

// The draw fields that the map window overview borrows; put back when it ends, however it ends,
// so that drawPs never stays pointing at the map window's surface.
class SavedDrawFields {
 public:
  SavedDrawFields() {
    ProgramState& s = programState();
    {
      std::lock_guard lock(s.surfaceMutex);
      drawPs_ = s.drawPs;
    }
    resolutionIndex_ = s.drawResolutionIndex;
    originX_ = s.drawOriginX;
    originY_ = s.drawOriginY;
    extentX_ = s.drawExtentX;
    extentY_ = s.drawExtentY;
    scaleX_ = s.drawScaleX;
    scaleY_ = s.drawScaleY;
  }
  ~SavedDrawFields() {
    ProgramState& s = programState();
    {
      std::lock_guard lock(s.surfaceMutex);
      s.drawPs = drawPs_;
    }
    s.drawResolutionIndex = resolutionIndex_;
    s.drawOriginX = originX_;
    s.drawOriginY = originY_;
    s.drawExtentX = extentX_;
    s.drawExtentY = extentY_;
    s.drawScaleX = scaleX_;
    s.drawScaleY = scaleY_;
  }
  SavedDrawFields(const SavedDrawFields&) = delete;
  SavedDrawFields& operator=(const SavedDrawFields&) = delete;

 private:
  SharedSurface drawPs_;
  int resolutionIndex_;
  double originX_, originY_, extentX_, extentY_, scaleX_, scaleY_;
};

}  // namespace

Pel toTwoMillionPel(const MapDrawContext& context, double x, double y) {
  return {toPel(MAP_BITMAP_WIDTH - (context.originX - x) * context.scaleX / 1000000.0),
          toPel((y - context.originY) * context.scaleY / 1000000.0)};
}

void checkForcedStop() {
  if (platform::stopRequested()) throw DrawingEnded{};
}

void checkStopRequest() {
  checkForcedStop();
  ProgramState& s = programState();
  if (s.mapDrawStopRequest != 0) {
    s.mapDrawState = MapDrawIdle;
    throw DrawingEnded{};
  }
}

void failDrawing(std::string_view message, std::string_view title) {
  showDrawingBox(message, title);
  // A box closed because the thread is being stopped outright ends the drawing as the stop does.
  checkForcedStop();
  programState().mapDrawState = MapDrawFailed;
  throw DrawingEnded{};
}

void failDrawingSilently() {
  programState().mapDrawState = MapDrawFailed;
  throw DrawingEnded{};
}

void warnDrawing(std::string_view message, std::string_view title) {
  showDrawingBox(message, title);
  checkForcedStop();
}

void setSolidPen(platform::Surface& surface, int color) {
  surface.setLineType(platform::LINETYPE_DEFAULT);
  surface.setColor(color);
}

void setWaterPen(platform::Surface& surface) {
  surface.setMix(platform::FM_OVERPAINT);
  setSolidPen(surface, platform::CLR_BLUE);
}

void drawWaterFrame(platform::Surface& surface) {
  std::lock_guard lock(surface.mutex());
  surface.setColor(platform::CLR_BLUE);
  surface.move({1, 7});
  surface.line({1022, 7});
  surface.move({1, 761});
  surface.line({1022, 761});
  surface.move({7, 1});
  surface.line({7, 766});
  surface.move({1017, 1});
  surface.line({1017, 766});
}

DrawingEnd runDrawingStep(const std::function<void()>& step) {
  try {
    step();
  } catch (const DrawingEnded&) {
    return DrawingEnd::Ended;
  }
  return DrawingEnd::Returned;
}

void drawMapWindowOverview(platform::WindowHandle ownerWindow) {
  ProgramState& s = programState();

  // A fresh map window surface, cleared to green.
  auto surface = platform::filledSurface(MAP_BITMAP_WIDTH, MAP_BITMAP_HEIGHT, platform::CLR_GREEN);
  {
    std::lock_guard lock(s.surfaceMutex);
    s.mapWindowPs = surface;
  }

  SavedDrawFields saved;
  {
    std::lock_guard lock(s.surfaceMutex);
    s.drawPs = surface;
  }
  s.drawResolutionIndex = 0;

  // Centred on the traveller; with no fix yet on the view centre.
  double centreY = s.centreLatitudeMicro;
  double centreX = s.centreLongitudeMicro;
  const geodesy::UtmPosition traveller = latestPosition(s);
  if (traveller.zone >= 1 && traveller.zone <= 60) {
    const geodesy::GeographicPosition g = geodesy::geographicFromUtm(traveller);
    centreY = g.latitude * 1000000.0;
    centreX = g.longitude * 1000000.0;
  }
  const OverviewView view =
      overviewView(resolutionExtent[0], s.viewWidthPels, s.viewHeightPels, centreY, centreX);
  s.drawExtentY = resolutionExtent[0];
  s.drawOriginY = view.originY;
  s.drawAspect = view.aspect;
  s.drawExtentX = view.extentX;
  s.drawOriginX = view.originX;
  s.drawScaleY = view.scaleY;
  s.drawScaleX = view.scaleX;

  MapDrawContext context = contextFromState(surface.get(), ownerWindow);
  context.resolutionIndex = 0;
  context.mapWindowOverview = true;
  drawTwoMillionLayers(context);

  const Pel centre = toTwoMillionPel(context, centreX, centreY);
  s.positionPelX = centre.x;
  s.positionPelY = centre.y;
  // In the colour the layers left current.
  surface->setMarker(platform::MARKER_SIXPOINTSTAR);
  surface->marker({centre.x, centre.y});
  if (const platform::WindowHandle client = s.mapClientWindow) platform::invalidateWindow(client);
}

void keepDrawnView() {
  ProgramState& s = programState();
  MapView v;
  v.resolutionIndex = s.drawResolutionIndex;
  v.extentX = s.drawExtentX;
  v.extentY = s.drawExtentY;
  v.originX = s.drawOriginX;
  v.originY = s.drawOriginY;
  v.scaleX = s.drawScaleX;
  v.scaleY = s.drawScaleY;
  v.aspect = s.drawAspect;
  v.zone = s.drawZone;
  v.utmZone = s.utmZone;
  v.utmZone2 = s.utmZone2;
  v.zoneOriginX = s.drawZoneOriginX;
  v.zone2OriginX = s.drawZone2OriginX;
  v.pivotX = s.drawPivotX;
  v.pivotY = s.drawPivotY;
  v.rotationCos = s.drawRotationCos;
  v.rotationSin = s.drawRotationSin;
  std::lock_guard lock(s.surfaceMutex);
  v.surface = s.drawPs;
  s.drawnView = std::make_shared<const MapView>(std::move(v));
}

void mapDrawThread(platform::WindowHandle ownerWindow) {
  ProgramState& s = programState();
  s.mapDrawStopRequest = 0;
  if (s.mapDrawState != MapDrawRequested) return;
  s.mapDrawState = MapDrawDrawing;

  // The drawn view is whole before the publisher can see the drawing finished.
  const auto finish = [&] {
    keepDrawnView();
    s.mapDrawState = MapDrawFinished;
  };
  runDrawingStep([&] {
    if (s.drawResolutionIndex > 2 && s.mapWindowOpen == 0) {
      drawHundredKPass(ownerWindow);
      finish();
      return;
    }
    if (s.mapWindowOpen != 0) {
      drawMapWindowOverview(ownerWindow);
      drawHundredKPass(ownerWindow);
      finish();
      return;
    }
    // Drawing into a surface that could not be made has no effect; the drawing still ends.
    const SharedSurface surface = currentDrawPs();
    if (surface) {
      const MapDrawContext context = contextFromState(surface.get(), ownerWindow);
      drawTwoMillionLayers(context);
      drawTwoMillionLabels(context);
    }
    finish();
  });
  const int end = s.mapDrawState;
  platform::traceTime(end == MapDrawFinished ? "drawing-finished" : end == MapDrawFailed ? "drawing-failed" : "drawing-stopped");
  // Published by the position thread at once rather than at its next cycle.
  if (end == MapDrawFinished) s.positionThread.wake(POSITION_WAKE_DRAWING_FINISHED);
}

void createDrawingSurface() {
  auto surface = platform::filledSurface(MAP_BITMAP_WIDTH, MAP_BITMAP_HEIGHT, platform::CLR_PALEGRAY);
  ProgramState& s = programState();
  std::lock_guard lock(s.surfaceMutex);
  s.drawPs = std::move(surface);
  s.drawnView.reset();
}

void startMapDrawThread(platform::WindowHandle ownerWindow, platform::PriorityClass priority) {
  platform::traceTime("drawing-asked");
  ProgramState& s = programState();
  {
    std::lock_guard lock(s.mapDrawWaitMutex);
    ++s.mapDrawRunsStarted;
  }
  s.mapDrawThread.start(
      [ownerWindow, &s] {
        mapDrawThread(ownerWindow);
        {
          std::lock_guard lock(s.mapDrawWaitMutex);
          ++s.mapDrawRunsEnded;
        }
        s.mapDrawWaitCondition.notify_all();
      },
      priority, 0);
}

bool requestDrawing(const DrawingRequest& request) {
  ProgramState& s = programState();
  std::lock_guard requestLock(s.mapDrawRequestMutex);
  if (request.onlyWhenIdle && (s.mapDrawState != MapDrawIdle || platform::stopRequested())) return false;

  s.mapDrawState = MapDrawRequested;
  s.mapDrawStopRequest = 1;
  if (request.previous == PreviousRun::Join) {
    s.mapDrawThread.join();
  } else {
    stopMapDrawThread(request.previous == PreviousRun::StopForced);
  }
  if (request.setUpView) request.setUpView();
  createDrawingSurface();
  // The ended run has left its own state.
  s.mapDrawState = MapDrawRequested;
  // A Reset that came while the view was set up has already stopped the drawings: start none.
  if (platform::stopRequested()) return false;
  if (request.start) {
    request.start(request.ownerWindow, request.priority);
  } else {
    startMapDrawThread(request.ownerWindow, request.priority);
  }
  return true;
}

void stopMapDrawThread(bool forced) {
  ProgramState& s = programState();
  if (forced) s.mapDrawThread.requestStop();
  {
    std::unique_lock lock(s.mapDrawWaitMutex);
    s.mapDrawWaitCondition.wait(lock, [&] { 
      return s.mapDrawRunsEnded == s.mapDrawRunsStarted || s.mapDrawMessageShown != 0;
    });
  }
  // A box is closed by the stop, and the thread ends with it.
  if (s.mapDrawMessageShown != 0) s.mapDrawThread.requestStop();
  s.mapDrawThread.join();
}

}  // namespace mapdraw
