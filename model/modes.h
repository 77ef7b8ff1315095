#pragma once
// The modes and states the threads hand each other, as plain enums every room shares.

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

// What the main window shows: the shown surface around the traveller, or a whole picture
// stretched to the window.
enum MainViewMode : int { MainViewFollow = 3, MainViewWholePicture = 4 };

enum MapDrawState : int {
  MapDrawIdle = 1,
  MapDrawRequested = 2,
  MapDrawDrawing = 3,
  MapDrawFinished = 4,
  MapDrawFailed = 5,
};

// Why the position thread's pause ends early: a drawing ended (finished and waiting to be
// published, or failed), or the serial reader handed over a block.
inline constexpr unsigned POSITION_WAKE_DRAWING_ENDED = 1;
inline constexpr unsigned POSITION_WAKE_BLOCK_HANDED_OVER = 2;

// The categories of noted places, each drawn or not.
inline constexpr int PLACE_CATEGORIES = 15;
