// render_map: previews a map without a GPS receiver.
//
//   render_map --level N --center LAT,LON --out FILE.png [--fast] [--map-window FILE2.png]
//
// Finds the map data as the program does (the drives of QUENDREL_DRIVES, the catalogue search,
// the path templates), sets up the view of level N (1 to 6) centred on LAT,LON (degrees), runs
// one drawing thread and writes the 1024 by 768 bitmap. --map-window opens the map window first,
// so that its overview is drawn too, and writes that bitmap. Prints each message box as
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
#include "tools/tool_usage.h"

namespace {

constexpr tools::Usage USAGE{
    "render_map",
    "usage: render_map --level N --center LAT,LON --out FILE.png [--fast] [--map-window FILE2.png]\n"
    "  Draws one map as the program does at GPS start, from the drives of QUENDREL_DRIVES.\n"
    "  --level N              the resolution level, 1 (Low) to 6 (High)\n"
    "  --center LAT,LON       the position in degrees, west and south negative\n"
    "  --out FILE.png         where the 1024 by 768 map is written\n"
    "  --fast                 Fast Draw: no water fills\n"
    "  --map-window FILE2.png open the map window first and write its overview there too\n"
    "  -h, --help             this text\n"};

struct Options {
  bool help = false;
  int level = 0;
  double latitude = 0.0;
  double longitude = 0.0;
  bool haveCentre = false;
  std::string out;
  std::string mapWindowOut;
  bool fast = false;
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

// Reads the command line into options; returns what is wrong with it, empty when nothing is.
std::string parseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (tools::isHelpOption(arg)) {
      options.help = true;
      return {};
    }
    if (arg == "--fast") {
      options.fast = true;
      continue;
    }
    if (arg != "--level" && arg != "--center" && arg != "--out" && arg != "--map-window") return tools::unexpectedArgument(arg);
    if (i + 1 >= argc) return tools::missingValue(arg);
    const char* value = argv[++i];
    if (arg == "--level") {
      char* end = nullptr;
      options.level = static_cast<int>(std::strtol(value, &end, 10));
      if (*end != '\0' || options.level < 1 || options.level > 6) return tools::badValue(arg, value);
    } else if (arg == "--center") {
      if (!parseCentre(value, options)) return tools::badValue(arg, value);
      options.haveCentre = true;
    } else if (arg == "--out") {
      options.out = value;
    } else {
      options.mapWindowOut = value;
    }
  }
  if (options.level == 0) return "no --level given";
  if (!options.haveCentre) return "no --center given";
  if (options.out.empty()) return "no --out given";
  return {};
}

bool savePng(const SharedSurface& surface, const std::string& path) {
  if (!surface) return false;
  std::lock_guard lock(surface->mutex());
  return surface->image().save(QString::fromStdString(path), "PNG");
}

void printMessages() {
  for (const platform::LoggedMessage& m : platform::messageLog()) {
    std::printf("message: %s: %s\n", m.title.c_str(), m.text.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const std::string fault = parseOptions(argc, argv, options);
  if (options.help) return USAGE.help();
  if (!fault.empty()) return USAGE.fault(fault);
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
  const MapView view = setUpMapView(programState(), s.shownResolutionIndex);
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
