#pragma once
// How every program in tools/ answers its command line, as Linux tools do: -h or --help prints
// the usage on standard output with status 0; a command line the tool cannot take (an unknown
// option, an option without its value, an argument missing) prints what is wrong and then the
// usage on standard error with status 2. A failure of the work itself keeps its own status.
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tools {

inline constexpr int EXIT_USAGE = 2;

inline bool isHelpOption(std::string_view argument) { return argument == "-h" || argument == "--help"; }

// The wording of the faults every tool shares.
inline std::string unknownOption(std::string_view option) { return "unknown option " + std::string(option); }
// An argument a tool has no place for: an option it does not know, or a word too many.
inline std::string unexpectedArgument(std::string_view argument) {
  return argument.starts_with('-') ? unknownOption(argument) : "unexpected argument " + std::string(argument);
}
inline std::string missingValue(std::string_view option) { return std::string(option) + " needs a value"; }
inline std::string badValue(std::string_view option, std::string_view value) {
  return std::string(option) + ": bad value \"" + std::string(value) + "\"";
}

// A command line the tool cannot take, for parsers that end by throwing.
class CommandLineFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A tool's usage: its name, which prefixes its faults, and its text (the synopsis and every option).
struct Usage {
  std::string_view program;
  std::string_view text;

  // The answer to -h or --help.
  int help(std::ostream& out = std::cout) const {
    print(out);
    return 0;
  }

  // "PROGRAM: FAULT" when there is a fault to name, then the usage.
  int fault(std::string_view why = {}, std::ostream& err = std::cerr) const {
    if (!why.empty()) err << program << ": " << why << '\n';
    print(err);
    return EXIT_USAGE;
  }

 private:
  void print(std::ostream& stream) const {
    stream << text;
    if (!text.ends_with('\n')) stream << '\n';
    stream.flush();
  }
};

}  // namespace tools
