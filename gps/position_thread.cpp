#include "gps/position_thread.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string_view>

#include "gps/nmea_parser.h"
#include "gps/site_tour.h"
#include "mapdraw/draw_thread.h"
#include "mapdraw/map_coverage.h"
#include "platform/message_box.h"
#include "platform/surface.h"
#include "platform/threads.h"

namespace gps {

namespace {

// The position thread runs in its own class, lowered by this delta.
constexpr int POSITION_THREAD_PRIORITY_DELTA = -5;


// The read-out says when the last position has grown old; nothing else repaints the window while
// the receiver is quiet, so the cycle that finds it old asks for one paint.
void showWhenFixGrowsOld(PositionThreadState& thread) {
  if (thread.oldFixShown || !lastFix(thread.parts.journey).isOld(monotonicMs())) return;
  thread.oldFixShown = true;
  if (thread.display.mainClient) platform::invalidateWindow(thread.display.mainClient);
}

mapdraw::DrawingParts drawingParts(const PositionParts& p) {
  return mapdraw::DrawingParts(p.service, p.settings, p.mapWindow, p.shown);
}

}  // namespace

geodesy::UtmResult convertFixToUtm(mapdraw::DrawingService& service, const Fix& fix) {
  const geodesy::UtmResult utm = geodesy::utmFromGeographic(fix.latitude, fix.longitude);
  mapdraw::recordLatestPosition(service, utm.entry[0]);
  return utm;
}

void setUpPositionThread(PositionThreadState& thread, platform::WindowHandle mainClient) {
  thread.display.mainClient = mainClient;
  thread.display.mainFrame = mainClient ? platform::frameOf(mainClient) : nullptr;
  thread.display.ring.clear();
  // Closes the sound alias, reads the tour configuration and starts the site media thread.
  setUpTour(thread);
  if (!thread.startDrawing) {
    thread.startDrawing = [parts = drawingParts(thread.parts)](platform::WindowHandle owner, MapView view) {
      mapdraw::startMapDrawThread(parts, owner, platform::PriorityClass::IdleTime, std::move(view));
    };
  }
}

namespace {

// The one request of the position thread: the view centre put on the fix, the view made by
// makeView once the previous drawing has ended.
bool requestView(PositionThreadState& thread, const Fix& fix, const std::function<MapView()>& makeView) {
  mapdraw::DrawingRequest r;
  r.ownerWindow = thread.display.mainClient;
  r.priority = platform::PriorityClass::IdleTime;
  // A request made meanwhile by a menu command or key wins, and this one is dropped.
  r.onlyWhenIdle = true;
  r.setUpView = [&] {
    mapdraw::centreViewOn(thread.parts.service, fix.latitude, fix.longitude);
    ShownMapState& shown = thread.parts.shown;
    shown.mainViewMode = MainViewFollow;
    shown.viewScrollX = 0;
    shown.viewScrollY = 0;
    return makeView();
  };
  r.start = [&thread](platform::WindowHandle owner, platform::PriorityClass, MapView view) {
    thread.startDrawing(owner, std::move(view));
  };
  return mapdraw::requestDrawing(drawingParts(thread.parts), r);
}

}  // namespace

bool requestDrawing(PositionThreadState& thread, const MapView& base, const mapdraw::NextView& next, const Fix& fix) {
  const mapdraw::DrawingService& s = thread.parts.service;
  if (s.viewWidthPels > 0 && (base.widthPels != s.viewWidthPels || base.heightPels != s.viewHeightPels)) {
    // The window was resized since base was drawn: the next map is of the new size, around him.
    return requestDrawingAround(thread, base.resolutionIndex, fix);
  }
  return requestView(thread, fix, [&] { return mapdraw::mapSeries(base.resolutionIndex).movedView(base, next); });
}

bool requestDrawingAround(PositionThreadState& thread, int resolutionIndex, const Fix& fix) {
  const mapdraw::DrawingService& s = thread.parts.service;
  return requestView(thread, fix, [&] {
    return mapdraw::mapSeries(resolutionIndex)
        .viewAround(resolutionIndex, toMicroDegrees(fix.latitude), toMicroDegrees(fix.longitude), s.viewWidthPels,
                    s.viewHeightPels);
  });
}

namespace {

// A drawing that ended in failure is taken in: the drawing state is free again, so that the shown
// map is followed on and clicks and commands work, and the failed view is kept to decide what to
// ask for next (travelDisplayStep).
void takeFailedDrawing(PositionThreadState& thread) {
  mapdraw::DrawingService& s = thread.parts.service;
  if (s.mapDrawState != MapDrawFailed) return;
  const SharedMapView failed = mapdraw::requestedViewSnapshot(s);
  MapDrawState expected = MapDrawFailed;
  if (!s.mapDrawState.compare_exchange_strong(expected, MapDrawIdle)) return;
  thread.failedView = failed;
}

// Publishes a finished drawing; true when it did. A resolution command may replace the waiting
// drawing at any moment; under the requesters' lock the drawing is either published whole or
// already replaced.
bool publishFinishedDrawing(PositionThreadState& thread, const Fix& fix) {
  mapdraw::DrawingService& s = thread.parts.service;
  if (s.mapDrawState != MapDrawFinished) return false;
  std::unique_lock requestLock(s.mapDrawRequestMutex);
  if (s.mapDrawState != MapDrawFinished) return false;
  thread.failedView.reset();
  publishDrawing(thread.display, fix);
  return true;
}

// The level to show the traveller at: the chosen one where the drives have maps around him, else
// the nearest that has; none when no level has.
std::optional<int> levelForTraveller(const mapdraw::DrawingService& s, const mapdraw::FixPosition& fix) {
  return mapdraw::nearestLevelWithMaps(s, s.selectedResolution - 1, fix.latitude, fix.longitude);
}

// What a failed drawing leaves for the fix: true when a drawing was asked for, false when the
// shown map is followed as usual.
//  - The traveller is outside the failed view (a drawing made around the last centre, far from
//    him, or he has left the ground that failed): a drawing around him, at the level that has
//    maps there (the failed level where none has).
//  - He is inside it, and another level has maps around him: that level, around him (the failed
//    level said once that it has no map here).
//  - A change of level failed where no other level has maps: the shown map goes on.
//  - Otherwise nothing is asked for while he stays in the failed view, so the same failure is
//    not drawn again at every fix.
bool followAfterFailure(PositionThreadState& thread, const Fix& traveller, const mapdraw::FixPosition& fix,
                        bool& insideFailedView) {
  const mapdraw::DrawingService& s = thread.parts.service;
  insideFailedView = false;
  if (!thread.failedView || s.mapDrawState != MapDrawIdle) return false;
  const SharedMapView failed = thread.failedView;
  const int failedIndex = failed->resolutionIndex;
  const mapdraw::MapSeries& series = mapdraw::mapSeries(failedIndex);
  const std::optional<int> level = levelForTraveller(s, fix);
  if (!series.containsFix(*failed, fix)) {
    thread.failedView.reset();
    if (level && *level != failedIndex) return requestDrawingAround(thread, *level, traveller);
    const mapdraw::NextView next = series.viewOnFix(*failed, fix, s.viewWidthPels, s.viewHeightPels);
    return requestDrawing(thread, *failed, next, traveller);
  }
  const bool mapShown = thread.display.shownMap == 1;
  if (level && *level != failedIndex) {
    thread.failedView.reset();
    if (mapShown && *level == s.shownResolutionIndex) return false;
    return requestDrawingAround(thread, *level, traveller);
  }
  if (mapShown && failedIndex != s.shownResolutionIndex) {
    thread.failedView.reset();
    return false;
  }
  insideFailedView = true;
  return false;
}

}  // namespace

void travelDisplayStep(PositionThreadState& thread, const Fix& traveller) {
  mapdraw::DrawingService& s = thread.parts.service;
  PositionDisplay& display = thread.display;
  if (publishFinishedDrawing(thread, traveller)) return;
  const mapdraw::FixPosition fix{traveller.latitude, traveller.longitude, convertFixToUtm(s, traveller)};
  takeFailedDrawing(thread);
  bool insideFailedView = false;
  if (followAfterFailure(thread, traveller, fix, insideFailedView)) return;
  if (s.mapDrawState == MapDrawRequested || display.shownMap != 1) return;

  // Only this thread publishes, so the snapshot stays the shown view throughout the step.
  const SharedMapView shown = shownViewSnapshot(thread.parts.shown);
  const mapdraw::MapSeries& series = mapdraw::mapSeries(shown->resolutionIndex);
  if (series.centreFollowsFix) mapdraw::centreViewOn(s, traveller.latitude, traveller.longitude);
  if (s.mapDrawState == MapDrawIdle && !insideFailedView) {
    if (const std::optional<mapdraw::NextView> next = series.edgeTest(*shown, fix, s.viewWidthPels, s.viewHeightPels)) {
      // Shown at another level than the chosen one, for want of maps: back to the chosen level
      // once the drives have maps of it around the traveller.
      const int chosen = s.selectedResolution - 1;
      if (chosen != shown->resolutionIndex &&
          mapdraw::levelHasMaps(s, chosen, traveller.latitude, traveller.longitude)) {
        requestDrawingAround(thread, chosen, traveller);
      } else {
        requestDrawing(thread, *shown, *next, traveller);
      }
    }
  }
  if (s.mapDrawState == MapDrawRequested) return;

  const platform::Point p = series.fixToPel(*shown, fix);
  moveShownMarker(thread.parts.shown, p.x, p.y);
  if (display.shownMap != 0 && MarkerLimits::onMap(*shown, p)) {
    if (display.markerAwaited) {
      placeFirstMarker(display, p, MarkerLimits::of(*shown));
    } else {
      placeMarker(display, p, MarkerLimits::of(*shown));
    }
  }
  if (display.markerAwaited) {
    display.markerAwaited = false;
    countShownPublication(thread.parts.shown);
  }
}

CycleEnd positionCycle(PositionThreadState& thread) {
  GpsLink& link = thread.parts.link;
  Journey& journey = thread.parts.journey;
  const TourProgress& tourProgress = thread.parts.tour;
  thread.fixTime = thread.sentence.seconds + thread.sentence.hundredths / 100.0;
  // When the buffer cannot be claimed in time, the copy keeps the previous cycle's text.
  takeOverSentence(link, thread.sentence);

  // Only this thread records fixes: the last one stays what it reads here throughout the cycle.
  const Fix previous = lastFix(journey);
  const NmeaFix read =
      parseNmea(std::string_view(thread.sentence.text.data(), SENTENCE_TEXT_SIZE), link.nmeaVersion, previous.speed);
  // A block is read in the cycle that takes it over, never again: a receiver that falls silent or
  // goes away leaves no stale position to be traced or followed as current (the read-out keeps
  // the last one, and says when it grows old). Simulation plays on any block with a position
  // sentence, whatever its fields say (a receiver indoors has none), at the pace of the cycle.
  const bool simulationOn = journey.simulationOn != 0;
  const bool sentenceRead = simulationOn || thread.sentence.newBlock;
  if (!sentenceRead || !read.positionSentence) {
    showWhenFixGrowsOld(thread);
    return CycleEnd::Pause;
  }
  // The fix as read: a position sentence without a position (a receiver indoors) reads as 0.0, at
  // the speed held.
  Fix fix = read.sentenceFound ? read.fix : Fix{.speed = previous.speed};
  keepQualityNotTold(fix, previous);

  // A simulation that starts (again) plays its file from its first record.
  if (simulationOn && !thread.simulationWasOn) thread.playback = SimulationPlayback{};
  thread.simulationWasOn = simulationOn;
  bool played = false;
  if (simulationOn) {
    std::lock_guard lock(journey.fileMutex);
    switch (takeSimulationRecord(journey.simulationFile, thread.playback)) {
      case SimulationResult::RecordTaken:
        // A record has no minutes: those of the last fix read from the receiver stay.
        fix = Fix{.latitude = thread.playback.fixLatitude,
                  .longitude = thread.playback.fixLongitude,
                  .latitudeMinutes = previous.latitudeMinutes,
                  .longitudeMinutes = previous.longitudeMinutes,
                  .speed = thread.playback.fixSpeed};
        played = true;
        break;
      case SimulationResult::RecordUnreadable:
        return CycleEnd::NoPause;
      case SimulationResult::SimulationEnded:
        journey.simulationOn = 0;
        thread.simulationWasOn = false;
        break;
    }
  }
  // A block of a simulation's pace that is not new gives nothing once the simulation has ended.
  if (!played && !thread.sentence.newBlock) {
    showWhenFixGrowsOld(thread);
    return CycleEnd::Pause;
  }

  // Every position sentence read is traced, a fix of 0.0 too: the trace is the receiver's record.
  if (journey.traceOn != 0) {
    bool written = true;
    {
      std::lock_guard lock(journey.fileMutex);
      if (journey.traceFile.isOpen())
        written = writeTraceRecord(journey.traceFile, fix.latitude, fix.longitude, fix.speed, thread.fixTime);
    }
    // Told once for a stretch of failed records, not at every cycle; the box is shown outside the
    // lock, as Trace off waits for it.
    if (!written && !thread.traceWriteFailed)
      platform::messageBox(TRACE_NOT_WRITTEN_TEXT, TRACE_NOT_WRITTEN_TITLE, platform::MB_ERROR_STYLE);
    thread.traceWriteFailed = !written;
  }

  if (!played && !read.sentenceFound) {
    // Empty fields are no position at all: the cycle pauses as for a block without one.
    showWhenFixGrowsOld(thread);
    return CycleEnd::Pause;
  }
  if (!fix.hasPosition()) return CycleEnd::NoPause;
  fix.receivedMs = monotonicMs();
  recordFix(journey, fix);
  thread.oldFixShown = false;

  const int tour = tourProgress.tourState;
  if (tour != TourAtSite) thread.display.ring.store(fix.latitude, fix.longitude);

  const bool travel = tourProgress.collection == CollectionTravel;
  if (tour < TourAtSite) {
    if (travel) {
      travelDisplayStep(thread, fix);
      return CycleEnd::Pause;
    }
    if (thread.tourSteps.pictureMapStep) thread.tourSteps.pictureMapStep(fix);
  }
  if (!travel && thread.tourSteps.siteStateStep) thread.tourSteps.siteStateStep(fix);
  return CycleEnd::Pause;
}

void pauseCycle(PositionThreadState& thread, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(ms, 0));
  for (;;) {
    const unsigned reasons = platform::pauseUntil(deadline);
    if (reasons == 0) return;
    if ((reasons & POSITION_WAKE_DRAWING_ENDED) != 0) answerEndedDrawing(thread);
    // A new block starts the next cycle at once; a simulation is paced by the pause alone, one
    // record a cycle, so blocks do not hurry it.
    if ((reasons & POSITION_WAKE_BLOCK_HANDED_OVER) != 0 && thread.parts.journey.simulationOn == 0) return;
  }
}

void answerEndedDrawing(PositionThreadState& thread) {
  const TourProgress& tour = thread.parts.tour;
  if (tour.collection != CollectionTravel || tour.tourState >= TourAtSite) return;
  takeFailedDrawing(thread);
  // Shown with the traveller's last position, however old: a receiver gone quiet must not keep
  // a new map from the screen. Without any position yet the map is shown without a marker.
  publishFinishedDrawing(thread, lastFix(thread.parts.journey));
}

void positionThread(const PositionParts& parts, platform::WindowHandle mainClient) {
  PositionThreadState thread(parts);
  setUpPositionThread(thread, mainClient);
  for (;;) {
    // Wakes that came before this cycle takes the buffer are answered here: a drawing that ended
    // meanwhile first, then the block by the cycle itself.
    platform::pauseUntil(std::chrono::steady_clock::now());
    answerEndedDrawing(thread);
    const CycleEnd end = positionCycle(thread);
    pauseCycle(thread, end == CycleEnd::Pause ? parts.journey.cyclePause.load() : NO_PAUSE_BREATHER_MS);
    // The thread has no message queue of its own to drain on this platform.
    if (parts.tour.tourState == TourIdle || platform::stopRequested()) return;
  }
}

void startPositionThread(const PositionParts& parts, platform::WindowHandle mainClient) {
  parts.tour.positionThread.start([parts, mainClient] { positionThread(parts, mainClient); },
                                  platform::PriorityClass::NoChange, POSITION_THREAD_PRIORITY_DELTA);
}

void stopPositionThread(TourProgress& tour) { tour.positionThread.stopAndJoin(); }

}  // namespace gps
