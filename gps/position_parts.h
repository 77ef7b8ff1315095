#pragma once
// The parts of the program the position thread works on: the receiver link it takes blocks from,
// the journey it records fixes into, the tour it moves on, and the drawing service, its settings,
// the map window and the shown map it keeps the traveller on.
#include <concepts>

#include "gps/gps_link.h"
#include "gps/journey.h"
#include "gps/tour_progress.h"
#include "mapdraw/drawing_service.h"
#include "model/shown_map.h"

namespace gps {

struct PositionParts {
  PositionParts(GpsLink& link, Journey& journey, TourProgress& tour, mapdraw::DrawingService& service,
                mapdraw::DrawingSettings& settings, mapdraw::MapWindowState& mapWindow, ShownMapState& shown)
      : link(link), journey(journey), tour(tour), service(service), settings(settings), mapWindow(mapWindow),
        shown(shown) {}
  // From a record made of all the parts (the program's state, a test's own).
  template <class State>
    requires std::derived_from<State, GpsLink> && std::derived_from<State, Journey> &&
             std::derived_from<State, TourProgress> && std::derived_from<State, mapdraw::DrawingService> &&
             std::derived_from<State, mapdraw::DrawingSettings> && std::derived_from<State, mapdraw::MapWindowState> &&
             std::derived_from<State, ShownMapState>
  PositionParts(State& s)  // NOLINT(google-explicit-constructor): a whole record stands for its parts
      : PositionParts(s, s, s, s, s, s, s) {}

  GpsLink& link;
  Journey& journey;
  TourProgress& tour;
  mapdraw::DrawingService& service;
  mapdraw::DrawingSettings& settings;
  mapdraw::MapWindowState& mapWindow;
  ShownMapState& shown;
};

}  // namespace gps
