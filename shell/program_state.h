#pragma once
// The one record of shared state. Every thread reads and writes it; scalar fields that more than
// one thread touches are atomics, and the surfaces that publication swaps sit behind surfaceMutex.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "geodesy/utm.h"
#include "mapdata/catalogue.h"
#include "mapdata/place_record.h"
#include "platform/files.h"
#include "platform/gps_source.h"
#include "platform/threads.h"

namespace platform {
class Surface;
struct Window;
}  // namespace platform
namespace mapdraw {
struct DrawingWorkspace;
}  // namespace mapdraw

enum TourState : int {
  TourIdle = 0,
  TourTracking = 1,
  TourInSiteArea = 2,
  TourApproaching = 3,
  TourNearSite = 4,
  TourArriving = 5,
  TourAtSite = 6,
  TourLeaving = 7,
};

enum Collection : int { CollectionTravel = 1, CollectionGettysburg = 2, CollectionAntietam = 3, CollectionVirginia = 4, CollectionParks = 5 };

// What the main window shows: the shown surface around the traveller, or a whole picture
// stretched to the window.
enum MainViewMode : int { MainViewFollow = 3, MainViewWholePicture = 4 };

enum MapDrawState : int {
  MapDrawIdle = 1,
  MapDrawRequested = 2,
  MapDrawDrawing = 3,
  MapDrawFinished = 4,
  MapDrawFailed = 5,
};

inline constexpr int SENTENCE_BUFFER_SIZE = 352;
inline constexpr int PLACE_CATEGORIES = 15;
// Items of a site's presentation.
inline constexpr int MEDIA_ITEMS_MAX = 20;
// View height by resolution index: micro-degrees of latitude (levels 1 to 3), centimetres of
// UTM northing (levels 4 to 6).
// Why the position thread's pause ends early: a drawing ended (finished and waiting to be
// published, or failed), or the serial reader handed over a block.
inline constexpr unsigned POSITION_WAKE_DRAWING_ENDED = 1;
inline constexpr unsigned POSITION_WAKE_BLOCK_HANDED_OVER = 2;

// Milliseconds of the monotonic clock, for ages of what the threads hand each other.
inline std::int64_t monotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A position older than this is no longer shown as the traveller's: the receiver has fallen quiet.
inline constexpr std::int64_t FIX_STALE_MS = 5000;

inline constexpr std::array<int, 6> resolutionExtent = {2000000, 450000, 260000, 1200000, 550000, 250000};

using SharedSurface = std::shared_ptr<platform::Surface>;

// A drawing failure the user has been told of: told once for its level and message, until a
// drawing of that level finishes.
struct ToldDrawingFailure {
  int resolutionIndex = 0;
  std::string text, title;
  bool operator==(const ToldDrawingFailure&) const = default;
};

// One map view: the piece of the earth a map bitmap covers, how its points become pels, and the
// bitmap. Micro-degrees for the overview levels (originX the EAST edge, scales in pels per
// degree), centimetres of UTM for the 100K levels (originX the west edge, pels per centimetre).
// A view once made is never changed: a new view is a new record.
struct MapView {
  int resolutionIndex = 0;
  double extentX = 0.0, extentY = 0.0, originX = 0.0, originY = 0.0;
  double scaleX = 0.0, scaleY = 0.0, aspect = 0.0;
  int zone = 0;  // the zone of the origin
  // 100K: the view's own UTM zone and the neighbour zone whose maps were matched to it, the view's
  // west edge in each (centimetres), and the turn of the neighbour's points about the pivot (pels).
  int utmZone = 0, utmZone2 = 0;
  double zoneOriginX = 0.0, zone2OriginX = 0.0, pivotX = 0.0, pivotY = 0.0;
  double rotationCos = 0.0, rotationSin = 0.0;
  // 100K: the centre the view was made around, centimetres of UTM in its own zone.
  double centreNorthingCm = 0.0, centreEastingCm = 0.0;
  SharedSurface surface;
};
using SharedMapView = std::shared_ptr<const MapView>;

struct ProgramState {
  ProgramState();
  ~ProgramState();

  // Mode, commands and flags.
  std::atomic<TourState> tourState{TourIdle};
  std::atomic<Collection> collection{CollectionTravel};
  std::atomic<int> selectedResolution{4};
  std::atomic<int> shownResolutionIndex{1};
  std::atomic<int> soundEnabled{1};
  std::atomic<int> soundPlaying{0};
  std::atomic<int> collectionMapShown{0};
  std::atomic<int> traceOn{0};
  std::atomic<int> simulationOn{0};
  // The trace and simulation files are opened and closed by the window thread and used by the
  // position thread: both hold fileMutex.
  std::mutex fileMutex;
  platform::File traceFile;
  platform::File simulationFile;
  std::atomic<int> cyclePause{1000};
  std::array<std::atomic<int>, 3> mapScaleOrder;
  std::atomic<int> fastDraw{0};
  std::atomic<int> contourOn{0};
  std::atomic<int> waypointOn{0};
  std::atomic<int> dataPanelOn{0};
  std::array<std::atomic<int>, PLACE_CATEGORIES> placeCategoryOn;
  std::atomic<int> mapWindowOpen{0};
  std::atomic<MainViewMode> mainViewMode{MainViewWholePicture};

  // Serial port; the settings are written only by the window thread.
  std::string commPortName = "COM3";
  std::atomic<unsigned> baudRate{9600};
  std::atomic<int> nmeaVersion{2};
  // The open port while the GPS mode runs, opened and closed by the window thread; the serial
  // reader thread reads from it, so it is closed only after that thread has been joined.
  std::unique_ptr<platform::GpsSource> commPort;

  // Worker threads: a Worker that was never started means no such thread was created.
  platform::Worker serialThread;
  platform::Worker positionThread;  // woken from its pause with the POSITION_WAKE_ reasons
  platform::Worker siteMediaThread;
  platform::Worker mapDrawThread;
  std::atomic<MapDrawState> mapDrawState{MapDrawRequested};
  std::atomic<int> mapDrawStopRequest{0};
  // Set while the drawing thread shows a message box: a requester waiting for the thread closes
  // the box instead of waiting on it.
  std::atomic<int> mapDrawMessageShown{0};
  // A requester stopping the drawing thread waits on this for the thread's end or its message box.
  std::mutex mapDrawWaitMutex;
  std::condition_variable mapDrawWaitCondition;
  // Runs of the drawing thread started and ended, guarded by mapDrawWaitMutex.
  int mapDrawRunsStarted = 0;
  int mapDrawRunsEnded = 0;
  // Counts the drawings published as the shown map with the traveller's marker (a map shown
  // before any position counts at its first marker): who waits for the next map compares it.
  std::atomic<unsigned> mapPublications{0};
  // Held by every requester of a drawing (window thread, position thread) from the stop of the
  // old drawing thread to the start of the new one.
  std::mutex mapDrawRequestMutex;
  // The failures of drawings told since the start of GPS mode, so that a drawing that fails the
  // same way again (the traveller still away from the maps) shows no box again.
  std::mutex drawingFailuresMutex;
  std::vector<ToldDrawingFailure> drawingFailuresTold;  // guarded by drawingFailuresMutex

  // GPS hand-over, guarded by gpsEventSem; the fix.
  platform::EventSemaphore gpsEventSem;
  std::atomic<bool> gpsEventSemOpen{false};
  std::array<char, SENTENCE_BUFFER_SIZE + 1> sentenceBuffer{};
  std::array<std::uint8_t, 4> handoffTime{};  // minutes, hours, hundredths, seconds
  bool sentenceNew = false;                     // a block handed over and not yet taken
  // The traveller's last position, as the read-out shows it: kept until a new one comes.
  std::atomic<double> fixLatitude{0.0};
  std::atomic<double> fixLongitude{0.0};
  std::atomic<double> fixLatitudeMinutes{0.0};
  std::atomic<double> fixLongitudeMinutes{0.0};
  std::atomic<double> fixSpeed{0.0};
  // When that position came, in milliseconds of monotonicMs(); 0
  // before the first. The read-out says the position is old once it is FIX_STALE_MS old.
  std::atomic<std::int64_t> fixReceivedMs{0};
  // The last fix that was not 0.0, kept in the profile so that the next run starts there.
  std::atomic<double> lastFixLatitude{0.0};
  std::atomic<double> lastFixLongitude{0.0};

  // Windows (owned by the window layer) and surfaces. The map window is opened and closed by the
  // window thread while the drawing and position threads look at it.
  platform::Window* mainFrameWindow = nullptr;
  platform::Window* mainClientWindow = nullptr;
  std::atomic<platform::Window*> mapFrameWindow{nullptr};
  std::atomic<platform::Window*> mapClientWindow{nullptr};
  static constexpr int mapWindowWidth = 240;
  static constexpr int mapWindowHeight = 192;
  std::array<std::array<int, 2>, 3> mapWindowBlt{{{0, 0}, {240, 192}, {392, 288}}};
  // Guards the surface pointers below: publication swaps them while the window thread paints.
  mutable std::mutex surfaceMutex;
  SharedSurface drawPs;
  SharedSurface shownPs;
  SharedSurface mapWindowPs;
  SharedSurface dataPs;
  std::atomic<int> viewScrollX{0};
  std::atomic<int> viewScrollY{0};
  std::atomic<int> positionPelX{0};
  std::atomic<int> positionPelY{0};

  // The map views are MapView records (see mapdraw/map_series.h for their units). The view centre
  // of the next drawing, and the size of the view in pels.
  std::atomic<int> viewWidthPels{0};
  std::atomic<int> viewHeightPels{0};
  std::atomic<double> centreLatitudeMicro{39937720.0};
  std::atomic<double> centreLongitudeMicro{-77104320.0};
  // The view of the drawing requested last (its surface is drawPs), the view of the finished
  // drawing, made whole by the drawing thread when it finishes, and the view of the published
  // map: each replaced as one record under surfaceMutex, the shown view together with shownPs.
  // Readers take one snapshot and use only it. The requested view is null until the first
  // request; the shown view starts as an overview south-west of the first centre.
  SharedMapView requestedView;
  SharedMapView drawnView;
  SharedMapView shownView;

  // The traveller's latest position in UTM, as the position thread last converted his fix (zone
  // 0 until it has): the map window overview and a redraw from a 100K map to an overview centre
  // on it. Only the position thread writes it (render_map, which has no receiver, gives its own).
  mutable std::mutex latestPositionMutex;
  geodesy::UtmPosition latestPositionUtm;  // guarded by latestPositionMutex

  // The map catalogue and the 2000K and 100K path templates: loaded by GPS start, read by the
  // drawing thread, which is joined before a new load.
  mapdata::MapCatalogue catalogue;

  // The tables, readers and scratch of the drawing thread (mapdraw/workspace.h), on the heap for
  // their size. Only the drawing thread (or runDrawingStep in tests and tools) uses them, handed
  // to the layers through their context; they live across drawings.
  std::unique_ptr<mapdraw::DrawingWorkspace> drawingWorkspace;

  // Every noted place of the places file, in the file's order: loaded and added to by the window
  // thread, read by the drawing thread for the waypoints. Both hold placesMutex.
  std::mutex placesMutex;
  std::vector<mapdata::PlaceRecord> places;
  // The map click: the record of the current dialog, a dialog pending, the clicked position.
  std::atomic<int> placeIndex{0};
  std::atomic<int> placeDialogBusy{0};
  std::atomic<double> clickLatitude{0.0};
  std::atomic<double> clickLongitude{0.0};

  // The presentation list of the current site: written by the position thread when it chooses a
  // site (TourInSiteArea), read by the site media thread during the visit (TourAtSite).
  std::atomic<int> mediaCount{0};
  std::atomic<int> mediaNext{0};
  std::array<std::atomic<int>, MEDIA_ITEMS_MAX> mediaItems{};
};

// The single instance, for the life of the process.
ProgramState& programState();

// The traveller's last position is old (or there is none yet) at the monotonic time nowMs.
inline bool fixIsOld(const ProgramState& s, std::int64_t nowMs) {
  const std::int64_t received = s.fixReceivedMs;
  return received == 0 || nowMs - received >= FIX_STALE_MS;
}

// The published map's view, one snapshot, never null.
SharedMapView shownViewSnapshot(const ProgramState& s);
// The view of the drawing requested last, one snapshot; null before the first request.
SharedMapView requestedViewSnapshot(const ProgramState& s);

// The traveller's latest position: recorded by the position thread for every fix it converts,
// taken whole by its readers.
void recordLatestPosition(ProgramState& s, const geodesy::UtmPosition& position);
geodesy::UtmPosition latestPosition(const ProgramState& s);
// Asks the reader, position, site media and drawing threads to stop and joins them (a drawing
// thread showing a box is asked again until it ends), then closes the port they read.
void stopWorkers(ProgramState& s);
// Stops the workers, then puts every field back to its start value: the files closed, the
// surfaces and catalogue dropped, the windows forgotten (the window layer owns them). For a
// run of the program that follows another in the same process, as tests make.
void resetProgramState(ProgramState& s);
