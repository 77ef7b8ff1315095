#pragma once
// The osm2dex program as a routine: converts an OpenStreetMap extract into the 100K map files of
// a drive, one folder per 1:100,000 sheet, and writes the drive's catalogues.
//   osm2dex --drive DIR [--sheets LIST|--bbox S,W,N,E] EXTRACT
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace osm2dex {

inline constexpr std::string_view USAGE_TEXT = "usage: osm2dex --drive DIR [--sheets LIST|--bbox S,W,N,E] EXTRACT";

// Runs with the arguments after the program name; the summary goes to out, progress and errors
// to err. Returns the exit status: 0 done, 1 failed, with the drive unchanged.
int runOsm2dex(std::span<const std::string> arguments, std::ostream& out, std::ostream& err);

}  // namespace osm2dex
