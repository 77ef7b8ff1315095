// The SDTS transfer reader of dlg2dex on the real USGS transfers: lines with every attribute
// reference, polygons, neatline, attribute modules, and transfers with missing or damaged modules.
#include "tools/dlg2dex/sdts_transfer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "tests/support/testdata.h"
#include "tests/tools/iso8211_builder.h"

namespace {

namespace fs = std::filesystem;
using dlg::readTransfer;
using dlg::TransferError;

fs::path testData(const std::string& folder) {
  return test_support::testdataPath("dlg/" + folder);
}

// A copy of a transfer's modules in a temporary folder, to damage or rename.
class TransferCopy {
 public:
  TransferCopy(const std::string& folder, const std::string& prefix) {
    static int counter = 0;
    dir_ = fs::temp_directory_path() / ("dlg2dex_sdts_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    fs::create_directories(dir_);
    for (const auto& entry : fs::directory_iterator(testData(folder)))
      if (entry.path().filename().string().rfind(prefix, 0) == 0) fs::copy_file(entry.path(), dir_ / entry.path().filename());
    prefix_ = prefix;
  }
  ~TransferCopy() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  fs::path module(const std::string& name) const { return dir_ / (prefix_ + name + ".DDF"); }
  fs::path catalog() const { return module("CATD"); }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
  std::string prefix_;
};

std::size_t countReferences(const dlg::SdtsLine& line, const std::string& module) {
  return static_cast<std::size_t>(
      std::count_if(line.attributes.begin(), line.attributes.end(), [&](const dlg::ModuleReference& r) { return r.module == module; }));
}

TEST(SdtsTransfer, ConcordRoadsKeepEveryRouteReference) {
  QUENDREL_NEEDS_TESTDATA("dlg");
  const auto t = readTransfer(testData("concord-ma") / "RD01CATD.DDF");
  EXPECT_EQ(t.theme, "RD");
  EXPECT_EQ(t.title, "CONCORD, MA / ROADS AND TRAILS");
  EXPECT_EQ(t.referenceSystem, "UTM");
  EXPECT_EQ(t.datum, "NAS");
  EXPECT_EQ(t.zone, 19);
  ASSERT_EQ(t.lines.size(), 3051u);

  const auto& first = t.lines[0];
  EXPECT_EQ(first.rcid, 1);
  ASSERT_EQ(first.points.size(), 9u);
  EXPECT_NEAR(first.points.front().x, 305440.84, 1e-6);
  EXPECT_NEAR(first.points.front().y, 4707795.28, 1e-6);
  EXPECT_NEAR(first.points.back().x, 305414.17, 1e-6);
  EXPECT_NEAR(first.points.back().y, 4707655.62, 1e-6);
  EXPECT_EQ(first.startNode, (dlg::ModuleReference{"NO01", 1}));
  EXPECT_EQ(first.endNode, (dlg::ModuleReference{"NO01", 2}));

  const auto& line222 = t.lines[221];
  ASSERT_EQ(line222.rcid, 222);
  const std::vector<dlg::ModuleReference> expected = {{"ARDF", 371}, {"ARDM", 7}, {"ARDM", 8}, {"ARDM", 9}};
  EXPECT_EQ(line222.attributes, expected);
  const std::vector<std::string> names = {"SR 4", "SR 225", "SR 62"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(t.attributeValue(expected[i + 1], "ROUTE_NUMBER"), names[i]);
  }
  EXPECT_EQ(t.attributeValue(expected[0], "ENTITY_LABEL"), "1700201");
  EXPECT_EQ(t.attributeValue(expected[0], "ROUTE_NUMBER"), std::nullopt);
  EXPECT_EQ(t.attributeValue({"ARDM", 9999}, "ROUTE_NUMBER"), std::nullopt);

  const auto multiRoute = std::count_if(t.lines.begin(), t.lines.end(), [](const auto& l) { return countReferences(l, "ARDM") >= 2; });
  EXPECT_EQ(multiRoute, 109);
  EXPECT_EQ(t.attributeModules.at("ARDM").size(), 493u);
  EXPECT_EQ(t.attributeModules.at("ARDF").size(), 3054u);
  EXPECT_EQ(t.attributeModules.count("AHDR"), 0u);
}

TEST(SdtsTransfer, ConcordHydrographyPolygonsAndNeatline) {
  QUENDREL_NEEDS_TESTDATA("dlg");
  const auto t = readTransfer(testData("concord-ma") / "HY01CATD.DDF");
  EXPECT_EQ(t.theme, "HY");
  ASSERT_EQ(t.lines.size(), 1104u);
  const auto& ring = t.lines[0];
  ASSERT_EQ(ring.points.size(), 14u);
  EXPECT_EQ(ring.startNode, ring.endNode);
  EXPECT_NEAR(ring.points.front().x, 305567.18, 1e-6);
  EXPECT_NEAR(ring.points.front().y, 4707535.84, 1e-6);
  EXPECT_EQ(ring.points.front().x, ring.points.back().x);
  EXPECT_EQ(t.attributeValue(ring.attributes.at(0), "ENTITY_LABEL"), "0500200");

  ASSERT_EQ(t.polygons.size(), 537u);
  EXPECT_EQ(t.polygons[0].objectRepresentation, "PW");
  EXPECT_EQ(t.polygons[1].objectRepresentation, "PC");
  EXPECT_EQ(t.areaPoints.size(), 536u);
  EXPECT_EQ(t.areaPoints[0].area, (dlg::ModuleReference{"PC01", 2}));
  ASSERT_EQ(t.neatlinePoints.size(), 4u);
  EXPECT_NEAR(t.neatlinePoints[1].point.x, 304844.81, 1e-6);
  EXPECT_NEAR(t.neatlinePoints[1].point.y, 4707812.14, 1e-6);
}

TEST(SdtsTransfer, OtherTransfersAndProfileVersions) {
  QUENDREL_NEEDS_TESTDATA("dlg");
  struct Case {
    std::string folder, catalog, theme;
    int zone;
    std::size_t lines;
    long long firstRcid;
    std::size_t firstPoints;
    double firstX, firstY;
  };
  const Case cases[] = {
      {"concord-ma", "RR01CATD.DDF", "RR", 19, 41, 1, 7, 304844.81, 4707812.14},
      {"concord-ma", "MT01CATD.DDF", "MT", 19, 56, 1, 7, 304844.81, 4707812.14},
      {"concord-ma", "BD01CATD.DDF", "BD", 19, 194, 1, 4, 304844.81, 4707812.14},
      {"billerica-ma", "HY01CATD.DDF", "HY", 19, 1450, 7, 3, 314383.59, 4721441.94},
      {"billerica-ma", "HP01CATD.DDF", "HP", 19, 2600, 1, 31, 310133.82, 4721557.23},
      {"anacapa-island-ca", "BD01CATD.DDF", "BD", 11, 12, 1, 2, 272132.87, 3762856.33},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder + "/" + c.catalog);
    const auto path = testData(c.folder) / c.catalog;
    EXPECT_EQ(dlg::transferTheme(path), c.theme);
    const auto t = readTransfer(path);
    EXPECT_EQ(t.theme, c.theme);
    EXPECT_EQ(t.zone, c.zone);
    ASSERT_EQ(t.lines.size(), c.lines);
    EXPECT_EQ(t.lines[0].rcid, c.firstRcid);
    ASSERT_EQ(t.lines[0].points.size(), c.firstPoints);
    EXPECT_NEAR(t.lines[0].points[0].x, c.firstX, 1e-6);
    EXPECT_NEAR(t.lines[0].points[0].y, c.firstY, 1e-6);
    EXPECT_EQ(t.neatlinePoints.size(), 4u);
  }
  // Contour lines point at up to four elevation records; all of them are kept.
  const auto hp = readTransfer(testData("billerica-ma") / "HP01CATD.DDF");
  const auto several = std::count_if(hp.lines.begin(), hp.lines.end(), [](const auto& l) { return countReferences(l, "AHPR") >= 2; });
  EXPECT_EQ(several, 138);
}

TEST(SdtsTransfer, FileNamesMatchWhateverTheirCase) {
  QUENDREL_NEEDS_TESTDATA("dlg");
  TransferCopy copy("concord-ma", "RR01");
  for (const auto& entry : fs::directory_iterator(copy.dir())) {
    std::string name = entry.path().filename().string();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    fs::rename(entry.path(), copy.dir() / name);
  }
  const auto t = readTransfer(copy.dir() / "rr01catd.ddf");
  EXPECT_EQ(t.lines.size(), 41u);
}

std::string messageOf(const fs::path& catalog) {
  try {
    readTransfer(catalog);
  } catch (const TransferError& error) {
    return error.what();
  }
  return "no error";
}

// A module as messages name it: every transfer's modules are named alike, so its folder comes first.
std::string inFolder(const TransferCopy& copy, const std::string& module) {
  return copy.catalog().parent_path().filename().string() + "/" + module;
}

TEST(SdtsTransfer, MissingAndDamagedModulesAreNamed) {
  QUENDREL_NEEDS_TESTDATA("dlg");
  {
    TransferCopy copy("concord-ma", "RD01");
    fs::remove(copy.module("ARDM"));
    const auto message = messageOf(copy.catalog());
    EXPECT_NE(message.find("RD01ARDM.DDF"), std::string::npos) << message;
    EXPECT_EQ(message.rfind(inFolder(copy, "RD01CATD.DDF"), 0), 0u) << message;
    EXPECT_NE(message.find("missing"), std::string::npos) << message;
  }
  {
    TransferCopy copy("concord-ma", "RD01");
    const auto bytes = iso8211_builder::readFile(copy.module("LE01"));
    iso8211_builder::writeFile(copy.module("LE01"), bytes.substr(0, bytes.size() / 2));
    const auto message = messageOf(copy.catalog());
    EXPECT_EQ(message.rfind(inFolder(copy, "RD01LE01.DDF"), 0), 0u) << message;
  }
  {
    TransferCopy copy("concord-ma", "RR01");
    std::string bytes = iso8211_builder::readFile(copy.module("IREF"));
    bytes.replace(bytes.find("0.01"), 4, "0.0x");
    iso8211_builder::writeFile(copy.module("IREF"), bytes);
    const auto message = messageOf(copy.catalog());
    EXPECT_EQ(message.rfind(inFolder(copy, "RR01IREF.DDF"), 0), 0u) << message;
    EXPECT_NE(message.find("SFAX"), std::string::npos) << message;
  }
  {
    TransferCopy copy("concord-ma", "RR01");
    iso8211_builder::writeFile(copy.catalog(), "not an ISO 8211 file at all");
    const auto message = messageOf(copy.catalog());
    EXPECT_EQ(message.rfind(inFolder(copy, "RR01CATD.DDF"), 0), 0u) << message;
  }
}

// A catalogue that lists no lines or no neatline is refused by name.
TEST(SdtsTransfer, CatalogueWithoutNeededModules) {
  QUENDREL_NEEDS_TESTDATA("dlg");
  using namespace iso8211_builder;
  TransferCopy copy("concord-ma", "RR01");
  const std::vector<FieldDescription> fields = {
      {"CATD", "1600;&", "CATALOG/DIRECTORY", "MODN!RCID!NAME!TYPE!FILE!EXTR!MVER", "(A,I,5A)"}};
  auto entry = [](int rcid, const std::string& name, const std::string& type, const std::string& file) {
    return dataRecord({{"0001", std::to_string(rcid)},
                       {"CATD", std::string("CATD") + UT + std::to_string(rcid) + UT + name + UT + type + UT + file + UT + "N" + UT}});
  };
  std::string bytes = descriptiveRecord("RR01CATD", fields) + entry(1, "IDEN", "Identification", "RR01IDEN.DDF") +
                      entry(2, "IREF", "Internal Spatial Reference", "RR01IREF.DDF") +
                      entry(3, "XREF", "External Spatial Reference", "RR01XREF.DDF") + entry(4, "ARRF", "Attribute Primary", "RR01ARRF.DDF") +
                      entry(5, "PC01", "Polygon", "RR01PC01.DDF") + entry(6, "NP01", "Point-Node", "RR01NP01.DDF");
  writeFile(copy.catalog(), bytes);
  EXPECT_NE(messageOf(copy.catalog()).find("no line module"), std::string::npos) << messageOf(copy.catalog());
}

// Random damage to any module of a small transfer gives a TransferError or a transfer, never a
// crash or another exception.
TEST(SdtsTransfer, DamagedModulesNeverCrash) {
  QUENDREL_NEEDS_TESTDATA("dlg");
  TransferCopy copy("concord-ma", "RR01");
  std::map<fs::path, std::string> originals;
  for (const char* name : {"CATD", "LE01", "PC01", "NP01", "ARRF", "IREF", "XREF", "IDEN"})
    originals[copy.module(name)] = iso8211_builder::readFile(copy.module(name));
  std::mt19937 random(1998);
  int errors = 0, read = 0;
  for (int round = 0; round < 300; ++round) {
    auto it = originals.begin();
    std::advance(it, static_cast<long>(random() % originals.size()));
    std::string bytes = it->second;
    if (random() % 4 == 0) {
      bytes.resize(random() % bytes.size());
    } else {
      for (int i = 0, n = 1 + static_cast<int>(random() % 6); i < n; ++i) bytes[random() % bytes.size()] = static_cast<char>(random());
    }
    iso8211_builder::writeFile(it->first, bytes);
    try {
      readTransfer(copy.catalog());
      ++read;
    } catch (const TransferError&) {
      ++errors;
    }
    iso8211_builder::writeFile(it->first, it->second);
  }
  EXPECT_EQ(errors + read, 300);
  EXPECT_GT(errors, 0);
}

}  // namespace
