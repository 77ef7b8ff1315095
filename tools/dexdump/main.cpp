// dexdump: prints every record of a map data file in the text form that dexgen reads, so that
// the dump fed back to dexgen gives the same bytes. A file the program's readers reject is
// dumped up to the bad record, then the reader's message goes to standard error and the exit
// status is 1. See tools/README.md.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "mapdata/catalogue.h"
#include "mapdata/dex_reader.h"
#include "mapdata/place_names.h"
#include "platform/files.h"
#include "tools/dexgen/text_format.h"
#include "tools/tool_usage.h"

namespace {

// The help text also documents the file-name rules that guessKind applies.
constexpr tools::Usage USAGE{
    "dexdump",
    "usage: dexdump [-k line|route|town|place|map] [-l HY|MT|RD|RR|BD|HP] FILE\n"
    "  -k KIND     the kind of file; without it the kind is guessed from the file name:\n"
    "              MAP??XXX.DEX a catalogue of layer ??, a name ending in DM route names,\n"
    "              in BMSP towns, in XX place names, anything else lines\n"
    "  -l LAYER    the layer of a catalogue whose name does not give it\n"
    "  -h, --help  this text\n"};

enum class Kind { Line, Route, Town, Place, Map };

std::string upper(std::string text) {
  // The cast to unsigned char keeps std::toupper defined for bytes above 127.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The catalogue test comes first because a name like MAPHYXXX also ends in XX and would otherwise
// be taken for a place-name file. For MAPRDXXX the layer becomes RD, but only when -l has not set
// one.
Kind guessKind(const std::filesystem::path& path, std::string& layer) {
  const std::string stem = upper(path.stem().string());
  if (stem.size() == 8 && stem.starts_with("MAP") && stem.ends_with("XXX")) {
    if (layer.empty()) layer = stem.substr(3, 2);
    return Kind::Map;
  }
  if (stem.ends_with("DM")) return Kind::Route;
  if (stem.ends_with("BMSP")) return Kind::Town;
  if (stem.ends_with("XX")) return Kind::Place;
  return Kind::Line;
}

struct Dumper {
  std::string fileName;

  int reject(std::string_view text, std::string_view title) const {
    // Standard output is flushed first, so the records dumped before the failure come out ahead of
    // the message when both streams share a terminal.
    std::cout.flush();
    std::cerr << "dexdump: " << fileName << ": " << text << " (" << title << ")\n";
    return 1;
  }

  int dumpLines(const std::filesystem::path& path) const {
    std::string failText, failTitle;
    // The reader reports a failure only through this callback; its text and title are kept so they
    // can be printed after the dump.
    mapdata::DexLineReader reader([&](std::string_view text, std::string_view title) {
      failText = text;
      failTitle = title;
    });
    if (reader.openHost(path)) {
      mapdata::DexRecord record;
      for (;;) {
        const auto kind = reader.next(record);
        if (kind == mapdata::DexRecordKind::End) break;
        // reader.points() supplies the points that belong to the record just read.
        std::cout << (kind == mapdata::DexRecordKind::Line ? dexgen::formatLineRecord(record, reader.points())
                                                            : dexgen::formatPointRecord(record))
                  << '\n';
      }
    }
    // The status is decided after the loop, so every record read before the failure has already
    // been printed.
    return reader.failed() ? reject(failText, failTitle) : 0;
  }

  // Walks a file of fixed-size records; handle(bytes) prints one and returns 0 to go on, 1 to
  // stop with status 1. A short last record is completed with zeros, as the readers do.
  template <typename Handle>
  int walk(const std::filesystem::path& path, std::size_t size, Handle handle) const {
    platform::File file;
    if (!file.openHost(path, platform::OpenMode::ReadOnly)) {
      std::cerr << "dexdump: cannot open " << fileName << "\n";
      return 1;
    }
    // The buffer is WATER_CATALOGUE_RECORD_SIZE long, so `size` must not exceed that.
    std::uint8_t bytes[mapdata::WATER_CATALOGUE_RECORD_SIZE];
    for (;;) {
      // Zeroing before each read is what fills out a short last record with zeros.
      std::memset(bytes, 0, size);
      const long got = file.read(bytes, size);
      if (got < 0) {
        std::cerr << "dexdump: read error in " << fileName << "\n";
        return 1;
      }
      // A read of zero bytes is the end of the file, including a file that is empty from the
      // start.
      if (got == 0) return 0;
      if (static_cast<std::size_t>(got) < size) {
        std::cerr << "dexdump: " << fileName << ": the last record has " << got << " of " << size
                  << " bytes; it is dumped completed with zeros\n";
      }
      if (const int status = handle(bytes); status != 0) return status;
    }
  }

  // Route-name and town files: a number above the table's limit is rejected unless a number 0
  // has already ended the table; the records after that end are dumped as they stand.
  template <typename Decode, typename Number, typename Format>
  int dumpTable(const std::filesystem::path& path, std::size_t size, int max, std::string_view text,
                std::string_view title, Decode decode, Number numberOf, Format format) const {
    bool ended = false;
    return walk(path, size, [&](const std::uint8_t* bytes) {
      const auto record = decode(bytes);
      const std::int32_t number = numberOf(record);
      // The check comes before printing, so the bad record is not dumped; once a 0 has been seen,
      // any number passes, including a negative one.
      if (!ended && (number > max || number < 0)) return reject(text, title);
      std::cout << format(record) << '\n';
      if (!ended && number == 0) {
        ended = true;
        std::cout << "# a number 0 ends the table: the records below are not read\n";
      }
      return 0;
    });
  }

  int dumpPlaces(const std::filesystem::path& path) const {
    return walk(path, mapdata::PLACE_NAME_RECORD_SIZE, [](const std::uint8_t* bytes) {
      std::cout << dexgen::formatPlaceRecord(mapdata::decodePlaceNameRecord(bytes)) << '\n';
      return 0;
    });
  }

  int dumpMaps(const std::filesystem::path& path, const std::string& layer) const {
    static constexpr const char* LAYERS[] = {"HY", "MT", "RD", "RR"};
    static constexpr int LIMITS[] = {mapdata::MAX_WATER, mapdata::MAX_MT, mapdata::MAX_HIGHWAY, mapdata::MAX_RR};
    // Catalogues of BD and HP keep kind -1 and are dumped with no count limit.
    int kind = -1;  // BD and HP have no table of their own to overflow
    for (int k = 0; k < mapdata::CATALOGUE_KINDS; ++k) {
      if (layer == LAYERS[k]) kind = k;
    }
    int count = 0;
    const bool water = layer == "HY";
    // HY catalogue records also carry UTM corners, so they use the larger record size.
    const std::size_t size = water ? mapdata::WATER_CATALOGUE_RECORD_SIZE : mapdata::CATALOGUE_RECORD_SIZE;
    return walk(path, size, [&](const std::uint8_t* bytes) {
      // With a limit of N, records 1 to N are printed and record N + 1 is rejected, so a file of
      // exactly N records passes.
      if (kind >= 0 && count == LIMITS[kind]) {
        return reject(mapdata::TOO_MANY_MAPS[kind].text, mapdata::TOO_MANY_MAPS[kind].title);
      }
      ++count;
      std::cout << (water ? dexgen::formatWaterMapRecord(mapdata::decodeWaterCatalogueRecord(bytes))
                          : dexgen::formatMapRecord(layer, mapdata::decodeCatalogueRecord(bytes)))
                << '\n';
      return 0;
    });
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::string kindName, layer, file;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-k" || arg == "-l") {
      // -k and -l each take the next argument as their value; a flag given last has none.
      if (i + 1 >= argc) return USAGE.fault(tools::missingValue(arg));
      (arg == "-k" ? kindName : layer) = argv[++i];
    } else if (tools::isHelpOption(arg)) {
      return USAGE.help();
    } else if (!arg.empty() && arg[0] == '-') {
      return USAGE.fault(tools::unknownOption(arg));
    } else if (file.empty()) {
      file = arg;
    } else {
      return USAGE.fault("one file at a time");
    }
  }
  // Uppercased so that -l rd is read the same as -l RD.
  layer = upper(layer);
  if (file.empty()) return USAGE.fault("no file given");

  Kind kind;
  if (kindName.empty()) {
    kind = guessKind(file, layer);
  } else if (kindName == "line") {
    kind = Kind::Line;
  } else if (kindName == "route") {
    kind = Kind::Route;
  } else if (kindName == "town") {
    kind = Kind::Town;
  } else if (kindName == "place") {
    kind = Kind::Place;
  } else if (kindName == "map") {
    kind = Kind::Map;
    // With -k map and no -l, guessKind is called only for the layer it may set; the kind it
    // returns is ignored.
    if (layer.empty()) guessKind(file, layer);
  } else {
    return USAGE.fault(tools::badValue("-k", kindName));
  }
  // BD and HP pass here even though dumpMaps gives them no count limit.
  if (kind == Kind::Map && layer != "HY" && layer != "MT" && layer != "RD" && layer != "RR" && layer != "BD" &&
      layer != "HP") {
    return USAGE.fault("give the catalogue's layer with -l HY|MT|RD|RR|BD|HP");
  }

  const Dumper dumper{file};
  switch (kind) {
    case Kind::Line:
      return dumper.dumpLines(file);
    case Kind::Route:
      return dumper.dumpTable(
          file, mapdata::ROUTE_NAME_RECORD_SIZE, mapdata::HIGHWAY_MAX, mapdata::ROUTE_NUMBER_TEXT,
          mapdata::ROUTE_NUMBER_TITLE, mapdata::decodeRouteNameRecord,
          [](const mapdata::RouteNameRecord& r) { return r.routeNumber; },
          [](const mapdata::RouteNameRecord& r) { return dexgen::formatRouteRecord(r); });
    case Kind::Town:
      return dumper.dumpTable(
          file, mapdata::TOWN_RECORD_SIZE, mapdata::TOWN_MAX, mapdata::TOWN_NUMBER_TEXT, mapdata::TOWN_NUMBER_TITLE,
          mapdata::decodeTownRecord, [](const mapdata::TownRecord& r) { return r.townNumber; },
          [](const mapdata::TownRecord& r) { return dexgen::formatTownRecord(r); });
    case Kind::Place:
      return dumper.dumpPlaces(file);
    case Kind::Map:
      return dumper.dumpMaps(file, layer);
  }
  // Each case of the switch returns, so this line is reached only by a value outside the enum.
  return 0;
}
