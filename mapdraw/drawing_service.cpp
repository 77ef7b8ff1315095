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

}  // namespace mapdraw
