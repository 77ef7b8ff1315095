#include "shell/gps_mode.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <system_error>

#include "gps/comm_port.h"
#include "gps/places_file.h"
#include "gps/tour_config.h"
#include "gps/position_thread.h"
#include "gps/serial_reader.h"
#include "mapdraw/draw_thread.h"
#include "media/mci.h"
#include "platform/files.h"
#include "platform/media.h"
#include "platform/message_box.h"
#include "platform/profile.h"
#include "shell/comm_setup_dialog.h"
#include "shell/map_view.h"
#include "shell/program_state.h"

namespace {

// The semaphore is claimed briefly before it is closed, so that no hand-over is cut in half.
constexpr int SEMAPHORE_CLOSE_WAIT_MS = 10;

// Six decimals (about 10 cm), with a point whatever the user's locale.
std::string degreesText(double degrees) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, degrees, std::chars_format::fixed, 6);
  return std::string(text, result.ptr);
}

// The whole text as degrees within -limit..limit, and not 0.0 (no fix); nothing otherwise.
std::optional<double> degreesOf(const std::string& text, double limit) {
  double value = 0.0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc{} || result.ptr != text.data() + text.size()) return std::nullopt;
  if (!(value >= -limit && value <= limit) || value == 0.0) return std::nullopt;
  return value;
}

// The message of a tour collection that is on no drive.
std::string tourNotFoundText(Collection chosen, Collection kept, const gps::TourSearch& search) {
  const std::string name = collectionName(chosen);
  std::string text = "The " + name + " tour is not on the drives.\n";
  if (search.looks.empty()) {
    text += std::string("Its picture maps are looked for in ") + gps::MAPS_FILE_ON_DRIVE +
            " on the drives C: to S:, and none is set up (README, \"Settings\").\n";
  } else {
    text += "Its picture maps were looked for in:\n";
    for (const gps::TourFileLook& look : search.looks) {
      text += static_cast<char>(std::toupper(platform::driveLetter(look.drive)));
      text += ": " + look.path + ": ";
      switch (look.finding) {
        case gps::TourFileFinding::NotThere: text += "not there"; break;
        case gps::TourFileFinding::Unreadable: text += "cannot be read"; break;
        case gps::TourFileFinding::NoMapsOfCollection: text += "no " + name + " maps in it"; break;
        case gps::TourFileFinding::HoldsTheTour: text += "holds them"; break;
      }
      text += '\n';
    }
  }
  return text + "The collection stays " + collectionName(kept) + "; Map / Collection / Travel shows the moving map.";
}

void closeSound(ProgramState& s) {
  platform::mciSendString(CLOSE_SOUND_COMMAND, nullptr);
  s.soundPlaying = 0;
}

}  // namespace

void gpsStart(ProgramState& s) {
  TourState expected = TourIdle;
  if (!s.tourState.compare_exchange_strong(expected, TourTracking)) return;

  if (const gps::PortOpening opening = gps::openCommPort(s); !opening) {
    platform::messageBox(gps::portOpenFailedText(opening, s.baudRate), gps::PORT_OPEN_FAILED_TITLE,
                         platform::MB_ERROR_STYLE);
    return;
  }
  s.gpsEventSemOpen = true;
  // Every failure of a drawing is told again in this run.
  mapdraw::forgetDrawingFailures(s);
  // A block left from an earlier run gives no fix in this one.
  s.sentenceNew = false;

  platform::GpsSource* port = s.commPort.get();
  s.serialThread.start([&s, port] { gps::serialReaderThread(s, s, *port); }, platform::PriorityClass::TimeCritical, 0);
  platform::WindowHandle client = s.mainClientWindow;
  gps::startPositionThread(s, client);

  if (s.collection != CollectionTravel) return;
  // The first map's level depends on the maps on the drives: the catalogue is loaded first.
  const bool catalogueFound = findAndLoadMapCatalogue(s);
  const MapView view = setUpMapViewAtGpsStart(s);
  if (!catalogueFound) return;
  gps::loadPlaces(s);
  s.mainViewMode = MainViewFollow;
  s.viewScrollX = 0;
  s.viewScrollY = 0;
  mapdraw::DrawingRequest request;
  request.ownerWindow = client;
  request.priority = platform::PriorityClass::IdleTime;
  request.setUpView = [view] { return view; };
  mapdraw::requestDrawing(s, request);
}

void StopAllActivity(ProgramState& s) {
  s.mapDrawStopRequest = 1;
  s.mapDrawState = MapDrawRequested;

  // Every worker is asked first and joined after, so that they stop side by side.
  s.serialThread.requestStop();
  s.positionThread.requestStop();
  s.siteMediaThread.requestStop();
  mapdraw::stopMapDrawThread(s, true);
  s.serialThread.join();
  s.positionThread.join();
  s.siteMediaThread.join();
  // The position thread may have started a drawing in its last cycle, after the stop above.
  mapdraw::stopMapDrawThread(s, true);
  s.mapDrawState = MapDrawRequested;

  if (s.gpsEventSemOpen) {
    if (s.gpsEventSem.claim(SEMAPHORE_CLOSE_WAIT_MS)) s.gpsEventSem.release();
    s.gpsEventSemOpen = false;
  }
  // The port is closed only once the reader that reads it has ended.
  s.commPort.reset();
  closeSound(s);

  if (s.tourState != TourIdle) {
    s.tourState = TourIdle;
    gpsStart(s);
  } else {
    closeMapWindow(s);
  }
}

void resetCommand(ProgramState& s) {
  s.tourState = TourIdle;
  StopAllActivity(s);
  keepLastFix(s);
}

void keepLastFix(ProgramState& s) {
  const Fix fix = gps::lastFix(s);
  if (!fix.hasPosition()) return;
  platform::profileWriteString(COMM_PROFILE_APPLICATION, LAST_LATITUDE_KEY, degreesText(fix.latitude));
  platform::profileWriteString(COMM_PROFILE_APPLICATION, LAST_LONGITUDE_KEY, degreesText(fix.longitude));
}

void startAtLastFix(ProgramState& s) {
  const std::string latitudeText = platform::profileQueryString(COMM_PROFILE_APPLICATION, LAST_LATITUDE_KEY, "");
  const std::string longitudeText = platform::profileQueryString(COMM_PROFILE_APPLICATION, LAST_LONGITUDE_KEY, "");
  if (latitudeText.empty() && longitudeText.empty()) return;
  const std::optional<double> latitude = degreesOf(latitudeText, 90.0);
  const std::optional<double> longitude = degreesOf(longitudeText, 180.0);
  if (!latitude || !longitude) {
    std::fprintf(stderr, "profile: [%s] %s=%s %s=%s is no position; GPS mode starts at the usual view\n",
                 COMM_PROFILE_APPLICATION, LAST_LATITUDE_KEY, latitudeText.c_str(), LAST_LONGITUDE_KEY,
                 longitudeText.c_str());
    return;
  }
  mapdraw::centreViewOn(s, *latitude, *longitude);
}

const char* collectionName(Collection collection) {
  switch (collection) {
    case CollectionTravel: return "Travel";
    case CollectionGettysburg: return "Gettysburg";
    case CollectionAntietam: return "Antietam";
    case CollectionVirginia: return "Virginia";
    case CollectionParks: return "Parks";
  }
  return "?";
}

void collectionCommand(ProgramState& s, Collection collection) {
  if (collection != CollectionTravel) {
    const gps::TourSearch search = gps::findTour(collection);
    if (search.drive == 0) {
      platform::messageBox(tourNotFoundText(collection, s.collection, search), TOUR_NOT_FOUND_TITLE,
                           platform::MB_INFORMATION_STYLE);
      return;
    }
    platform::setCurrentDrive(search.drive);
  }
  s.collection = collection;
  if (s.tourState != TourIdle) StopAllActivity(s);
}

void soundOffCommand(ProgramState& s) {
  s.soundEnabled = 0;
  closeSound(s);
}
