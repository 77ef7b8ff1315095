#pragma once
// Arrival at the historic sites of a tour collection. The position thread makes one site-state
// step per cycle and decides on positions and speeds; the site media thread plays the approach,
// arrival and site sounds and shows the site's pictures. They meet in tourState, the presentation
// list (mediaCount, mediaNext, mediaItems) and soundPlaying.
#include <functional>
#include <string>
#include <string_view>

#include "gps/picture_map.h"
#include "gps/position_display.h"
#include "gps/tour_config.h"
#include "gps/tour_progress.h"
#include "model/fix.h"
#include "model/shown_map.h"
#include "platform/window.h"

namespace gps {

struct PositionThreadState;

inline constexpr const char* SITE_TITLE_PREFIX = "Morvantine Site ";
inline constexpr const char* APPROACH_SOUND_FILE = "..zodizudo\\sond0001.wav";
inline constexpr const char* ARRIVAL_SOUND_FILE = "..zodizudo\\sond0002.wav";
// The four x before the extension take the item's digits.
inline constexpr const char* PICTURE_FILE_TEMPLATE = "..zodizudo\\pictxxxx.xxx";
inline constexpr const char* SOUND_FILE_TEMPLATE = "..zodizudo\\sondxxxx.xxx";
inline constexpr const char* SOUND_SHARING = "shareable";

// Item numbers of a presentation.
inline constexpr int FIRST_PICTURE_ITEM = 1001;
inline constexpr int LAST_PICTURE_ITEM = 1999;
inline constexpr int FIRST_SOUND_ITEM = 2001;
inline constexpr int LAST_SOUND_ITEM = 2999;

// Speeds, knots.
inline constexpr double ARRIVAL_MAX_KNOTS = 7.0;
inline constexpr double AT_SITE_MAX_KNOTS = 10.0;
inline constexpr double MOVING_ON_KNOTS = 4.0;

// The site media thread's pauses, milliseconds.
inline constexpr int MEDIA_PAUSE_MS = 500;
inline constexpr int PICTURE_PAUSE_MS = 15000;
// After the last item, when it was a picture.
inline constexpr int LAST_PICTURE_PAUSE_MS = 14500;

// "Morvantine Site " and the site's name.
std::string siteTitle(const SiteRecord& site);
// The picture file of items 1001..1999 (..zodizudo\pict1001.bmp), the sound file of items
// 2001..2999 (..zodizudo\sond2001.wav); empty for any other number.
std::string mediaFileName(int item);

// The position thread's site-state step, once per cycle with a usable fix in the collections
// other than Travel (also at a site and while leaving it).
void siteStateStep(PositionDisplay& display, TourContext& tour, const Fix& fix);

// What the site media thread does to the world; tests put recorders and a clock here.
struct SiteMediaServices {
  // MciOpen of the file under "wave1", shareable, waiting.
  std::function<unsigned long(std::string_view file)> openSound;
  // MciLoad of the file into "wave1", waiting.
  std::function<unsigned long(std::string_view file)> loadSound;
  // MciPlay of "wave1" with notification to the main client window.
  std::function<unsigned long()> playSound;
  // mainViewMode MainViewWholePicture, the picture loaded into the shown surface, the main window repainted.
  std::function<void(std::string_view file)> showPicture;
  // A site sound that could not be opened or loaded (error: the media error code); the program
  // tells it once a file for each run of the media thread.
  std::function<void(std::string_view file, unsigned long error)> soundFailed;
  // Posts the media notification (both parameters 0) to the main client window.
  std::function<void()> postEndOfPresentation;
  // Sleeps; false when the thread is asked to stop meanwhile.
  std::function<bool(int ms)> sleep;
  // Whether the thread goes on: tourState is not TourIdle and nobody asked it to stop.
  std::function<bool()> keepRunning;
};

// Told when a site sound cannot be opened or loaded, followed by the file and the cause; its
// title is TOUR_FILES_TITLE.
inline constexpr const char* SITE_SOUND_FAILED_TEXT = "A sound of the tour could not be played: ";

// The services of the running program for the main client window: pictures go to the shown map.
SiteMediaServices programSiteMediaServices(TourProgress& tour, ShownMapState& shown, platform::WindowHandle mainClient);

// One pass of the site media thread without its closing pause; returns the pause in ms.
int siteMediaStep(TourProgress& tour, const SiteMediaServices& services);
// The thread's body: passes and pauses while keepRunning holds.
void siteMediaLoop(TourProgress& tour, const SiteMediaServices& services);

// The position thread's set-up for the tours: closes the sound alias, reads the configuration of
// the current collection, hooks the picture-map and site-state steps into the cycle and starts
// the site media thread, which is stopped and joined when the thread's state goes.
void setUpTour(PositionThreadState& thread);

}  // namespace gps
