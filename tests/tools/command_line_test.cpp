// Every program built from tools/ answers its command line as Linux tools do: -h and --help with
// the usage on standard output and status 0; an unknown option, an option without its value or
// arguments missing with the fault and then the same usage on standard error, and status 2.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/process.h"

namespace {

// Name and path of every executable built from tools/, from TOOL_PROGRAMS ("name=path|...").
const std::map<std::string, std::string>& toolPrograms() {
  static const std::map<std::string, std::string> programs = [] {
    std::map<std::string, std::string> found;
    std::string_view list = TOOL_PROGRAMS;
    while (!list.empty()) {
      const auto end = list.find('|');
      const std::string_view entry = list.substr(0, end);
      const auto equals = entry.find('=');
      found[std::string(entry.substr(0, equals))] = std::string(entry.substr(equals + 1));
      list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
    }
    return found;
  }();
  return programs;
}

std::string usageOf(const std::string& program) { return testsupport::runProcess(program, {"--help"}).out; }

std::string shown(const std::string& tool, const std::vector<std::string>& args) {
  std::string line = tool;
  for (const auto& a : args) line += " '" + a + "'";
  return line;
}

TEST(ToolCommandLine, EveryToolIsHeldToIt) {
  // osm2dex is built only where libosmium is installed.
  for (const char* tool : {"dexdump", "dexgen", "dlg2dex", "gpx", "make_demo_data", "nmea_check", "nmea_replay",
                           "render_map", "utm"})
    EXPECT_TRUE(toolPrograms().contains(tool)) << tool << " is not among " << TOOL_PROGRAMS;
}

TEST(ToolCommandLine, HelpGoesToStandardOutput) {
  for (const auto& [tool, program] : toolPrograms()) {
    const std::string usage = usageOf(program);
    for (const char* option : {"--help", "-h"}) {
      SCOPED_TRACE(shown(tool, {option}));
      const auto run = testsupport::runProcess(program, {option});
      EXPECT_EQ(run.exitCode, 0);
      EXPECT_EQ(run.out.rfind("usage: " + tool + " ", 0), 0u) << run.out;
      EXPECT_EQ(run.out, usage);
      EXPECT_EQ(run.err, "");
    }
  }
}

TEST(ToolCommandLine, UnknownOptionOrNoArgumentsGiveTheUsageOnStandardError) {
  for (const auto& [tool, program] : toolPrograms()) {
    const std::string usage = usageOf(program);
    ASSERT_FALSE(usage.empty()) << tool;
    {
      SCOPED_TRACE(shown(tool, {"--no-such-option"}));
      const auto run = testsupport::runProcess(program, {"--no-such-option"});
      EXPECT_EQ(run.exitCode, 2);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, tool + ": unknown option --no-such-option\n" + usage);
    }
    {
      // Every tool needs arguments (dexgen a -o for what it reads, here nothing).
      SCOPED_TRACE(shown(tool, {}));
      const auto run = testsupport::runProcess(program, {});
      EXPECT_EQ(run.exitCode, 2);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err.rfind(tool + ": ", 0), 0u) << run.err;
      EXPECT_TRUE(run.err.ends_with(usage)) << run.err;
    }
  }
}

struct Case {
  const char* tool;
  std::vector<std::string> args;
};

TEST(ToolCommandLine, OptionWithoutItsValue) {
  const Case cases[] = {
      {"dexgen", {"-o"}},
      {"dexgen", {"in.txt", "-C"}},
      {"dexdump", {"-k"}},
      {"dexdump", {"FILE.DEX", "-l"}},
      {"dlg2dex", {"--drive"}},
      {"dlg2dex", {"--drive", "/tmp", "HY01CATD.DDF", "--places"}},
      {"osm2dex", {"--drive", "/tmp", "--sheets"}},
      {"osm2dex", {"--drive", "/tmp", "x.osm.pbf", "--bbox"}},
      {"nmea_check", {"--baud"}},
      {"nmea_check", {"-", "--blocks"}},
      {"nmea_replay", {"--track"}},
      {"nmea_replay", {"--waypoints", "drive.txt", "--fault"}},
      {"render_map", {"--level", "2", "--center", "38.5,-78.5", "--out"}},
      {"make_demo_data", {"places", "--towns"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(shown(c.tool, c.args));
    if (!toolPrograms().contains(c.tool)) continue;  // osm2dex where it is not built
    const std::string& program = toolPrograms().at(c.tool);
    const auto run = testsupport::runProcess(program, c.args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string(c.tool) + ": " + c.args.back() + " needs a value\n" + usageOf(program));
  }
}

// --help is answered before the arguments a run needs are looked for.
TEST(ToolCommandLine, HelpAmongOtherArguments) {
  const Case cases[] = {
      {"dexgen", {"in.txt", "--help"}},
      {"dexdump", {"-k", "map", "-h"}},
      {"dlg2dex", {"--places", "places.txt", "--help"}},
      {"osm2dex", {"x.osm.pbf", "--help"}},
      {"gpx", {"to-gpx", "--help"}},
      {"nmea_check", {"--summary", "-h"}},
      {"nmea_replay", {"--loop", "--help"}},
      {"render_map", {"--fast", "--help"}},
      {"make_demo_data", {"tour", "--help"}},
      {"utm", {"inv", "18", "-h"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(shown(c.tool, c.args));
    if (!toolPrograms().contains(c.tool)) continue;  // osm2dex where it is not built
    const std::string& program = toolPrograms().at(c.tool);
    const auto run = testsupport::runProcess(program, c.args);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, usageOf(program));
    EXPECT_EQ(run.err, "");
  }
}

}  // namespace
