// The ISO 8211 reader of dlg2dex: format controls, records, subfields, the repeated leader,
// and damaged input, on modules built in the test and on the real Concord transfer.
#include "tools/dlg2dex/iso8211.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/support/testdata.h"
#include "tests/tools/iso8211_builder.h"

namespace {

using namespace iso8211_builder;
using dlg::Iso8211Error;
using dlg::Iso8211Module;
using dlg::parseIso8211;
using dlg::splitSubfields;

std::filesystem::path concord(const std::string& file) {
  return test_support::testdataPath("dlg/concord-ma/" + file);
}

Iso8211Module parse(const std::string& bytes, const std::string& name = "TEST.DDF") {
  return parseIso8211(std::vector<char>(bytes.begin(), bytes.end()), name);
}

// A line module like LE01: a fixed-width identity, repeated references and repeated binary
// coordinates.
const std::vector<FieldDescription> LINE_FIELDS = {
    {"LINE", "1600;&", "LINE", "MODN!RCID!OBRP", "(A(4),I(6),A(2))"},
    {"ATID", "2600;&", "ATTRIBUTE ID", "*MODN!RCID", "(A(4),I(6))"},
    {"SADR", "2600;&", "SPATIAL ADDRESS", "*X!Y", "((2B(32)))"},
};

std::string lineModule() {
  std::string bytes = descriptiveRecord("XX01LE01", LINE_FIELDS);
  bytes += dataRecord({{"0001", "     1"},
                       {"LINE", "LE01     1LE"},
                       {"ATID", "ARDF   150ARDM     7ARDM     8"},
                       {"SADR", bigEndian32(30544084) + bigEndian32(470779528) + bigEndian32(-5) + bigEndian32(7)}});
  bytes += dataRecord({{"0001", "     2"}, {"LINE", "LE01     2LE"}, {"SADR", bigEndian32(1) + bigEndian32(2)}});
  return bytes;
}

TEST(FormatControls, ExpandRepetitionsGroupsAndWidths) {
  struct Case {
    const char* controls;
    std::string types;
    std::vector<std::size_t> widths;
  };
  const Case cases[] = {
      {"(A(4),I(6),A(2))", "AIA", {4, 6, 2}},
      {"(A,I,5A)", "AIAAAAA", {0, 0, 0, 0, 0, 0, 0}},
      {"((2B(32)))", "BB", {4, 4}},
      {"(2B(32))", "BB", {4, 4}},
      {"(A,I,4A,6R)", "AIAAAARRRRRR", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"(4A,2I)", "AAAAII", {0, 0, 0, 0, 0, 0}},
      {" (A(7), 2(I(2),B(16))) ", "AIBIB", {7, 2, 2, 2, 2}},
      {"(b12,b24,b48)", "bbb", {2, 4, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.controls);
    const auto formats = dlg::parseFormatControls(c.controls);
    ASSERT_EQ(formats.size(), c.types.size());
    for (std::size_t i = 0; i < formats.size(); ++i) {
      EXPECT_EQ(formats[i].type, c.types[i]) << i;
      EXPECT_EQ(formats[i].width, c.widths[i]) << i;
    }
  }
  const auto wide = dlg::parseFormatControls("(A(72),A(4),A(1),A(3),4R(5),9A(1),A(20),8R(12))");
  EXPECT_EQ(wide.size(), 26u);  // the 26 header values of an AHDR module
}

TEST(FormatControls, RefuseWhatCannotBeRead) {
  for (const char* bad : {"", "A,I", "(A", "((A)", "(A))", "(Q)", "(B(12))", "(B)", "(A(x))", "(b33)", "(b19)",
                          "(4096(4096A))", "(((((((((((A)))))))))))", "(3)"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(dlg::parseFormatControls(bad), Iso8211Error);
  }
}

TEST(Iso8211Reader, ReadsDefinitionsRecordsAndSubfields) {
  const auto module = parse(lineModule());
  EXPECT_EQ(module.title, "XX01LE01");
  const auto* sadr = module.definition("SADR");
  ASSERT_NE(sadr, nullptr);
  EXPECT_EQ(sadr->name, "SPATIAL ADDRESS");
  EXPECT_EQ(sadr->labels, (std::vector<std::string>{"X", "Y"}));
  EXPECT_TRUE(sadr->repeats());
  EXPECT_FALSE(module.definition("LINE")->repeats());
  ASSERT_EQ(module.records.size(), 2u);

  const auto& first = module.records[0];
  const auto line = splitSubfields(*first.field("LINE"));
  ASSERT_EQ(line.size(), 3u);
  EXPECT_EQ(line[0].text(), "LE01");
  EXPECT_EQ(line[1].integer(), 1);
  EXPECT_EQ(line[2].text(), "LE");

  // Every repetition of a repeated field is kept: three references, not one.
  const auto atid = splitSubfields(*first.field("ATID"));
  ASSERT_EQ(atid.size(), 6u);
  EXPECT_EQ(atid[2].text(), "ARDM");
  EXPECT_EQ(atid[3].integer(), 7);
  EXPECT_EQ(atid[5].integer(), 8);

  const auto sadrValues = splitSubfields(*first.field("SADR"));
  ASSERT_EQ(sadrValues.size(), 4u);
  EXPECT_EQ(sadrValues[0].integer(), 30544084);
  EXPECT_EQ(sadrValues[1].integer(), 470779528);
  EXPECT_EQ(sadrValues[2].integer(), -5);  // signed, most significant byte first
  EXPECT_EQ(sadrValues[3].real(), 7.0);

  EXPECT_EQ(module.records[1].field("ATID"), nullptr);
}

TEST(Iso8211Reader, DelimitedSubfieldsEndAtUnitTerminators) {
  std::string bytes = descriptiveRecord("XX01IREF", {{"IREF", "1600;&", "INTERNAL SPATIAL REFERENCE",
                                                      "MODN!RCID!SATP!HFMT!SFAX!SFAY", "(A,I,2A,2R)"}});
  bytes += dataRecord({{"0001", "1"}, {"IREF", std::string("IREF") + UT + "     1" + UT + "2-TUPLE" + UT + "BI32" + UT + "0.01" + UT + "+2.5E1"}});
  const auto module = parse(bytes);
  const auto s = splitSubfields(*module.records[0].field("IREF"));
  ASSERT_EQ(s.size(), 6u);
  EXPECT_EQ(s[1].integer(), 1);
  EXPECT_EQ(s[3].text(), "BI32");
  EXPECT_DOUBLE_EQ(*s[4].real(), 0.01);
  EXPECT_DOUBLE_EQ(*s[5].real(), 25.0);
  EXPECT_EQ(s[3].integer(), std::nullopt);
}

TEST(Iso8211Reader, LittleEndianBinaryForms) {
  std::string bytes = descriptiveRecord("XX01TEST", {{"BINS", "1600;&", "BINARY", "U!S!F", "(b12,b24,b48)"}});
  std::string data;
  data += std::string{'\x34', '\x12'};                  // 0x1234 unsigned
  data += std::string{'\xfe', '\xff', '\xff', '\xff'};  // -2 signed
  const double value = -71.375;
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 8; ++i) data += static_cast<char>(bits >> (8 * i));
  bytes += dataRecord({{"0001", "1"}, {"BINS", data}});
  const auto module = parse(bytes);
  const auto s = splitSubfields(*module.records[0].field("BINS"));
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].integer(), 0x1234);
  EXPECT_EQ(s[1].integer(), -2);
  EXPECT_EQ(s[2].real(), -71.375);
}

TEST(Iso8211Reader, RepeatedLeaderRecordsAreFieldAreasOnly) {
  // The route-number module of a road transfer repeats its first record's leader and directory.
  const std::vector<FieldDescription> fields = {{"ATPR", "1600;&", "ATTRIBUTE PRIMARY", "MODN!RCID", "(A(4),I(6))"},
                                                {"ATTP", "1600;&", "PRIMARY ATTRIBUTES", "ROUTE_NUMBER!ROUTE_TYPE", "(A(7),A(9))"}};
  std::string bytes = descriptiveRecord("XX01ARDM", fields);
  bytes += dataRecord({{"0001", "     1"}, {"ATPR", "ARDM     1"}, {"ATTP", "SR 62           "}}, 'R');
  bytes += reusedRecord({{"0001", "     2"}, {"ATPR", "ARDM     2"}, {"ATTP", "I 95            "}});
  bytes += reusedRecord({{"0001", "     3"}, {"ATPR", "ARDM     3"}, {"ATTP", "US 20  BUSINESS "}});
  const auto module = parse(bytes);
  ASSERT_EQ(module.records.size(), 3u);
  EXPECT_EQ(splitSubfields(*module.records[1].field("ATTP"))[0].text(), "I 95");
  EXPECT_EQ(splitSubfields(*module.records[2].field("ATPR"))[1].integer(), 3);

  // A reused record that the file cuts short is an error, not a silent end.
  EXPECT_THROW(parse(bytes.substr(0, bytes.size() - 5)), Iso8211Error);
}

TEST(Iso8211Reader, RecordLengthZeroIsTakenFromTheDirectory) {
  std::string bytes = descriptiveRecord("XX01LE01", LINE_FIELDS);
  bytes += dataRecord({{"0001", "     1"}, {"LINE", "LE01     1LE"}}, 'D', true);
  bytes += dataRecord({{"0001", "     2"}, {"LINE", "LE01     2LE"}});
  const auto module = parse(bytes);
  ASSERT_EQ(module.records.size(), 2u);
  EXPECT_EQ(splitSubfields(*module.records[1].field("LINE"))[1].integer(), 2);
}

TEST(Iso8211Reader, DamagedModulesGiveErrorsThatNameTheFile) {
  const std::string good = lineModule();
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string undefinedTag = descriptiveRecord("XX01LE01", LINE_FIELDS) + dataRecord({{"0001", "1"}, {"PIDL", "PC01     2"}});
  std::string notDdr = good;
  notDdr[6] = 'D';
  std::string badLength = good;
  badLength.replace(0, 5, "99999");
  std::string badDigits = good;
  badDigits.replace(12, 5, "00x12");
  std::string fieldOutside = descriptiveRecord("XX01LE01", LINE_FIELDS);
  std::string record = dataRecord({{"0001", "1"}, {"LINE", "LE01     1LE"}});
  record.replace(24 + 4 + 4 + 4 + 4, 4, "0900");  // the LINE entry's length
  fieldOutside += record;
  const Case cases[] = {{"empty", ""},
                        {"leader only", good.substr(0, 20)},
                        {"data record leader id", notDdr},
                        {"record length past the end", badLength},
                        {"letters in the base address", badDigits},
                        {"a field that is not defined", undefinedTag},
                        {"a field outside its record", fieldOutside},
                        {"cut inside the second record", good.substr(0, good.size() - 3)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      parse(c.bytes, "XX01LE01.DDF");
      ADD_FAILURE() << "no error";
    } catch (const Iso8211Error& error) {
      EXPECT_EQ(std::string(error.what()).rfind("XX01LE01.DDF", 0), 0u) << error.what();
    }
  }
}

TEST(Iso8211Reader, FieldsCutInsideASubfieldAreRefusedWhenSplit) {
  std::string bytes = descriptiveRecord("XX01LE01", LINE_FIELDS);
  bytes += dataRecord({{"0001", "1"}, {"LINE", "LE01   "}, {"SADR", bigEndian32(1) + bigEndian32(2) + "\x01\x02"}});
  const auto module = parse(bytes);
  EXPECT_THROW(splitSubfields(*module.records[0].field("LINE")), Iso8211Error);
  EXPECT_THROW(splitSubfields(*module.records[0].field("SADR")), Iso8211Error);
}

TEST(Iso8211Reader, PaddingAfterTheLastRecordIsAllowed) {
  const auto module = parse(lineModule() + std::string(7, ' '));
  EXPECT_EQ(module.records.size(), 2u);
}

// Every prefix and many random damages of a module either parse or give Iso8211Error; nothing
// reads outside the bytes (the sanitizer build checks that).
TEST(Iso8211Reader, GarbageNeverCrashes) {
  const std::string good = lineModule();
  auto exercise = [](const std::string& bytes) {
    try {
      const auto module = parse(bytes);
      for (const auto& record : module.records)
        for (const auto& field : record.fields) {
          try {
            for (const auto& s : splitSubfields(field)) {
              (void)s.integer();
              (void)s.real();
            }
          } catch (const Iso8211Error&) {
          }
        }
    } catch (const Iso8211Error&) {
    }
  };
  for (std::size_t n = 0; n <= good.size(); ++n) exercise(good.substr(0, n));
  std::mt19937 random(8211);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = good;
    const int flips = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < flips; ++i) {
      const std::size_t at = random() % bytes.size();
      const char choices[] = {'0', '9', ' ', '\x1e', '\x1f', '(', ')', 'B', 'R', static_cast<char>(random())};
      bytes[at] = choices[random() % sizeof choices];
    }
    exercise(bytes);
  }
}

TEST(Iso8211Reader, ReadsTheConcordRoadLines) {
  QUENDREL_NEEDS_TESTDATA("dlg/concord-ma");
  const auto module = dlg::readIso8211File(concord("RD01LE01.DDF"));
  EXPECT_EQ(module.title, "RD01LE01");
  ASSERT_EQ(module.records.size(), 3051u);
  const auto sadr = splitSubfields(*module.records[0].field("SADR"));
  ASSERT_EQ(sadr.size(), 18u);  // 9 points
  EXPECT_EQ(sadr[0].integer(), 30544084);
  EXPECT_EQ(sadr[1].integer(), 470779528);
  EXPECT_EQ(sadr[16].integer(), 30541417);
  EXPECT_EQ(sadr[17].integer(), 470765562);

  const auto routes = dlg::readIso8211File(concord("RD01ARDM.DDF"));
  ASSERT_EQ(routes.records.size(), 493u);
  const auto seventh = splitSubfields(*routes.records[6].field("ATTP"));
  EXPECT_EQ(seventh[0].text(), "SR 4");
}

TEST(Iso8211Reader, FileErrorsNameTheFile) {
  QUENDREL_NEEDS_TESTDATA("dlg/concord-ma");
  const auto folder = std::filesystem::temp_directory_path() / ("iso8211_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto cut = folder / "RD01LE01.DDF";
  writeFile(cut, readFile(concord("RD01LE01.DDF")).substr(0, 5000));
  try {
    dlg::readIso8211File(cut);
    ADD_FAILURE() << "no error";
  } catch (const Iso8211Error& error) {
    EXPECT_NE(std::string(error.what()).find("RD01LE01.DDF"), std::string::npos) << error.what();
  }
  EXPECT_THROW(dlg::readIso8211File(folder / "MISSING.DDF"), Iso8211Error);
  std::filesystem::remove_all(folder);
}

}  // namespace
