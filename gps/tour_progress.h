#pragma once
// GPS mode's progress through a collection: the tour state, the collection and its picture map,
// the sound, the presentation of the current site, and the position and site media threads.
#include <array>
#include <atomic>

#include "model/modes.h"
#include "platform/threads.h"

namespace gps {

// Items of a site's presentation.
inline constexpr int MEDIA_ITEMS_MAX = 20;

struct TourProgress {
  TourProgress();
  std::atomic<TourState> tourState{TourIdle};
  std::atomic<Collection> collection{CollectionTravel};
  std::atomic<int> soundEnabled{1};
  std::atomic<int> soundPlaying{0};
  std::atomic<int> collectionMapShown{0};
  std::array<std::atomic<int>, 3> mapScaleOrder;

  platform::Worker positionThread;  // woken from its pause with the POSITION_WAKE_ reasons
  platform::Worker siteMediaThread;

  // The presentation list of the current site: written by the position thread when it chooses a
  // site (TourInSiteArea), read by the site media thread during the visit (TourAtSite).
  std::atomic<int> mediaCount{0};
  std::atomic<int> mediaNext{0};
  std::array<std::atomic<int>, MEDIA_ITEMS_MAX> mediaItems{};
};

inline TourProgress::TourProgress() {
  mapScaleOrder[0] = 3;
  mapScaleOrder[1] = 2;
  mapScaleOrder[2] = 1;
}

}  // namespace gps
