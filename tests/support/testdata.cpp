#include "testdata.h"

#include <cstdlib>
#include <system_error>

namespace test_support {

namespace fs = std::filesystem;

fs::path testdataRoot() {
  const char* configured = std::getenv("QUENDREL_TESTDATA");
  if (configured != nullptr && *configured != '\0') return fs::path(configured);
  // Tests run from the build folder; CTest tells them where the checkout is.
  const char* source = std::getenv("QUENDREL_SOURCE_DIR");
  const fs::path checkout = source != nullptr && *source != '\0' ? fs::path(source) : fs::current_path();
  return checkout / ".." / "shared" / "testdata";
}

fs::path testdataPath(const std::string& relative) { return testdataRoot() / relative; }

std::string missingTestdata(const std::string& relative) {
  std::error_code error;
  const fs::path path = testdataPath(relative);
  if (fs::exists(path, error)) return {};
  return "real test data " + path.lexically_normal().string() +
         " is absent: set QUENDREL_TESTDATA to the folder that holds nmea/, dlg/ and osm/";
}

bool testdataRequired() {
  const char* required = std::getenv("QUENDREL_REQUIRE_TESTDATA");
  return required != nullptr && std::string(required) == "1";
}

}  // namespace test_support
