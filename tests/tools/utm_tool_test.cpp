// Runs the built utm tool with arguments and standard input and checks what it prints.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// status holds the exit status, or -1 when the process did not exit normally.
struct ToolRun {
  int status;
  std::string out, err;
};

// Read in binary so carriage returns and a missing last newline reach the test exactly as the tool
// wrote them.
std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class UtmTool : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep parallel test processes and separate tests out of each
    // other's folders.
    dir_ =
        fs::temp_directory_path() / ("utm_tool_test_" + std::to_string(::getpid()) + "_" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  ToolRun run(const std::string& args, const std::string& input = "") {
    { std::ofstream(dir_ / "in", std::ios::binary) << input; }
    // args are left unquoted so the shell splits them into words; the tool's path and the three
    // redirect files are single-quoted.
    const std::string command = std::string("'") + UTM_TOOL_PATH + "' " + args + " <'" +
                                (dir_ / "in").string() + "' >'" + (dir_ / "out").string() +
                                "' 2>'" + (dir_ / "err").string() + "'";
    const int raw = std::system(command.c_str());
    ToolRun r;
    // A process ended by a signal has no exit status and is reported as -1.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = readAll(dir_ / "out");
    r.err = readAll(dir_ / "err");
    return r;
  }

  fs::path dir_;
};

// Splits on newlines; a final newline adds no empty last element, so a count of lines equals the
// count of output records.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> result;
  std::istringstream in(line);
  for (std::string field; in >> field;) result.push_back(field);
  return result;
}

// Stops at the first word that is not a number, so a line starting with a bad field yields fewer
// values.
std::vector<double> numbers(const std::string& line) {
  std::vector<double> result;
  std::istringstream in(line);
  for (double v; in >> v;) result.push_back(v);
  return result;
}

// GRID is one result (a one- or two-digit zone, then northing and easting with three decimals),
// GRID_TWICE is two on one line, and DEGREES is latitude and longitude with nine decimals.
const std::regex GRID(R"(\d{1,2} -?\d+\.\d{3} -?\d+\.\d{3})");
const std::regex GRID_TWICE(
    R"(\d{1,2} -?\d+\.\d{3} -?\d+\.\d{3} \d{1,2} -?\d+\.\d{3} -?\d+\.\d{3})");
const std::regex DEGREES(R"(-?\d+\.\d{9} -?\d+\.\d{9})");

TEST_F(UtmTool, ForwardOnTheCommandLine) {
  const ToolRun r = run("fwd 39.93772 -77.10432");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "18 4422754.978 320200.886\n");
  EXPECT_EQ(r.err, "");
}

// 36.0, -78.1 lies just west of the zone 17/18 border at -78: its own zone 17 easting is far east
// of centre, and zone 18 gives the neighbour's small easting.
TEST_F(UtmTool, ForwardNearAZoneEdgePrintsTheNeighbourOnASecondLine) {
  const ToolRun r = run("fwd 36.0 -78.1");
  EXPECT_EQ(r.status, 0) << r.err;
  const auto out = lines(r.out);
  ASSERT_EQ(out.size(), 2u) << r.out;
  EXPECT_TRUE(std::regex_match(out[0], GRID)) << out[0];
  EXPECT_TRUE(std::regex_match(out[1], GRID)) << out[1];
  const auto own = numbers(out[0]), neighbour = numbers(out[1]);
  EXPECT_EQ(own[0], 17);
  EXPECT_NEAR(own[2], 761411.1, 0.5);
  EXPECT_EQ(neighbour[0], 18);
  EXPECT_NEAR(neighbour[2], 220555.3, 0.5);
}

TEST_F(UtmTool, InverseOnTheCommandLine) {
  const ToolRun r = run("inv 18 4422754.978 320200.886");
  EXPECT_EQ(r.status, 0) << r.err;
  const auto out = lines(r.out);
  ASSERT_EQ(out.size(), 1u) << r.out;
  EXPECT_TRUE(std::regex_match(out[0], DEGREES)) << out[0];
  const auto v = numbers(out[0]);
  EXPECT_NEAR(v[0], 39.93772, 0.000001);
  EXPECT_NEAR(v[1], -77.10432, 0.000001);
}

TEST_F(UtmTool, BulkForwardPutsTheNeighbourOnTheSameLineAndSkipsBlankLines) {
  // The input mixes a blank line, a tab separator, a CRLF ending and surrounding spaces; the blank
  // line gives no output, so five input lines yield three output lines.
  const ToolRun r = run("fwd", "39.93772 -77.10432\n\n36.0\t-78.1\r\n  -33.9   18.4  \n");
  EXPECT_EQ(r.status, 0) << r.err;
  const auto out = lines(r.out);
  ASSERT_EQ(out.size(), 3u) << r.out;
  EXPECT_EQ(out[0], "18 4422754.978 320200.886");
  EXPECT_TRUE(std::regex_match(out[1], GRID_TWICE)) << out[1];
  EXPECT_EQ(numbers(out[1])[0], 17);
  EXPECT_EQ(numbers(out[1])[3], 18);
  EXPECT_TRUE(std::regex_match(out[2], GRID)) << out[2];
  EXPECT_GT(numbers(out[2])[1], 10000000.0);
}

TEST_F(UtmTool, BulkRoundTripReturnsTheStart) {
  const std::vector<std::pair<double, double>> points = {
      {39.93772, -77.10432}, {0.5, 0.1}, {45.0, 179.9}, {-33.9, 18.4}, {83.5, -12.0}};
  std::string input;
  // std::to_string prints six decimals, which is why the round trip is checked to 0.000001.
  for (const auto& [lat, lon] : points)
    input += std::to_string(lat) + " " + std::to_string(lon) + "\n";
  const ToolRun forward = run("fwd", input);
  ASSERT_EQ(forward.status, 0) << forward.err;

  // Entry 0 of each line: zone, northing, easting as printed.
  std::string grid;
  for (const auto& line : lines(forward.out)) {
    const auto f = fields(line);
    // A line near a zone edge has six fields; only its own zone's three are fed back, keeping one
    // inverse line per point.
    ASSERT_TRUE(f.size() == 3 || f.size() == 6) << line;
    grid += f[0] + " " + f[1] + " " + f[2] + "\n";
  }
  const ToolRun back = run("inv", grid);
  ASSERT_EQ(back.status, 0) << back.err;
  const auto out = lines(back.out);
  ASSERT_EQ(out.size(), points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE(out[i]);
    const auto v = numbers(out[i]);
    EXPECT_NEAR(v[0], points[i].first, 0.000001);
    EXPECT_NEAR(v[1], points[i].second, 0.000001);
  }
}

TEST_F(UtmTool, BulkReportsBadLinesAndConvertsTheRest) {
  const ToolRun r = run("inv",
                        "18 4422754.978 320200.886\n61 1 2\n18 north 320200\n18 1\n"
                        "17 3987638.467 761411.096\n");
  EXPECT_EQ(r.status, 1);
  const auto out = lines(r.out);
  ASSERT_EQ(out.size(), 2u) << r.out;
  EXPECT_NEAR(numbers(out[1])[0], 36.0, 0.000001);
  EXPECT_NE(r.err.find("line 2"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("zone"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("line 3"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("northing"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("line 4"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("line 1:"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("line 5"), std::string::npos) << r.err;
}

TEST_F(UtmTool, BadInputFails) {
  struct Case {
    const char* args;
    const char* input;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"", "", 2, "usage"},
      {"north 1 2", "", 2, "unknown mode"},
      {"fwd 39.9", "", 2, "usage"},
      {"inv 18 1 2 3", "", 2, "usage"},
      {"fwd 91 0", "", 1, "latitude"},
      {"fwd 39 -181", "", 1, "longitude"},
      {"fwd nan 0", "", 1, "latitude"},
      {"fwd 39.9x -77", "", 1, "latitude"},
      {"inv 0 4422754 320200", "", 1, "zone"},
      {"inv 18.5 4422754 320200", "", 1, "zone"},
      {"inv 18 4422754 inf", "", 1, "easting"},
      {"fwd", "39.9 -77.1 5\n", 1, "line 1"},
      {"fwd", "39.9,-77.1\n", 1, "line 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "utm " << c.args << " <<< " << c.input);
    const ToolRun r = run(c.args, c.input);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

}  // namespace

TEST_F(UtmTool, BulkInputLongerThanAReadBlockLosesNoLine) {
  // Standard input is read in large blocks: lines cut by a block's end, bad lines among many good
  // ones, and a last line without its newline must all come out as the command line gives them.
  const std::string single = lines(run("fwd 42.4612345 -71.3487654").out).at(0);
  const std::string good = "42.4612345 -71.3487654\n";
  std::string input;
  int goodLines = 0;
  for (int i = 0; input.size() < 3 * (1u << 20); ++i) {
    input += (i % 10007 == 5000) ? "42.46 x\n" : good;
    if (i % 10007 != 5000) ++goodLines;
  }
  // A last line without a newline must still be converted and counted.
  input += "42.4612345 -71.3487654";  // no newline at the end
  ++goodLines;
  const ToolRun r = run("fwd", input);
  EXPECT_EQ(r.status, 1) << "the bad lines are reported";
  const auto out = lines(r.out);
  ASSERT_EQ(static_cast<int>(out.size()), goodLines);
  for (const auto& line : out) ASSERT_EQ(line, single);
  // The error names the 1-based line, the field and the offending text in quotes.
  EXPECT_NE(r.err.find("line 5001: longitude is not a number: \"x\""), std::string::npos) << r.err.substr(0, 200);
}
