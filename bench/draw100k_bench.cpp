// A level-5 drawing of the 100K live maps: ten map sheets per layer around the view, with tens of
// thousands of stream and road segments, lakes and their fills, route labels, place names and
// waypoints (bench/draw100k_bench_data.h), and the same on the real Concord sheets of the demo
// drive. Set against a reference in the same run: the same files read with the same reader, the
// same points turned into pels and clipped by the same clipper, and the same pieces drawn with
// the same colours and widths by one bare QPainter, without fills or labels. After the runs it
// prints, for each data set, milliseconds per drawing, the lines' ratio to the reference, and
// the fills and labels on lines of their own.
//
//   draw100k_bench [benchmark options]     without options: five repetitions, medians summed up
//   draw100k_bench --write-drive DIR     writes the data as drive C: for render_map and exits
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPen>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "bench/bench_summary.h"
#include "bench/draw100k_bench_data.h"
#include "bench/scratch_folder.h"
#include "mapdata/catalogue.h"
#include "mapdata/dex_reader.h"
#include "mapdraw/clip.h"
#include "mapdraw/features_100k.h"
#include "mapdraw/labels_100k.h"
#include "mapdraw/live_maps.h"
#include "mapdraw/map_series.h"
#include "mapdraw/view_geometry.h"
#include "mapdraw/workspace.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/surface.h"
#include "shell/program_state.h"

namespace {

constexpr int LEVEL_INDEX = 4;  // level 5
constexpr int WAYPOINTS = 40;

// Two data sets: the synthetic sheets of bench/draw100k_bench_data.h, and the real Concord
// sheets of the demo drive (converted from the USGS transfer), which are 14 to 20 times denser.
enum DataSet { SYNTHETIC = 0, CONCORD = 1 };
constexpr const char* DATA_SET_NAMES[] = {"synthetic sheets", "Concord sheets of data/demo"};
constexpr double CONCORD_LATITUDE = 42.46, CONCORD_LONGITUDE = -71.35;

// The folder the synthetic drive is written into, main's scratch folder, removed when main returns.
std::filesystem::path syntheticRoot;

// A drive and the view around its centre, made once per run.
struct Setup {
  std::filesystem::path root;
  double latitude = 0, longitude = 0;
  mapdraw::HundredKView view;
};

mapdraw::HundredKView viewAround(double latitude, double longitude) {
  return mapdraw::hundredKView(resolutionExtent[LEVEL_INDEX], 1024, 768, geodesy::utmFromGeographic(latitude, longitude));
}

const Setup& setupOf(int dataSet) {
  static const Setup synthetic = [] {
    Setup s;
    s.root = syntheticRoot;
    bench100k::Generator(7).write(s.root, resolutionExtent[LEVEL_INDEX]);
    s.latitude = bench100k::CENTRE_LATITUDE;
    s.longitude = bench100k::CENTRE_LONGITUDE;
    s.view = viewAround(s.latitude, s.longitude);
    return s;
  }();
  static const Setup concord = [] {
    Setup s;
    s.root = QUENDREL_DEMO_DRIVE;
    s.latitude = CONCORD_LATITUDE;
    s.longitude = CONCORD_LONGITUDE;
    s.view = viewAround(s.latitude, s.longitude);
    return s;
  }();
  return dataSet == CONCORD ? concord : synthetic;
}

const Setup* activeSetup = nullptr;

// The view the drawing thread would be handed for the data set's centre.
MapView mapViewOf(const Setup& setup) {
  ProgramState& s = programState();
  s.viewWidthPels = 1024;
  s.viewHeightPels = 768;
  return mapdraw::hundredKViewAround(LEVEL_INDEX, geodesy::utmFromGeographic(setup.latitude, setup.longitude), 1024,
                                     768);
}


// Makes a data set's drive C:, loads its catalogue and spreads waypoints over its view.
const Setup& activate(int dataSet) {
  const Setup& s = setupOf(dataSet);
  activeSetup = &s;
  platform::setDriveMap({{'C', s.root}});
  ProgramState& state = programState();
  mapdata::loadMapCatalogue(state.catalogue, 3);
  std::lock_guard lock(state.placesMutex);
  state.places.assign(WAYPOINTS, {});
  for (int i = 0; i < WAYPOINTS; ++i) {
    mapdata::PlaceRecord& p = state.places[static_cast<std::size_t>(i)];
    p.index = i;
    p.latitude = s.latitude - 0.02 + 0.001 * i;
    p.longitude = s.longitude - 0.04 + 0.002 * i;
    std::snprintf(p.tag.data(), p.tag.size(), "Stop %d", i);
  }
  return s;
}

const Setup& setup() { return *activeSetup; }

constexpr QRgb PALE_GRAY = 0xFFCCCCCC;

// One whole 100K pass as the drawing thread runs it, into a bitmap cleared as the requester
// clears it (not timed).
void drawOnce(benchmark::State& state, platform::Surface& surface, bool fastDraw) {
  state.PauseTiming();
  {
    std::lock_guard lock(surface.mutex());
    surface.image().fill(PALE_GRAY);
  }
  ProgramState& s = programState();
  s.fastDraw = fastDraw ? 1 : 0;
  s.mapDrawState = MapDrawDrawing;
  mapdraw::MapDrawContext context(s, *s.drawingWorkspace);
  context.surface = &surface;
  context.view = mapViewOf(setup());
  context.options.fastDraw = fastDraw;
  mapdraw::HundredKPlacement placement;
  state.ResumeTiming();
  if (mapdraw::runDrawingStep([&] { mapdraw::drawLiveMaps(context, placement); }) != mapdraw::DrawingEnd::Returned)
    state.SkipWithError("the drawing did not finish");
}

void prepare(int dataSet) {
  activate(dataSet);
  ProgramState& s = programState();
  s.waypointOn = 1;
  s.shownResolutionIndex = LEVEL_INDEX;
  s.mapDrawStopRequest = 0;
  platform::clearMessageLog();
}

void BM_LiveMaps(benchmark::State& state) {
  prepare(static_cast<int>(state.range(0)));
  platform::Surface surface(1024, 768);
  for (auto _ : state) drawOnce(state, surface, false);
  if (!platform::messageLog().empty()) state.SkipWithError(platform::messageLog().front().text.c_str());
}

void BM_LiveMapsFastDraw(benchmark::State& state) {
  prepare(static_cast<int>(state.range(0)));
  platform::Surface surface(1024, 768);
  for (auto _ : state) drawOnce(state, surface, true);
}

// The labels of a finished drawing, drawn again over it.
void BM_Labels(benchmark::State& state) {
  prepare(static_cast<int>(state.range(0)));
  platform::Surface surface(1024, 768);
  ProgramState& s = programState();
  mapdraw::DrawingWorkspace& workspace = *s.drawingWorkspace;
  mapdraw::MapDrawContext context(s, workspace);
  context.surface = &surface;
  context.view = mapViewOf(setup());
  mapdraw::HundredKPlacement placement;
  mapdraw::runDrawingStep([&] { mapdraw::drawLiveMaps(context, placement); });
  const mapdraw::PlaceNameFileList files = workspace.liveMaps.placeNameFiles;
  for (auto _ : state) {
    mapdraw::runDrawingStep([&] { mapdraw::drawHundredKLabels(context, files, placement); });
  }
  state.counters["route_labels"] = workspace.hundredK.routeLabelCount;
}

// The reference: the same maps read by the same reader, the same pels and clipped pieces, drawn
// with the colour and width of their symbol by one QPainter; nothing else. QPainter's wide pens
// are slower than our own thick lines, so this is a yardstick, not a lower bound.
struct ReferencePen {
  bool draw = false;
  QColor colour;
  int width = 0;  // 0: one pel
  Qt::PenStyle style = Qt::SolidLine;
  bool centre = false;  // an interstate's centre line over its band
};

ReferencePen referencePen(mapdraw::HundredKLayer layer, const mapdata::DexRecord& r) {
  using namespace mapdraw;
  if (layer == LayerHy && (r.sideA == 2 || r.sideB == 2) && r.attribute1 == 0 && r.attribute2 == 0) return {};
  if (layer == LayerHy || layer == LayerWa) return {true, Qt::blue};
  if (r.code >= CODE_DASHED_FIRST && r.code <= CODE_DASHED_LAST) return {true, Qt::black, 0, Qt::DashLine};
  if (r.code == CODE_RED_LINE) return {true, Qt::red};
  if (layer != LayerRd) return {};
  if (r.code == 1700201 && r.attribute1 <= 3) return {true, QColor(0x80, 0, 0), 5, Qt::SolidLine, true};
  if (r.code == 1700201) return {true, Qt::red, 3};
  if (r.code == 1700202) return {true, QColor(0, 0, 0x80), 3};
  if (r.code == 1700205) return {true, QColor(0x80, 0x80, 0x80), 3};
  if (r.code == 1700209) return {true, QColor(0, 0, 0x80)};
  if (r.code == 1700210) return {true, Qt::black};
  return {};
}

struct ReferenceDrawer {
  QPainter& painter;
  std::array<QPoint, mapdata::MAX_DEX_POINTS + 3>& points;
  ReferencePen pen;

  static void sink(void* self, std::span<const mapdraw::Pel> piece) {
    auto& d = *static_cast<ReferenceDrawer*>(self);
    for (std::size_t i = 0; i < piece.size(); ++i) d.points[i] = QPoint(piece[i].x, 767 - piece[i].y);
    QPen qpen(d.pen.colour, d.pen.width, d.pen.style, Qt::RoundCap, Qt::RoundJoin);
    d.painter.setPen(qpen);
    d.painter.drawPolyline(d.points.data(), static_cast<int>(piece.size()));
    if (d.pen.centre) {
      d.painter.setPen(QPen(QColor(0, 0, 0x80), 2));
      d.painter.drawPolyline(d.points.data(), static_cast<int>(piece.size()));
    }
  }
};

void BM_QPainterReference(benchmark::State& state) {
  prepare(static_cast<int>(state.range(0)));
  const mapdata::MapCatalogue& c = programState().catalogue;
  const mapdraw::HundredKView& v = setup().view;
  QImage image(1024, 768, QImage::Format_RGB32);
  auto reader = std::make_unique<mapdata::DexLineReader>();
  auto points = std::make_unique<std::array<QPoint, mapdata::MAX_DEX_POINTS + 3>>();
  mapdraw::PolylineClipper clipper(false);
  const mapdraw::HundredKFrame frame{v.originX, v.originY, v.scale, v.scale};

  auto drawFile = [&](QPainter& painter, mapdraw::HundredKLayer layer, std::string path) {
    reader->open(path);
    mapdata::DexRecord record;
    ReferenceDrawer drawer{painter, *points, {}};
    for (;;) {
      const mapdata::DexRecordKind kind = reader->next(record);
      if (kind == mapdata::DexRecordKind::End) break;
      if (kind != mapdata::DexRecordKind::Line) continue;
      drawer.pen = referencePen(layer, record);
      if (!drawer.pen.draw) continue;
      clipper.start();
      for (const mapdata::DexPoint& p : reader->points()) {
        clipper.add(mapdraw::toHundredKPel(frame, p.x, p.y), ReferenceDrawer::sink, &drawer);
      }
      clipper.finish(ReferenceDrawer::sink, &drawer);
    }
  };

  for (auto _ : state) {
    state.PauseTiming();
    image.fill(PALE_GRAY);
    state.ResumeTiming();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    using mapdraw::HundredKLayer;
    for (int i = 0; i < c.catalogueCount[mapdata::CatalogueHy]; ++i) {
      drawFile(painter, mapdraw::LayerHy, c.waterCatalogue[static_cast<std::size_t>(i)].path.data());
    }
    for (int i = 0; i < c.catalogueCount[mapdata::CatalogueHy]; ++i) {
      std::string path = c.waterCatalogue[static_cast<std::size_t>(i)].path.data();
      path.replace(path.find("HY"), 2, "WA");
      drawFile(painter, mapdraw::LayerWa, path);
    }
    for (int i = 0; i < c.catalogueCount[mapdata::CatalogueRr]; ++i) {
      drawFile(painter, mapdraw::LayerRr, c.railroadCatalogue[static_cast<std::size_t>(i)].path.data());
    }
    for (int i = 0; i < c.catalogueCount[mapdata::CatalogueRd]; ++i) {
      drawFile(painter, mapdraw::LayerRd, c.highwayCatalogue[static_cast<std::size_t>(i)].path.data());
    }
    for (int i = 0; i < c.catalogueCount[mapdata::CatalogueMt]; ++i) {
      drawFile(painter, mapdraw::LayerMt, c.mtCatalogue[static_cast<std::size_t>(i)].path.data());
    }
  }
}

}  // namespace

BENCHMARK(BM_QPainterReference)->Arg(SYNTHETIC)->Arg(CONCORD)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveMaps)->Arg(SYNTHETIC)->Arg(CONCORD)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveMapsFastDraw)->Arg(SYNTHETIC)->Arg(CONCORD)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Labels)->Arg(SYNTHETIC)->Arg(CONCORD)->Unit(benchmark::kMillisecond);

// For each data set: the drawing, its lines against the reference, its fills and labels.
void printSummary(const bench::SummaryReporter& reporter) {
  for (int set : {SYNTHETIC, CONCORD}) {
    const std::string arg = "/" + std::to_string(set), what = DATA_SET_NAMES[set];
    const double full = reporter.medianMs("BM_LiveMaps" + arg), fast = reporter.medianMs("BM_LiveMapsFastDraw" + arg),
                 labels = reporter.medianMs("BM_Labels" + arg), reference = reporter.medianMs("BM_QPainterReference" + arg);
    if (full < 0 || fast < 0 || labels < 0 || reference <= 0) continue;
    const std::string painter = "QPainter, same reading, clipping, colours and widths";
    bench::SummaryReporter::printTimes("level-5 drawing, " + what, full, reference, bench::Against::Reference, painter);
    bench::SummaryReporter::printTimes("  lines (Fast Draw less labels), " + what, fast - labels, reference,
                                       bench::Against::Reference, painter);
    std::printf("  water fills (drawing less Fast Draw): %.3f ms; labels: %.3f ms\n", full - fast, labels);
  }
}

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QGuiApplication app(qtArgc, qtArgv);

  if (argc == 3 && std::strcmp(argv[1], "--write-drive") == 0) {
    bench100k::Generator(7).write(argv[2], resolutionExtent[LEVEL_INDEX]);
    std::printf("drive written to %s; centre %.2f,%.2f\n", argv[2], bench100k::CENTRE_LATITUDE,
                bench100k::CENTRE_LONGITUDE);
    return 0;
  }
  // Differences of noisy figures need repetitions: five, taking medians, unless told otherwise.
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=5";
  if (argc == 1) args.push_back(repetitions.data());
  int benchArgc = static_cast<int>(args.size());
  benchmark::Initialize(&benchArgc, args.data());
  if (benchmark::ReportUnrecognizedArguments(benchArgc, args.data())) return 1;
  const bench::ScratchFolder scratch("quendrel_draw100k_bench_");
  syntheticRoot = scratch.path();
  bench::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printSummary(reporter);
  benchmark::Shutdown();
  return 0;
}
