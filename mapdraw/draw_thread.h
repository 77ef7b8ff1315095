#pragma once
// The map drawing thread: one run draws one map picture into the drawing surface, and reports
// how it ended through mapDrawState (3 drawing, 4 finished, 5 failed, 1 stopped on request).
//
// The layers get a MapDrawContext and a surface; they end the drawing through checkStopRequest
// and failDrawing, which throw a private exception that the thread's top (or runDrawingStep, for
// tests and tools) catches.
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "mapdata/catalogue.h"
#include "mapdata/dex_reader.h"
#include "mapdraw/clip.h"
#include "platform/surface.h"
#include "platform/threads.h"
#include "platform/window.h"
#include "mapdraw/drawing_service.h"
#include "model/map_view.h"

namespace mapdraw {

struct DrawingWorkspace;


// What the layers of one drawing work with, handed to them by the drawing thread.
struct MapDrawContext {
  MapDrawContext(DrawingService& s, DrawingWorkspace& w) : service(s), workspace(w), catalogue(s.catalogue) {}
  // The drawing service, through which the layers stop, fail and warn; the tables and scratch
  // of the drawing thread (mapdraw/workspace.h); the maps on the drives; what the user chose to see.
  DrawingService& service;
  DrawingWorkspace& workspace;
  const mapdata::MapCatalogue& catalogue;
  DrawingOptions options;
  platform::Surface* surface = nullptr;  // the view's surface, or the map window's for its overview
  bool mapWindowOverview = false;
  // The view drawn (mapdraw/map_series.h gives its units); its surface is not used here.
  MapView view;
  platform::WindowHandle ownerWindow = nullptr;
  // The 2000K file name template with its drive letter.
  mapdata::PathBuffer twoMillionPathTemplate = mapdata::makePathBuffer("c:\\2000K\\xxxxxxxx.xxx");
  // The fonts the labels choose from; empty means the public fonts of the system.
  std::span<const platform::FontMetrics> fonts;
};

// A 2000K point (micro-degrees) as pels of the bitmap, truncated toward zero.
Pel toTwoMillionPel(const MapDrawContext& context, double x, double y);

// Ends the drawing with state 1 when the requester asked it to stop (mapDrawStopRequest), or
// at once when the drawing thread is being stopped outright. Called after every record.
void checkStopRequest(DrawingService& s);
// Ends the drawing at once, without a state, when the drawing thread is being stopped outright;
// cheap enough to call inside long records.
void checkForcedStop();

// How often a long record looks for an outright stop.
inline constexpr int FORCED_STOP_POLL_POINTS = 512;

// Runs the points of the line record in hand through the clipper into sink: what drawDexRecords
// hands to a layer for each line record.
struct ClipLine {
  void (*run)(const void* self, PolylineClipper::PieceSink sink, void* context);
  const void* self;
  void operator()(PolylineClipper::PieceSink sink, void* context) const { run(self, sink, context); }
};

// Draws the records of a DEX file, from where the reader stands to the file's end, the same way
// for every map series; toPel(x, y) places a file point on the bitmap.
//   A point record: onPoint(record, its pel), the pel from its code and first attribute.
//   A line record: onLine(record, clipLine); onLine calls clipLine(sink, context) to run the
//   record's points through the clipper into sink, looking for an outright stop every
//   FORCED_STOP_POLL_POINTS points, or does not call it to pass the record over.
// The stop request of the context's program state is looked at after every record.
template <typename ToPel, typename OnPoint, typename OnLine>
void drawDexRecords(const MapDrawContext& drawing, mapdata::DexLineReader& reader, PolylineClipper& clipper,
                    ToPel&& toPel, OnPoint&& onPoint, OnLine&& onLine) {
  const auto clipPoints = [&](PolylineClipper::PieceSink sink, void* context) {
    clipper.start();
    int sincePoll = 0;
    for (const mapdata::DexPoint& point : reader.points()) {
      clipper.add(toPel(point.x, point.y), sink, context);
      if (++sincePoll == FORCED_STOP_POLL_POINTS) {
        sincePoll = 0;
        checkForcedStop();
      }
    }
    clipper.finish(sink, context);
  };
  const ClipLine clipLine{[](const void* self, PolylineClipper::PieceSink sink, void* context) {
                            (*static_cast<const decltype(clipPoints)*>(self))(sink, context);
                          },
                          &clipPoints};
  mapdata::DexRecord record;
  for (;;) {
    const mapdata::DexRecordKind kind = reader.next(record);
    if (kind == mapdata::DexRecordKind::End) break;
    if (kind == mapdata::DexRecordKind::Point) {
      onPoint(static_cast<const mapdata::DexRecord&>(record), toPel(record.code, record.attribute1));
    } else {
      onLine(static_cast<const mapdata::DexRecord&>(record), clipLine);
    }
    checkStopRequest(drawing.service);
  }
}
// Failures and warnings are told once: a box is shown the first time a message and title come up
// for the drawing's level, and not again until that level draws without meeting them (a traveller
// away from the maps, or over a damaged file, would otherwise get the same box at every redraw).
//
// Shows the error box (told once), then sets mapDrawState to 5, then ends the drawing.
[[noreturn]] void failDrawing(DrawingService& s, std::string_view message, std::string_view title);
// Forgets the failures and warnings told, so that each is told again: at GPS start.
void forgetDrawingFailures(DrawingService& s);
// Sets mapDrawState to 5 and ends the drawing without a message (no label font to be had).
[[noreturn]] void failDrawingSilently(DrawingService& s);
// Shows the error box (told once); the drawing goes on.
void warnDrawing(DrawingService& s, std::string_view message, std::string_view title);
// warnDrawing as the DEX readers' and loaders' failure report: a file that cannot be opened, or
// is damaged or cut short, is told, what was read of it before the damage is kept, and the
// drawing goes on with the next file, so that one bad file does not blank the whole map.
mapdata::FailureReport drawingWarningReport(DrawingService& s);

// The pens that the layers of both scales set up: a solid line of the colour, and the water pen,
// a solid blue line that overpaints.
void setSolidPen(platform::Surface& surface, int color);
void setWaterPen(platform::Surface& surface);

// The map's ground: the colour a drawing surface is painted before the layers, and the halo of
// labels.
inline constexpr int MAP_GROUND_COLOR = platform::CLR_PALEGRAY;

// A label's text at p in the colour on the drawing's surface, on a halo of the map's ground one
// pel wide round every letter: the lines drawn before it are cut back there, so none crosses or
// touches a letter. Its box goes into the drawing's label boxes, which the drawn view takes for
// the track and marker drawn later. The colour is left current.
void drawLabelText(const MapDrawContext& context, platform::Point p, std::string_view text, int color);
// The label boxes of the drawing so far, kept with its view when it is done.
void keepLabelBoxes(const MapDrawContext& context, MapView& drawn);

// Blue lines one pel inside the map rectangle, running out to the bitmap's edges, in the current
// line width, so that water cut off by the rectangle is closed and a fill stops there.
void drawWaterFrame(platform::Surface& surface);

// A new drawing surface of the view's size painted pale grey, for the view of a new drawing: made its
// surface, drawPs and the requested view, and the drawn view of the previous drawing dropped.
void createDrawingSurface(DrawingService& s, MapView& view);

// The finished drawing's view with its surface, kept as drawnView for the publisher: what the
// thread does as it finishes (tests that fake a finished drawing call it).
void keepDrawnView(DrawingService& s, const MapView& drawn);

// The thread routine, started by requestDrawing, which has set mapDrawState to 2, ended the
// previous thread, and made the view with its surface; a thread started in any other state ends
// at once. The thread draws only this view, its own copy.
void mapDrawThread(DrawingParts parts, platform::WindowHandle ownerWindow, MapView view);

// Starts mapDrawThread on the state's mapDrawThread with the given priority class.
void startMapDrawThread(DrawingParts parts, platform::WindowHandle ownerWindow, platform::PriorityClass priority,
                        MapView view);

// Asks the drawing thread to stop and waits until it has ended. forced: it ends within its
// current record; otherwise after the record in hand (mapDrawStopRequest, set by the caller).
// Either way a message box the thread is showing is closed, so a caller on the window thread
// never waits on a box that only it could dismiss.
void stopMapDrawThread(DrawingService& s, bool forced);

// How a new drawing deals with the run before it.
enum class PreviousRun {
  Join,        // waited for; the stop request ends it after the record in hand
  Stop,        // stopMapDrawThread(false)
  StopForced,  // stopMapDrawThread(true): ended within its current record
};

struct DrawingRequest {
  platform::WindowHandle ownerWindow = nullptr;
  platform::PriorityClass priority = platform::PriorityClass::Regular;
  PreviousRun previous = PreviousRun::Join;
  // Dropped unless mapDrawState is idle: a request made meanwhile by another requester wins.
  bool onlyWhenIdle = false;
  // Makes the view to draw (see mapSeries for its units); called once the previous run has ended.
  std::function<MapView()> setUpView;
  // Starts the thread with the view and its surface; empty means startMapDrawThread. Tests may put
  // a recorder here.
  std::function<void(platform::WindowHandle, platform::PriorityClass, MapView)> start;
};

// The one way to ask for a drawing. Under mapDrawRequestMutex: mapDrawState to requested and
// mapDrawStopRequest set, the previous run ended as asked, the view made, a new drawing surface
// for it, mapDrawState to requested again (the ended run may have left its own), and the thread
// started with the view, unless the calling worker is being stopped. True when a drawing was
// started.
bool requestDrawing(DrawingParts parts, const DrawingRequest& request);

// How a drawing step ended: it returned, or it was ended by checkStopRequest or failDrawing.
enum class DrawingEnd { Returned, Ended };
// Runs a drawing step on the calling thread, catching the end of the drawing; for tools and
// tests that call the layers directly.
DrawingEnd runDrawingStep(const std::function<void()>& step);

// The map window overview of the traveller (or, with no fix yet, the view centre): a 2000K picture
// at index 0 into a new map window surface, with the centre marked by a six-point star. Called by
// the thread when the map window is open over the map it draws.
void drawMapWindowOverview(DrawingParts parts, platform::WindowHandle ownerWindow);

}  // namespace mapdraw
