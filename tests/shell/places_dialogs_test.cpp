// Site Information Capture and Display: what OK and Done write to the places file, and what the
// user is told when it cannot be written.
#include "shell/places_dialogs.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "geodesy/utm.h"
#include "gps/places_file.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "resources/dialogs.h"
#include "shell/program_state.h"
#include "mapdraw/labels_100k.h"
#include "mapdraw/features_100k.h"
#include "mapdraw/live_maps.h"
#include "mapdraw/workspace.h"
#include "tests/mapdraw/hundred_k_fixture.h"
#include "tests/support/file_faults.h"
#include "tests/support/temp_data_folder.h"
#include "tests/support/temp_drive.h"

namespace {

// The places file of the current drive's tour folder, as the program names it.
std::filesystem::path placesFileHost() { return *platform::resolveDosPath("..zodizudo\\placesfl.txt"); }

using test_support::TempDrives;

constexpr int DRIVE_D = 4;

// Opens the dialog as a click would and answers it with control values and a button.
// A dialog that stays open after the press (a note that was not written) is answered with
// thenPress when one is given.
void answerDialog(int dialogId, std::vector<std::pair<int, std::string>> values, int press, int thenPress = 0) {
  platform::queueDialogAnswer({std::move(values), press});
  if (thenPress != 0) platform::queueDialogAnswer({{}, thenPress});
  platform::runDialog(nullptr, *dialogTemplate(dialogId), dialogId == DLG_SITE_CAPTURE ? SiteCaptureDlgProc
                                                                                      : SiteDisplayDlgProc);
}

std::vector<mapdata::PlaceRecord> placesOnCurrentDrive() {
  return gps::readPlacesFile(placesFileHost());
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

// Shows a level 6 map around Concord (zone 19) whose centre pel (512, 384) is at 42.4375,
// -71.3125, ready for clicks; returns its view.
MapView showMapForClicks(ProgramState& s) {
  s.collection = CollectionTravel;
  s.tourState = TourTracking;
  s.mapDrawState = MapDrawIdle;
  s.placeDialogBusy = 0;
  s.viewScrollX = 0;
  s.viewScrollY = 0;
  const geodesy::UtmPosition centre = geodesy::utmFromGeographic(42.4375, -71.3125).entry[0];
  MapView shown;
  shown.resolutionIndex = 5;
  shown.scaleX = shown.scaleY = 768.0 / 250000.0;
  shown.originX = centre.easting * 100.0 - 512.0 / shown.scaleX;
  shown.originY = centre.northing * 100.0 - 384.0 / shown.scaleY;
  shown.zone = shown.utmZone = centre.zone;
  std::lock_guard lock(s.surfaceMutex);
  s.shownMap.view = std::make_shared<const MapView>(shown);
  return shown;
}

// A click on the shown 100K map reads its place from that map's view alone, even while the view
// of a drawing in another zone is being set up.
TEST_F(PlacesDialogs, AClickIsPlacedOnTheShownMapWhateverViewIsBeingDrawn) {
  TempDrives drives({'C'});
  ProgramState& s = programState();
  const MapView shown = showMapForClicks(s);
  {
    // The next drawing's view lies in the zone to the west.
    MapView next = shown;
    next.zone = next.utmZone = shown.zone - 1;
    std::lock_guard lock(s.drawingViewMutex);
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

// A note that cannot be written keeps its dialog open with what was typed; the user is told
// where it was meant to go and what to do, and OK pressed again writes it. Cancel writes nothing.
TEST_F(PlacesDialogs, ANoteThatCannotBeWrittenKeepsTheDialogOpenWithItsText) {
  TempDrives drives({'C'});
  const auto host = drives.hostPath("c:\\100k\\zodizudo\\placesfl.txt");
  answerDialog(DLG_SITE_CAPTURE, {{IDC_CAPTURE_TAG, "Lost"}}, IDC_CANCEL);
  EXPECT_TRUE(platform::messageLog().empty()) << "Cancel writes nothing, so nothing can fail";
  EXPECT_FALSE(std::filesystem::exists(host));

  test_support::FileFaults faults;
  faults.failAt(platform::FileCall::Open, 1, EROFS);
  platform::queueDialogAnswer({{{IDC_CAPTURE_TAG, "Mill"}, {IDC_CAPTURE_DESCRIPTION, "by the dam"}}, IDC_OK});
  platform::queueDialogAnswer({{}, IDC_OK});  // OK again, nothing typed anew
  EXPECT_EQ(platform::runDialog(nullptr, *dialogTemplate(DLG_SITE_CAPTURE), SiteCaptureDlgProc), IDC_OK);

  const auto log = platform::messageLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, PLACE_NOT_WRITTEN_TEXT + host.string() + PLACE_NOT_WRITTEN_HINT);
  EXPECT_EQ(log[0].title, "Site Information Capture");
  EXPECT_EQ(log[0].style, platform::MB_ERROR_STYLE);
  const auto places = placesOnCurrentDrive();
  ASSERT_EQ(places.size(), 1u);
  EXPECT_EQ(places[0].tagText(), "Mill");
  gps::PlaceDescription text{};
  ASSERT_TRUE(gps::readPlaceDescription(host, 0, text));
  EXPECT_STREQ(text.data(), "by the dam");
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

  // Each dialog stays open after the failure; the user then gives up (Cancel, Esc).
  programState().placeIndex = 1;
  faults.failAt(platform::FileCall::Write, 1, ENOSPC);
  answerDialog(DLG_SITE_CAPTURE, {{IDC_CAPTURE_TAG, "Mill"}, {IDC_CAPTURE_DESCRIPTION, "by the dam"}}, IDC_OK,
               IDC_CANCEL);
  programState().placeIndex = 0;
  faults.failAt(platform::FileCall::Write, 1, ENOSPC);
  answerDialog(DLG_SITE_DISPLAY, {{IDC_DISPLAY_DESCRIPTION, "new text"}}, IDC_DISPLAY_DONE, platform::DID_CANCEL);

  const auto log = platform::messageLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].text, PLACE_NOT_WRITTEN_TEXT + host.string() + PLACE_NOT_WRITTEN_HINT);
  EXPECT_EQ(log[1].text, DESCRIPTION_NOT_WRITTEN_TEXT + host.string() + DESCRIPTION_NOT_WRITTEN_HINT);
  EXPECT_EQ(std::filesystem::file_size(host), mapdata::PLACES_FILE_RECORD_SIZE);
  const auto places = placesOnCurrentDrive();
  ASSERT_EQ(places.size(), 1u);
  EXPECT_EQ(places[0].tagText(), "Bridge");
  gps::PlaceDescription text{};
  ASSERT_TRUE(gps::readPlaceDescription(placesFileHost(), 0, text));
  EXPECT_STREQ(text.data(), "old text");
  EXPECT_TRUE(programState().places.empty()) << "a note that was not written is no place";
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
  const auto host = drives.hostPath("c:\\100k\\zodizudo\\placesfl.txt");
  std::filesystem::remove(host);
  answerDialog(DLG_SITE_DISPLAY, {{IDC_DISPLAY_DESCRIPTION, "newer text"}}, IDC_DISPLAY_DONE, platform::DID_CANCEL);
  const auto log = platform::messageLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, DESCRIPTION_NOT_WRITTEN_TEXT + host.string() + DESCRIPTION_NOT_WRITTEN_HINT);
  EXPECT_EQ(log[0].title, "Site Information Display");
}

// However many notes the file holds, each is a place: a click on the spot of the 101st shows it
// (Done rewrites its description) instead of capturing it again, and a note captured after it is
// found at once as well.
TEST_F(PlacesDialogs, NotesAfterTheHundredthAreFoundByAClickOnTheirSpot) {
  TempDrives drives({'C'});
  ProgramState& s = programState();
  showMapForClicks(s);
  // A hundred notes far away, then one at the centre of the map.
  std::string bytes;
  for (int i = 0; i <= 100; ++i) {
    mapdata::PlaceRecord place;
    place.index = i;
    place.latitude = i < 100 ? 40.0 + 0.01 * i : 42.4375;
    place.longitude = i < 100 ? -75.0 : -71.3125;
    place.tag[0] = 'P';
    std::array<std::uint8_t, mapdata::PLACES_FILE_RECORD_SIZE> record{};
    mapdata::encodePlaceRecord(place, record.data());
    bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
  }
  const auto host = drives.write("c:\\100k\\zodizudo\\placesfl.txt", bytes);
  gps::loadPlaces(s);

  platform::queueDialogAnswer({{{IDC_DISPLAY_DESCRIPTION, "seen again"}}, IDC_DISPLAY_DONE});
  handlePlaceClick(512, 384);
  EXPECT_EQ(s.placeIndex, 100);
  EXPECT_TRUE(platform::messageLog().empty());
  EXPECT_EQ(std::filesystem::file_size(host), 101 * mapdata::PLACES_FILE_RECORD_SIZE) << "no note captured twice";
  gps::PlaceDescription text{};
  ASSERT_TRUE(gps::readPlaceDescription(placesFileHost(), 100, text));
  EXPECT_STREQ(text.data(), "seen again");

  // The 102nd, captured by a click elsewhere, then shown by a click on its spot.
  platform::queueDialogAnswer({{{IDC_CAPTURE_TAG, "Mill"}, {IDC_CAPTURE_DESCRIPTION, "by the dam"}}, IDC_OK});
  handlePlaceClick(700, 384);
  ASSERT_EQ(std::filesystem::file_size(host), 102 * mapdata::PLACES_FILE_RECORD_SIZE);
  platform::queueDialogAnswer({{{IDC_DISPLAY_DESCRIPTION, "the mill race"}}, IDC_DISPLAY_DONE});
  handlePlaceClick(700, 384);
  EXPECT_EQ(s.placeIndex, 101);
  EXPECT_EQ(std::filesystem::file_size(host), 102 * mapdata::PLACES_FILE_RECORD_SIZE);
  ASSERT_TRUE(gps::readPlaceDescription(placesFileHost(), 101, text));
  EXPECT_STREQ(text.data(), "the mill race");
  s.tourState = TourIdle;
}

std::string bytesOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// On the shipped demo drive the note goes to the user's data folder, after the demo's own notes,
// and is a place at once: a click on its spot shows it instead of capturing it again.
TEST_F(PlacesDialogs, ANoteOnTheDemoDriveGoesToTheDataFolderAndIsFoundAtOnce) {
  test_support::TempDataFolder data;
  TempDrives keep({'D'});
  const auto demo = std::filesystem::path(std::getenv("QUENDREL_SOURCE_DIR")) / "data" / "demo";
  const auto demoNotes = demo / "100K" / "zodizudo" / "placesfl.txt";
  const std::string before = bytesOf(demoNotes);
  platform::setDriveMap({{'C', demo}});
  ASSERT_EQ(platform::FindFileOnDrives("\\100k\\maphyxxx.dex"), 3);
  ProgramState& s = programState();
  gps::loadPlaces(s);
  const auto demoPlaces = static_cast<int>(s.places.size());
  s.placeIndex = demoPlaces;

  answerDialog(DLG_SITE_CAPTURE, {{IDC_CAPTURE_TAG, "Bridge"}, {IDC_CAPTURE_DESCRIPTION, "the shot"}}, IDC_OK);
  EXPECT_TRUE(platform::messageLog().empty());
  EXPECT_EQ(bytesOf(demoNotes), before) << "the demo drive is never written";
  const std::string kept = bytesOf(data.tourFile("placesfl.txt"));
  ASSERT_EQ(kept.size(), before.size() + mapdata::PLACES_FILE_RECORD_SIZE);
  EXPECT_EQ(kept.substr(0, before.size()), before);
  ASSERT_EQ(s.places.size(), static_cast<std::size_t>(demoPlaces + 1));
  EXPECT_EQ(s.places[static_cast<std::size_t>(demoPlaces)].tagText(), "Bridge");

  // Read back at the next GPS start from the data folder.
  gps::loadPlaces(s);
  EXPECT_EQ(s.places.size(), static_cast<std::size_t>(demoPlaces + 1));
}

// What the user typed is stored as the file's 8-bit characters and drawn from them: one
// encoding from the dialog to the file to the map.
TEST(SiteText, ATagWithAccentsIsStoredAndDrawnAsTyped) {
  TempDrives drives({'C'});
  ProgramState& s = programState();
  resetProgramState(s);
  platform::clearMessageLog();
  const MapView view = test_support::hundredKTestView(5, 39.83, -77.23);
  const mapdata::DexPoint cm = test_support::cmOfPel(view, 500, 400);
  const geodesy::GeographicPosition g = geodesy::geographicFromUtm(cm.y / 100.0, cm.x / 100.0, view.utmZone);
  s.clickLatitude = g.latitude;
  s.clickLongitude = g.longitude;
  s.placeIndex = 0;
  answerDialog(DLG_SITE_CAPTURE, {{IDC_CAPTURE_TAG, "Café über Str"}, {IDC_CAPTURE_DESCRIPTION, "Crème brûlée €5"}},
               IDC_OK);
  ASSERT_TRUE(platform::messageLog().empty());
  const std::string file = bytesOf(placesFileHost());
  ASSERT_EQ(file.size(), mapdata::PLACES_FILE_RECORD_SIZE);
  EXPECT_EQ(file.substr(20, 16), std::string("Caf\xe9 \xfc" "ber Str\0\0\0", 16));
  // The euro sign has no Latin-1 character: refused as it was typed.
  EXPECT_EQ(std::string(file.c_str() + 36), "Cr\xe8me br\xfbl\xe9" "e 5");

  // Drawn from the file at the next GPS start.
  gps::loadPlaces(s);
  ASSERT_EQ(s.places.size(), 1u);
  s.waypointOn = 1;
  s.shownResolutionIndex = 2;
  s.mapDrawState = MapDrawDrawing;
  mapdraw::DrawingWorkspace& workspace = test_support::workspace(s);
  workspace.hundredK.routeLabelCount = 0;
  mapdraw::clearRouteLabelGrid(workspace.hundredK);
  struct Scene {
    std::shared_ptr<platform::Surface> surface = test_support::mapSurface();
    int at(int x, int y) const { return surface->queryPel({x, y}); }
  } scene;
  mapdraw::MapDrawContext context(s, workspace);
  context.options = mapdraw::drawingOptions(s);
  context.surface = scene.surface.get();
  context.view = view;
  const mapdraw::PlaceNameFileList noNames;
  ASSERT_EQ(mapdraw::runDrawingStep([&] { mapdraw::drawHundredKLabels(context, noNames, mapdraw::viewPlacement(view)); }),
            mapdraw::DrawingEnd::Returned);
  ASSERT_EQ(scene.at(502, 400), platform::CLR_RED) << "the waypoint's circle";

  // The label is the surface's text of exactly those characters, in the waypoint's font and
  // colour, and not that of their UTF-8 bytes.
  const int left = 505, bottom = 395, right = 640, top = 415;
  const auto label = [&] {
    std::vector<int> pels;
    for (int y = bottom; y <= top; ++y)
      for (int x = left; x <= right; ++x) pels.push_back(scene.at(x, y));
    return pels;
  };
  const std::vector<int> drawn = label();
  const auto redrawnAs = [&](std::string_view text) {
    const auto blank = test_support::mapSurface();
    const std::array<platform::Point, 3> clear{{{left, bottom}, {right + 1, top + 1}, {left, bottom}}};
    scene.surface->bitBlt(*blank, clear);
    scene.surface->charStringAt({505, 400}, text);
    return label();
  };
  EXPECT_EQ(redrawnAs("Caf\xe9 \xfc" "ber Str"), drawn);
  EXPECT_NE(redrawnAs("Caf\xc3\xa9 \xc3\xbc" "ber Str"), drawn);
  resetProgramState(s);
}

// The site fields stop at what a record holds as the text is typed, and refuse characters that
// the file's 8-bit form cannot hold.
long typingProc(platform::WindowHandle dialog, unsigned message, platform::MParam, platform::MParam) {
  if (message != platform::WM_INITDLG) return 0;
  struct Case {
    int control;
    std::string typed;  // UTF-8
    QString shown;
  };
  const Case cases[] = {
      {IDC_CAPTURE_TAG, "Twenty characters!!!", QStringLiteral("Twenty characte")},
      {IDC_CAPTURE_TAG, "Straße €5", QString::fromUtf8("Straße 5")},
      {IDC_CAPTURE_DESCRIPTION, std::string(600, 'x'), QString(475, 'x')},
      {IDC_CAPTURE_DESCRIPTION, "line one\nline two ≠ three", QStringLiteral("line one\nline two  three")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    QWidget* w = platform::dialogControlWidget(dialog, c.control);
    const QString typed = QString::fromStdString(c.typed);
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
      line->clear();
      for (const QChar ch : typed) line->insert(QString(ch));
      EXPECT_EQ(line->text(), c.shown);
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) {
      edit->clear();
      for (const QChar ch : typed) edit->insertPlainText(QString(ch));
      EXPECT_EQ(edit->toPlainText(), c.shown);
      edit->clear();
      edit->insertPlainText(typed);  // pasted at once
      EXPECT_EQ(edit->toPlainText(), c.shown);
    } else {
      ADD_FAILURE() << "no text field " << c.control;
    }
  }
  // A full field takes no more, wherever the cursor is.
  auto* edit = qobject_cast<QPlainTextEdit*>(platform::dialogControlWidget(dialog, IDC_CAPTURE_DESCRIPTION));
  edit->setPlainText(QString(475, 'x'));
  QTextCursor cursor = edit->textCursor();
  cursor.setPosition(10);
  edit->setTextCursor(cursor);
  edit->insertPlainText(QStringLiteral("yy"));
  EXPECT_EQ(edit->toPlainText(), QString(475, 'x'));
  return 0;
}

TEST(SiteText, TheFieldsStopAtTheFileLimitsAsTyped) {
  platform::queueDialogAnswer({{}, IDC_CANCEL});
  platform::runDialog(nullptr, *dialogTemplate(DLG_SITE_CAPTURE), typingProc);
  platform::queueDialogAnswer({{}, IDC_CANCEL});
  platform::runDialog(nullptr, *dialogTemplate(DLG_SITE_DISPLAY), [](platform::WindowHandle dialog, unsigned message,
                                                                       platform::MParam, platform::MParam) -> long {
    if (message != platform::WM_INITDLG) return 0;
    auto* tag = qobject_cast<QLineEdit*>(platform::dialogControlWidget(dialog, IDC_DISPLAY_TAG));
    auto* text = qobject_cast<QPlainTextEdit*>(platform::dialogControlWidget(dialog, IDC_DISPLAY_DESCRIPTION));
    EXPECT_EQ(tag->maxLength(), 15);
    text->setPlainText(QString(500, 'd'));
    EXPECT_EQ(text->toPlainText().size(), 475);
    // What the program shows from the file is Latin-1.
    platform::setControlText(dialog, IDC_DISPLAY_TAG, "Caf\xe9");
    EXPECT_EQ(tag->text(), QString::fromUtf8("Café"));
    EXPECT_EQ(platform::queryControlText(dialog, IDC_DISPLAY_TAG), "Caf\xe9");
    return 0;
  });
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
