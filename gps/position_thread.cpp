#include "gps/position_thread.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string_view>

#include "gps/nmea_parser.h"
#include "gps/site_tour.h"
#include "mapdraw/draw_thread.h"
#include "platform/message_box.h"
#include "platform/surface.h"
#include "platform/threads.h"

namespace gps {

namespace {

// The position thread runs in its own class, lowered by this delta.
constexpr int POSITION_THREAD_PRIORITY_DELTA = -5;

bool onMap(platform::Point p) { return p.x >= 0 && p.x <= MAP_PEL_WIDTH && p.y >= 0 && p.y <= MAP_PEL_HEIGHT; }

}  // namespace

geodesy::UtmResult convertFixToUtm(ProgramState& s, double fixLatitude, double fixLongitude) {
  const geodesy::UtmResult fix = geodesy::utmFromGeographic(fixLatitude, fixLongitude);
  recordLatestPosition(s, fix.entry[0]);
  return fix;
}

void setUpPositionThread(PositionThreadState& thread, platform::WindowHandle mainClient) {
  thread.display.mainClient = mainClient;
  thread.display.mainFrame = mainClient ? platform::frameOf(mainClient) : nullptr;
  thread.display.ring.clear();
  // Closes the sound alias, reads the tour configuration and starts the site media thread.
  setUpTour(thread);
  if (!thread.startDrawing) {
    thread.startDrawing = [&s = thread.state](platform::WindowHandle owner, MapView view) {
      mapdraw::startMapDrawThread(s, owner, platform::PriorityClass::IdleTime, std::move(view));
    };
  }
}

bool requestDrawing(PositionThreadState& thread, const MapView& base, const mapdraw::NextView& next,
                    double fixLatitude, double fixLongitude) {
  ProgramState& s = thread.state;
  mapdraw::DrawingRequest r;
  r.ownerWindow = thread.display.mainClient;
  r.priority = platform::PriorityClass::IdleTime;
  // A request made meanwhile by a menu command or key wins, and this one is dropped.
  r.onlyWhenIdle = true;
  r.setUpView = [&] {
    s.centreLatitudeMicro = fixLatitude * 1000000.0;
    s.centreLongitudeMicro = fixLongitude * 1000000.0;
    s.mainViewMode = MainViewFollow;
    s.viewScrollX = 0;
    s.viewScrollY = 0;
    return mapdraw::mapSeries(base.resolutionIndex).movedView(base, next);
  };
  r.start = [&thread](platform::WindowHandle owner, platform::PriorityClass, MapView view) {
    thread.startDrawing(owner, std::move(view));
  };
  return mapdraw::requestDrawing(s, r);
}

namespace {

// A drawing that failed away from the traveller is made again around him, at the failed drawing's
// level (a level chosen before the first map was shown differs from the shown one). The first
// drawing of a GPS start is made around the last centre, which may be far from where the traveller
// is; without this he would never get a map. A drawing that failed with the traveller inside its
// view (bad map data there) is not tried again, so its message is not repeated every cycle.
bool retryFailedDrawing(PositionThreadState& thread, const mapdraw::FixPosition& fix) {
  ProgramState& s = thread.state;
  if (s.mapDrawState != MapDrawFailed) return false;
  const SharedMapView failed = requestedViewSnapshot(s);
  if (!failed) return false;
  const mapdraw::MapSeries& series = mapdraw::mapSeries(failed->resolutionIndex);
  if (series.containsFix(*failed, fix)) return false;
  const mapdraw::NextView next = series.viewOnFix(*failed, fix, s.viewWidthPels, s.viewHeightPels);
  MapDrawState expected = MapDrawFailed;
  if (!s.mapDrawState.compare_exchange_strong(expected, MapDrawIdle)) return false;
  return requestDrawing(thread, *failed, next, fix.latitude, fix.longitude);
}

}  // namespace

void travelDisplayStep(PositionThreadState& thread, double fixLatitude, double fixLongitude) {
  ProgramState& s = thread.state;
  PositionDisplay& display = thread.display;
  if (s.mapDrawState == MapDrawFinished) {
    // A resolution command may replace the waiting drawing at any moment; under the requesters'
    // lock the drawing is either published whole or already replaced.
    std::unique_lock requestLock(s.mapDrawRequestMutex);
    if (s.mapDrawState == MapDrawFinished) {
      publishDrawing(display, fixLatitude, fixLongitude);
      return;
    }
  }
  const mapdraw::FixPosition fix{fixLatitude, fixLongitude, convertFixToUtm(s, fixLatitude, fixLongitude)};
  if (retryFailedDrawing(thread, fix)) return;
  if (s.mapDrawState == MapDrawRequested || display.shownMap != 1) return;

  // Only this thread publishes, so the snapshot stays the shown view throughout the step.
  const SharedMapView shown = shownViewSnapshot(s);
  const mapdraw::MapSeries& series = mapdraw::mapSeries(shown->resolutionIndex);
  if (series.centreFollowsFix) {
    s.centreLatitudeMicro = fixLatitude * 1000000.0;
    s.centreLongitudeMicro = fixLongitude * 1000000.0;
  }
  if (s.mapDrawState == MapDrawIdle) {
    if (const std::optional<mapdraw::NextView> next = series.edgeTest(*shown, fix, s.viewWidthPels, s.viewHeightPels)) {
      requestDrawing(thread, *shown, *next, fixLatitude, fixLongitude);
    }
  }
  if (s.mapDrawState == MapDrawRequested) return;

  const platform::Point p = series.fixToPel(*shown, fix);
  s.positionPelX = p.x;
  s.positionPelY = p.y;
  if (display.shownMap != 0 && onMap(p)) placeMarker(display, p, MarkerLimits{});
}

CycleEnd positionCycle(PositionThreadState& thread) {
  ProgramState& s = thread.state;
  s.fixLatitude = 0.0;
  s.fixLatitudeMinutes = 0.0;
  s.fixLongitude = 0.0;
  s.fixLongitudeMinutes = 0.0;

  thread.fixTime = thread.sentence.seconds + thread.sentence.hundredths / 100.0;
  // When the buffer cannot be claimed in time, the copy keeps the previous cycle's text.
  takeOverSentence(s, thread.sentence);

  const NmeaFix fix = parseNmea(std::string_view(thread.sentence.text.data(), SENTENCE_TEXT_SIZE), s.nmeaVersion,
                                s.fixSpeed);
  // A block gives its fix in the cycle that takes it over, never again: a receiver that falls
  // silent or goes away leaves no stale position to be shown and traced as current. Simulation
  // plays on any block with a position sentence, whatever its fields say (a receiver indoors
  // has none), at the pace of the cycle.
  const bool newFix = thread.sentence.newBlock && fix.sentenceFound;
  const bool simulationOn = s.simulationOn != 0;
  if (simulationOn ? !fix.positionSentence : !newFix) return CycleEnd::Pause;
  if (newFix) {
    s.fixLatitudeMinutes = fix.fixLatitudeMinutes;
    s.fixLongitudeMinutes = fix.fixLongitudeMinutes;
    s.fixLatitude = fix.fixLatitude;
    s.fixLongitude = fix.fixLongitude;
    s.fixSpeed = fix.fixSpeed;
  }

  // A simulation that starts (again) plays its file from its first record.
  if (simulationOn && !thread.simulationWasOn) thread.playback = SimulationPlayback{};
  thread.simulationWasOn = simulationOn;
  if (simulationOn) {
    std::lock_guard lock(s.fileMutex);
    switch (takeSimulationRecord(s.simulationFile, thread.playback)) {
      case SimulationResult::RecordTaken:
        s.fixLatitude = thread.playback.fixLatitude;
        s.fixLongitude = thread.playback.fixLongitude;
        s.fixSpeed = thread.playback.fixSpeed;
        break;
      case SimulationResult::RecordUnreadable:
        return CycleEnd::NoPause;
      case SimulationResult::SimulationEnded:
        s.simulationOn = 0;
        thread.simulationWasOn = false;
        break;
    }
  }

  const double latitude = s.fixLatitude;
  const double longitude = s.fixLongitude;
  if (s.traceOn != 0) {
    bool written = true;
    {
      std::lock_guard lock(s.fileMutex);
      if (s.traceFile.isOpen()) written = writeTraceRecord(s.traceFile, latitude, longitude, s.fixSpeed, thread.fixTime);
    }
    // Told once for a stretch of failed records, not at every cycle; the box is shown outside the
    // lock, as Trace off waits for it.
    if (!written && !thread.traceWriteFailed)
      platform::messageBox(TRACE_NOT_WRITTEN_TEXT, TRACE_NOT_WRITTEN_TITLE, platform::MB_ERROR_STYLE);
    thread.traceWriteFailed = !written;
  }

  if (latitude == 0.0 || longitude == 0.0) return CycleEnd::NoPause;
  s.lastFixLatitude = latitude;
  s.lastFixLongitude = longitude;

  const int tour = s.tourState;
  if (tour != TourAtSite) thread.display.ring.store(latitude, longitude);

  const bool travel = s.collection == CollectionTravel;
  if (tour < TourAtSite) {
    if (travel) {
      travelDisplayStep(thread, latitude, longitude);
      return CycleEnd::Pause;
    }
    if (thread.tourSteps.pictureMapStep) thread.tourSteps.pictureMapStep();
  }
  if (!travel && thread.tourSteps.siteStateStep) thread.tourSteps.siteStateStep();
  return CycleEnd::Pause;
}

void pauseCycle(PositionThreadState& thread, int ms) {
  ProgramState& s = thread.state;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(ms, 0));
  for (;;) {
    const unsigned reasons = platform::pauseUntil(deadline);
    if (reasons == 0) return;
    if ((reasons & POSITION_WAKE_DRAWING_FINISHED) != 0) publishWaitingDrawing(thread);
    // A new block starts the next cycle at once; a simulation is paced by the pause alone, one
    // record a cycle, so blocks do not hurry it.
    if ((reasons & POSITION_WAKE_BLOCK_HANDED_OVER) != 0 && s.simulationOn == 0) return;
  }
}

void publishWaitingDrawing(PositionThreadState& thread) {
  ProgramState& s = thread.state;
  const double latitude = s.fixLatitude, longitude = s.fixLongitude;
  // The last cycle's fix is the traveller's latest position; without one the next cycle publishes.
  if (latitude == 0.0 || longitude == 0.0) return;
  if (s.collection != CollectionTravel || s.tourState >= TourAtSite || s.mapDrawState != MapDrawFinished) return;
  travelDisplayStep(thread, latitude, longitude);
}

void positionThread(ProgramState& s, platform::WindowHandle mainClient) {
  PositionThreadState thread(s);
  setUpPositionThread(thread, mainClient);
  for (;;) {
    // Wakes that came before this cycle takes the buffer are answered by the cycle itself.
    platform::pauseUntil(std::chrono::steady_clock::now());
    const CycleEnd end = positionCycle(thread);
    pauseCycle(thread, end == CycleEnd::Pause ? s.cyclePause.load() : NO_PAUSE_BREATHER_MS);
    // The thread has no message queue of its own to drain on this platform.
    if (s.tourState == TourIdle || platform::stopRequested()) return;
  }
}

void startPositionThread(ProgramState& s, platform::WindowHandle mainClient) {
  s.positionThread.start([&s, mainClient] { positionThread(s, mainClient); }, platform::PriorityClass::NoChange,
                         POSITION_THREAD_PRIORITY_DELTA);
}

void stopPositionThread(ProgramState& s) { s.positionThread.stopAndJoin(); }

}  // namespace gps
