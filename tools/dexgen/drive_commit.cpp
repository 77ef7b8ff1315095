#include "tools/dexgen/drive_commit.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <system_error>

#include "tools/dexgen/dex_writer.h"

namespace dexgen {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view JOURNAL = "JOURNAL";
constexpr char KEPT = 'O';   // the target was there and is kept in old/
constexpr char ADDED = 'N';  // the target is a new file

CommitStepHook stepHook = nullptr;
int stepCount = 0;

void step() {
  ++stepCount;
  if (stepHook) stepHook(stepCount);
}

std::string reason(int error) { return std::strerror(error); }

// Flushes a file or folder to the disk. Folders on some file systems refuse fsync (EINVAL);
// only a file's flush must succeed.
bool flush(const fs::path& path, bool folder) {
  const int fd = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return folder;
  const bool ok = ::fsync(fd) == 0 || (folder && (errno == EINVAL || errno == EROFS));
  const int error = errno;
  ::close(fd);
  errno = error;
  return ok;
}

fs::path newCopy(const fs::path& staging, std::size_t i) { return staging / "new" / std::to_string(i); }
fs::path oldCopy(const fs::path& staging, std::size_t i) { return staging / "old" / std::to_string(i); }

struct Entry {
  char kind = ADDED;
  fs::path target;  // absolute
};

std::vector<Entry> readJournal(const fs::path& root, const fs::path& staging) {
  std::vector<Entry> entries;
  std::ifstream in(staging / std::string(JOURNAL));
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() < 3 || (line[0] != KEPT && line[0] != ADDED) || line[1] != ' ') break;
    entries.push_back(Entry{line[0], root / line.substr(2)});
  }
  return entries;
}

// Undoes the renames of a commit that were made: a target whose new copy is no longer in the
// staging folder was replaced, so its kept file goes back over it (or, if it was new, it goes).
// Running it again after it was stopped part way does no harm. Returns the files put back.
std::size_t rollBack(const fs::path& staging, const std::vector<Entry>& entries) {
  std::size_t restored = 0;
  std::error_code error;
  for (std::size_t i = entries.size(); i-- > 0;) {
    const Entry& entry = entries[i];
    if (fs::exists(newCopy(staging, i), error)) continue;  // never renamed into place
    if (entry.kind == KEPT) {
      if (!fs::exists(oldCopy(staging, i), error)) continue;  // already put back
      step();
      fs::rename(oldCopy(staging, i), entry.target, error);
    } else {
      if (!fs::is_regular_file(entry.target, error)) continue;
      step();
      fs::remove(entry.target, error);
    }
    if (!error) ++restored;
    flush(entry.target.parent_path(), true);
  }
  return restored;
}

void clearFolder(const fs::path& folder) {
  std::error_code ignored;
  for (const auto& sub : {"new", "old"}) fs::remove_all(folder / sub, ignored);
  fs::remove(folder / (std::string(JOURNAL) + ".tmp"), ignored);
}

void removeJournal(const fs::path& staging) {
  std::error_code ignored;
  step();
  fs::remove(staging / std::string(JOURNAL), ignored);
  flush(staging, true);
}

// Leftovers of the converters before the staging folder: "NAME.dlg2dex-PID.tmp" (a new file
// not yet in place) and "NAME.dlg2dex-PID.tmp.old" (the old file moved aside, NAME perhaps
// missing) inside the drive, and ".DRIVE.osm2dex-PID" folders beside it.
std::size_t putBackOldLeftovers(const fs::path& root) {
  static const std::regex aside(R"((.*)\.dlg2dex-[0-9]+\.tmp(\.old)?)");
  std::size_t count = 0;
  std::error_code error;
  std::vector<fs::path> found;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
    if (it->is_regular_file(error) && std::regex_match(it->path().filename().string(), aside)) found.push_back(it->path());
  for (const auto& path : found) {
    std::smatch match;
    const std::string name = path.filename().string();
    std::regex_match(name, match, aside);
    const fs::path original = path.parent_path() / match[1].str();
    if (match[2].matched && !fs::exists(original, error)) fs::rename(path, original, error);
    else fs::remove(path, error);
    flush(path.parent_path(), true);
    ++count;
  }
  const std::regex beside("\\." + std::regex_replace(root.filename().string(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                          R"(\.osm2dex-([0-9]+))");
  for (fs::directory_iterator it(root.parent_path(), error), end; !error && it != end; it.increment(error)) {
    std::smatch match;
    const std::string name = it->path().filename().string();
    if (!std::regex_match(name, match, beside)) continue;
    const std::string digits = match[1].str();
    long pid = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0) continue;  // still running
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
    ++count;
  }
  return count;
}

}  // namespace

void setCommitStepHook(CommitStepHook hook) {
  stepHook = hook;
  stepCount = 0;
}

DriveCommit::DriveCommit(const fs::path& driveRoot, std::string_view program, std::ostream& notes)
    : root_(fs::absolute(driveRoot).lexically_normal()) {
  if (root_.filename().empty()) root_ = root_.parent_path();
  staging_ = root_ / std::string(STAGING_FOLDER);
  // Another run that removes the folder between our open and our lock leaves us a folder no
  // longer on the drive: open it again then.
  for (int attempt = 0; attempt < 10 && lock_ < 0; ++attempt) {
    std::error_code error;
    fs::create_directory(staging_, error);
    if (error) throw CommitError(staging_.string() + ": cannot be made (" + error.message() + ")");
    const int fd = ::open(staging_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw CommitError(staging_.string() + ": cannot be opened (" + reason(errno) + ")");
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int cause = errno;
      ::close(fd);
      if (cause == EWOULDBLOCK) throw CommitError(root_.string() + ": another conversion is writing to this drive");
      throw CommitError(staging_.string() + ": cannot be locked (" + reason(cause) + ")");
    }
    struct stat held {}, named {};
    if (::fstat(fd, &held) == 0 && ::stat(staging_.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
        held.st_dev == named.st_dev)
      lock_ = fd;
    else
      ::close(fd);
  }
  if (lock_ < 0) throw CommitError(staging_.string() + ": cannot be locked");

  std::error_code error;
  if (fs::exists(staging_ / std::string(JOURNAL), error)) {
    const auto restored = rollBack(staging_, readJournal(root_, staging_));
    removeJournal(staging_);
    notes << program << "the drive held a conversion that was stopped while it replaced files; " << restored
          << " files put back as they were\n";
  } else if (!fs::is_empty(staging_, error)) {
    notes << program << "the drive held the files of a conversion that was stopped before it changed the drive; removed\n";
  }
  clearFolder(staging_);
  if (const auto count = putBackOldLeftovers(root_); count > 0)
    notes << program << "the drive held " << count << " leftovers of a conversion that was stopped; put back as they were\n";
}

DriveCommit::~DriveCommit() {
  std::error_code ignored;
  clearFolder(staging_);
  fs::remove(staging_, ignored);
  if (lock_ >= 0) ::close(lock_);
}

void DriveCommit::commit(const std::vector<StagedFile>& files) {
  stepCount = 0;
  std::vector<Entry> entries;
  auto fail = [&](const std::string& message) {
    clearFolder(staging_);
    throw CommitError(message);
  };
  std::error_code error;
  fs::create_directories(staging_ / "new", error);
  fs::create_directories(staging_ / "old", error);
  std::ostringstream journal;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const fs::path target = fs::absolute(files[i].target).lexically_normal();
    const fs::path relative = target.lexically_relative(root_);
    if (relative.empty() || *relative.begin() == "..")
      fail(target.string() + ": not on the drive " + root_.string());
    fs::create_directories(target.parent_path(), error);
    const fs::path copy = newCopy(staging_, i);
    if (!saveBytes(copy, files[i].bytes) || !flush(copy, false))
      fail(target.string() + ": cannot be written (" + reason(errno) + "); the drive was not changed");
    Entry entry{ADDED, target};
    if (fs::is_regular_file(target, error)) {
      entry.kind = KEPT;
      const fs::path kept = oldCopy(staging_, i);
      fs::create_hard_link(target, kept, error);
      if (error) {  // a file system without hard links (FAT): a copy, flushed
        fs::copy_file(target, kept, error);
        if (error || !flush(kept, false))
          fail(target.string() + ": cannot be kept (" + (error ? error.message() : reason(errno)) +
               "); the drive was not changed");
      }
    }
    entries.push_back(entry);
    journal << entry.kind << ' ' << relative.generic_string() << '\n';
  }
  flush(staging_ / "new", true);
  flush(staging_ / "old", true);
  const std::string text = journal.str();
  const fs::path written = staging_ / (std::string(JOURNAL) + ".tmp");
  if (!saveBytes(written, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())) ||
      !flush(written, false))
    fail(written.string() + ": cannot be written (" + reason(errno) + "); the drive was not changed");
  step();
  fs::rename(written, staging_ / std::string(JOURNAL), error);
  if (error) fail(staging_.string() + ": the journal cannot be put in place (" + error.message() + "); the drive was not changed");
  flush(staging_, true);

  for (std::size_t i = 0; i < entries.size(); ++i) {
    step();
    fs::rename(newCopy(staging_, i), entries[i].target, error);
    if (error) {
      const std::string problem = entries[i].target.string() + ": cannot be replaced (" + error.message() + ")";
      rollBack(staging_, entries);
      removeJournal(staging_);
      fail(problem);
    }
    flush(entries[i].target.parent_path(), true);
    flush(staging_ / "new", true);
  }
  removeJournal(staging_);
  clearFolder(staging_);
}

}  // namespace dexgen
