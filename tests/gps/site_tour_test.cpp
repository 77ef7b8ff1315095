#include "gps/site_tour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gps/position_thread.h"
#include "gps/serial_reader.h"
#include "media/mci.h"
#include "platform/files.h"
#include "platform/media.h"
#include "platform/message_box.h"
#include "platform/surface.h"
#include "platform/threads.h"
#include "tests/gps/gps_parts.h"
#include "tests/support/temp_drive.h"
#include "tests/support/tour_files.h"

namespace {

using test_support::siteRecord;

// The Seminary has three pictures; the Depot has nothing to show; the Farm lies far to the east.
const double SEMINARY_LAT = 39.83;
const double SEMINARY_LON = -77.24;

Fix fixAt(double latitude, double longitude, double knots = 0.0) {
  return {.latitude = latitude, .longitude = longitude, .speed = knots};
}

// The position thread's side of a tour, with the picture loader, title and sound closing recorded.
class SiteStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s.collection = CollectionGettysburg;
    s.tourState = TourTracking;
    gps::loadConfigurationFrom(
        2,
        test_support::mapsFile({test_support::mapRecord(1, "gmap.bmp", "Gettysburg", 2, 1,
                                                        {39.86, 39.80, -77.20, -77.28, 0, 0, 0, 0, 640, 480})}),
        test_support::sitesFile({
            siteRecord(1, "Seminary", 2, SEMINARY_LAT, SEMINARY_LON, {1001, 1002, 1003}),
            siteRecord(2, "Depot", 2, 39.82, -77.23, {}),
            siteRecord(3, "Farm", 2, 39.84, -77.10, {2001}),
        }),
        tour.config);
    m = tour.config.siteLatMargin;
    n = tour.config.siteLonMargin;
    tour.services.loadPicture = [this](std::string_view path, const PictureReady& ready) {
      loaded.emplace_back(path);
      auto surface = std::make_shared<platform::Surface>(640, 480);
      if (ready) ready(*surface);
      std::lock_guard lock(s.surfaceMutex);
      s.shownMap.surface = surface;
      return true;
    };
    tour.services.setTitle = [this](const std::string& title) { titles.push_back(title); };
    tour.services.closeSound = [this] { ++soundsClosed; };
    tour.services.invalidate = [] {};
  }

  // One cycle of the position thread at a position given in margins from a site, at a speed.
  void fixNear(double siteLat, double siteLon, double marginsLat, double marginsLon, double knots) {
    const double lat = siteLat + marginsLat * m;
    const double lon = siteLon + marginsLon * n;
    if (s.tourState < TourAtSite) gps::pictureMapStep(display, tour, fixAt(lat, lon));
    gps::siteStateStep(display, tour, fixAt(lat, lon, knots));
  }
  void fixAtSeminary(double marginsLat, double marginsLon, double knots) {
    fixNear(SEMINARY_LAT, SEMINARY_LON, marginsLat, marginsLon, knots);
  }

  int state() const { return s.tourState; }
  // The site media thread's moves, as it makes them (TourNearSite to TourArriving, the end of the
  // presentation) without its sounds and pictures.
  void mediaMoves(TourState from, TourState to) {
    TourState expected = from;
    s.tourState.compare_exchange_strong(expected, to);
  }

  const std::unique_ptr<gps_test::GpsParts> parts = std::make_unique<gps_test::GpsParts>();
  gps_test::GpsParts& s = *parts;
  gps::PositionDisplay display{s};
  gps::TourContext tour;
  double m = 0.0;
  double n = 0.0;
  std::vector<std::string> loaded;
  std::vector<std::string> titles;
  int soundsClosed = 0;
};

TEST_F(SiteStateTest, ASiteWithNoMediaIsMarkedVisitedAtOnce) {
  struct Row {
    double lat, lon;
    int state;
    int depotVisited;
  };
  const Row rows[] = {
      {39.82, -77.23, TourInSiteArea, 0},  // inside the area: the search begins next cycle
      {39.82, -77.23, TourInSiteArea, 1},  // chosen, nothing to show: visited, still searching
      {39.82, -77.23, TourInSiteArea, 1},
      {39.70, -77.23, TourTracking, 1},  // out of the area
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.lat);
    gps::siteStateStep(display, tour, fixAt(r.lat, r.lon, 5.0));
    EXPECT_EQ(state(), r.state);
    EXPECT_EQ(tour.config.site(2).visited, r.depotVisited);
    EXPECT_EQ(tour.currentSite, 0);
  }
  EXPECT_EQ(s.mediaCount.load(), 0);
}

TEST_F(SiteStateTest, AVisitFromApproachToLeaving) {
  // Positions in margins from the Seminary; "media" rows are the site media thread's moves.
  struct Row {
    const char* what;
    double lat, lon, knots;
    int state;
  };
  const Row rows[] = {
      {"far off, in the area", -1.4, 3.0, 20, TourInSiteArea},
      {"beyond 1.5 margins of every site", -1.4, 3.0, 20, TourInSiteArea},
      {"within 1.5 margins", -1.4, 1.4, 20, TourApproaching},
      {"not yet within half", 0.6, 0.0, 20, TourApproaching},
      {"within half margins", 0.4, -0.4, 20, TourNearSite},
      {"the position thread waits for the arrival sound", 0.0, 0.0, 20, TourNearSite},
      {"media", 0, 0, 0, TourArriving},
      {"at the site but fast", 0.0, 0.0, 8.0, TourArriving},
      {"still fast", 0.1, 0.1, 7.01, TourArriving},
      {"slow enough", 0.1, 0.1, 7.0, TourAtSite},
      {"walking about within a margin", 0.9, -0.9, 3.0, TourAtSite},
      {"driving off at exactly ten knots", 0.0, 0.0, 10.0, TourAtSite},
      {"beyond a margin", 1.1, 0.0, 3.0, TourLeaving},
      {"slow: stays", 1.1, 0.0, 3.0, TourLeaving},
      {"still slow", 1.2, 0.0, 3.99, TourLeaving},
      {"moving on", 1.3, 0.0, 4.0, TourTracking},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    if (std::string(r.what) == "media") {
      mediaMoves(TourNearSite, TourArriving);
    } else {
      fixAtSeminary(r.lat, r.lon, r.knots);
    }
    EXPECT_EQ(state(), r.state);
    if (r.state == TourApproaching) {
      EXPECT_EQ(tour.currentSite, 1);
      EXPECT_EQ(s.mediaCount.load(), 3);
      EXPECT_EQ(s.mediaNext.load(), 0);
      EXPECT_EQ(s.mediaItems[2].load(), 1003);
    }
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"Gettysburg", "Morvantine Site Seminary", "Gettysburg"}));
  EXPECT_EQ(tour.config.site(1).visited, 1);
  EXPECT_EQ(tour.currentSite, 0);
  EXPECT_EQ(soundsClosed, 3);
  EXPECT_EQ(s.soundPlaying.load(), 0);
  // The map came back with the visit over: loaded at the first fix and again on moving on.
  EXPECT_EQ(loaded, (std::vector<std::string>{"gmap.bmp", "gmap.bmp"}));
}

TEST_F(SiteStateTest, AVisitedSiteIsNeverChosenAgain) {
  fixAtSeminary(0, 0, 3);
  fixAtSeminary(0, 0, 3);
  ASSERT_EQ(state(), TourApproaching);
  s.tourState = TourLeaving;
  fixAtSeminary(0, 0, 5);
  ASSERT_EQ(state(), TourTracking);
  for (int i = 0; i < 5; ++i) {
    fixAtSeminary(0, 0, 1.0);
    EXPECT_EQ(state(), TourInSiteArea) << i;
    EXPECT_EQ(tour.currentSite, 0);
  }
}

TEST_F(SiteStateTest, ClickThatEndsAVisitStillMarksTheSiteVisited) {
  fixAtSeminary(0, 0, 3);
  fixAtSeminary(0, 0, 3);
  ASSERT_EQ(state(), TourApproaching);
  s.tourState = TourLeaving;
  // The window thread takes TourLeaving back to TourTracking before this thread's next cycle.
  s.tourState = TourTracking;
  fixAtSeminary(0, 0, 1);
  fixAtSeminary(0, 0, 1);
  EXPECT_EQ(state(), TourInSiteArea);
  EXPECT_EQ(tour.config.site(1).visited, 1);
}

TEST_F(SiteStateTest, GoingAwayBeforeArrivingGivesUpTheSite) {
  struct Case {
    const char* what;
    TourState from;
    double lat, lon;
    TourState state;
  };
  const Case cases[] = {
      {"approaching, within 1.5 margins", TourApproaching, 1.49, -1.49, TourApproaching},
      {"approaching, beyond 1.5 in latitude", TourApproaching, 1.51, 0.0, TourTracking},
      {"approaching, beyond 1.5 in longitude", TourApproaching, 0.0, -1.51, TourTracking},
      {"arriving, within 2 margins", TourArriving, 1.99, 1.99, TourArriving},
      {"arriving, beyond 2 in latitude", TourArriving, -2.01, 0.0, TourTracking},
      {"arriving, beyond 2 in longitude", TourArriving, 0.0, 2.01, TourTracking},
      {"at the site, beyond one margin", TourAtSite, 0.0, 1.01, TourLeaving},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tour.currentSite = 1;
    s.tourState = c.from;
    s.soundPlaying = 1;
    soundsClosed = 0;
    gps::siteStateStep(display, tour, fixAt(SEMINARY_LAT + c.lat * m, SEMINARY_LON + c.lon * n, 5.0));
    EXPECT_EQ(state(), c.state);
    EXPECT_EQ(tour.currentSite, c.state == TourTracking ? 0 : 1);
    // An arrival given up takes its sound with it.
    const bool arrivalGivenUp = c.from == TourArriving && c.state == TourTracking;
    EXPECT_EQ(soundsClosed, arrivalGivenUp ? 1 : 0);
    EXPECT_EQ(s.soundPlaying.load(), arrivalGivenUp ? 0 : 1);
  }
}

// Both threads' steps in turn, with the one sound alias as the media system keeps it: an open
// fails while the alias is open, a load replaces its sound, a close empties it.
TEST_F(SiteStateTest, AfterAnAbandonedArrivalTheNextApproachPlaysTheApproachSound) {
  std::string aliasSound;  // empty: the alias is not open
  std::vector<std::string> played;
  tour.services.closeSound = [&] { aliasSound.clear(); };
  gps::SiteMediaServices media;
  media.openSound = [&](std::string_view file) {
    if (!aliasSound.empty()) return 1ul;
    aliasSound = file;
    return 0ul;
  };
  media.loadSound = [&](std::string_view file) {
    if (aliasSound.empty()) return 1ul;
    aliasSound = file;
    return 0ul;
  };
  media.playSound = [&] {
    if (aliasSound.empty()) return 1ul;
    played.push_back(aliasSound);
    return 0ul;
  };
  // Each sound ends before the media thread looks again.
  auto mediaStep = [&] {
    gps::siteMediaStep(s, media);
    s.soundPlaying = 0;
  };
  fixAtSeminary(-1.4, 1.4, 20);  // in the area
  fixAtSeminary(-1.4, 1.4, 20);  // approaching the Seminary
  ASSERT_EQ(state(), TourApproaching);
  mediaStep();
  fixAtSeminary(0.4, 0.4, 20);
  ASSERT_EQ(state(), TourNearSite);
  mediaStep();
  ASSERT_EQ(state(), TourArriving);
  fixAtSeminary(0.0, 2.5, 20);  // passing by at speed: the arrival is given up
  ASSERT_EQ(state(), TourTracking);
  fixAtSeminary(1.4, 0.0, 8);  // coming back: the site was not visited
  fixAtSeminary(1.4, 0.0, 8);
  ASSERT_EQ(state(), TourApproaching);
  mediaStep();
  mediaStep();
  EXPECT_EQ(played, (std::vector<std::string>{"..zodizudo\\sond0001.wav", "..zodizudo\\sond0002.wav",
                                              "..zodizudo\\sond0001.wav", "..zodizudo\\sond0001.wav"}));
}

TEST_F(SiteStateTest, AtTheSiteAboveTenKnotsIsLeaving) {
  tour.currentSite = 1;
  s.tourState = TourAtSite;
  gps::siteStateStep(display, tour, fixAt(SEMINARY_LAT, SEMINARY_LON, 10.01));
  EXPECT_EQ(state(), TourLeaving);
}

TEST_F(SiteStateTest, LeavingWhereNoMapHoldsTheFixForgetsTheMap) {
  fixAtSeminary(0, 0, 3);
  ASSERT_EQ(display.shownMap, 1);
  tour.currentSite = 1;
  s.tourState = TourLeaving;
  gps::siteStateStep(display, tour, fixAt(39.5, SEMINARY_LON, 30.0));
  EXPECT_EQ(state(), TourTracking);
  EXPECT_EQ(display.shownMap, 0);
  EXPECT_EQ(loaded.size(), 1u);
}

TEST(SiteMediaFiles, ItemNumbersNameTheirFiles) {
  struct Case {
    int item;
    const char* file;
  };
  const Case cases[] = {
      {1001, "..zodizudo\\pict1001.bmp"}, {1999, "..zodizudo\\pict1999.bmp"}, {2001, "..zodizudo\\sond2001.wav"},
      {2999, "..zodizudo\\sond2999.wav"}, {1000, ""}, {2000, ""}, {3000, ""}, {-1001, ""}, {0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    EXPECT_EQ(gps::mediaFileName(c.item), c.file);
  }
  gps::SiteRecord site;
  site.name = {'D', 'e', 'v', 'i', 'l', 's', ' ', 'D', 'e', 'n'};
  EXPECT_EQ(gps::siteTitle(site), "Morvantine Site Devils Den");
}

// The site media thread against a virtual clock: sleeps only move the clock on, and every media
// command is recorded with the time it was given.
class SiteMediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s.tourState = TourAtSite;
    services.openSound = [this](std::string_view file) {
      record("open " + std::string(file));
      return openResult;
    };
    services.loadSound = [this](std::string_view file) {
      record("load " + std::string(file));
      return file == missingSound ? platform::MCIERR_FILE_NOT_FOUND : 0ul;
    };
    services.soundFailed = [this](std::string_view file, unsigned long error) {
      record("failed " + std::string(file) + " " + std::to_string(error));
    };
    services.playSound = [this] {
      record("play");
      soundEnds = now + soundLength;
      return playResult;
    };
    services.showPicture = [this](std::string_view file) {
      EXPECT_EQ(s.soundPlaying.load(), 0);
      record("show " + std::string(file));
    };
    services.postEndOfPresentation = [this] { record("notify"); };
    services.sleep = [this](int ms) {
      for (int i = 0; i < ms; ++i) {
        ++now;
        // The main window clears soundPlaying when the media system reports the sound's end.
        if (now == soundEnds) s.soundPlaying = 0;
      }
      return true;
    };
    services.keepRunning = [this] { return now < limit && s.tourState != stopAt; };
  }

  void presentation(std::vector<int> items) {
    s.mediaCount = static_cast<int>(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) s.mediaItems[i] = items[i];
  }
  void record(const std::string& what) { events.push_back(std::to_string(now) + " " + what); }

  gps::TourProgress s;  // the parts the media thread works on
  gps::SiteMediaServices services;
  long now = 0;
  long limit = 120000;
  long soundEnds = -1;
  long soundLength = 3000;
  int stopAt = TourLeaving;
  unsigned long openResult = 0;
  unsigned long playResult = 0;
  std::string missingSound;  // the one file whose load fails
  std::vector<std::string> events;
};

TEST_F(SiteMediaTest, ThreePicturesStayFifteenSecondsEachAndTheLastOneHalfASecondMore) {
  presentation({1001, 1002, 1003});
  gps::siteMediaLoop(s, services);
  EXPECT_EQ(events, (std::vector<std::string>{
                        "0 show ..zodizudo\\pict1001.bmp",
                        "15000 show ..zodizudo\\pict1002.bmp",
                        "30000 show ..zodizudo\\pict1003.bmp",
                        "45000 notify",
                    }));
  EXPECT_EQ(s.tourState.load(), TourLeaving);
}

TEST_F(SiteMediaTest, EachSoundPlaysToItsEndBeforeTheNextItem) {
  presentation({1001, 2001, 999, 1002, 2002, 1003});
  gps::siteMediaLoop(s, services);
  EXPECT_EQ(events, (std::vector<std::string>{
                        "0 show ..zodizudo\\pict1001.bmp",  // a sound follows: 500 ms
                        "500 load ..zodizudo\\sond2001.wav",
                        "500 play",  // ends at 3500; the thread looks every 500 ms
                        // 3500: 999 is passed over, which takes one pass.
                        "4000 show ..zodizudo\\pict1002.bmp",
                        "4500 load ..zodizudo\\sond2002.wav",
                        "4500 play",
                        "7500 show ..zodizudo\\pict1003.bmp",  // the last item: 500 ms, then 14.5 s
                        "22500 notify",
                    }));
  EXPECT_EQ(s.tourState.load(), TourLeaving);
  EXPECT_EQ(s.mediaNext.load(), 6);
}

TEST_F(SiteMediaTest, APresentationEndingWithASoundWaitsForTheTraveller) {
  presentation({1001, 2001});
  limit = 60000;
  gps::siteMediaLoop(s, services);
  EXPECT_EQ(events.size(), 3u);
  EXPECT_EQ(s.tourState.load(), TourAtSite);
}

TEST_F(SiteMediaTest, ApproachSoundRepeatsAndTheArrivalSoundMovesOnToArriving) {
  s.tourState = TourApproaching;
  stopAt = TourArriving;
  soundLength = 1200;
  // The position thread finds the traveller near the site at 3 s.
  services.keepRunning = [this] {
    if (now >= 3000 && s.tourState == TourApproaching) s.tourState = TourNearSite;
    return now < limit && s.tourState != TourArriving;
  };
  gps::siteMediaLoop(s, services);
  EXPECT_EQ(events, (std::vector<std::string>{
                        "0 open ..zodizudo\\sond0001.wav",
                        "0 play",
                        "1500 open ..zodizudo\\sond0001.wav",  // the alias is open: only the play counts
                        "1500 play",
                        "3000 load ..zodizudo\\sond0002.wav",
                        "3000 play",
                    }));
  EXPECT_EQ(s.soundPlaying.load(), 1);
}

TEST_F(SiteMediaTest, ASoundThatCannotPlayIsTriedAgainEveryHalfSecondOrPassedOver) {
  playResult = 5005;
  s.tourState = TourApproaching;
  limit = 1600;
  gps::siteMediaLoop(s, services);
  EXPECT_EQ(events.size(), 8u);  // open and play at 0, 500, 1000 and 1500
  EXPECT_EQ(s.soundPlaying.load(), 0);

  events.clear();
  now = 0;
  limit = 120000;
  s.tourState = TourAtSite;
  s.mediaNext = 0;
  presentation({2001, 1001});
  gps::siteMediaLoop(s, services);
  EXPECT_EQ(events, (std::vector<std::string>{"0 load ..zodizudo\\sond2001.wav", "0 play",
                                              "500 show ..zodizudo\\pict1001.bmp", "15500 notify"}));
}

// A sound file that cannot be opened or loaded is told; at a site it is passed over without
// playing, for a play would repeat the sound loaded before it.
TEST_F(SiteMediaTest, ASoundFileThatCannotBeLoadedIsToldAndPassedOver) {
  presentation({2001, 2002, 1001});
  missingSound = "..zodizudo\\sond2001.wav";
  gps::siteMediaLoop(s, services);
  EXPECT_EQ(events, (std::vector<std::string>{"0 load ..zodizudo\\sond2001.wav",
                                              "0 failed ..zodizudo\\sond2001.wav 5005",
                                              "500 load ..zodizudo\\sond2002.wav", "500 play",
                                              "3500 show ..zodizudo\\pict1001.bmp", "18500 notify"}));

  // The approach sound: the open that fails because the alias is open is the repeat, not a fault.
  struct Case {
    unsigned long openResult;
    bool told;
  };
  for (const Case c : {Case{platform::MCIERR_DUPLICATE_ALIAS, false}, Case{platform::MCIERR_FILE_NOT_FOUND, true}}) {
    SCOPED_TRACE(c.openResult);
    events.clear();
    now = 0;
    s.soundPlaying = 0;
    s.tourState = TourApproaching;
    openResult = c.openResult;
    gps::siteMediaStep(s, services);
    const std::string failed = "0 failed ..zodizudo\\sond0001.wav " + std::to_string(c.openResult);
    EXPECT_EQ(std::find(events.begin(), events.end(), failed) != events.end(), c.told);
  }
}

// The running program tells each file once a tour, with its name on the disk and the cause.
TEST(SiteMediaProgram, ASoundFileThatCannotBePlayedIsToldOnce) {
  test_support::TempDrives drives({'C'});
  const auto junk = drives.write("c:\\100k\\zodizudo\\sond0001.wav", "this is no sound");
  drives.makeFolder("c:\\100k\\zodizudo\\sond2001.wav");
  platform::setCurrentDrive(3);
  platform::mciSendString(CLOSE_SOUND_COMMAND, nullptr);
  gps::TourProgress s;
  ShownMapState shown;
  platform::clearMessageLog();
  gps::SiteMediaServices real = gps::programSiteMediaServices(s, shown, nullptr);
  s.tourState = TourApproaching;
  for (int i = 0; i < 3; ++i) gps::siteMediaStep(s, real);  // tried again every half second
  s.tourState = TourAtSite;
  s.mediaCount = 2;
  s.mediaItems[0] = 2001;
  s.mediaItems[1] = 2002;
  for (int i = 0; i < 2; ++i) gps::siteMediaStep(s, real);

  const auto log = platform::messageLog();
  ASSERT_EQ(log.size(), 3u);
  for (const auto& m : log) EXPECT_EQ(m.title, gps::TOUR_FILES_TITLE);
  const std::string folder = junk.parent_path().string();
  // libsndfile's own words for a file it cannot read.
  EXPECT_EQ(log[0].text.rfind(gps::SITE_SOUND_FAILED_TEXT + junk.string() + ": ", 0), 0u) << log[0].text;
  EXPECT_GT(log[0].text.size(), (gps::SITE_SOUND_FAILED_TEXT + junk.string() + ": ").size());
  EXPECT_EQ(log[1].text, gps::SITE_SOUND_FAILED_TEXT + folder + "/sond2001.wav: " + platform::SOUND_NOT_A_FILE_TEXT);
  EXPECT_EQ(log[2].text, gps::SITE_SOUND_FAILED_TEXT + folder + "/sond2002.wav: " + platform::SOUND_NOT_FOUND_TEXT);
}

TEST_F(SiteMediaTest, OtherStatesDoNothingAndIdleEndsTheThread) {
  for (const TourState st : {TourTracking, TourInSiteArea, TourArriving, TourLeaving}) {
    s.tourState = st;
    EXPECT_EQ(gps::siteMediaStep(s, services), gps::MEDIA_PAUSE_MS);
  }
  EXPECT_TRUE(events.empty());
  s.tourState = TourIdle;
  ShownMapState shown;
  gps::SiteMediaServices real = gps::programSiteMediaServices(s, shown, nullptr);
  EXPECT_FALSE(real.keepRunning());
}

// The position thread's cycle: in the Travel collection the sites play no part.
class TourCycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s.tourState = TourTracking;
    // The site is where the receiver says the traveller is, in both collections.
    const std::string sites =
        test_support::sitesFile({siteRecord(1, "Here", 1, LATITUDE, LONGITUDE), siteRecord(1, "Here", 2, LATITUDE, LONGITUDE)});
    drives.write("c:\\100k\\zodizudo\\sitefile.cfg", sites);
    platform::setCurrentDrive(3);
  }
  void runCycles(Collection collection, int cycles) {
    s.collection = collection;
    gps::PositionThreadState thread{s};
    thread.startDrawing = [](platform::WindowHandle, MapView) {};
    gps::setUpPositionThread(thread, nullptr);
    const std::string text =
        "$GPRMC,123519,A,3950.000,N,07714.000,W,002.0,084.4,230394,000.0,E*00\r\n"
        "$GPGLL,3950.0000,N,07714.0000,W,123519,A*00\r\n";
    for (int i = 0; i < cycles; ++i) {
      ASSERT_TRUE(gps::handOverBlock(s, s, text, {0, 0, 0, 0}));  // the receiver's next block
      gps::positionCycle(thread);
      states.push_back(s.tourState);
    }
    s.tourState = TourIdle;
  }

  static constexpr double LATITUDE = 39.0 + 50.0 / 60;
  static constexpr double LONGITUDE = -(77.0 + 14.0 / 60);
  test_support::TempDrives drives{'C'};
  std::vector<int> states;
  const std::unique_ptr<gps_test::GpsParts> parts = std::make_unique<gps_test::GpsParts>();
  gps_test::GpsParts& s = *parts;
};

TEST_F(TourCycleTest, TravelNeverLeavesTracking) {
  runCycles(CollectionTravel, 5);
  EXPECT_EQ(states, (std::vector<int>(5, TourTracking)));
}

TEST_F(TourCycleTest, AnotherCollectionApproachesTheSameSite) {
  runCycles(CollectionGettysburg, 2);
  EXPECT_EQ(states, (std::vector<int>{TourInSiteArea, TourApproaching}));
}

// Both threads at once, as in the program: the media thread on its own worker with short real
// pauses, the position thread's steps here, the window thread's notifications from here too.
TEST_F(SiteStateTest, PositionAndMediaThreadsTakeAVisitThroughTogether) {
  tour.config.site(1).mediaCount = 2;
  tour.config.site(1).mediaItems[1] = 2001;
  std::atomic<int> played{0};
  std::atomic<int> shown{0};
  gps::SiteMediaServices services;
  services.openSound = [](std::string_view) { return 0ul; };
  services.loadSound = [](std::string_view) { return 0ul; };
  services.playSound = [&] { return ++played, 0ul; };
  services.showPicture = [&](std::string_view) { ++shown; };
  services.postEndOfPresentation = [] {};
  // Each side takes its turn for a whole step, from its look at the state to its pause, so that
  // this thread sees every state either side moves to: the media thread may move the tour on
  // (to TourArriving) just before this thread's step moves it on again (to TourAtSite).
  std::mutex turn;
  bool mediaHasTurn = false;  // the media thread's own
  services.sleep = [&](int ms) {
    if (mediaHasTurn) {
      mediaHasTurn = false;
      turn.unlock();
    }
    return platform::sleepFor(ms / 100);
  };
  services.keepRunning = [&] {
    const bool run = s.tourState != TourIdle && !platform::stopRequested();
    if (run && !mediaHasTurn) {
      turn.lock();
      mediaHasTurn = true;
    } else if (!run && mediaHasTurn) {
      mediaHasTurn = false;
      turn.unlock();
    }
    return run;
  };
  platform::Worker media;
  media.start([this, services] { gps::siteMediaLoop(s, services); });

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::vector<int> seen;
  double knots = 3.0;
  while (std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard myTurn(turn);
      const int before = state();
      if (seen.empty() || seen.back() != before) seen.push_back(before);
      if (before == TourTracking && tour.config.site(1).visited == 1) break;
      // The sound ends a little after it starts; the window thread then clears soundPlaying.
      if (s.soundPlaying == 1 && platform::sleepFor(3)) s.soundPlaying = 0;
      // At the site the traveller stays until the presentation has run, then drives off.
      if (before == TourAtSite && s.mediaNext == 2) knots = 30.0;
      gps::siteStateStep(display, tour, fixAt(SEMINARY_LAT, SEMINARY_LON, knots));
      if (seen.back() != state()) seen.push_back(state());
    }
    platform::sleepFor(1);
  }
  s.tourState = TourIdle;
  media.stopAndJoin();
  EXPECT_EQ(seen, (std::vector<int>{TourTracking, TourInSiteArea, TourApproaching, TourNearSite, TourArriving,
                                    TourAtSite, TourLeaving, TourTracking}));
  // The arrival sound and the site's sound at least; the approach sound only if the media thread
  // looked while the traveller was still approaching.
  EXPECT_GE(played.load(), 2);
  EXPECT_EQ(shown.load(), 1);
}

}  // namespace
