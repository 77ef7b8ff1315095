#pragma once
// The drawing thread's working record: the tables, readers and scratch that the layers of both
// series fill and read. The program state owns one on the heap (the tables are large), made with
// it and made fresh with it; only the drawing thread, or runDrawingStep in tests and
// tools, uses it, and the layers reach it through MapDrawContext. It lives across drawings: the
// route-name and town tables keep their rows from one drawing to the next.
#include <array>
#include <optional>
#include <vector>

#include "mapdata/dex_reader.h"
#include "mapdraw/clip.h"
#include "mapdraw/features_100k.h"
#include "mapdraw/labels_100k.h"
#include "mapdraw/live_maps.h"
#include "mapdraw/two_million_layers.h"
#include "platform/surface.h"

namespace mapdraw {

// The points of one clipped piece as the surface takes them.
using PathPoints = std::array<platform::Point, mapdata::MAX_DEX_POINTS + 3>;

struct DrawingWorkspace {
  // Route names by route number and map column, and the towns of the overview's area last read.
  mapdata::RouteNameTable routeNames{};
  mapdata::TownTable towns{};

  // The 2000K pass: the areas in view and the label anchors.
  TwoMillionPass twoMillion;
  // The 100K pass: the live maps and place-name files, the route labels, the place-label grid.
  LiveMapPass liveMaps;
  HundredKTables hundredK;
  PlaceLabelGrid placeLabels{};
  // The boxes of the labels drawn so far by the drawing under way.
  std::vector<LabelBox> labelBoxes;

  // One reader per series, made by the first drawing that reads a file (see drawingReader).
  std::optional<mapdata::DexLineReader> twoMillionReader;
  std::optional<mapdata::DexLineReader> hundredKReader;
  // The overview keeps equal consecutive pels in a piece, the 100K maps drop them.
  PolylineClipper twoMillionClipper{true};
  PolylineClipper hundredKClipper{false};
  PathPoints pathPoints{};

  // The failures and warnings reported in the drawing under way (told or not): a finished
  // drawing keeps them told for its level.
  std::vector<ToldDrawingFailure> toldThisDrawing;
};

// The reader in the slot, made on first use with the drawing's file report (drawingWarningReport)
// for the program state that owns the workspace.
mapdata::DexLineReader& drawingReader(DrawingService& s, std::optional<mapdata::DexLineReader>& slot);

}  // namespace mapdraw
