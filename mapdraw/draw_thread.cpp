#include "mapdraw/draw_thread.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "geodesy/utm.h"
#include "mapdraw/live_maps.h"
#include "mapdraw/map_series.h"
#include "mapdraw/pel.h"
#include "mapdraw/two_million_labels.h"
#include "mapdraw/two_million_layers.h"
#include "mapdraw/view_geometry.h"
#include "mapdraw/workspace.h"
#include "model/fix.h"
#include "platform/message_box.h"
#include "platform/trace_times.h"

namespace mapdraw {

namespace {

// Thrown to end the drawing; caught only at the thread's top and by runDrawingStep.
struct DrawingEnded {};

void drawOverviewIntoMapWindow(DrawingParts parts, const DrawingOptions& options, platform::WindowHandle ownerWindow);

// Shows a box from the drawing thread, flagged so that a requester waiting for this thread
// closes it instead of waiting on it.
void showDrawingBox(DrawingService& s, std::string_view message, std::string_view title) {
  {
    std::lock_guard lock(s.mapDrawWaitMutex);
    s.mapDrawMessageShown = 1;
  }
  s.mapDrawWaitCondition.notify_all();
  platform::messageBox(message, title, platform::MB_ERROR_STYLE);
  s.mapDrawMessageShown = 0;
}

MapDrawContext contextFor(DrawingService& s, const DrawingOptions& options, const MapView& view,
                          platform::Surface* surface, platform::WindowHandle owner) {
  MapDrawContext context(s, *s.drawingWorkspace);
  context.options = options;
  context.surface = surface;
  context.mapWindowOverview = false;
  context.view = view;
  context.view.surface.reset();
  context.ownerWindow = owner;
  context.twoMillionPathTemplate = s.catalogue.twoMillionPathTemplate;
  return context;
}

}  // namespace

Pel toTwoMillionPel(const MapDrawContext& context, double x, double y) {
  return {toPel(context.view.widthPels - fromMicroDegrees((context.view.originX - x) * context.view.scaleX)),
          toPel(fromMicroDegrees((y - context.view.originY) * context.view.scaleY))};
}

void checkForcedStop() {
  if (platform::stopRequested()) throw DrawingEnded{};
}

void checkStopRequest(DrawingService& s) {
  checkForcedStop();
  if (s.mapDrawStopRequest != 0) {
    s.mapDrawState = MapDrawIdle;
    throw DrawingEnded{};
  }
}

namespace {

// The level of the drawing under way: the requested view's, since requests are made one at a
// time and each waits for the drawing before it; -1 for a layer run without a request.
int drawingLevelIndex(const DrawingService& s) {
  const SharedMapView requested = requestedViewSnapshot(s);
  return requested ? requested->resolutionIndex : -1;
}

// Shows the box the first time a failure or warning is reported for its level since that level
// last drew without it. What the drawing under way meets is noted in its workspace, so that
// the drawing's finish keeps them told.
void tellOnce(DrawingService& s, std::string_view message, std::string_view title) {
  ToldDrawingFailure failure{drawingLevelIndex(s), std::string(message), std::string(title)};
  std::vector<ToldDrawingFailure>& met = s.drawingWorkspace->toldThisDrawing;
  if (std::find(met.begin(), met.end(), failure) == met.end()) met.push_back(failure);
  {
    std::lock_guard lock(s.drawingFailuresMutex);
    if (std::find(s.drawingFailuresTold.begin(), s.drawingFailuresTold.end(), failure) != s.drawingFailuresTold.end())
      return;
    s.drawingFailuresTold.push_back(std::move(failure));
  }
  showDrawingBox(s, message, title);
}

// At a finished drawing: its level's failures and warnings are told again, except those this
// drawing met.
void forgetToldFailures(DrawingService& s, int resolutionIndex) {
  const std::vector<ToldDrawingFailure>& met = s.drawingWorkspace->toldThisDrawing;
  std::lock_guard lock(s.drawingFailuresMutex);
  std::erase_if(s.drawingFailuresTold, [&](const ToldDrawingFailure& f) {
    return f.resolutionIndex == resolutionIndex && std::find(met.begin(), met.end(), f) == met.end();
  });
}

}  // namespace

void forgetDrawingFailures(DrawingService& s) {
  std::lock_guard lock(s.drawingFailuresMutex);
  s.drawingFailuresTold.clear();
}

void failDrawing(DrawingService& s, std::string_view message, std::string_view title) {
  tellOnce(s, message, title);
  // A box closed because the thread is being stopped outright ends the drawing as the stop does.
  checkForcedStop();
  s.mapDrawState = MapDrawFailed;
  throw DrawingEnded{};
}

void failDrawingSilently(DrawingService& s) {
  s.mapDrawState = MapDrawFailed;
  throw DrawingEnded{};
}

void warnDrawing(DrawingService& s, std::string_view message, std::string_view title) {
  tellOnce(s, message, title);
  checkForcedStop();
}

mapdata::FailureReport drawingWarningReport(DrawingService& s) {
  return [&s](std::string_view message, std::string_view title) { warnDrawing(s, message, title); };
}

void setSolidPen(platform::Surface& surface, int color) {
  surface.setLineType(platform::LINETYPE_DEFAULT);
  surface.setColor(color);
}

void setWaterPen(platform::Surface& surface) {
  surface.setMix(platform::FM_OVERPAINT);
  setSolidPen(surface, platform::CLR_BLUE);
}

void drawLabelText(const MapDrawContext& context, platform::Point p, std::string_view text, int color) {
  platform::Surface& surface = *context.surface;
  std::lock_guard lock(surface.mutex());
  const int backMix = surface.state().backMix;
  surface.setBackMix(platform::BM_LEAVEALONE);
  surface.setColor(MAP_GROUND_COLOR);
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (dx != 0 || dy != 0) surface.charStringAt({p.x + dx, p.y + dy}, text);
    }
  }
  surface.setBackMix(backMix);
  surface.setColor(color);
  surface.charStringAt(p, text);
  const platform::FontMetrics font = surface.currentFontMetrics();
  context.workspace.labelBoxes.push_back(
      {p.x - 1, p.y - font.lMaxDescender - 1, p.x + surface.textWidth(text), p.y + font.lMaxAscender});
}

void keepLabelBoxes(const MapDrawContext& context, MapView& drawn) {
  drawn.labels = std::make_shared<const std::vector<LabelBox>>(context.workspace.labelBoxes);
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

void drawMapWindowOverview(DrawingParts parts, platform::WindowHandle ownerWindow) {
  drawOverviewIntoMapWindow(parts, drawingOptions(parts.settings), ownerWindow);
}

namespace {

void drawOverviewIntoMapWindow(DrawingParts parts, const DrawingOptions& options, platform::WindowHandle ownerWindow) {
  DrawingService& s = parts.service;
  MapWindowState& window = parts.mapWindow;

  // Centred on the traveller; with no fix yet on the view centre.
  double centreY = s.centreLatitudeMicro;
  double centreX = s.centreLongitudeMicro;
  const geodesy::UtmPosition traveller = latestPosition(s);
  if (traveller.zone >= 1 && traveller.zone <= 60) {
    const geodesy::GeographicPosition g = geodesy::geographicFromUtm(traveller);
    centreY = toMicroDegrees(g.latitude);
    centreX = toMicroDegrees(g.longitude);
  }
  const MapView view = mapSeries(0).viewAround(0, centreY, centreX, s.viewWidthPels, s.viewHeightPels);
  // A fresh map window surface of the view's size, cleared to green.
  auto surface = platform::filledSurface(view.widthPels, view.heightPels, platform::CLR_GREEN);
  {
    std::lock_guard lock(window.mapWindowMutex);
    window.mapWindowPs = surface;
  }
  MapDrawContext context = contextFor(s, options, view, surface.get(), ownerWindow);
  context.mapWindowOverview = true;
  drawTwoMillionLayers(context);

  const Pel centre = toTwoMillionPel(context, centreX, centreY);
  moveShownMarker(parts.shown, centre.x, centre.y);
  // In the colour the layers left current.
  surface->setMarker(platform::MARKER_SIXPOINTSTAR);
  surface->marker({centre.x, centre.y});
  if (const platform::WindowHandle client = window.mapClientWindow) platform::invalidateWindow(client);
}

}  // namespace

void keepDrawnView(DrawingService& s, const MapView& drawn) {
  std::lock_guard lock(s.drawingViewMutex);
  s.drawnView = std::make_shared<const MapView>(drawn);
}

void mapDrawThread(DrawingParts parts, platform::WindowHandle ownerWindow, MapView view) {
  DrawingService& s = parts.service;
  s.mapDrawStopRequest = 0;
  if (s.mapDrawState != MapDrawRequested) return;
  s.mapDrawState = MapDrawDrawing;
  s.drawingWorkspace->toldThisDrawing.clear();
  const DrawingOptions options = drawingOptions(parts.settings);

  const MapSeries& series = mapSeries(view.resolutionIndex);
  runDrawingStep([&] {
    if (parts.mapWindow.mapWindowOpen != 0 && series.mapWindowOver) drawOverviewIntoMapWindow(parts, options, ownerWindow);
    // Drawing into a surface that could not be made has no effect; the drawing still ends.
    if (view.surface) series.draw(contextFor(s, options, view, view.surface.get(), ownerWindow), view);
    // The one place a drawing becomes finished: after its view is kept, so that a publisher that
    // sees it finished always finds the drawn view.
    keepDrawnView(s, view);
    forgetToldFailures(s, view.resolutionIndex);
    s.mapDrawState = MapDrawFinished;
  });
  const int end = s.mapDrawState;
  platform::traceTime(end == MapDrawFinished ? "drawing-finished" : end == MapDrawFailed ? "drawing-failed" : "drawing-stopped");
  // Published, or the failure taken in, by the position thread at once rather than at its next fix.
  if ((end == MapDrawFinished || end == MapDrawFailed) && s.onDrawingEnded) s.onDrawingEnded();
}

void createDrawingSurface(DrawingService& s, MapView& view) {
  view.surface = platform::filledSurface(view.widthPels, view.heightPels, platform::CLR_PALEGRAY);
  auto requested = std::make_shared<const MapView>(view);
  std::lock_guard lock(s.drawingViewMutex);
  s.drawPs = view.surface;
  s.requestedView = std::move(requested);
  s.drawnView.reset();
}

void startMapDrawThread(DrawingParts parts, platform::WindowHandle ownerWindow, platform::PriorityClass priority,
                        MapView view) {
  DrawingService& s = parts.service;
  platform::traceTime("drawing-asked");
  {
    std::lock_guard lock(s.mapDrawWaitMutex);
    ++s.mapDrawRunsStarted;
  }
  s.mapDrawThread.start(
      [ownerWindow, parts, &s, view = std::move(view)]() mutable {
        mapDrawThread(parts, ownerWindow, std::move(view));
        {
          std::lock_guard lock(s.mapDrawWaitMutex);
          ++s.mapDrawRunsEnded;
        }
        s.mapDrawWaitCondition.notify_all();
      },
      priority, 0);
}

bool requestDrawing(DrawingParts parts, const DrawingRequest& request) {
  DrawingService& s = parts.service;
  std::lock_guard requestLock(s.mapDrawRequestMutex);
  if (request.onlyWhenIdle && (s.mapDrawState != MapDrawIdle || platform::stopRequested())) return false;

  s.mapDrawState = MapDrawRequested;
  s.mapDrawStopRequest = 1;
  if (request.previous == PreviousRun::Join) {
    s.mapDrawThread.join();
  } else {
    stopMapDrawThread(s, request.previous == PreviousRun::StopForced);
  }
  MapView view = request.setUpView();
  createDrawingSurface(s, view);
  // The ended run has left its own state.
  s.mapDrawState = MapDrawRequested;
  // A Reset that came while the view was set up has already stopped the drawings: start none.
  if (platform::stopRequested()) return false;
  if (request.start) {
    request.start(request.ownerWindow, request.priority, std::move(view));
  } else {
    startMapDrawThread(parts, request.ownerWindow, request.priority, std::move(view));
  }
  return true;
}

void stopMapDrawThread(DrawingService& s, bool forced) {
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
