#include "shell/places_dialogs.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "geodesy/utm.h"
#include "gps/places_file.h"
#include "mapdata/place_record.h"
#include "media/mci.h"
#include "platform/files.h"
#include "platform/media.h"
#include "platform/message_box.h"
#include "resources/dialogs.h"
#include "mapdraw/map_series.h"
#include "shell/program_state.h"

namespace {

// The places file is named relative to the current drive; the message names where it was
// looked for, so the user can see which drive is meant.
std::string placesFileOnCurrentDrive() {
  std::string where(1, static_cast<char>(std::toupper(platform::driveLetter(platform::currentDrive()))));
  where += ":\\100k\\zodizudo\\placesfl.txt";
  return where;
}

void tellPlaceNotWritten(std::string_view text, int dialogId) {
  platform::messageBox(std::string(text) + placesFileOnCurrentDrive() + ".", dialogTemplate(dialogId)->title,
                       platform::MB_ERROR_STYLE);
}

mapdata::PlaceRecord placeAt(ProgramState& s, int index) {
  std::lock_guard lock(s.placesMutex);
  if (index < 0 || index >= mapdata::MAX_PLACES) return {};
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
    if (s.tourState == TourLeaving) {
      s.tourState = TourTracking;
      s.collectionMapShown = 0;
      platform::mciSendString(CLOSE_SOUND_COMMAND, nullptr);
      s.soundPlaying = 0;
    }
    return;
  }
  s.placeDialogBusy = 1;
  const geodesy::GeographicPosition g = series.pelToPosition(*shown, x + s.viewScrollX, y + s.viewScrollY);
  s.clickLatitude = g.latitude;
  s.clickLongitude = g.longitude;

  int match = -1;
  int count = 0;
  {
    std::lock_guard lock(s.placesMutex);
    count = s.placeCount;
    for (int i = 0; i < count; ++i) {
      const mapdata::PlaceRecord& p = s.places[static_cast<std::size_t>(i)];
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
  if (id == IDC_HELP) return 0;
  if (id == IDC_OK) {
    const std::string tag = platform::queryControlText(dialog, IDC_CAPTURE_TAG);
    const auto description = gps::placeDescription(platform::queryControlText(dialog, IDC_CAPTURE_DESCRIPTION));
    const int index = s.placeIndex;
    mapdata::PlaceRecord record;
    std::memcpy(record.tag.data(), tag.data(), std::min(tag.size(), mapdata::PLACE_TAG_USED));
    record.latitude = s.clickLatitude;
    record.longitude = s.clickLongitude;
    record.index = index;
    if (index < mapdata::MAX_PLACES) {
      std::lock_guard lock(s.placesMutex);
      s.places[static_cast<std::size_t>(index)] = record;
    }
    if (!gps::appendPlaceRecord(gps::PLACES_FILE_NAME, record, description))
      tellPlaceNotWritten(PLACE_NOT_WRITTEN_TEXT, DLG_SITE_CAPTURE);
  }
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
    std::snprintf(text, sizeof text, "%-11.5lf", place.latitude);
    platform::setControlText(dialog, IDC_DISPLAY_LATITUDE, text);
    std::snprintf(text, sizeof text, "%-11.5lf", place.longitude);
    platform::setControlText(dialog, IDC_DISPLAY_LONGITUDE, text);
    gps::PlaceDescription description{};
    if (gps::readPlaceDescription(gps::PLACES_FILE_NAME, s.placeIndex, description))
      platform::setControlText(dialog, IDC_DISPLAY_DESCRIPTION, description.data());
    return 0;
  }
  if (message != platform::WM_COMMAND) return platform::defaultDialogProc(dialog, message, mp1, mp2);
  const int id = static_cast<int>(platform::paramLowU(mp1));
  if (id == IDC_DISPLAY_DONE) {
    const auto description = gps::placeDescription(platform::queryControlText(dialog, IDC_DISPLAY_DESCRIPTION));
    if (!gps::writePlaceDescription(gps::PLACES_FILE_NAME, s.placeIndex, description))
      tellPlaceNotWritten(DESCRIPTION_NOT_WRITTEN_TEXT, DLG_SITE_DISPLAY);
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
    if (id == IDC_HELP) return 0;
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
