#include "platform/profile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/message_box.h"

namespace platform {
namespace {

// One read-modify-write at a time within the process; other processes are kept safe by the
// rename, which never leaves a half-written file behind.
std::mutex profileMutex;

// The profile is read again for every key: each fault is told once a run, not once a key.
std::mutex toldMutex;
std::set<std::string> toldTexts;

// Shown outside profileMutex, since the box blocks its caller until it is dismissed. The key
// says what makes it the same fault (by default its text).
void tellOnce(const std::string& text, const std::string& key = {}) {
  {
    std::lock_guard lock(toldMutex);
    // Bounded, so that a profile changed for ever (a fuzzer) cannot exhaust memory.
    if (toldTexts.size() >= 1000) toldTexts.clear();
    if (!toldTexts.insert(key.empty() ? text : key).second) return;
  }
  messageBox(text, PROFILE_MESSAGE_TITLE, MB_ERROR_STYLE);
}

std::string homeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/tmp";
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  const char* blanks = " \t\r\f\v";
  const auto first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(blanks);
  return s.substr(first, last - first + 1);
}

// What one line of the file means. Other lines are kept as they are and ignored; a Bad one (not
// text, or neither a section nor an entry) is also told.
struct Line {
  enum Kind { Other, Bad, Section, Entry } kind = Other;
  std::string_view name;   // the section's or the key's name
  std::string_view value;  // an entry's value
};

// A control character other than blanks (a NUL byte above all) makes a line no text.
bool isText(std::string_view s) {
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t' && c != '\r' && c != '\f' && c != '\v') || u == 0x7f) return false;
  }
  return true;
}

Line classify(std::string_view raw) {
  const std::string_view s = trim(raw);
  Line line;
  if (!isText(raw)) {
    line.kind = Line::Bad;
    return line;
  }
  if (s.empty() || s.front() == ';' || s.front() == '#') return line;
  line.kind = Line::Bad;
  if (s.front() == '[') {
    const auto close = s.find(']');
    if (close == std::string_view::npos) return line;
    line.kind = Line::Section;
    line.name = trim(s.substr(1, close - 1));
    return line;
  }
  const auto eq = s.find('=');
  if (eq == std::string_view::npos || eq == 0) return line;
  line.kind = Line::Entry;
  line.name = trim(s.substr(0, eq));
  line.value = trim(s.substr(eq + 1));
  return line;
}

enum class ReadResult { Read, Missing, Unusable };

// What a read found wrong, to be told once the profile's lock is let go.
struct ReadFault {
  std::string text;  // empty when there is nothing to tell
  std::string key;   // the bad lines themselves: a write that moves them tells nothing new
  int error = 0;     // why an unusable file could not be read
};

std::string pathText(const std::filesystem::path& path) { return path.string(); }

std::vector<std::string_view> splitLines(std::string_view text);

// The lines (counted from 1) that are skipped as unreadable.
void findBadLines(const std::filesystem::path& path, std::string_view text, ReadFault& fault) {
  std::string numbers;
  int bad = 0;
  fault.key = pathText(path);
  const std::vector<std::string_view> lines = splitLines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (classify(lines[i]).kind != Line::Bad) continue;
    if (++bad <= PROFILE_LINES_LISTED) numbers += (bad == 1 ? " " : ", ") + std::to_string(i + 1);
    fault.key.push_back('\n');
    fault.key.append(lines[i]);
  }
  if (bad == 0) return;
  if (bad > PROFILE_LINES_LISTED) numbers += " and " + std::to_string(bad - PROFILE_LINES_LISTED) + " more";
  fault.text = std::string(PROFILE_LINES_SKIPPED_TEXT) + pathText(path) + (bad == 1 ? ", line" : ", lines") + numbers;
}

// Reads the whole file. A file that cannot be read is unusable: its keys read as their defaults
// and it is not written over. One that holds lines that are not text (a NUL byte) is read around
// them, and they are kept as they are when the file is written.
ReadResult readProfile(const std::filesystem::path& path, std::string& text, ReadFault& fault) {
  text.clear();
  auto unusable = [&](int error) {
    fault.error = error;
    fault.text = std::string(PROFILE_UNREADABLE_TEXT) + pathText(path) + ": " + std::strerror(error);
    return ReadResult::Unusable;
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? ReadResult::Missing : unusable(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : errno != 0 ? errno : EINVAL;
    ::close(fd);
    return unusable(error);
  }
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return unusable(error);
    }
    if (n == 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  findBadLines(path, text, fault);
  return ReadResult::Read;
}

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::optional<std::string> findValue(std::string_view text, std::string_view application,
                                     std::string_view key) {
  bool inSection = false;
  for (const auto raw : splitLines(text)) {
    const Line line = classify(raw);
    if (line.kind == Line::Section) {
      inSection = equalsIgnoringCase(line.name, application);
    } else if (line.kind == Line::Entry && inSection && equalsIgnoringCase(line.name, key)) {
      return std::string(line.value);
    }
  }
  return std::nullopt;
}

// A name or value that would change the file's structure when written cannot be stored.
// Values are read back without their surrounding blanks.
bool storableName(std::string_view s) {
  return !s.empty() && trim(s) == s && s.find_first_of("[]=\n\r") == std::string_view::npos && isText(s) &&
         s.front() != ';' && s.front() != '#';
}

bool storableValue(std::string_view s) { return isText(s) && s.find_first_of("\n\r") == std::string_view::npos; }

// The text with the key set: replaced in place, else added after the section's last entry,
// else a new section at the end. Comments and other lines stay as they were.
std::string withValue(std::string_view text, std::string_view application, std::string_view key,
                      std::string_view value) {
  const std::vector<std::string_view> lines = splitLines(text);
  const std::string entry = std::string(key) + "=" + std::string(trim(value));
  std::optional<std::size_t> replaceAt;
  std::optional<std::size_t> insertAfter;
  bool inSection = false;
  for (std::size_t i = 0; i < lines.size() && !replaceAt; ++i) {
    const Line line = classify(lines[i]);
    if (line.kind == Line::Section) {
      inSection = equalsIgnoringCase(line.name, application);
      if (inSection && !insertAfter) insertAfter = i;
    } else if (line.kind == Line::Entry && inSection) {
      if (equalsIgnoringCase(line.name, key)) replaceAt = i;
      else if (!insertAfter || *insertAfter < i) insertAfter = i;
    }
  }
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (replaceAt && *replaceAt == i) {
      out += entry;
    } else {
      out += lines[i];
    }
    out += '\n';
    if (!replaceAt && insertAfter && *insertAfter == i) out += entry + '\n';
  }
  if (!replaceAt && !insertAfter) {
    if (!out.empty() && trim(lines.back()).size() != 0) out += '\n';
    out += "[" + std::string(application) + "]\n" + entry + "\n";
  }
  return out;
}

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Writes beside the profile, flushes it to the disk and renames it over the old one, then
// flushes the folder, so that a power cut leaves the old profile or the new one, whole. Returns
// 0, or the error that stopped it (the old profile is then as it was).
int replaceFile(const std::filesystem::path& path, std::string_view text) {
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::string temp = path.string() + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return ec ? ec.value() : errno;
  int error = 0;
  auto step = [&error](bool done) {
    if (!done && error == 0) error = errno != 0 ? errno : EIO;
  };
  errno = 0;
  step(writeAll(fd, text));
  if (error == 0) step(::fchmod(fd, 0644) == 0);
  if (error == 0) step(::fsync(fd) == 0);
  step(::close(fd) == 0);
  if (error == 0) step(::rename(temp.c_str(), path.c_str()) == 0);
  if (error != 0) {
    ::unlink(temp.c_str());
    return error;
  }
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return errno;
  if (::fsync(dir) != 0 && errno != EINVAL) error = errno;  // some file systems cannot sync a folder
  ::close(dir);
  return error;
}

}  // namespace

std::filesystem::path profilePath() {
  if (const char* p = std::getenv("QUENDREL_PROFILE"); p && *p) return p;
  std::filesystem::path config;
  // A relative XDG_CONFIG_HOME is invalid and ignored, as the base-directory rules say.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
    config = xdg;
  } else {
    config = std::filesystem::path(homeFolder()) / ".config";
  }
  return config / "quendrel" / "profile.ini";
}

std::string profileQueryString(std::string_view application, std::string_view key,
                               std::string_view defaultValue) {
  std::string text;
  ReadFault fault;
  ReadResult read;
  {
    std::lock_guard lock(profileMutex);
    read = readProfile(profilePath(), text, fault);
  }
  if (!fault.text.empty()) tellOnce(fault.text, fault.key);
  if (read != ReadResult::Read) return std::string(defaultValue);
  if (auto value = findValue(text, application, key)) return *value;
  return std::string(defaultValue);
}

bool profileWriteString(std::string_view application, std::string_view key, std::string_view value) {
  if (!storableName(application) || !storableName(key) || !storableValue(value)) return false;
  ReadFault fault;
  int error = 0;
  std::filesystem::path path;
  {
    std::lock_guard lock(profileMutex);
    path = profilePath();
    std::string text;
    if (readProfile(path, text, fault) == ReadResult::Unusable) {
      error = fault.error;  // a file that cannot be read is not written over
    } else {
      error = replaceFile(path, withValue(text, application, key, value));
    }
  }
  if (!fault.text.empty()) tellOnce(fault.text, fault.key);
  if (error == 0) return true;
  tellOnce(std::string(PROFILE_WRITE_FAILED_TEXT) + pathText(path) + ": " + std::strerror(error));
  return false;
}

}  // namespace platform
