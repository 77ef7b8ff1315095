#pragma once
// The osm2dex program as a routine: converts an OpenStreetMap extract into the 100K map files of
// a drive, one folder per 1:100,000 sheet, and writes the drive's catalogues.
//   osm2dex --drive DIR [--sheets LIST|--bbox S,W,N,E] EXTRACT
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace osm2dex {

inline constexpr std::string_view USAGE_TEXT =
    "usage: osm2dex --drive DIR [--sheets LIST|--bbox S,W,N,E] EXTRACT\n"
    "  EXTRACT is .osm.pbf, .osm or .osm.bz2.\n"
    "  --drive DIR        the drive folder the 100K map files and catalogues are written to\n"
    "  --sheets LIST      the sheets to convert, by their south-west corners: 40N77W,40.5N77W\n"
    "  --bbox S,W,N,E     the sheets that meet this box (degrees); without --sheets or --bbox,\n"
    "                     those that meet the extract's own box\n"
    "  -h, --help         this text\n";

// Runs with the arguments after the program name; the summary and the usage asked for go to out,
// progress and errors to err. Returns the exit status: 0 done, 1 failed, with the drive
// unchanged, 2 a command line it cannot take.
int runOsm2dex(std::span<const std::string> arguments, std::ostream& out, std::ostream& err);

}  // namespace osm2dex
