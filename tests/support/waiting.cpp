#include "tests/support/waiting.h"

#include <fstream>
#include <sstream>
#include <string>

namespace test_support {

namespace {

// The one-letter state of a thread of this process; '?' when it cannot be read (the thread ended).
char threadState(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // "TID (NAME) STATE ...": the name may hold blanks and parentheses, the state follows the last ')'.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return '?';
  return stat[close + 2];
}

}  // namespace

bool eventuallyBlocked(pid_t tid, std::chrono::milliseconds limit) {
  return eventually(
      [tid] {
        const char state = threadState(tid);
        return state == 'S' || state == 'D';
      },
      limit);
}

}  // namespace test_support
