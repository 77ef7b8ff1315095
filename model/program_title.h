#pragma once
// Every title the main window shows names the program first: "Quendrel - " and what it shows.
#include <string>
#include <string_view>

inline constexpr std::string_view PROGRAM_TITLE_PREFIX = "Quendrel - ";

inline std::string programTitle(std::string_view what) {
  std::string title(PROGRAM_TITLE_PREFIX);
  title += what;
  return title;
}
