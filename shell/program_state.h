#pragma once
// The program's state, put together from the parts each room owns: the receiver link, the journey
// and the tour (gps/), the drawing service, its settings and the map window (mapdraw/), the shown
// map (model/), and the window thread's own fields below. Routines outside the shell are handed
// only the parts they use.
#include <atomic>

#include "gps/gps_link.h"
#include "gps/journey.h"
#include "gps/tour_progress.h"
#include "mapdraw/drawing_service.h"
#include "model/fix.h"
#include "model/map_view.h"
#include "model/modes.h"
#include "model/shown_map.h"

namespace platform {
struct Window;
}  // namespace platform

// The unit the read-out shows the speed in beside knots.
enum class SpeedUnit { KilometresPerHour, MilesPerHour };

struct ProgramState : gps::GpsLink,
                      gps::Journey,
                      gps::TourProgress,
                      mapdraw::DrawingService,
                      mapdraw::DrawingSettings,
                      mapdraw::MapWindowState,
                      ShownMapState {
  ProgramState();
  std::atomic<int> dataPanelOn{0};
  // The read-out's second speed unit, from the profile at start (window thread only).
  SpeedUnit speedUnit = SpeedUnit::KilometresPerHour;
  // The main windows, owned by the window layer.
  platform::Window* mainFrameWindow = nullptr;
  platform::Window* mainClientWindow = nullptr;
  // The data panel's surface, guarded by surfaceMutex.
  SharedSurface dataPs;
  // The map click: the record of the current dialog, a dialog pending, the clicked position.
  std::atomic<int> placeIndex{0};
  std::atomic<int> placeDialogBusy{0};
  std::atomic<double> clickLatitude{0.0};
  std::atomic<double> clickLongitude{0.0};
};

// The single instance, for the life of the process.
ProgramState& programState();

// Asks the reader, position, site media and drawing threads to stop and joins them (a drawing
// thread showing a box is asked again until it ends), then closes the port they read.
void stopWorkers(ProgramState& s);
// Stops the workers, then makes the record anew in its place: every part as a new one makes it,
// the files closed, the surfaces and catalogue dropped, the windows forgotten (the window layer
// owns them). For a run of the program that follows another in the same process, as tests make.
void resetProgramState(ProgramState& s);
