// A whole level-2 overview drawing of five areas of realistic size, against a reference measured
// in the same run: reading the same files and drawing the same clipped polylines with a bare
// QPainter into a QImage, without fills and labels (another rasteriser, so not a lower bound). The water fills are measured on their own
// (the drawing with and without Fast Draw).
//
//   draw2000k_bench [benchmark options]
//   draw2000k_bench --write-data DIR    writes the data set only (a drive for render_map)
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPoint>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_summary.h"
#include "bench/draw2000k_bench_data.h"
#include "bench/scratch_folder.h"
#include "mapdata/dex_reader.h"
#include "mapdraw/clip.h"
#include "mapdraw/draw_thread.h"
#include "mapdraw/two_million_labels.h"
#include "mapdraw/two_million_layers.h"
#include "mapdraw/view_geometry.h"
#include "mapdraw/workspace.h"
#include "platform/files.h"
#include "platform/surface.h"
#include "shell/program_state.h"

namespace {

constexpr int RESOLUTION_INDEX = 1;  // level 2
constexpr double CENTRE_LATITUDE = 38.3;
constexpr double CENTRE_LONGITUDE = -78.2;

mapdraw::MapDrawContext viewContext(platform::Surface* surface, bool fastDraw) {
  const mapdraw::OverviewView view = mapdraw::overviewView(450000.0, 1024, 768, CENTRE_LATITUDE * 1000000.0,
                                                           CENTRE_LONGITUDE * 1000000.0);
  ProgramState& s = programState();
  mapdraw::MapDrawContext context(s, *s.drawingWorkspace);
  context.surface = surface;
  context.view.resolutionIndex = RESOLUTION_INDEX;
  context.view.originX = view.originX;
  context.view.originY = view.originY;
  context.view.scaleX = view.scaleX;
  context.view.scaleY = view.scaleY;
  context.options.fastDraw = fastDraw;
  return context;
}

std::shared_ptr<platform::Surface> paleGraySurface() {
  return platform::filledSurface(1024, 768, platform::CLR_PALEGRAY);
}

void drawOverview(benchmark::State& state, bool fastDraw) {
  for (auto _ : state) {
    state.PauseTiming();
    const auto surface = paleGraySurface();
    const mapdraw::MapDrawContext context = viewContext(surface.get(), fastDraw);
    state.ResumeTiming();
    const mapdraw::DrawingEnd end = mapdraw::runDrawingStep([&] {
      mapdraw::drawTwoMillionLayers(context);
      mapdraw::drawTwoMillionLabels(context);
    });
    if (end != mapdraw::DrawingEnd::Returned) state.SkipWithError("the drawing did not finish");
  }
}

void BM_Draw2000K(benchmark::State& state) { drawOverview(state, false); }
void BM_Draw2000KFastDraw(benchmark::State& state) { drawOverview(state, true); }

// The reference: the same files read with the same reader, the same records mapped and clipped, each
// piece drawn as one QPainter polyline.
struct ReferenceSink {
  QPainter* painter;
  std::vector<QPoint>* buffer;
  bool* visible;
  static void sink(void* self, std::span<const mapdraw::Pel> piece) {
    auto* f = static_cast<ReferenceSink*>(self);
    if (f->visible) *f->visible = true;
    f->buffer->clear();
    for (const mapdraw::Pel& p : piece) f->buffer->emplace_back(p.x, 767 - p.y);
    f->painter->drawPolyline(f->buffer->data(), static_cast<int>(f->buffer->size()));
  }
};

void BM_QPainterReference(benchmark::State& state) {
  const char* tails[] = {"BDLE01.DEX", "HYLE01.DEX", "TRLE01.DEX", "MSLE01.DEX"};
  mapdata::DexLineReader reader;
  mapdraw::PolylineClipper clipper(true);
  std::vector<QPoint> buffer;
  buffer.reserve(mapdata::MAX_DEX_POINTS + 3);
  static mapdata::RouteNameTable routeNames;
  for (auto _ : state) {
    state.PauseTiming();
    QImage image(1024, 768, QImage::Format_RGB32);
    image.fill(0xffcccccc);
    const mapdraw::MapDrawContext context = viewContext(nullptr, true);
    state.ResumeTiming();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(Qt::black, 1));
    bool visible[5] = {};
    for (int group = 0; group < 4; ++group) {
      for (int area = 0; area < 5; ++area) {
        const std::string prefix = std::string("c:\\2000K\\") + bench_data::areaBoxes[area].code;
        if (group == 2) mapdata::loadRouteNames(prefix + "TRARDM.DEX", area, routeNames);
        if (group != 0 && !visible[area]) continue;
        reader.open(prefix + tails[group]);
        mapdata::DexRecord record;
        ReferenceSink sink{&painter, &buffer, group == 0 ? &visible[area] : nullptr};
        for (;;) {
          const mapdata::DexRecordKind kind = reader.next(record);
          if (kind == mapdata::DexRecordKind::End) break;
          if (kind != mapdata::DexRecordKind::Line || record.sideA == 2 || record.sideB == 2) continue;
          clipper.start();
          for (const mapdata::DexPoint& p : reader.points()) {
            clipper.add(mapdraw::toTwoMillionPel(context, p.x, p.y), ReferenceSink::sink, &sink);
          }
          clipper.finish(ReferenceSink::sink, &sink);
        }
      }
    }
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}

BENCHMARK(BM_QPainterReference)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Draw2000K)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Draw2000KFastDraw)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-data") == 0) {
    bench_data::Generator(1).write(argv[2]);
    return 0;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QGuiApplication app(qtArgc, qtArgv);

  const bench::ScratchFolder root("quendrel_draw2000k_bench_");
  bench_data::Generator(1).write(root.path());
  platform::setDriveMap({{'C', root.path()}});

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const std::string reference = "QPainter polylines of the same pieces, same reading and clipping";
  reporter.printLine("level-2 drawing", "BM_Draw2000K", "BM_QPainterReference", bench::Against::Reference, reference);
  reporter.printLine("level-2 Fast Draw (no water fills)", "BM_Draw2000KFastDraw", "BM_QPainterReference",
                     bench::Against::Reference, reference, 1.5);
  const double full = reporter.medianMs("BM_Draw2000K"), fast = reporter.medianMs("BM_Draw2000KFastDraw");
  if (full > 0 && fast > 0) std::printf("water fills (drawing less Fast Draw, medians): %.3f ms\n", full - fast);
  return 0;
}
