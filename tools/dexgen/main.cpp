// dexgen: writes map data files (DEX line, route-name, town, place-name and catalogue files)
// from their text description. See tools/README.md.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/dexgen/text_format.h"
#include "tools/tool_usage.h"

namespace {

constexpr tools::Usage USAGE{"dexgen",
                             "usage: dexgen [-o OUTPUT] [-C DIR] [INPUT]\n"
                             "  Reads the description INPUT (standard input when absent or \"-\").\n"
                             "  -o OUTPUT   without file lines it describes one file, written to OUTPUT\n"
                             "  -C DIR      with file lines each file is written to its path under DIR\n"
                             "              (default: .)\n"
                             "  -h, --help  this text\n"};

}  // namespace

int main(int argc, char** argv) {
  std::string output, directory = ".", input = "-";
  bool haveInput = false, haveDirectory = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-o" || arg == "-C") {
      if (i + 1 >= argc) return USAGE.fault(tools::missingValue(arg));
      (arg == "-o" ? output : directory) = argv[++i];
      if (arg == "-C") haveDirectory = true;
    } else if (tools::isHelpOption(arg)) {
      return USAGE.help();
    } else if (arg.size() > 1 && arg[0] == '-') {
      return USAGE.fault(tools::unknownOption(arg));
    } else if (!haveInput) {
      input = arg;
      haveInput = true;
    } else {
      return USAGE.fault("one description at a time");
    }
  }

  std::ostringstream text;
  if (input == "-") {
    text << std::cin.rdbuf();
  } else {
    std::ifstream in(input, std::ios::binary);
    if (!in) {
      std::cerr << "dexgen: cannot read " << input << "\n";
      return 1;
    }
    text << in.rdbuf();
  }

  std::vector<dexgen::GeneratedFile> files;
  try {
    files = dexgen::parseDescription(text.str());
  } catch (const std::exception& e) {
    std::cerr << "dexgen: " << (input == "-" ? "<stdin>" : input) << ": " << e.what() << "\n";
    return 1;
  }

  const bool named = !files.empty() && !files.front().path.empty();
  if (!named && output.empty()) return USAGE.fault("the description has no file lines: give -o OUTPUT");
  if (named && !output.empty()) return USAGE.fault("the description names its files: use -C DIR, not -o");
  if (!named && haveDirectory) return USAGE.fault("the description has no file lines: -C DIR does not apply");
  for (const auto& file : files) {
    std::string relative = file.path;
    for (char& c : relative) {
      if (c == '\\') c = '/';
    }
    const std::filesystem::path path = named ? std::filesystem::path(directory) / relative : std::filesystem::path(output);
    if (!dexgen::saveBytes(path, file.bytes)) {
      std::cerr << "dexgen: cannot write " << path.string() << "\n";
      return 1;
    }
  }
  return 0;
}
