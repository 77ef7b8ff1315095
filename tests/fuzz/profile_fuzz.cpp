// Any bytes as the profile: reading a key never crashes, and a key written afterwards reads back
// as written while every other entry that read before reads the same after.
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <string>

#include "platform/profile.h"
#include "tests/fuzz/fuzz_drive.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool profileSet = [] {
    setenv("QUENDREL_PROFILE", (fuzz::driveRoot() / "profile.ini").c_str(), 1);
    return true;
  }();
  (void)profileSet;
  fuzz::writeFile("profile.ini", data, size);

  const std::string port = platform::profileQueryString("ZE_ZAV", "COMM_PORT", "none");
  const std::string drive = platform::profileQueryString("Drives", "C", "none");
  const std::string own = platform::profileQueryString("Fuzz", "Key", "none");
  // The value written: a piece of the input without line breaks, trimmed as the reader trims.
  std::string value(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 12));
  for (char& c : value) {
    if (c == '\n' || c == '\r' || c == '\0') c = '_';
  }
  // Blanks around a value are dropped, by the writer and the reader alike.
  const char* blanks = " \t\r\f\v";
  value.erase(0, std::min(value.size(), value.find_first_not_of(blanks)));
  value.erase(value.find_last_not_of(blanks) + 1);
  if (value.empty()) value = "v";
  if (platform::profileWriteString("Fuzz", "Key", value)) {
    check(platform::profileQueryString("Fuzz", "Key", "none") == value);
    check(platform::profileQueryString("ZE_ZAV", "COMM_PORT", "none") == port);
    check(platform::profileQueryString("Drives", "C", "none") == drive);
  } else {
    check(platform::profileQueryString("Fuzz", "Key", "none") == own);
  }
  return 0;
}
