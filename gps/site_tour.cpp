#include "gps/site_tour.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>

#include "gps/position_thread.h"
#include "media/image_loader.h"
#include "media/mci.h"
#include "platform/files.h"
#include "platform/media.h"
#include "platform/message_box.h"
#include "platform/threads.h"

namespace gps {

static_assert(MAX_MEDIA_ITEMS == MEDIA_ITEMS_MAX, "a site's items fit the presentation list");

namespace {

// Each site-state change is made only from the state it was decided in, so that a Reset (to
// TourIdle) or a click (TourLeaving to TourTracking) on the window thread is never overwritten.
bool moveTour(TourProgress& s, TourState from, TourState to) {
  TourState expected = from;
  return s.tourState.compare_exchange_strong(expected, to);
}

// How far the fix lies from a site's effective position, degrees.
struct Distance {
  double lat = 0.0;
  double lon = 0.0;
  bool within(double latLimit, double lonLimit) const { return lat <= latLimit && lon <= lonLimit; }
  bool beyond(double latLimit, double lonLimit) const { return lat > latLimit || lon > lonLimit; }
};

Distance distanceTo(const SiteRecord& site, double latitude, double longitude) {
  return {std::fabs(latitude - site.effectiveLatitude()), std::fabs(longitude - site.effectiveLongitude())};
}

bool isPicture(int item) { return item >= FIRST_PICTURE_ITEM && item <= LAST_PICTURE_ITEM; }
bool isSound(int item) { return item >= FIRST_SOUND_ITEM && item <= LAST_SOUND_ITEM; }

// The template with its four x before the extension replaced by the item's digits and its
// extension by ext.
std::string fromTemplate(const char* fileTemplate, int item, const char* ext) {
  std::string name = fileTemplate;
  const std::size_t dot = name.rfind('.');
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04d", item);
  return name.substr(0, dot - 4) + digits + ext;
}

// TourInSiteArea: the first unvisited site, by longitude, within one and a half margins.
void searchSites(TourProgress& s, TourContext& tour, double latitude, double longitude) {
  TourConfiguration& c = tour.config;
  const double m = c.siteLatMargin;
  const double n = c.siteLonMargin;
  for (int i = 0; i < c.siteCount; ++i) {
    const int number = c.longitudeOrder[static_cast<std::size_t>(i)];
    SiteRecord& site = c.site(number);
    if (site.visited == 1) continue;
    if (!distanceTo(site, latitude, longitude).within(1.5 * m, 1.5 * n)) continue;

    tour.currentSite = number;
    s.mediaCount = site.mediaCount;
    s.mediaNext = 0;
    for (int k = 0; k < MAX_MEDIA_ITEMS; ++k) {
      s.mediaItems[static_cast<std::size_t>(k)] = k < site.mediaCount ? site.mediaItems[static_cast<std::size_t>(k)] : 0;
    }
    if (site.mediaCount > 0) {
      moveTour(s, TourInSiteArea, TourApproaching);
    } else {
      site.visited = 1;
      tour.currentSite = 0;
    }
    return;
  }
  if (!c.siteArea.contains(latitude, longitude)) moveTour(s, TourInSiteArea, TourTracking);
}

void markVisited(TourContext& tour) {
  if (tour.currentSite >= 1 && tour.currentSite <= tour.config.siteCount) tour.config.site(tour.currentSite).visited = 1;
  tour.currentSite = 0;
}

// Starts the loaded sound; soundPlaying is set before the play so that the end of a short sound,
// which clears it on the window thread, cannot come first and leave it set.
void playSiteSound(TourProgress& s, const SiteMediaServices& services) {
  s.soundPlaying = 1;
  if (services.playSound() != 0) s.soundPlaying = 0;
}

// A sound is loaded into the open alias; where the approach sound could not be opened the alias
// is not open, and the sound opens it.
bool loadOrTell(const SiteMediaServices& services, const std::string& file) {
  unsigned long error = services.loadSound(file);
  if (error == platform::MCIERR_ALIAS_NOT_OPEN) error = services.openSound(file);
  if (error != 0 && services.soundFailed) services.soundFailed(file, error);
  return error == 0;
}

// TourAtSite: the next item of the presentation, or its end. Returns the pause.
int presentNextItem(TourProgress& s, const SiteMediaServices& services) {
  const int count = std::min(s.mediaCount.load(), MAX_MEDIA_ITEMS);
  const int next = s.mediaNext;
  if (next < count) {
    const int item = s.mediaItems[static_cast<std::size_t>(next)];
    s.mediaNext = next + 1;
    if (isPicture(item)) {
      services.showPicture(mediaFileName(item));
      const bool pictureFollows = next + 1 < count && isPicture(s.mediaItems[static_cast<std::size_t>(next + 1)]);
      return pictureFollows ? PICTURE_PAUSE_MS : MEDIA_PAUSE_MS;
    }
    if (isSound(item)) {
      const std::string file = mediaFileName(item);
      // A sound that does not load is passed over: playing the alias would repeat the last one.
      if (loadOrTell(services, file)) playSiteSound(s, services);
    }
    return MEDIA_PAUSE_MS;
  }
  // A presentation that ends with a sound lasts until the traveller leaves or the user clicks.
  if (count == 0 || s.mediaItems[static_cast<std::size_t>(count - 1)] >= 2000) return MEDIA_PAUSE_MS;
  if (!services.sleep(LAST_PICTURE_PAUSE_MS)) return MEDIA_PAUSE_MS;
  services.postEndOfPresentation();
  moveTour(s, TourAtSite, TourLeaving);
  return MEDIA_PAUSE_MS;
}

// The site media thread is stopped and joined when the position thread's tour state goes, so
// that it never outlives the thread that started it.
struct SiteMediaThreadOwner {
  explicit SiteMediaThreadOwner(TourProgress& tour) : s(tour) {}
  ~SiteMediaThreadOwner() { s.siteMediaThread.stopAndJoin(); }
  TourProgress& s;
};

}  // namespace

std::string siteTitle(const SiteRecord& site) { return SITE_TITLE_PREFIX + fieldText(site.name); }

std::string mediaFileName(int item) {
  if (isPicture(item)) return fromTemplate(PICTURE_FILE_TEMPLATE, item, ".bmp");
  if (isSound(item)) return fromTemplate(SOUND_FILE_TEMPLATE, item, ".wav");
  return {};
}

void siteStateStep(PositionDisplay& display, TourContext& tour, const Fix& fix) {
  TourProgress& s = display.parts.tour;
  const double latitude = fix.latitude;
  const double longitude = fix.longitude;
  const double speed = fix.speed;
  const TourConfiguration& c = tour.config;
  const double m = c.siteLatMargin;
  const double n = c.siteLonMargin;
  const int state = s.tourState;
  const bool haveSite = tour.currentSite >= 1 && tour.currentSite <= c.siteCount;
  const Distance d = haveSite ? distanceTo(c.site(tour.currentSite), latitude, longitude) : Distance{};

  switch (state) {
    case TourTracking:
      // A click ended the last visit before this thread saw it end: the site counts as visited.
      if (tour.currentSite != 0) markVisited(tour);
      if (c.siteCount > 0 && c.siteArea.contains(latitude, longitude)) moveTour(s, TourTracking, TourInSiteArea);
      break;
    case TourInSiteArea:
      searchSites(s, tour, latitude, longitude);
      break;
    case TourApproaching:
      if (haveSite && d.within(m / 2, n / 2)) {
        moveTour(s, TourApproaching, TourNearSite);
      } else if (!haveSite || d.beyond(1.5 * m, 1.5 * n)) {
        tour.currentSite = 0;
        moveTour(s, TourApproaching, TourTracking);
      }
      break;
    case TourNearSite:
      // The site media thread starts the arrival sound and moves on to TourArriving.
      break;
    case TourArriving:
      if (haveSite && d.within(m / 2, n / 2) && speed <= ARRIVAL_MAX_KNOTS) {
        tour.services.setTitle(siteTitle(c.site(tour.currentSite)));
        moveTour(s, TourArriving, TourAtSite);
      } else if (!haveSite || d.beyond(2 * m, 2 * n)) {
        tour.currentSite = 0;
        // The arrival sound goes with the site: left open under the alias, it would be what the
        // next approach plays.
        if (moveTour(s, TourArriving, TourTracking)) {
          tour.services.closeSound();
          s.soundPlaying = 0;
        }
      }
      break;
    case TourAtSite:
      if (!haveSite || d.beyond(m, n) || speed > AT_SITE_MAX_KNOTS) moveTour(s, TourAtSite, TourLeaving);
      break;
    case TourLeaving:
      tour.services.closeSound();
      s.soundPlaying = 0;
      markVisited(tour);
      if (speed < MOVING_ON_KNOTS) break;
      reloadAfterVisit(display, tour, fix);
      moveTour(s, TourLeaving, TourTracking);
      break;
    default:
      break;
  }
}

int siteMediaStep(TourProgress& s, const SiteMediaServices& services) {
  if (s.soundPlaying != 0) return MEDIA_PAUSE_MS;
  switch (s.tourState) {
    case TourApproaching:
    {
      // Once the alias is open the open fails and the play repeats the approach sound.
      const unsigned long error = services.openSound(APPROACH_SOUND_FILE);
      if (error != 0 && error != platform::MCIERR_DUPLICATE_ALIAS && services.soundFailed)
        services.soundFailed(APPROACH_SOUND_FILE, error);
      playSiteSound(s, services);
      return MEDIA_PAUSE_MS;
    }
    case TourNearSite:
      loadOrTell(services, ARRIVAL_SOUND_FILE);
      playSiteSound(s, services);
      moveTour(s, TourNearSite, TourArriving);
      return MEDIA_PAUSE_MS;
    case TourAtSite:
      return presentNextItem(s, services);
    default:
      return MEDIA_PAUSE_MS;
  }
}

void siteMediaLoop(TourProgress& s, const SiteMediaServices& services) {
  while (services.keepRunning()) {
    const int pause = siteMediaStep(s, services);
    if (!services.keepRunning() || !services.sleep(pause)) return;
  }
}

SiteMediaServices programSiteMediaServices(TourProgress& tour, ShownMapState& s, platform::WindowHandle mainClient) {
  SiteMediaServices services;
  services.openSound = [](std::string_view file) { return MciOpen(file, SOUND_ALIAS, SOUND_SHARING, nullptr); };
  services.loadSound = [](std::string_view file) { return MciLoad(file, SOUND_ALIAS, nullptr); };
  services.playSound = [mainClient] { return MciPlay(SOUND_ALIAS, "", "", mainClient); };
  services.showPicture = [&s, mainClient](std::string_view file) {
    // Until the picture is whole the window paints what it showed before, as it showed it.
    if (!GetBitMap(s, mainClient, file, [&s](platform::Surface&) { s.mainViewMode = MainViewWholePicture; })) {
      s.mainViewMode = MainViewWholePicture;
    }
    if (mainClient) platform::invalidateWindow(mainClient);
  };
  // The approach sound is tried again every half second: each file is told once.
  struct Told {
    std::mutex mutex;
    std::set<std::string> files;
  };
  services.soundFailed = [told = std::make_shared<Told>()](std::string_view file, unsigned long error) {
    {
      std::lock_guard lock(told->mutex);
      if (!told->files.emplace(file).second) return;
    }
    const std::optional<std::filesystem::path> path = platform::resolveDosPath(file);
    std::string why = error == platform::MCIERR_FILE_NOT_FOUND ? platform::soundFileProblem(file) : std::string();
    if (why.empty()) why = platform::mciGetErrorString(error);
    platform::messageBox(std::string(SITE_SOUND_FAILED_TEXT) + (path ? path->string() : std::string(file)) + ": " + why,
                         TOUR_FILES_TITLE, platform::MB_ERROR_STYLE);
  };
  services.postEndOfPresentation = [mainClient] {
    if (mainClient) platform::postMessage(mainClient, platform::MM_MCINOTIFY, 0, 0);
  };
  services.sleep = [](int ms) { return platform::sleepFor(ms); };
  services.keepRunning = [&tour] { return tour.tourState != TourIdle && !platform::stopRequested(); };
  return services;
}

void setUpTour(PositionThreadState& thread) {
  TourProgress& s = thread.parts.tour;
  platform::mciSendString(CLOSE_SOUND_COMMAND, nullptr);
  s.soundPlaying = 0;

  auto tour = std::make_shared<TourContext>();
  tour->services = programTourServices(thread.display);
  LoadConfiguration(s.collection, tour->config);

  PositionDisplay* display = &thread.display;
  thread.tourSteps.pictureMapStep = [display, tour](const Fix& fix) { pictureMapStep(*display, *tour, fix); };
  thread.tourSteps.siteStateStep = [display, tour](const Fix& fix) { siteStateStep(*display, *tour, fix); };

  // A stop that came during the set-up (Reset, a collection change) starts no media thread.
  if (platform::stopRequested()) return;
  tour->mediaThreadOwner = std::make_shared<SiteMediaThreadOwner>(s);
  const SiteMediaServices services = programSiteMediaServices(s, thread.parts.shown, thread.display.mainClient);
  s.siteMediaThread.start([&s, services] { siteMediaLoop(s, services); }, platform::PriorityClass::TimeCritical, 0);
}

}  // namespace gps
