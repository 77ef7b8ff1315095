#pragma once
// The parts a drawing works with, owned by one test: the drawing service, the user's drawing
// settings, the map window and the shown map. A test makes its own, so each starts afresh and
// nothing of one test's drawing reaches the next.
//
//   DrawingRig rig;
//   mapdraw::startMapDrawThread(rig.parts(), nullptr, platform::PriorityClass::Regular, view);
//   rig.service.mapDrawThread.join();
#include "mapdraw/draw_thread.h"
#include "mapdraw/drawing_service.h"
#include "mapdraw/workspace.h"
#include "model/shown_map.h"

namespace test_support {

struct DrawingRig {
  mapdraw::DrawingService service;
  mapdraw::DrawingSettings settings;
  mapdraw::MapWindowState mapWindow;
  ShownMapState shown;

  DrawingRig() = default;
  DrawingRig(const DrawingRig&) = delete;
  DrawingRig& operator=(const DrawingRig&) = delete;
  ~DrawingRig() { stopDrawing(); }

  mapdraw::DrawingParts parts() { return {service, settings, mapWindow, shown}; }

  // Ends a drawing thread that may still run, however the test ended: within its current record,
  // closing a box it shows. Done before the parts it draws with go.
  void stopDrawing() {
    service.mapDrawStopRequest = 1;
    service.mapDrawThread.stopAndJoin();
  }
};

// The tables and scratch of the service's drawings, which the layers reach through their context.
inline mapdraw::DrawingWorkspace& workspace(mapdraw::DrawingService& service) { return *service.drawingWorkspace; }

}  // namespace test_support
