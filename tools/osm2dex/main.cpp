/*
 * Runs osm2dex on the arguments after the program name, returning its status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "tools/osm2dex/osm2dex.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return osm2dex::runOsm2dex(arguments, std::cout, std::cerr);
}
