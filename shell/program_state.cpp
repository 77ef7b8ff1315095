#include "shell/program_state.h"

#include "mapdraw/workspace.h"

ProgramState::ProgramState() : drawingWorkspace(std::make_unique<mapdraw::DrawingWorkspace>()) {
  mapScaleOrder[0] = 3;
  mapScaleOrder[1] = 2;
  mapScaleOrder[2] = 1;
  for (auto& on : placeCategoryOn) on = 1;
  MapView firstShown;
  firstShown.extentY = 40000.0;
  firstShown.originY = 37300000.0;
  firstShown.originX = -78250000.0;
  shownView = std::make_shared<const MapView>(firstShown);
}

ProgramState::~ProgramState() = default;

SharedMapView shownViewSnapshot(const ProgramState& s) {
  std::lock_guard lock(s.surfaceMutex);
  return s.shownView;
}

SharedMapView requestedViewSnapshot(const ProgramState& s) {
  std::lock_guard lock(s.surfaceMutex);
  return s.requestedView;
}

ProgramState& programState() {
  static ProgramState state;
  return state;
}

namespace {

template <typename T>
void putBack(std::atomic<T>& field, const std::atomic<T>& start) {
  field = start.load();
}

template <typename T, std::size_t N>
void putBack(std::array<std::atomic<T>, N>& fields, const std::array<std::atomic<T>, N>& start) {
  for (std::size_t i = 0; i < N; ++i) fields[i] = start[i].load();
}

}  // namespace

void stopWorkers(ProgramState& s) {
  s.mapDrawStopRequest = 1;
  for (platform::Worker* w : {&s.serialThread, &s.positionThread, &s.siteMediaThread, &s.mapDrawThread}) {
    w->requestStop();
  }
  for (platform::Worker* w : {&s.serialThread, &s.positionThread, &s.siteMediaThread}) w->join();
  // The position thread starts drawings: one it started after the request above runs on a stop
  // of its own, so the drawing thread is asked again once nothing else can start it. A stop also
  // closes a box the drawing thread shows.
  s.mapDrawThread.stopAndJoin();
  s.commPort.reset();
}

void resetProgramState(ProgramState& s) {
  stopWorkers(s);
  // The start values are those of a record just made.
  const auto start = std::make_unique<ProgramState>();
  const ProgramState& f = *start;

  putBack(s.tourState, f.tourState);
  putBack(s.collection, f.collection);
  putBack(s.selectedResolution, f.selectedResolution);
  putBack(s.shownResolutionIndex, f.shownResolutionIndex);
  putBack(s.soundEnabled, f.soundEnabled);
  putBack(s.soundPlaying, f.soundPlaying);
  putBack(s.collectionMapShown, f.collectionMapShown);
  putBack(s.traceOn, f.traceOn);
  putBack(s.simulationOn, f.simulationOn);
  {
    std::lock_guard lock(s.fileMutex);
    s.traceFile.close();
    s.simulationFile.close();
  }
  putBack(s.cyclePause, f.cyclePause);
  putBack(s.mapScaleOrder, f.mapScaleOrder);
  putBack(s.fastDraw, f.fastDraw);
  putBack(s.contourOn, f.contourOn);
  putBack(s.waypointOn, f.waypointOn);
  putBack(s.dataPanelOn, f.dataPanelOn);
  putBack(s.placeCategoryOn, f.placeCategoryOn);
  putBack(s.mapWindowOpen, f.mapWindowOpen);
  putBack(s.mainViewMode, f.mainViewMode);

  s.commPortName = f.commPortName;
  putBack(s.baudRate, f.baudRate);
  putBack(s.nmeaVersion, f.nmeaVersion);

  putBack(s.mapDrawState, f.mapDrawState);
  putBack(s.mapDrawStopRequest, f.mapDrawStopRequest);
  putBack(s.mapDrawMessageShown, f.mapDrawMessageShown);
  putBack(s.mapPublications, f.mapPublications);
  {
    std::lock_guard lock(s.drawingFailuresMutex);
    s.drawingFailuresTold.clear();
  }

  // A claim left by a stopped thread would hold the next hand-over.
  s.gpsEventSem.release();
  putBack(s.gpsEventSemOpen, f.gpsEventSemOpen);
  s.sentenceBuffer = f.sentenceBuffer;
  s.handoffTime = f.handoffTime;
  s.sentenceNew = f.sentenceNew;
  putBack(s.fixLatitude, f.fixLatitude);
  putBack(s.fixLongitude, f.fixLongitude);
  putBack(s.fixLatitudeMinutes, f.fixLatitudeMinutes);
  putBack(s.fixLongitudeMinutes, f.fixLongitudeMinutes);
  putBack(s.fixSpeed, f.fixSpeed);
  putBack(s.fixReceivedMs, f.fixReceivedMs);
  putBack(s.lastFixLatitude, f.lastFixLatitude);
  putBack(s.lastFixLongitude, f.lastFixLongitude);

  s.mainFrameWindow = f.mainFrameWindow;
  s.mainClientWindow = f.mainClientWindow;
  putBack(s.mapFrameWindow, f.mapFrameWindow);
  putBack(s.mapClientWindow, f.mapClientWindow);
  s.mapWindowBlt = f.mapWindowBlt;
  {
    std::lock_guard lock(s.surfaceMutex);
    s.drawPs.reset();
    s.shownPs.reset();
    s.mapWindowPs.reset();
    s.dataPs.reset();
  }
  putBack(s.viewScrollX, f.viewScrollX);
  putBack(s.viewScrollY, f.viewScrollY);
  putBack(s.positionPelX, f.positionPelX);
  putBack(s.positionPelY, f.positionPelY);

  putBack(s.viewWidthPels, f.viewWidthPels);
  putBack(s.viewHeightPels, f.viewHeightPels);
  putBack(s.centreLatitudeMicro, f.centreLatitudeMicro);
  putBack(s.centreLongitudeMicro, f.centreLongitudeMicro);
  {
    std::lock_guard lock(s.surfaceMutex);
    s.requestedView = f.requestedView;
    s.drawnView = f.drawnView;
    s.shownView = f.shownView;
  }

  recordLatestPosition(s, latestPosition(f));

  s.catalogue = f.catalogue;
  // The drawing thread is joined: a fresh workspace, with empty tables, for the next drawing.
  s.drawingWorkspace = std::move(start->drawingWorkspace);
  {
    std::lock_guard lock(s.placesMutex);
    s.places = f.places;
  }
  putBack(s.placeIndex, f.placeIndex);
  putBack(s.placeDialogBusy, f.placeDialogBusy);
  putBack(s.clickLatitude, f.clickLatitude);
  putBack(s.clickLongitude, f.clickLongitude);

  putBack(s.mediaCount, f.mediaCount);
  putBack(s.mediaNext, f.mediaNext);
  putBack(s.mediaItems, f.mediaItems);
}

void recordLatestPosition(ProgramState& s, const geodesy::UtmPosition& position) {
  std::lock_guard lock(s.latestPositionMutex);
  s.latestPositionUtm = position;
}

geodesy::UtmPosition latestPosition(const ProgramState& s) {
  std::lock_guard lock(s.latestPositionMutex);
  return s.latestPositionUtm;
}
