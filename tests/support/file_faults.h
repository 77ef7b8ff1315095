#pragma once
// Injected file faults for one test's scope: every fault is disarmed, and the call counts set to
// zero, when the object is made and when it goes, so a failed check cannot leave one armed for
// the next test.
//   test_support::FileFaults faults;
//   faults.failAt(platform::FileCall::Write, 2, ENOSPC);  // the second write from now fails
#include "platform/files.h"

namespace test_support {

class FileFaults {
 public:
  FileFaults() { platform::clearFileFaults(); }
  ~FileFaults() { platform::clearFileFaults(); }
  FileFaults(const FileFaults&) = delete;
  FileFaults& operator=(const FileFaults&) = delete;

  void failAt(platform::FileCall kind, int n, int errorNumber) { platform::failFileCallAt(kind, n, errorNumber); }
  // Zero counts, nothing armed.
  void reset() { platform::clearFileFaults(); }
  int count(platform::FileCall kind) const { return platform::fileCallCount(kind); }
};

}  // namespace test_support
