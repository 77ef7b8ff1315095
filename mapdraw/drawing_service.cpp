/*
 * Sets up the drawing service and gives its small locked accessors. The requested-view snapshot
 * and the latest position are each read or written whole under their own mutex. The next view
 * centre is stored in micro-degrees. drawingOptions copies the window thread's atomic settings
 * into plain options for one drawing.
 */
#include "mapdraw/drawing_service.h"

#include "mapdraw/workspace.h"

namespace mapdraw {

DrawingService::DrawingService() : drawingWorkspace(std::make_unique<DrawingWorkspace>()) {}

DrawingService::~DrawingService() = default;

SharedMapView requestedViewSnapshot(const DrawingService& s) {
  std::lock_guard lock(s.drawingViewMutex);
  return s.requestedView;
}

void recordLatestPosition(DrawingService& s, const geodesy::UtmPosition& position) {
  std::lock_guard lock(s.latestPositionMutex);
  s.latestPositionUtm = position;
}

geodesy::UtmPosition latestPosition(const DrawingService& s) {
  std::lock_guard lock(s.latestPositionMutex);
  return s.latestPositionUtm;
}

void centreViewOn(DrawingService& s, double latitude, double longitude) {
  s.centreLatitudeMicro = toMicroDegrees(latitude);
  s.centreLongitudeMicro = toMicroDegrees(longitude);
}

DrawingSettings::DrawingSettings() {
  for (auto& on : placeCategoryOn) on = 1;
}

DrawingOptions::DrawingOptions() { placeCategoryOn.fill(true); }

DrawingOptions drawingOptions(const DrawingSettings& settings) {
  DrawingOptions options;
  options.fastDraw = settings.fastDraw != 0;
  options.contourOn = settings.contourOn != 0;
  // waypointOn counts only when it is exactly 1, while the other switches count when they are
  // non-zero.
  options.waypointOn = settings.waypointOn == 1;
  for (std::size_t i = 0; i < options.placeCategoryOn.size(); ++i) options.placeCategoryOn[i] = settings.placeCategoryOn[i] != 0;
  // The places are copied under placesMutex only when the drawing calls this, and the lambda holds
  // a reference to settings, so settings must outlive the options.
  options.places = [&settings] {
    std::lock_guard lock(settings.placesMutex);
    return settings.places;
  };
  return options;
}

}  // namespace mapdraw
