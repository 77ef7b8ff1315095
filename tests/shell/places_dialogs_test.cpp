// Site Information Capture and Display: what OK and Done write to the places file, and what the
// user is told when it cannot be written.
#include "shell/places_dialogs.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPushButton>
#include <QWidget>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "geodesy/utm.h"
#include "gps/places_file.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "resources/dialogs.h"
#include "shell/program_state.h"
#include "tests/support/file_faults.h"
#include "tests/support/temp_drive.h"

namespace {

// The places file of the current drive's tour folder, as the program names it.
std::filesystem::path placesFileHost() { return *platform::resolveDosPath("..zodizudo\\placesfl.txt"); }

using test_support::TempDrives;

constexpr int DRIVE_D = 4;

// Opens the dialog as a click would and answers it with control values and a button.
void answerDialog(int dialogId, std::vector<std::pair<int, std::string>> values, int press) {
  platform::queueDialogAnswer({std::move(values), press});
  platform::runDialog(nullptr, *dialogTemplate(dialogId), dialogId == DLG_SITE_CAPTURE ? SiteCaptureDlgProc
                                                                                      : SiteDisplayDlgProc);
}

std::vector<mapdata::PlaceRecord> placesOnCurrentDrive() {
  std::vector<mapdata::PlaceRecord> table(mapdata::MAX_PLACES);
  table.resize(static_cast<std::size_t>(gps::readPlacesFile(placesFileHost(), table)));
  return table;
}

class PlacesDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    ProgramState& s = programState();
    resetProgramState(s);
    s.placeDialogBusy = 1;  // as the click that opened the dialog left it
    s.clickLatitude = 42.4685;
    s.clickLongitude = -71.3511;
    platform::clearMessageLog();
  }
  void TearDown() override { resetProgramState(programState()); }
};

// A click on the shown 100K map reads its place from that map's view alone, even while the view
// of a drawing in another zone is being set up.
TEST_F(PlacesDialogs, AClickIsPlacedOnTheShownMapWhateverViewIsBeingDrawn) {
  TempDrives drives({'C'});
  ProgramState& s = programState();
  s.collection = CollectionTravel;
  s.tourState = TourTracking;
  s.mapDrawState = MapDrawIdle;
  s.placeDialogBusy = 0;
  s.placeCount = 0;
  s.viewScrollX = 0;
  s.viewScrollY = 0;
  // A level 6 map around Concord (zone 19), the click at its centre pel.
  const geodesy::UtmPosition centre = geodesy::utmFromGeographic(42.4375, -71.3125).entry[0];
  MapView shown;
  shown.resolutionIndex = 5;
  shown.scaleX = shown.scaleY = 768.0 / 250000.0;
  shown.originX = centre.easting * 100.0 - 512.0 / shown.scaleX;
  shown.originY = centre.northing * 100.0 - 384.0 / shown.scaleY;
  shown.zone = shown.utmZone = centre.zone;
  {
    std::lock_guard lock(s.surfaceMutex);
    s.shownView = std::make_shared<const MapView>(shown);
  }
  {
    // The next drawing's view lies in the zone to the west.
    MapView next = shown;
    next.zone = next.utmZone = centre.zone - 1;
    std::lock_guard lock(s.surfaceMutex);
    s.requestedView = std::make_shared<const MapView>(next);
  }

  platform::queueDialogAnswer({{}, IDC_CANCEL});
  handlePlaceClick(512, 384);
  EXPECT_NEAR(s.clickLatitude, 42.4375, 1e-6);
  EXPECT_NEAR(s.clickLongitude, -71.3125, 1e-6);
  EXPECT_EQ(s.placeDialogBusy, 0);
  s.tourState = TourIdle;
}

// The map catalogue's drive holds the tour folder; a later search that finds nothing (a trace or
// simulation file on no drive) must not send the note to another drive.
TEST_F(PlacesDialogs, OkWritesTheNoteOnTheCatalogueDriveAfterASearchThatFoundNothing) {
  TempDrives drives({'C', 'D'});
  drives.write("d:\\100k\\maphyxxx.dex", "catalogue");
  drives.makeFolder("d:\\100k\\zodizudo");
  ASSERT_EQ(platform::FindFileOnDrives("\\100k\\maphyxxx.dex"), DRIVE_D);
  ASSERT_EQ(platform::FindFileOnDrives("\\100k\\zodizudo\\simmfile.txt"), 0);

  answerDialog(DLG_SITE_CAPTURE, {{IDC_CAPTURE_TAG, "North Bridge"}, {IDC_CAPTURE_DESCRIPTION, "The shot"}}, IDC_OK);
  EXPECT_TRUE(platform::messageLog().empty());
  EXPECT_EQ(programState().placeDialogBusy, 0);
  const auto places = placesOnCurrentDrive();
  ASSERT_EQ(places.size(), 1u);
  EXPECT_EQ(places[0].tagText(), "North Bridge");
  EXPECT_DOUBLE_EQ(places[0].latitude, 42.4685);
  EXPECT_TRUE(std::filesystem::exists(drives.hostPath("d:\\100k\\zodizudo\\placesfl.txt")));
}

TEST_F(PlacesDialogs, ANoteThatCannotBeWrittenIsToldAndCancelWritesNothing) {
  TempDrives drives({'C', 'D'});
  platform::setCurrentDrive(DRIVE_D);  // D: has no tour folder

  answerDialog(DLG_SITE_CAPTURE, {{IDC_CAPTURE_TAG, "Lost"}}, IDC_CANCEL);
  EXPECT_TRUE(platform::messageLog().empty()) << "Cancel writes nothing, so nothing can fail";

  answerDialog(DLG_SITE_CAPTURE, {{IDC_CAPTURE_TAG, "Lost"}}, IDC_OK);
  const auto log = platform::messageLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, std::string(PLACE_NOT_WRITTEN_TEXT) + "D:\\100k\\zodizudo\\placesfl.txt.");
  EXPECT_EQ(log[0].title, "Site Information Capture");
  EXPECT_EQ(log[0].style, platform::MB_ERROR_STYLE);
  EXPECT_EQ(programState().placeDialogBusy, 0);
}

// The drive fills up as OK or Done writes: the user is told, and the notes there before stay
// whole and unchanged.
TEST_F(PlacesDialogs, AFullDriveIsToldAndTheNotesThereStayAsTheyWere) {
  TempDrives drives({'C'});
  drives.makeFolder("c:\\100k\\zodizudo");
  mapdata::PlaceRecord first;
  first.latitude = 42.4685;
  std::memcpy(first.tag.data(), "Bridge", 6);
  ASSERT_TRUE(gps::appendPlaceRecord(placesFileHost(), first, gps::placeDescription("old text")));
  const auto host = drives.hostPath("c:\\100k\\zodizudo\\placesfl.txt");
  test_support::FileFaults faults;

  programState().placeIndex = 1;
  faults.failAt(platform::FileCall::Write, 1, ENOSPC);
  answerDialog(DLG_SITE_CAPTURE, {{IDC_CAPTURE_TAG, "Mill"}, {IDC_CAPTURE_DESCRIPTION, "by the dam"}}, IDC_OK);
  programState().placeIndex = 0;
  faults.failAt(platform::FileCall::Write, 1, ENOSPC);
  answerDialog(DLG_SITE_DISPLAY, {{IDC_DISPLAY_DESCRIPTION, "new text"}}, IDC_DISPLAY_DONE);

  const auto log = platform::messageLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].text, std::string(PLACE_NOT_WRITTEN_TEXT) + "C:\\100k\\zodizudo\\placesfl.txt.");
  EXPECT_EQ(log[1].text, std::string(DESCRIPTION_NOT_WRITTEN_TEXT) + "C:\\100k\\zodizudo\\placesfl.txt.");
  EXPECT_EQ(std::filesystem::file_size(host), mapdata::PLACES_FILE_RECORD_SIZE);
  const auto places = placesOnCurrentDrive();
  ASSERT_EQ(places.size(), 1u);
  EXPECT_EQ(places[0].tagText(), "Bridge");
  gps::PlaceDescription text{};
  ASSERT_TRUE(gps::readPlaceDescription(placesFileHost(), 0, text));
  EXPECT_STREQ(text.data(), "old text");
}

TEST_F(PlacesDialogs, DoneRewritesTheDescriptionOrSaysWhyItCannot) {
  TempDrives drives({'C'});
  drives.makeFolder("c:\\100k\\zodizudo");
  mapdata::PlaceRecord place;
  place.latitude = 42.4685;
  ASSERT_TRUE(gps::appendPlaceRecord(placesFileHost(), place, gps::placeDescription("old text")));

  answerDialog(DLG_SITE_DISPLAY, {{IDC_DISPLAY_DESCRIPTION, "new text"}}, IDC_DISPLAY_DONE);
  EXPECT_TRUE(platform::messageLog().empty());
  gps::PlaceDescription text{};
  ASSERT_TRUE(gps::readPlaceDescription(placesFileHost(), 0, text));
  EXPECT_STREQ(text.data(), "new text");

  // The file went away while the dialog was open.
  std::filesystem::remove(drives.hostPath("c:\\100k\\zodizudo\\placesfl.txt"));
  answerDialog(DLG_SITE_DISPLAY, {{IDC_DISPLAY_DESCRIPTION, "newer text"}}, IDC_DISPLAY_DONE);
  const auto log = platform::messageLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, std::string(DESCRIPTION_NOT_WRITTEN_TEXT) + "C:\\100k\\zodizudo\\placesfl.txt.");
  EXPECT_EQ(log[0].title, "Site Information Display");
}

// What the user meets on opening a dialog, looked at in the built dialog: Enter presses the
// accepting button, typing goes into the first field, every line of text shows whole, and no
// control sits on another or on a group's caption.
struct DialogExpectation {
  int dialog;
  int defaultButton;
  int focus;
};

const DialogExpectation* expected = nullptr;
bool looked = false;

void lookAtDialog(platform::WindowHandle dialog) {
  looked = true;
  const platform::DialogTemplate& t = *dialogTemplate(expected->dialog);
  QWidget* focus = platform::dialogControlWidget(dialog, expected->focus);
  ASSERT_NE(focus, nullptr);
  EXPECT_EQ(focus->window()->focusWidget(), focus);
  std::vector<std::pair<int, QRect>> placed;
  for (const platform::ControlDef& control : t.controls) {
    SCOPED_TRACE(control.id);
    QWidget* w = platform::dialogControlWidget(dialog, control.id);
    ASSERT_NE(w, nullptr);
    if (auto* button = qobject_cast<QPushButton*>(w)) {
      EXPECT_EQ(button->isDefault(), control.id == expected->defaultButton);
    }
    if (control.kind == platform::ControlClass::EntryField || control.kind == platform::ControlClass::SpinButton) {
      EXPECT_GE(w->height(), w->sizeHint().height()) << "a line of typed text would be cut off";
    }
    if (control.kind != platform::ControlClass::GroupBox) {
      EXPECT_GT(w->height(), QFontMetrics(w->font()).height()) << "a line of text would be cut off";
      placed.emplace_back(control.id, w->geometry());
    }
  }
  for (const platform::ControlDef& group : t.controls) {
    if (group.kind != platform::ControlClass::GroupBox) continue;
    QWidget* box = platform::dialogControlWidget(dialog, group.id);
    const int captionBottom = box->y() + QFontMetrics(box->font()).height();
    for (const auto& [id, r] : placed) {
      if (box->geometry().contains(r.center())) {
        EXPECT_GE(r.top(), captionBottom) << "control " << id << " on the caption of group " << group.id;
      }
    }
  }
  for (std::size_t i = 0; i < placed.size(); ++i) {
    for (std::size_t j = i + 1; j < placed.size(); ++j) {
      EXPECT_FALSE(placed[i].second.intersects(placed[j].second))
          << "controls " << placed[i].first << " and " << placed[j].first << " overlap";
    }
  }
}

long lookingProc(platform::WindowHandle dialog, unsigned message, platform::MParam, platform::MParam) {
  if (message != platform::WM_COMMAND) return 0;
  lookAtDialog(dialog);
  platform::dismissDialog(dialog, 0);
  return 0;
}

TEST(DialogLayout, EveryDialogWorksFromTheKeyboardAndShowsItsTextWhole) {
  const DialogExpectation cases[] = {
      {DLG_PLACES_OPTIONS, IDC_OK, IDC_OK},
      {DLG_SITE_CAPTURE, IDC_OK, IDC_CAPTURE_TAG},
      {DLG_SITE_DISPLAY, IDC_DISPLAY_DONE, IDC_DISPLAY_TAG},
      {DLG_COMM_SETUP, IDC_COMM_DONE, IDC_PORT_SPEED},
  };
  for (const DialogExpectation& c : cases) {
    SCOPED_TRACE(c.dialog);
    expected = &c;
    looked = false;
    platform::queueDialogAnswer({{}, c.defaultButton});
    platform::runDialog(nullptr, *dialogTemplate(c.dialog), lookingProc);
    EXPECT_TRUE(looked);
  }
}

}  // namespace

// The dialogs need the window system. Its application object cannot be destroyed among the
// exit-time destructors (Qt's own are gone by then), so the run ends without them.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  platform::initWindowSystem(argc, argv);
  const int result = RUN_ALL_TESTS();
  std::fflush(nullptr);
  std::_Exit(result);
}
