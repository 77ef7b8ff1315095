#pragma once
// The position thread, the engine of GPS mode: once per cycle it takes the serial reader's latest
// text, turns it into a fix (replaced by a simulation record, written to the trace), keeps the
// recent track and keeps the map on screen around the fix, asking for a new map drawing when the
// fix nears the edge of the shown one.
//
// The cycle is a step that tests can run one at a time (positionCycle); the thread is a thin loop
// around it. The edge tests are pure: a view and a fix in, a request out.
#include <functional>
#include <optional>

#include "geodesy/utm.h"
#include "gps/position_display.h"
#include "gps/position_parts.h"
#include "gps/serial_reader.h"
#include "gps/trace.h"
#include "mapdraw/map_series.h"
#include "model/fix.h"
#include "platform/window.h"

namespace gps {

// After a cycle that skips its pause (no fix, an unreadable simulation record), the thread takes
// this breather so that a receiver sending empty positions does not keep a core busy.
inline constexpr int NO_PAUSE_BREATHER_MS = 5;

// The fix in UTM, as the result and recorded as the traveller's latest position: every
// conversion of a fix by the position thread goes through here.
geodesy::UtmResult convertFixToUtm(mapdraw::DrawingService& service, const Fix& fix);

// The steps that the tour collections other than Travel add to the cycle, given the cycle's fix;
// empty until they exist.
struct TourSteps {
  std::function<void(const Fix&)> pictureMapStep;  // in place of the Travel display step
  std::function<void(const Fix&)> siteStateStep;   // after it, also at a site (tourState 6 and 7)
};

// What the thread keeps between cycles.
struct PositionThreadState {
  explicit PositionThreadState(const PositionParts& p) : parts(p), display(p) {}
  PositionParts parts;  // the parts the thread reads fixes into and shows them on
  SentenceCopy sentence;
  double fixTime = 0.0;
  PositionDisplay display;
  SimulationPlayback playback;
  bool simulationWasOn = false;
  // A trace record could not be written and the user was told; cleared by the next one written.
  bool traceWriteFailed = false;
  // The view of the last drawing that failed, while it decides what is asked for next (see
  // travelDisplayStep); cleared when a drawing is published or asked for again.
  SharedMapView failedView;
  // The window was repainted for the read-out to say that the last position has grown old.
  bool oldFixShown = false;
  TourSteps tourSteps;
  // Starts the map drawing thread for a request; the real one starts mapdraw's thread in the
  // idle-time class. Tests may put a recorder here.
  std::function<void(platform::WindowHandle, MapView)> startDrawing;
};

// The set-up: the track ring cleared, the frame window taken from the client, the sound alias
// forgotten, the drawing start.
void setUpPositionThread(PositionThreadState& thread, platform::WindowHandle mainClient);

enum class CycleEnd {
  Pause,    // the cycle ran to its pause
  NoPause,  // no usable fix or an unreadable simulation record: straight back to the buffer
};

// One cycle, without its pause.
CycleEnd positionCycle(PositionThreadState& thread);

// The Travel display step for the current fix: publishes a finished drawing, or makes the edge
// test and marks the fix on the shown map. The traveller is shown at the level chosen where the
// drives have maps of it around him, else at the nearest level that has: after a failed drawing
// (which said once that there is no map) the shown map is followed on, or the level with maps is
// drawn around him; while he stays inside a failed view nothing more is asked for.
void travelDisplayStep(PositionThreadState& thread, const Fix& fix);

// Makes a drawing request for the view moved to next, when no other drawing is requested or
// running: the previous thread joined, the view centre put on the fix, the view made from base
// (its level and scale) at the new origin, the drawing thread started. False when another
// requester came first or the thread is being stopped.
bool requestDrawing(PositionThreadState& thread, const MapView& base, const mapdraw::NextView& next, const Fix& fix);

// Makes a drawing request for the view of the level at resolutionIndex centred on the fix, as
// requestDrawing does for a moved view.
bool requestDrawingAround(PositionThreadState& thread, int resolutionIndex, const Fix& fix);

// The pause after a cycle, ms long, which other threads may shorten through the worker's wake:
// a drawing that ended is answered at once (answerEndedDrawing) and the pause goes on to its
// end; a block handed over ends the pause, unless a simulation plays.
void pauseCycle(PositionThreadState& thread, int ms);
// In Travel tracking: a finished drawing is published with the traveller's last position,
// however old (without one, with no marker); a failed one is taken in, so that commands, clicks
// and following go on.
void answerEndedDrawing(PositionThreadState& thread);

// The thread body: set-up, then cycles paced by pauseCycle until tourState is TourIdle or the
// worker is asked to stop (within 100 ms).
void positionThread(const PositionParts& parts, platform::WindowHandle mainClient);

// GPS start: runs positionThread on the tour's positionThread, in its own class lowered by 5. The
// parts must outlive the thread.
void startPositionThread(const PositionParts& parts, platform::WindowHandle mainClient);
// Asks the position thread to stop and waits for it.
void stopPositionThread(TourProgress& tour);

}  // namespace gps
