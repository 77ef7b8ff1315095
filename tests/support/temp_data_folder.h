#pragma once
// The user's data folder of a test: XDG_DATA_HOME points at a fresh temporary folder while the
// object lives, so that notes kept in the data folder land there; the variable is put back and
// the folder removed when it goes. Build it before any thread starts (it changes the environment).
//   TempDataFolder data;
//   EXPECT_EQ(platform::userDataFolder(), data.quendrel());
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "tests/support/process.h"

namespace test_support {

class TempDataFolder {
 public:
  TempDataFolder() : base_(testsupport::makeTempDir("quendrel-data-")) {
    if (const char* old = std::getenv("XDG_DATA_HOME")) {
      old_ = old;
      had_ = true;
    }
    setenv("XDG_DATA_HOME", base_.c_str(), 1);
  }
  ~TempDataFolder() {
    if (had_) setenv("XDG_DATA_HOME", old_.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    std::error_code ignored;
    std::filesystem::remove_all(base_, ignored);
  }
  TempDataFolder(const TempDataFolder&) = delete;
  TempDataFolder& operator=(const TempDataFolder&) = delete;

  // $XDG_DATA_HOME/quendrel, which may not exist yet.
  std::filesystem::path quendrel() const { return base_ / "quendrel"; }
  // The traveller's file of that name in the data folder's tour folder.
  std::filesystem::path tourFile(const std::string& name) const { return quendrel() / "100k" / "zodizudo" / name; }

 private:
  std::filesystem::path base_;
  std::string old_;
  bool had_ = false;
};

}  // namespace test_support
