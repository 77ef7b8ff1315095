// make_demo_data: builds the files of the demo drive from the sources that make_demo_data.sh
// gathers. Each step is a command of its own, so that the script runs the converters in between:
//
//   make_demo_data overview --sources DIR --roads FILE --region W/E/S/N --step DEG --drive DRIVE
//       the 2000K files, from DIR/towns.tsv, counties.txt, coast.txt, lakes.txt, rivers.txt and the
//       land mask mask.bin (grid of the region at the step, north row first)
//   make_demo_data places --towns FILE --sites FILE --sheet W/E/S/N --out FILE
//       the place list for dlg2dex: the towns on the sheet and the tour's sites
//   make_demo_data tour --data DIR --drive DRIVE --work DIR --render-map PROGRAM --espeak PROGRAM
//       the Parks tour: picture maps rendered from the drive's 100K maps, site cards, narrations,
//       approach and arrival sounds, title picture and sound, configuration files, and the
//       empty places, trace and simulation files
//   make_demo_data journeys --data DIR --drive DRIVE --roads FILE --towns FILE --out DIR
//       the nmea_replay journeys: concord.txt (the tour plan on the drive's roads) and
//       overview.txt (along I-81)
//
// DIR of --data is tools/make_demo_data: sites.txt, picture_maps.txt, concord_tour.txt.
// Everything written depends on its inputs alone, so a second run gives the same bytes.
#include <QGuiApplication>
#include <QImage>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/dexgen/dex_writer.h"
#include "tools/make_demo_data/bitmap_file.h"
#include "tools/make_demo_data/cards.h"
#include "tools/make_demo_data/geo_lines.h"
#include "tools/make_demo_data/overview.h"
#include "tools/make_demo_data/picture_maps.h"
#include "tools/make_demo_data/tour_files.h"
#include "tools/make_demo_data/wave_file.h"
#include "tools/tool_usage.h"

namespace fs = std::filesystem;
using namespace demodata;

namespace {

constexpr tools::Usage USAGE{
    "make_demo_data",
    "usage: make_demo_data overview --sources DIR --roads FILE --region W/E/S/N --step DEG --drive DRIVE\n"
    "       make_demo_data places --towns FILE --sites FILE --sheet W/E/S/N --out FILE\n"
    "       make_demo_data tour --data DIR --drive DRIVE --work DIR --render-map PROGRAM --espeak PROGRAM\n"
    "       make_demo_data journeys --data DIR --drive DRIVE --roads FILE --towns FILE --out DIR\n"
    "  One step of the demo drive's build (make_demo_data.sh runs them all); every option shown\n"
    "  is needed by its command.\n"
    "  -h, --help  this text\n"};

// The options each command takes, all of them needed.
const std::map<std::string, std::vector<std::string>> COMMAND_OPTIONS = {
    {"overview", {"sources", "roads", "region", "step", "drive"}},
    {"places", {"towns", "sites", "sheet", "out"}},
    {"tour", {"data", "drive", "work", "render-map", "espeak"}},
    {"journeys", {"data", "drive", "roads", "towns", "out"}},
};

// The tour folder "\100k\zodizudo\" and the 100K road map of Concord, as dlg2dex names them.
constexpr const char* TOUR_FOLDER = "100K/zodizudo";
constexpr const char* CONCORD_ROADS = "100K/MA/CONCORD/CONRDA01.DEX";
constexpr int CONCORD_ZONE = 19;

// The title picture's map inset: a piece of this picture map around Concord's centre.
constexpr int TITLE_INSET_MAP = 3;
constexpr int TITLE_INSET_WIDTH = 360;
constexpr int TITLE_INSET_HEIGHT = 200;

// The overview journey: I-81 through the Shenandoah Valley and on into Pennsylvania.
constexpr const char* OVERVIEW_ROAD = "I-81";
constexpr const char* OVERVIEW_FROM = "Salem, VA";
constexpr const char* OVERVIEW_TO = "Scranton, PA";
constexpr double OVERVIEW_KNOTS = 60.0;

// espeak-ng: American English at an unhurried pace.
const QStringList ESPEAK_VOICE = {"-v", "en-us", "-s", "150"};
constexpr const char* TITLE_WORDS = "Quendrel. A moving map for the traveller.";
constexpr const char* ARRIVAL_WORDS = "You have arrived.";
constexpr float SPEECH_PEAK = 0.9f;

struct Arguments {
  bool help = false;
  std::string command;
  std::map<std::string, std::string> options;
  const std::string& need(const std::string& name) const {
    const auto it = options.find(name);
    if (it == options.end()) throw tools::CommandLineFault("missing --" + name);
    return it->second;
  }
};

Arguments parse(int argc, char** argv) {
  Arguments a;
  if (argc < 2) throw tools::CommandLineFault("no command given");
  a.command = argv[1];
  a.help = tools::isHelpOption(a.command);
  if (a.help) return a;
  const auto command = COMMAND_OPTIONS.find(a.command);
  if (command == COMMAND_OPTIONS.end())
    throw tools::CommandLineFault(a.command.starts_with("-") ? tools::unknownOption(a.command) : "unknown command " + a.command);
  for (int i = 2; i < argc; ++i) {
    const std::string key = argv[i];
    a.help = tools::isHelpOption(key);
    if (a.help) return a;
    const std::string name = key.rfind("--", 0) == 0 ? key.substr(2) : "";
    if (std::find(command->second.begin(), command->second.end(), name) == command->second.end())
      throw tools::CommandLineFault(tools::unexpectedArgument(key));
    if (i + 1 >= argc) throw tools::CommandLineFault(tools::missingValue(key));
    a.options[name] = argv[++i];
  }
  return a;
}

// "W/E/S/N" in degrees.
Bounds parseBounds(const std::string& text) {
  Bounds b;
  if (std::sscanf(text.c_str(), "%lf/%lf/%lf/%lf", &b.west, &b.east, &b.south, &b.north) != 4)
    throw std::invalid_argument("a box is W/E/S/N: " + text);
  return b;
}

void writeBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  if (!dexgen::saveBytes(path, bytes)) throw std::runtime_error(path.string() + ": cannot be written");
}

void writeText(const fs::path& path, const std::string& text) {
  writeBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

void run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(program, arguments);
  if (!process.waitForStarted()) throw std::runtime_error(program.toStdString() + ": cannot be started");
  process.waitForFinished(-1);
  const QByteArray out = process.readAllStandardOutput();
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    throw std::runtime_error(program.toStdString() + " " + arguments.join(' ').toStdString() + " failed: " + out.toStdString());
}

int overview(const Arguments& a) {
  const fs::path sources = a.need("sources");
  const Bounds region = parseBounds(a.need("region"));
  const double step = std::stod(a.need("step"));
  const int columns = static_cast<int>(std::lround((region.east - region.west) / step)) + 1;
  const int rows = static_cast<int>(std::lround((region.north - region.south) / step)) + 1;

  OverviewSources s;
  s.towns = readTowns(sources / "towns.tsv");
  s.countyArcs = readCountyArcs(sources / "counties.txt");
  s.water.coast = readGmtSegments(sources / "coast.txt");
  s.water.lakeShores = readGmtSegments(sources / "lakes.txt");
  s.water.rivers = readGmtSegments(sources / "rivers.txt");
  s.water.seeds = waterSeeds(readWaterMask(sources / "mask.bin", columns, rows, region.west, region.north, step), SeedRules{});
  s.roads = readRoads(a.need("roads"));
  const fs::path folder = fs::path(a.need("drive")) / "2000K";
  for (const auto& file : buildOverview(s)) {
    writeBytes(folder / file.name, file.bytes);
    std::cout << "2000K/" << file.name << ": " << file.bytes.size() << " bytes\n";
  }
  std::cout << s.water.seeds.size() << " water seeds\n";
  return 0;
}

int places(const Arguments& a) {
  const auto towns = readTowns(a.need("towns"));
  const auto sites = readSites(a.need("sites"));
  writeText(a.need("out"), placeList(towns, parseBounds(a.need("sheet")), sites));
  return 0;
}

Sound speech(const QString& espeak, const fs::path& work, const std::string& name, const std::string& words) {
  const fs::path raw = work / (name + ".raw.wav");
  run(espeak, ESPEAK_VOICE + QStringList{"-w", QString::fromStdString(raw.string()), QString::fromStdString(words)});
  Sound sound = readSound(raw);
  while (sound.rate > DEMO_SAMPLE_RATE) sound = halfRate(sound);
  if (sound.rate != DEMO_SAMPLE_RATE) throw std::runtime_error(name + ": espeak-ng spoke at an unexpected rate");
  return normalized(sound, SPEECH_PEAK);
}

Sound joined(const Sound& a, const Sound& b) {
  Sound out = a;
  out.samples.insert(out.samples.end(), b.samples.begin(), b.samples.end());
  return out;
}

int tour(const Arguments& a) {
  const fs::path data = a.need("data");
  const fs::path drive = a.need("drive");
  const fs::path work = a.need("work");
  const QString renderMap = QString::fromStdString(a.need("render-map"));
  const QString espeak = QString::fromStdString(a.need("espeak"));
  const fs::path folder = drive / TOUR_FOLDER;
  fs::create_directories(work);
  loadCardFonts();

  const auto sites = readSites(data / "sites.txt");
  auto maps = readPictureMaps(data / "picture_maps.txt");

  // Picture maps, drawn by the program's own drawing from the drive's 100K maps.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QUENDREL_DRIVES", QString::fromStdString("C=" + fs::absolute(drive).string()));
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  QImage insetSource;
  for (auto& m : maps) {
    const fs::path png = work / ("map" + std::to_string(m.number) + ".png");
    run(renderMap,
        {"--level", QString::number(m.level), "--center",
         QString::number(m.centreLatitude, 'f', 6) + "," + QString::number(m.centreLongitude, 'f', 6), "--out",
         QString::fromStdString(png.string())},
        environment);
    const QImage render(QString::fromStdString(png.string()));
    if (render.isNull()) throw std::runtime_error(png.string() + ": render_map wrote no picture");
    const GeographicPicture picture = geographicPicture(render, m.level, m.centreLatitude, m.centreLongitude);
    m.north = picture.north;
    m.south = picture.south;
    m.east = picture.east;
    m.west = picture.west;
    m.width = picture.image.width();
    m.height = picture.image.height();
    std::string file = m.fileName;
    for (char& c : file)
      if (c == '\\') c = '/';
    writeBytes(drive / file, bmpFile(indexedExact(picture.image), true));
    if (m.number == TITLE_INSET_MAP) insetSource = picture.image;
  }
  writeText(folder / "mapsfile.cfg", mapsConfiguration(maps, PARKS_COLLECTION));
  writeText(folder / "sitefile.cfg", sitesConfiguration(sites, PARKS_COLLECTION));

  // Site cards and narrations.
  for (const auto& site : sites) {
    writeBytes(folder / ("pict" + std::to_string(site.pictureItem()) + ".bmp"),
               bmpFile(siteCard(site, static_cast<int>(sites.size())), true));
    writeBytes(folder / ("sond" + std::to_string(site.soundItem()) + ".wav"),
               wav8File(speech(espeak, work, "site" + std::to_string(site.number), site.narration)));
  }

  // Approach: a soft two-note call, repeated while the traveller nears a site. Arrival: a rising
  // three-note call and the words.
  const Sound approach = chime({{660.0, 0.35}, {880.0, 0.6}, {0.0, 0.8}}, DEMO_SAMPLE_RATE);
  const Sound arrival = joined(chime({{523.25, 0.25}, {659.25, 0.25}, {783.99, 0.6}}, DEMO_SAMPLE_RATE),
                               speech(espeak, work, "arrival", ARRIVAL_WORDS));
  writeBytes(folder / "sond0001.wav", wav8File(approach));
  writeBytes(folder / "sond0002.wav", wav8File(arrival));

  // Title picture and sound.
  if (insetSource.isNull()) throw std::runtime_error("picture_maps.txt has no map for the title picture");
  const QImage inset = insetSource.copy((insetSource.width() - TITLE_INSET_WIDTH) / 2, (insetSource.height() - TITLE_INSET_HEIGHT) / 2,
                                        TITLE_INSET_WIDTH, TITLE_INSET_HEIGHT);
  writeBytes(folder / "booktitl.bmp", bmpFile(titlePicture(inset), true));
  writeBytes(folder / "zodizudo.wav", wav8File(speech(espeak, work, "title", TITLE_WORDS)));

  // The files the program writes into: empty to begin with.
  for (const char* name : {"placesfl.txt", "tracfile.txt", "simmfile.txt"}) writeText(folder / name, "");
  for (const auto& m : maps)
    std::cout << m.fileName << ": scale code " << m.scaleCode << ", " << m.width << " by " << m.height << " pels\n";
  std::cout << sites.size() << " sites\n";
  return 0;
}

int journeys(const Arguments& a) {
  const fs::path data = a.need("data");
  const fs::path out = a.need("out");
  const auto sites = readSites(data / "sites.txt");
  const auto roads = readRoadLines(fs::path(a.need("drive")) / CONCORD_ROADS, CONCORD_ZONE);
  const auto tourWaypoints = planTour(readTourPlan(data / "concord_tour.txt"), sites, roads);
  writeText(out / "concord.txt",
            waypointText("# A cycle tour of Concord, Massachusetts, along the roads of the demo's 100K map: riding\n"
                         "# between the historic sites, walking the last metres to each and stopping at some.\n"
                         "# nmea_replay --waypoints concord.txt  (lat lon knots [wait seconds])\n",
                         tourWaypoints));

  const auto towns = readTowns(a.need("towns"));
  std::vector<Waypoint> highway;
  bool on = false;
  for (const auto& road : readRoads(a.need("roads"))) {
    if (road.name != OVERVIEW_ROAD) continue;
    for (const auto& name : road.towns) {
      on = on || name == OVERVIEW_FROM;
      if (!on) continue;
      const Town& t = findTown(towns, name);
      highway.push_back({{t.lon, t.lat}, OVERVIEW_KNOTS, 0, name});
      if (name == OVERVIEW_TO) break;
    }
  }
  if (highway.size() < 2) throw std::runtime_error(std::string(OVERVIEW_ROAD) + " from " + OVERVIEW_FROM + " to " + OVERVIEW_TO + " not found");
  writeText(out / "overview.txt",
            waypointText("# Interstate 81 from Salem, Virginia, up the Shenandoah Valley to Scranton, Pennsylvania,\n"
                         "# through the towns its line on the 2000K overview is drawn through. For levels 1 to 3.\n"
                         "# nmea_replay --waypoints overview.txt  (lat lon knots)\n",
                         highway));
  std::cout << tourWaypoints.size() << " waypoints in concord.txt, " << highway.size() << " in overview.txt\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments a;
  try {
    a = parse(argc, argv);
    if (a.help) return USAGE.help();
    for (const std::string& name : COMMAND_OPTIONS.at(a.command)) a.need(name);
  } catch (const tools::CommandLineFault& e) {
    return USAGE.fault(e.what());
  }
  // Fonts and pictures need the application; no display is needed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QGuiApplication app(qtArgc, qtArgv);
  try {
    if (a.command == "overview") return overview(a);
    if (a.command == "places") return places(a);
    if (a.command == "tour") return tour(a);
    return journeys(a);
  } catch (const std::invalid_argument& e) {
    // A box or step that does not read.
    return USAGE.fault(e.what());
  } catch (const std::exception& e) {
    std::cerr << "make_demo_data: " << e.what() << "\n";
    return 1;
  }
}
