#pragma once
// A test's own record of the parts the gps routines work on: the receiver link, the journey, the
// tour, the drawing service with its settings and map window, and the shown map. Made fresh for
// each test, so nothing carries over between tests and the program's own record is never used.
#include "gps/gps_link.h"
#include "gps/journey.h"
#include "gps/tour_progress.h"
#include "mapdraw/drawing_service.h"
#include "model/shown_map.h"

namespace gps_test {

struct GpsParts : gps::GpsLink,
                  gps::Journey,
                  gps::TourProgress,
                  mapdraw::DrawingService,
                  mapdraw::DrawingSettings,
                  mapdraw::MapWindowState,
                  ShownMapState {
  // As in the program: a drawing that ended wakes the position thread.
  GpsParts() {
    onDrawingEnded = [this] { positionThread.wake(POSITION_WAKE_DRAWING_ENDED); };
  }
  // The workers go before the parts they use: asked together, joined, the drawing thread last
  // (the position thread may have started one), then the port they read is closed.
  ~GpsParts() {
    mapDrawStopRequest = 1;
    for (platform::Worker* w : {&serialThread, &positionThread, &siteMediaThread, &mapDrawThread}) w->requestStop();
    for (platform::Worker* w : {&serialThread, &positionThread, &siteMediaThread}) w->join();
    mapDrawThread.stopAndJoin();
    commPort.reset();
  }
};

}  // namespace gps_test
