// render_map: previews a map without a GPS receiver.
//
//   render_map --level N --center LAT,LON --out FILE.png [--fast] [--map-window FILE2.png] [--scale S]
//
// Finds the map data as the program does (the drives of QUENDREL_DRIVES, the catalogue search,
// the path templates), sets up the view of level N (1 to 6) centred on LAT,LON (degrees), runs
// one drawing thread and writes the 1024 by 768 bitmap, drawn at device scale S (1 to 4; at 2 a
// picture of 2048 by 1536 device pels, as a screen of that pixel ratio shows it). --map-window
// opens the map window first, so that its overview is drawn too, and writes that bitmap. Prints each message box as
// "message: TITLE: TEXT" and, last, "state N" (the drawing's final state); exits 0 for state 4.
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "geodesy/utm.h"
#include "mapdraw/draw_thread.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/surface.h"
#include "shell/map_view.h"
#include "shell/program_state.h"

namespace {

constexpr const char* USAGE =
    "usage: render_map --level N --center LAT,LON --out FILE.png [--fast] [--map-window FILE2.png] [--scale S]\n";

constexpr int MAX_SCALE = 4;

struct Options {
  int level = 0;
  double latitude = 0.0;
  double longitude = 0.0;
  bool haveCentre = false;
  std::string out;
  std::string mapWindowOut;
  bool fast = false;
  int scale = 1;
};

bool parseCentre(const char* text, Options& options) {
  char* end = nullptr;
  options.latitude = std::strtod(text, &end);
  if (end == text || *end != ',') return false;
  const char* lon = end + 1;
  options.longitude = std::strtod(lon, &end);
  if (end == lon || *end != '\0') return false;
  return options.latitude >= -90.0 && options.latitude <= 90.0 && options.longitude >= -180.0 &&
         options.longitude <= 180.0;
}

bool parseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--level" && hasValue) {
      char* end = nullptr;
      options.level = static_cast<int>(std::strtol(argv[++i], &end, 10));
      if (*end != '\0') return false;
    } else if (arg == "--center" && hasValue) {
      if (!parseCentre(argv[++i], options)) return false;
      options.haveCentre = true;
    } else if (arg == "--out" && hasValue) {
      options.out = argv[++i];
    } else if (arg == "--map-window" && hasValue) {
      options.mapWindowOut = argv[++i];
    } else if (arg == "--scale" && hasValue) {
      char* end = nullptr;
      options.scale = static_cast<int>(std::strtol(argv[++i], &end, 10));
      if (*end != '\0' || options.scale < 1 || options.scale > MAX_SCALE) return false;
    } else if (arg == "--fast") {
      options.fast = true;
    } else {
      return false;
    }
  }
  return options.level >= 1 && options.level <= 6 && options.haveCentre && !options.out.empty();
}

bool savePng(const SharedSurface& surface, const std::string& path) {
  if (!surface) return false;
  std::lock_guard lock(surface->mutex());
  return surface->image().save(QString::fromStdString(path), "PNG");
}

// The drawing thread makes the map surface at its view's device scale. Until MapView carries one,
// only scale 1 can be drawn.
template <typename View>
bool setDeviceScale(View& view, int scale) {
  if constexpr (requires { view.deviceScale = scale; }) {
    view.deviceScale = scale;
    return true;
  } else {
    return scale == 1;
  }
}

void printMessages() {
  for (const platform::LoggedMessage& m : platform::messageLog()) {
    std::printf("message: %s: %s\n", m.title.c_str(), m.text.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, options)) {
    std::fputs(USAGE, stderr);
    return 2;
  }
  // Fonts need the application; no display is needed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QGuiApplication app(qtArgc, qtArgv);

  ProgramState& s = programState();
  platform::loadDriveMap();

  // GPS start in the Travel collection, with the position given instead of a fix.
  mapdraw::centreViewOn(s, options.latitude, options.longitude);
  s.shownResolutionIndex = options.level - 1;
  s.fastDraw = options.fast ? 1 : 0;
  // The level asked for, whatever the drive holds around the position.
  MapView view = setUpMapView(programState(), s.shownResolutionIndex);
  if (!setDeviceScale(view, options.scale)) {
    std::fputs("render_map: this build draws maps at scale 1 only\n", stderr);
    return 2;
  }
  int exitCode = 1;
  if (findAndLoadMapCatalogue(programState())) {
    if (!options.mapWindowOut.empty()) {
      s.mapWindowOpen = 1;
      // The map window overview centres on the traveller, here at the given position.
      mapdraw::recordLatestPosition(s, geodesy::utmFromGeographic(options.latitude, options.longitude).entry[0]);
    }
    mapdraw::DrawingRequest request;
    request.setUpView = [view] { return view; };
    mapdraw::requestDrawing(s, request);
    s.mapDrawThread.join();

    SharedSurface drawn, overview;
    {
      std::scoped_lock lock(s.drawingViewMutex, s.mapWindowMutex);
      drawn = s.drawPs;
      overview = s.mapWindowPs;
    }
    bool saved = savePng(drawn, options.out);
    if (!saved) std::fprintf(stderr, "render_map: cannot write %s\n", options.out.c_str());
    if (!options.mapWindowOut.empty() && !savePng(overview, options.mapWindowOut)) {
      std::fprintf(stderr, "render_map: no map window bitmap written to %s\n", options.mapWindowOut.c_str());
      saved = false;
    }
    if (saved && s.mapDrawState == MapDrawFinished) exitCode = 0;
  }
  printMessages();
  std::printf("state %d\n", s.mapDrawState.load());
  return exitCode;
}
