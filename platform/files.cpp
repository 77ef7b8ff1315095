#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/fd_io.h"
#include "platform/profile.h"

namespace platform {
namespace {

constexpr int DRIVE_COUNT = LAST_DRIVE - FIRST_DRIVE + 1;
// The stored form of tour paths lost the backslash after "..": "..zodizudo\x" is "\100k\zodizudo\x".
constexpr std::string_view TOUR_PREFIX = "..zodizudo";
constexpr std::string_view TOUR_FOLDER = "\\100k\\zodizudo";

struct DriveTable {
  std::mutex mutex;
  bool loaded = false;
  std::array<std::filesystem::path, DRIVE_COUNT> roots;  // empty: no folder given
};

DriveTable& driveTable() {
  static DriveTable table;
  return table;
}

std::atomic<int> currentDriveNumber{FIRST_DRIVE};

// The injected faults, kind by kind: the calls counted so far, and the count at which the armed
// call fails (0: none armed).
struct CallFault {
  std::atomic<int> calls{0};
  std::atomic<int> failAt{0};
  std::atomic<int> error{0};
};
std::array<CallFault, 4> callFaults;

CallFault& callFault(FileCall kind) { return callFaults[static_cast<std::size_t>(kind)]; }

// Counts the call; true, with errno set, when it is the one armed to fail.
bool injectedFault(FileCall kind) {
  CallFault& fault = callFault(kind);
  const int call = fault.calls.fetch_add(1, std::memory_order_relaxed) + 1;
  int at = fault.failAt.load(std::memory_order_relaxed);
  if (at != call || !fault.failAt.compare_exchange_strong(at, 0)) return false;
  errno = fault.error.load();
  return true;
}

// Writes all n bytes, retrying short writes; false on an error (errno tells which).
bool writeAll(int fd, const char* in, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t put = ::write(fd, in + done, n - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

char toLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return toLower(x) == toLower(y); });
}

bool startsWithIgnoringCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && equalsIgnoringCase(s.substr(0, prefix.size()), prefix);
}

// 3..19 for the letters C to S in either case, else 0.
int driveOfLetter(char letter) {
  const char lower = toLower(letter);
  if (lower < 'a' || lower > 'z') return 0;
  const int drive = lower - 'a' + 1;
  return (drive >= FIRST_DRIVE && drive <= LAST_DRIVE) ? drive : 0;
}

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// "C=/path;D=/other": entries naming no drive C to S, or no folder, are skipped.
std::array<std::filesystem::path, DRIVE_COUNT> parseDriveList(std::string_view list) {
  std::array<std::filesystem::path, DRIVE_COUNT> roots;
  while (!list.empty()) {
    const auto semicolon = list.find(';');
    const std::string_view entry = trim(list.substr(0, semicolon));
    list = semicolon == std::string_view::npos ? std::string_view{} : list.substr(semicolon + 1);
    const auto eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view name = trim(entry.substr(0, eq));
    if (name.size() == 2 && name[1] == ':') name.remove_suffix(1);
    const std::string_view folder = trim(entry.substr(eq + 1));
    const int drive = name.size() == 1 ? driveOfLetter(name[0]) : 0;
    if (drive != 0 && !folder.empty()) roots[drive - FIRST_DRIVE] = std::filesystem::path(folder);
  }
  return roots;
}

// The demo drives shipped with the program: installed beside it (share/quendrel/demo of the
// prefix its executable runs from), then the one in the source tree it was built from.
std::vector<std::filesystem::path> shippedDemoDrives() {
  std::vector<std::filesystem::path> drives;
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const auto installed = (exe.parent_path() / QUENDREL_DEMO_FROM_BINDIR).lexically_normal();
    if (std::filesystem::is_directory(installed, ec)) drives.push_back(installed);
  }
  const std::filesystem::path inTree = QUENDREL_DEMO_IN_TREE;
  if (std::filesystem::is_directory(inTree, ec)) drives.push_back(inTree);
  return drives;
}

std::string lowerCase(std::string s) {
  for (char& c : s) c = toLower(c);
  return s;
}

// The tour folder and the traveller's files in it, as the program makes them in the data folder.
bool isTravellerEntry(const std::string& lowerRelative) {
  static const std::string tour = "100k/zodizudo";
  if (lowerRelative == "100k" || lowerRelative == tour) return true;
  for (std::string_view name : {PLACES_FILE, TRACE_FILE, SIMULATION_FILE}) {
    if (lowerRelative == tour + "/" + std::string(name)) return true;
  }
  return false;
}

// The data folder holds entries, and all of them are the traveller's files that the program kept
// there for the demo drive: it is no drive of maps of the user's. An empty folder is one the user
// made for maps.
bool holdsOnlyTravellerFiles(const std::filesystem::path& folder) {
  std::error_code ec;
  bool any = false;
  std::filesystem::recursive_directory_iterator it(folder, ec);
  for (const std::filesystem::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    if (!isTravellerEntry(lowerCase(it->path().lexically_relative(folder).generic_string()))) return false;
    any = true;
  }
  return any && !ec;
}

// With nothing configured and no data folder of maps yet, a first run shows the demo drive's maps
// rather than nothing; the user is told once, since later reloads choose the same.
std::filesystem::path defaultDriveC() {
  auto folder = userDataFolder();
  std::error_code ec;
  if (std::filesystem::exists(folder, ec) && !holdsOnlyTravellerFiles(folder)) return folder;
  const auto demos = shippedDemoDrives();
  if (demos.empty()) return folder;
  const std::filesystem::path& demo = demos.front();
  static std::once_flag told;
  std::call_once(told, [&] {
    std::fprintf(stderr, "quendrel: no drive is configured and %s holds no maps: using the demo drive %s as C:\n",
                 folder.c_str(), demo.c_str());
  });
  return demo;
}

std::array<std::filesystem::path, DRIVE_COUNT> readDriveMap() {
  if (const char* env = std::getenv("QUENDREL_DRIVES"); env && *env) return parseDriveList(env);
  std::array<std::filesystem::path, DRIVE_COUNT> roots;
  bool any = false;
  for (int drive = FIRST_DRIVE; drive <= LAST_DRIVE; ++drive) {
    const std::string folder = profileQueryString("Drives", std::string(1, static_cast<char>('A' + drive - 1)), "");
    if (!folder.empty()) {
      roots[drive - FIRST_DRIVE] = folder;
      any = true;
    }
  }
  if (!any) roots[0] = defaultDriveC();
  return roots;
}

// Folders are kept absolute, so that what they name does not depend on the process's
// working directory at the time of use.
void install(DriveTable& table, std::array<std::filesystem::path, DRIVE_COUNT> roots) {
  for (auto& root : roots) {
    if (root.empty()) continue;
    std::error_code ec;
    auto absolute = std::filesystem::absolute(root, ec);
    if (!ec) root = absolute.lexically_normal();
  }
  table.roots = std::move(roots);
  table.loaded = true;
  currentDriveNumber.store(FIRST_DRIVE);
}

std::filesystem::path configuredRoot(int drive) {
  DriveTable& table = driveTable();
  std::unique_lock lock(table.mutex);
  if (!table.loaded) {
    lock.unlock();
    auto roots = readDriveMap();
    lock.lock();
    if (!table.loaded) install(table, std::move(roots));
  }
  return table.roots[drive - FIRST_DRIVE];
}

// The name of dir's entry that matches component: the exact spelling when it exists, else the
// first (in name order) that differs only in case; empty when there is none.
std::string matchEntry(const std::filesystem::path& dir, const std::string& component) {
  std::error_code ec;
  if (std::filesystem::symlink_status(dir / component, ec).type() != std::filesystem::file_type::not_found &&
      !ec) {
    return component;
  }
  std::string best;
  std::filesystem::directory_iterator it(dir, ec);
  for (const std::filesystem::directory_iterator end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (equalsIgnoringCase(name, component) && (best.empty() || name < best)) best = name;
  }
  return best;
}

// Splits a path on backslashes (and slashes) into components, folding "." and ".." so that
// nothing can climb above the drive's root. Nothing for a path that tries to, or holds a NUL.
std::optional<std::vector<std::string>> components(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  std::vector<std::string> parts;
  while (!path.empty()) {
    const auto sep = path.find_first_of("\\/");
    const std::string_view part = path.substr(0, sep);
    path = sep == std::string_view::npos ? std::string_view{} : path.substr(sep + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
      continue;
    }
    parts.emplace_back(part);
  }
  return parts;
}

std::optional<std::filesystem::path> resolveUnder(const std::filesystem::path& root, std::string_view path) {
  const auto parts = components(path);
  if (!parts) return std::nullopt;
  std::filesystem::path result = root;
  bool matching = true;
  for (const auto& part : *parts) {
    if (matching) {
      const std::string entry = matchEntry(result, part);
      if (entry.empty()) {
        matching = false;
        result /= part;
      } else {
        result /= entry;
      }
    } else {
      result /= part;
    }
  }
  return result;
}

std::optional<std::filesystem::path> resolveOnDrive(int drive, std::string_view path) {
  const auto root = driveRoot(drive);
  if (!root) return std::nullopt;
  return resolveUnder(*root, path);
}

// The file can be written where it is, or made where it would be: the file when it exists, else
// the nearest folder above it that exists. A read-only mount refuses even root.
bool canBeWritten(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::path p = file;
  for (;;) {
    const auto status = std::filesystem::status(p, ec);
    if (std::filesystem::exists(status)) {
      if (p == file) return std::filesystem::is_regular_file(status) && ::access(p.c_str(), W_OK) == 0;
      return std::filesystem::is_directory(status) && ::access(p.c_str(), W_OK | X_OK) == 0;
    }
    if (p == p.parent_path() || p.empty()) return false;
    p = p.parent_path();
  }
}

std::string tourPathOf(std::string_view name) { return std::string(TOUR_FOLDER) + "\\" + std::string(name); }

}  // namespace

std::filesystem::path userDataFolder() {
  // A relative XDG_DATA_HOME is invalid and ignored, as the base-directory rules say.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    return std::filesystem::path(xdg) / "quendrel";
  }
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : "/") / ".local" / "share" / "quendrel";
}

bool isShippedDemoDrive(const std::filesystem::path& folder) {
  for (const auto& demo : shippedDemoDrives()) {
    std::error_code ec;
    if (std::filesystem::equivalent(folder, demo, ec)) return true;
  }
  return false;
}

std::filesystem::path TravellerFile::readFrom() const {
  std::error_code ec;
  return std::filesystem::is_regular_file(kept, ec) ? kept : onDrive;
}

std::optional<TravellerFile> travellerFile(int drive, std::string_view name) {
  const auto root = driveRoot(drive);
  if (!root) return std::nullopt;
  const std::string path = tourPathOf(name);
  const auto onDrive = resolveUnder(*root, path);
  if (!onDrive) return std::nullopt;
  TravellerFile file{*onDrive, *onDrive};
  if (isShippedDemoDrive(*root) || !canBeWritten(*onDrive)) {
    if (const auto kept = resolveUnder(userDataFolder(), path)) file.kept = *kept;
  }
  return file;
}

bool prepareToWrite(const TravellerFile& file, CarryOver carry) {
  std::error_code ec;
  std::filesystem::create_directories(file.kept.parent_path(), ec);
  if (!std::filesystem::is_directory(file.kept.parent_path(), ec)) return false;
  if (carry == CarryOver::Nothing || !file.inDataFolder() || std::filesystem::exists(file.kept, ec) ||
      !std::filesystem::is_regular_file(file.onDrive, ec)) {
    return true;
  }
  if (std::filesystem::copy_file(file.onDrive, file.kept, ec)) {
    // The copy takes the modes of a read-only original: it is the user's to write.
    std::filesystem::permissions(file.kept, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, ec);
    return !ec;
  }
  // A copy cut short would pass for the drive's notes.
  std::filesystem::remove(file.kept, ec);
  return false;
}

void loadDriveMap() {
  auto roots = readDriveMap();
  DriveTable& table = driveTable();
  std::lock_guard lock(table.mutex);
  install(table, std::move(roots));
}

void setDriveMap(const std::map<char, std::filesystem::path>& drives) {
  std::array<std::filesystem::path, DRIVE_COUNT> roots;
  for (const auto& [letter, folder] : drives) {
    if (const int drive = driveOfLetter(letter); drive != 0) roots[drive - FIRST_DRIVE] = folder;
  }
  DriveTable& table = driveTable();
  std::lock_guard lock(table.mutex);
  install(table, std::move(roots));
}

std::map<char, std::filesystem::path> driveMap() {
  std::map<char, std::filesystem::path> drives;
  for (int drive = FIRST_DRIVE; drive <= LAST_DRIVE; ++drive) {
    auto root = configuredRoot(drive);
    if (!root.empty()) drives[static_cast<char>('A' + drive - 1)] = std::move(root);
  }
  return drives;
}

std::optional<std::filesystem::path> driveRoot(int drive) {
  if (drive < FIRST_DRIVE || drive > LAST_DRIVE) return std::nullopt;
  std::filesystem::path root = configuredRoot(drive);
  if (root.empty()) return std::nullopt;
  // Checked at each use: a drive whose folder is missing (or has gone) is absent.
  std::error_code ec;
  if (!std::filesystem::is_directory(root, ec)) return std::nullopt;
  return root;
}

int currentDrive() { return currentDriveNumber.load(); }

void setCurrentDrive(int drive) {
  if (drive >= FIRST_DRIVE && drive <= LAST_DRIVE) currentDriveNumber.store(drive);
}

char driveLetter(int drive) {
  return (drive >= 1 && drive <= 26) ? static_cast<char>('a' + drive - 1) : '?';
}

std::optional<std::filesystem::path> resolveDosPath(std::string_view dosPath) {
  // One reading of the current drive, so that a concurrent change cannot split a resolution.
  int drive = currentDrive();
  std::string tourPath;
  if (startsWithIgnoringCase(dosPath, TOUR_PREFIX) &&
      (dosPath.size() == TOUR_PREFIX.size() || dosPath[TOUR_PREFIX.size()] == '\\' ||
       dosPath[TOUR_PREFIX.size()] == '/')) {
    tourPath = std::string(TOUR_FOLDER) + "\\" + std::string(dosPath.substr(TOUR_PREFIX.size()));
    dosPath = tourPath;
  } else if (dosPath.size() >= 2 && dosPath[1] == ':') {
    drive = driveOfLetter(dosPath[0]);
    if (drive == 0) return std::nullopt;
    dosPath.remove_prefix(2);
  }
  return resolveOnDrive(drive, dosPath);
}

int driveHoldingFile(std::string_view rootRelativePath) {
  if (rootRelativePath.size() >= 2 && rootRelativePath[1] == ':') rootRelativePath.remove_prefix(2);
  for (int drive = FIRST_DRIVE; drive <= LAST_DRIVE; ++drive) {
    const auto path = resolveOnDrive(drive, rootRelativePath);
    std::error_code ec;
    if (path && std::filesystem::is_regular_file(*path, ec)) return drive;
  }
  return 0;
}

int FindFileOnDrives(std::string_view rootRelativePath) {
  // A miss must not move the tour folder to an empty drive: notes and tour files written or
  // read later stay where they were.
  const int drive = driveHoldingFile(rootRelativePath);
  if (drive != 0) setCurrentDrive(drive);
  return drive;
}

bool makeFoldersFor(std::string_view dosPath) {
  const auto path = resolveDosPath(dosPath);
  if (!path) return false;
  std::error_code ec;
  std::filesystem::create_directories(path->parent_path(), ec);
  return std::filesystem::is_directory(path->parent_path(), ec);
}

File::~File() { close(); }

File::File(File&& other) noexcept
    : fd_(other.fd_), syncedAt_(other.syncedAt_), folderToSync_(std::move(other.folderToSync_)) {
  other.fd_ = -1;
  other.folderToSync_.clear();
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    syncedAt_ = other.syncedAt_;
    folderToSync_ = std::move(other.folderToSync_);
    other.fd_ = -1;
    other.folderToSync_.clear();
  }
  return *this;
}

bool File::open(std::string_view dosPath, OpenMode mode) {
  close();
  const auto path = resolveDosPath(dosPath);
  return path && openHost(*path, mode);
}

bool File::openHost(const std::filesystem::path& path, OpenMode mode) {
  close();
  if (injectedFault(FileCall::Open)) return false;
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::ReadOnly: flags |= O_RDONLY; break;
    case OpenMode::ReadWrite: flags |= O_RDWR | O_CREAT; break;
    case OpenMode::CreateTruncate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  const int fd = fd_io::openNotFolder(path.string(), flags, 0666);
  if (fd < 0) return false;
  fd_ = fd;
  // A new file (made by this open, or a copy made just before) lives through a power cut only
  // once its folder's entry for it is flushed too.
  std::error_code ec;
  if (mode != OpenMode::ReadOnly) folderToSync_ = std::filesystem::absolute(path, ec).parent_path();
  return true;
}

void File::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  syncedAt_ = {};
  folderToSync_.clear();
}

bool File::sync() {
  if (fd_ < 0) return false;
  if (injectedFault(FileCall::Sync)) return false;
  if (::fsync(fd_) != 0) return false;
  if (!folderToSync_.empty()) {
    const int folder = ::open(folderToSync_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool flushed = folder >= 0 && ::fsync(folder) == 0;
    if (folder >= 0) ::close(folder);
    if (!flushed) return false;
    folderToSync_.clear();
  }
  syncedAt_ = std::chrono::steady_clock::now();
  return true;
}

std::chrono::steady_clock::duration File::sinceSync() const {
  if (syncedAt_ == std::chrono::steady_clock::time_point{}) return std::chrono::steady_clock::duration::max();
  return std::chrono::steady_clock::now() - syncedAt_;
}

long File::read(void* buffer, std::size_t n) {
  if (fd_ < 0) return -1;
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = ::read(fd_, out + done, n - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<long>(done);
}

long File::write(const void* buffer, std::size_t n) {
  if (fd_ < 0) return -1;
  const auto* in = static_cast<const char*>(buffer);
  if (injectedFault(FileCall::Write)) {
    // The part that fitted on the drive is written; the error is the injected one.
    const int error = errno;
    writeAll(fd_, in, n / 2);
    errno = error;
    return -1;
  }
  return writeAll(fd_, in, n) ? static_cast<long>(n) : -1;
}

long long File::seekEnd() {
  if (fd_ < 0) return -1;
  return ::lseek(fd_, 0, SEEK_END);
}

bool File::seek(long long position) {
  return fd_ >= 0 && position >= 0 && ::lseek(fd_, position, SEEK_SET) == position;
}

bool File::truncate(long long size) {
  if (fd_ < 0 || size < 0) return false;
  if (injectedFault(FileCall::Resize)) return false;
  return ::ftruncate(fd_, size) == 0;
}

long long File::size() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

void failFileCallAt(FileCall kind, int n, int errorNumber) {
  CallFault& fault = callFault(kind);
  fault.error.store(errorNumber);
  fault.failAt.store(n > 0 ? fault.calls.load() + n : 0);
}

void clearFileFaults() {
  for (CallFault& fault : callFaults) {
    fault.failAt.store(0);
    fault.calls.store(0);
  }
}

int fileCallCount(FileCall kind) { return callFault(kind).calls.load(); }

}  // namespace platform
