/*
 * Handles clicks on the Travel map that show or capture places, and the place and category
 * dialogs. A click is turned into a position from one snapshot of the shown view and matched
 * against the places table. A match opens the display dialog and no match opens the capture
 * dialog, with placeDialogBusy keeping further clicks out while one is open. A capture is appended
 * to the current drive's places file before it joins the table, which is shared with other threads
 * under placesMutex. The display dialog shows a place by its index and writes back only its
 * description.
 */
#include "shell/places_dialogs.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "geodesy/utm.h"
#include "gps/places_file.h"
#include "mapdata/place_record.h"
#include "media/mci.h"
#include "platform/files.h"
#include "platform/media.h"
#include "platform/message_box.h"
#include "resources/dialogs.h"
#include "mapdraw/draw_thread.h"
#include "mapdraw/map_series.h"
#include "shell/commands.h"
#include "shell/program_state.h"

namespace {

// Where the note was meant to go: the host file, or the tour folder of an absent drive.
std::string shownPlacesFile(const std::optional<platform::TravellerFile>& file) {
  // With a file, the message names its kept path; without one, it names the tour folder of the
  // current drive.
  if (file) return file->kept.string();
  std::string where(1, static_cast<char>(std::toupper(platform::driveLetter(platform::currentDrive()))));
  return where + ":\\100k\\zodizudo\\" + std::string(platform::PLACES_FILE);
}

void tellNotWritten(const char* text, const char* hint, const std::optional<platform::TravellerFile>& file,
                    int dialogId) {
  // The title is that of the dialog the failure came from.
  platform::messageBox(text + shownPlacesFile(file) + hint, dialogTemplate(dialogId)->title, platform::MB_ERROR_STYLE);
}

// The kept places file, made ready for writing (the drive's notes carried into the data folder
// first), or nothing when it cannot be.
bool placesFileToWrite(const std::optional<platform::TravellerFile>& file) {
  // False when there is no file or it cannot be made ready; nothing is written then.
  return file && platform::prepareToWrite(*file, platform::CarryOver::DriveContent);
}

// The note is a place of the table at once: a click on its spot finds it, and with Waypoint On
// the shown 100K map is drawn again with it. A drawing already under way draws its waypoints
// last, from the table as it is by then.
void showNewPlace(ProgramState& s, const mapdata::PlaceRecord& record) {
  {
    std::lock_guard lock(s.placesMutex);
    // The table is read by other threads, so it is changed only under placesMutex.
    s.places.push_back(record);
  }
  // A redraw is wanted only with waypoints on, a tour that is not idle, and the Travel collection.
  if (s.waypointOn != 1 || s.tourState == TourIdle || s.collection != CollectionTravel) return;
  const SharedMapView shown = shownViewSnapshot(s);
  // With no shown view, or a series whose places are not clicked, the table change alone is
  // enough.
  if (!shown || !mapdraw::mapSeries(shown->resolutionIndex).placesByClick) return;
  mapdraw::DrawingRequest request;
  request.ownerWindow = s.mainClientWindow;
  request.onlyWhenIdle = true;
  request.setUpView = [view = *shown] {
    MapView again = view;
    // The copy drops its surface, so the new drawing does not hold the surface being shown.
    again.surface.reset();
    return again;
  };
  mapdraw::requestDrawing(s, request);
}

mapdata::PlaceRecord placeAt(ProgramState& s, int index) {
  std::lock_guard lock(s.placesMutex);
  // An index outside the table, such as the count used for a new place, gives a default record.
  if (index < 0 || static_cast<std::size_t>(index) >= s.places.size()) return {};
  return s.places[static_cast<std::size_t>(index)];
}

}  // namespace

void handlePlaceClick(int x, int y) {
  ProgramState& s = programState();
  // One snapshot of the shown view: a publication meanwhile cannot mix two views in the click.
  const SharedMapView shown = shownViewSnapshot(s);
  const mapdraw::MapSeries& series = mapdraw::mapSeries(shown->resolutionIndex);
  const bool counts = s.collection == CollectionTravel && s.tourState == TourTracking &&
                      s.mapDrawState == MapDrawIdle && series.placesByClick && s.placeDialogBusy == 0;
  if (!counts) {
    // A click that does not count while leaving a site brings the tour back to tracking and closes
    // the site's sound.
    if (s.tourState == TourLeaving) {
      s.tourState = TourTracking;
      s.collectionMapShown = 0;
      platform::mciSendString(CLOSE_SOUND_COMMAND, nullptr);
      s.soundPlaying = 0;
    }
    return;
  }
  // Set before the dialog runs, so a click meanwhile fails the placeDialogBusy test.
  s.placeDialogBusy = 1;
  // The scroll offsets turn a window pel into a pel of the whole map bitmap.
  const geodesy::GeographicPosition g = series.pelToPosition(*shown, x + s.viewScrollX, y + s.viewScrollY);
  s.clickLatitude = g.latitude;
  s.clickLongitude = g.longitude;

  int match = -1;
  int count = 0;
  {
    std::lock_guard lock(s.placesMutex);
    count = static_cast<int>(s.places.size());
    for (int i = 0; i < count; ++i) {
      const mapdata::PlaceRecord& p = s.places[static_cast<std::size_t>(i)];
      // The first place in table order within both tolerances is the one shown.
      if (std::fabs(p.longitude - g.longitude) < PLACE_MATCH_LONGITUDE &&
          std::fabs(p.latitude - g.latitude) < PLACE_MATCH_LATITUDE) {
        match = i;
        break;
      }
    }
  }
  if (match >= 0) {
    s.placeIndex = match;
    platform::runDialog(s.mainClientWindow, *dialogTemplate(DLG_SITE_DISPLAY), SiteDisplayDlgProc);
  } else {
    // A new place takes the next index: with 3 places, it becomes index 3.
    s.placeIndex = count;
    platform::runDialog(s.mainClientWindow, *dialogTemplate(DLG_SITE_CAPTURE), SiteCaptureDlgProc);
  }
  // However the dialog closed, clicks open dialogs again.
  s.placeDialogBusy = 0;
}

long SiteCaptureDlgProc(platform::WindowHandle dialog, unsigned message, platform::MParam mp1, platform::MParam mp2) {
  ProgramState& s = programState();
  if (message == platform::WM_INITDLG) return 0;
  if (message != platform::WM_COMMAND) return platform::defaultDialogProc(dialog, message, mp1, mp2);
  const int id = static_cast<int>(platform::paramLowU(mp1));
  if (id == IDC_HELP) {
    showDialogHelp(DLG_SITE_CAPTURE);
    return 0;
  }
  if (id == IDC_OK) {
    // The tag control gives the file's 8-bit characters, at most as many as the record holds.
    const std::string tag = platform::queryControlText(dialog, IDC_CAPTURE_TAG);
    const auto description = gps::placeDescription(platform::queryControlText(dialog, IDC_CAPTURE_DESCRIPTION));
    mapdata::PlaceRecord record;
    // A longer tag is cut to PLACE_TAG_USED characters; the rest of the record's tag stays as
    // default-built.
    std::memcpy(record.tag.data(), tag.data(), std::min(tag.size(), mapdata::PLACE_TAG_USED));
    record.latitude = s.clickLatitude;
    record.longitude = s.clickLongitude;
    record.index = s.placeIndex;
    const auto file = gps::placesFileOfCurrentDrive();
    // On a failed write the dialog stays open, and placeDialogBusy stays set until it is closed.
    if (!placesFileToWrite(file) || !gps::appendPlaceRecord(file->kept, record, description)) {
      tellNotWritten(PLACE_NOT_WRITTEN_TEXT, PLACE_NOT_WRITTEN_HINT, file, DLG_SITE_CAPTURE);
      return 0;
    }
    // The place joins the table only after the file holds it, so that the table and the file
    // agree.
    showNewPlace(s, record);
  }
  // Any other command, such as cancel, closes the dialog without writing.
  s.placeDialogBusy = 0;
  platform::dismissDialog(dialog, id);
  return 0;
}

long SiteDisplayDlgProc(platform::WindowHandle dialog, unsigned message, platform::MParam mp1, platform::MParam mp2) {
  ProgramState& s = programState();
  if (message == platform::WM_INITDLG) {
    const mapdata::PlaceRecord place = placeAt(s, s.placeIndex);
    platform::setControlText(dialog, IDC_DISPLAY_TAG, place.tagText());
    char text[64];
    // Left-aligned in 11 columns with five decimals.
    std::snprintf(text, sizeof text, "%-11.5lf", place.latitude);
    platform::setControlText(dialog, IDC_DISPLAY_LATITUDE, text);
    std::snprintf(text, sizeof text, "%-11.5lf", place.longitude);
    platform::setControlText(dialog, IDC_DISPLAY_LONGITUDE, text);
    gps::PlaceDescription description{};
    const auto file = gps::placesFileOfCurrentDrive();
    // With no file or no readable description, the description control keeps the dialog's own
    // text.
    if (file && gps::readPlaceDescription(file->readFrom(), s.placeIndex, description))
      platform::setControlText(dialog, IDC_DISPLAY_DESCRIPTION, description.data());
    return 0;
  }
  if (message != platform::WM_COMMAND) return platform::defaultDialogProc(dialog, message, mp1, mp2);
  const int id = static_cast<int>(platform::paramLowU(mp1));
  if (id == IDC_DISPLAY_DONE) {
    const auto description = gps::placeDescription(platform::queryControlText(dialog, IDC_DISPLAY_DESCRIPTION));
    const auto file = gps::placesFileOfCurrentDrive();
    // The description is written at the place's index, and the record itself is left as it is.
    if (!placesFileToWrite(file) || !gps::writePlaceDescription(file->kept, s.placeIndex, description)) {
      tellNotWritten(DESCRIPTION_NOT_WRITTEN_TEXT, DESCRIPTION_NOT_WRITTEN_HINT, file, DLG_SITE_DISPLAY);
      return 0;
    }
  }
  // Any way of closing the dialog lets later clicks open dialogs again; only Done saves.
  s.placeDialogBusy = 0;
  platform::dismissDialog(dialog, id);
  return 0;
}

long PlacesOptionsDlgProc(platform::WindowHandle dialog, unsigned message, platform::MParam mp1, platform::MParam mp2) {
  ProgramState& s = programState();
  if (message == platform::WM_INITDLG) {
    for (int i = 0; i < PLACE_CATEGORIES; ++i)
      if (s.placeCategoryOn[static_cast<std::size_t>(i)] != 0) platform::setCheck(dialog, placeCategoryControl(i), true);
    return 0;
  }
  if (message == platform::WM_COMMAND) {
    const int id = static_cast<int>(platform::paramLowU(mp1));
    if (id == IDC_HELP) {
      showDialogHelp(DLG_PLACES_OPTIONS);
      return 0;
    }
    if (id == IDC_OK) {
      for (int i = 0; i < PLACE_CATEGORIES; ++i)
        s.placeCategoryOn[static_cast<std::size_t>(i)] = platform::queryCheck(dialog, placeCategoryControl(i)) ? 1 : 0;
    }
  }
  return platform::defaultDialogProc(dialog, message, mp1, mp2);
}

void placesOptionCommand() {
  platform::runDialog(programState().mainClientWindow, *dialogTemplate(DLG_PLACES_OPTIONS), PlacesOptionsDlgProc);
}
