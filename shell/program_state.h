#pragma once
// The one record of shared state. Every thread reads and writes it; scalar fields that more than
// one thread touches are atomics, and the surfaces that publication swaps sit behind surfaceMutex.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "geodesy/utm.h"
#include "gps/trace.h"
#include "mapdata/catalogue.h"
#include "mapdata/place_record.h"
#include "platform/files.h"
#include "platform/gps_source.h"
#include "platform/threads.h"

namespace platform {
class Surface;
struct Window;
}  // namespace platform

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
// Why the position thread's pause ends early: a drawing finished and waits to be published, or
// the serial reader handed over a block.
inline constexpr unsigned POSITION_WAKE_DRAWING_FINISHED = 1;
inline constexpr unsigned POSITION_WAKE_BLOCK_HANDED_OVER = 2;

inline constexpr std::array<int, 6> resolutionExtent = {2000000, 450000, 260000, 1200000, 550000, 250000};

using SharedSurface = std::shared_ptr<platform::Surface>;

struct ProgramState {
  ProgramState();

  // Mode, commands and flags.
  std::atomic<int> tourState{TourIdle};
  std::atomic<int> collection{CollectionTravel};
  std::atomic<int> selectedResolution{4};
  std::atomic<int> shownResolutionIndex{1};
  std::atomic<int> drawResolutionIndex{0};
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
  // What playback keeps between cycles (the last record taken); reset whenever the file is opened.
  gps::SimulationPlayback simulationPlayback;
  std::atomic<int> cyclePause{1000};
  std::array<std::atomic<int>, 3> mapScaleOrder;
  std::atomic<int> fastDraw{0};
  std::atomic<int> contourOn{0};
  std::atomic<int> waypointOn{0};
  std::atomic<int> dataPanelOn{0};
  std::array<std::atomic<int>, PLACE_CATEGORIES> placeCategoryOn;
  std::atomic<int> mapWindowOpen{0};
  std::atomic<int> mainViewMode{4};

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
  std::atomic<int> mapDrawState{MapDrawRequested};
  std::atomic<int> mapDrawStopRequest{0};
  // Set while the drawing thread shows a message box: a requester waiting for the thread closes
  // the box instead of waiting on it.
  std::atomic<int> mapDrawMessageShown{0};
  // Held by every requester of a drawing (window thread, position thread) from the stop of the
  // old drawing thread to the start of the new one.
  std::mutex mapDrawRequestMutex;

  // GPS hand-over, guarded by gpsEventSem; the fix.
  platform::EventSemaphore gpsEventSem;
  std::atomic<bool> gpsEventSemOpen{false};
  std::array<char, SENTENCE_BUFFER_SIZE + 1> sentenceBuffer{};
  std::array<std::uint8_t, 4> handoffTime{};  // minutes, hours, hundredths, seconds
  bool sentenceNew = false;                     // a block handed over and not yet taken
  std::atomic<double> fixLatitude{0.0};
  std::atomic<double> fixLongitude{0.0};
  std::atomic<double> fixLatitudeMinutes{0.0};
  std::atomic<double> fixLongitudeMinutes{0.0};
  std::atomic<double> fixSpeed{0.0};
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

  // Map views: micro-degrees for the 2000K levels, centimetres of UTM for the 100K levels.
  std::atomic<int> viewWidthPels{0};
  std::atomic<int> viewHeightPels{0};
  std::atomic<double> centreLatitudeMicro{39937720.0};
  std::atomic<double> centreLongitudeMicro{-77104320.0};
  std::atomic<double> drawExtentX{0.0}, drawExtentY{0.0}, drawOriginX{0.0}, drawOriginY{0.0};
  std::atomic<double> drawScaleX{0.0}, drawScaleY{0.0}, drawAspect{0.0};
  std::atomic<double> centreNorthingCm{0.0}, centreEastingCm{0.0}, centreNorthingCm2{0.0}, centreEastingCm2{0.0};
  std::atomic<int> utmZone{0}, utmZone2{0}, drawZone{0};
  std::atomic<double> leadOffsetX{0.0}, leadOffsetY{0.0};
  std::atomic<double> shownExtentX{0.0}, shownExtentY{40000.0}, shownOriginX{-78250000.0}, shownOriginY{37300000.0};
  std::atomic<double> shownScaleX{0.0}, shownScaleY{0.0}, shownAspect{0.0};
  std::atomic<int> shownZone{0};
  std::atomic<double> drawZoneOriginX{0.0}, drawZone2OriginX{0.0}, drawPivotX{0.0}, drawPivotY{0.0};
  std::atomic<double> drawRotationCos{0.0}, drawRotationSin{0.0};
  std::atomic<double> shownRotationCos{0.0}, shownRotationSin{0.0};

  // Conversion fields: whichever thread converts overwrites them; a caller reads them right
  // after its own conversion.
  std::atomic<double> geoInLatitude{0.0}, geoInLongitude{0.0};
  std::atomic<double> utmOutNorthing{0.0}, utmOutEasting{0.0}, utmOutNorthing2{0.0}, utmOutEasting2{0.0};
  std::atomic<int> utmOutZone{0}, utmOutZone2{0};
  std::atomic<double> utmInNorthing{0.0}, utmInEasting{0.0}, geoOutLatitude{0.0}, geoOutLongitude{0.0};

  // The map catalogue and the 2000K and 100K path templates: loaded by GPS start, read by the
  // drawing thread, which is joined before a new load.
  mapdata::MapCatalogue catalogue;

  // The noted places of the places file: loaded and added to by the window thread, read by the
  // drawing thread for the waypoints. Both hold placesMutex for the table and its count.
  std::mutex placesMutex;
  std::array<mapdata::PlaceRecord, mapdata::MAX_PLACES> places{};
  std::atomic<int> placeCount{0};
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

// Geographic (degrees) to UTM through the shared conversion fields (geoIn..., utmOut...), as
// every converting thread does; returns the result too. The map window overview and a redraw
// from a 100K map to an overview take the last result as the traveller's position.
geodesy::UtmResult convertToUtm(ProgramState& s, double latitude, double longitude);
