#pragma once
// Drives C: to S: as host folders, DOS paths resolved case-insensitively, and files as RAII handles.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr int FIRST_DRIVE = 3;  // C:
inline constexpr int LAST_DRIVE = 19;  // S:

// Reads the drive map anew: QUENDREL_DRIVES ("C=/path;D=/other"), else the profile's
// "Drives" section (keys C to S), else C: is the user's data folder, or the shipped demo drive
// while that folder does not exist or holds nothing but the traveller's files kept for the demo
// drive. A drive whose folder does not exist is absent. The current drive becomes C:.
void loadDriveMap();
// The drive map is read on first use when neither of these has been called.
// Replaces the drive map (letters upper or lower case; other letters are ignored); for tools and
// tests. The current drive becomes C:.
void setDriveMap(const std::map<char, std::filesystem::path>& drives);
// The drive map as loaded or set (upper-case letters, absolute folders), including drives whose
// folder does not exist; for saving and putting back a map.
std::map<char, std::filesystem::path> driveMap();
// The host folder of drive 3..19, or nothing for an absent drive: not in the map, or its folder
// does not exist (checked at each call, so a drive whose folder goes away becomes absent).
std::optional<std::filesystem::path> driveRoot(int drive);

// The current drive is state of this layer, shared by every thread (not the process's working
// directory). Any drive 3..19 can be made current, present or not; other numbers are ignored.
int currentDrive();
void setCurrentDrive(int drive);
// 'c' for 3 ... 's' for 19: the letter the callers write over a path template ('?' outside a..z).
char driveLetter(int drive);

// Resolves "c:\100K\MAPHYXXX.DEX", "\100k\zodizudo\tracfile.txt" (current drive),
// "..zodizudo\placesfl.txt" (the tour folder \100k\zodizudo\ of the current drive) or any other
// relative path (against the current drive's root). Every existing component is matched
// case-insensitively; the first missing component and those after it keep the case as written,
// so the result can name a file to be created; where two entries differ only in case, the exact
// spelling wins. Separators are backslashes (slashes are taken too). ".." folds away the
// component before it; a path that would climb above the drive's root gives nothing, as does a
// drive letter outside C: to S: and an absent drive.
std::optional<std::filesystem::path> resolveDosPath(std::string_view dosPath);

// Probes C: to S: for a root-relative path; returns the drive number of the first hit (3..19)
// or 0. A hit becomes the current drive; after a miss the current drive is the one that was
// current before the search.
int FindFileOnDrives(std::string_view rootRelativePath);
// The same search without touching the current drive.
int driveHoldingFile(std::string_view rootRelativePath);

// The user's data folder: $XDG_DATA_HOME/quendrel, normally ~/.local/share/quendrel.
std::filesystem::path userDataFolder();

// True for the demo drive shipped with the program (installed beside it, or the one in the source
// tree it was built from): its files are read, never written.
bool isShippedDemoDrive(const std::filesystem::path& folder);

// The names of the files the traveller makes in the tour folder \100k\zodizudo.
inline constexpr std::string_view PLACES_FILE = "placesfl.txt";
inline constexpr std::string_view TRACE_FILE = "tracfile.txt";
inline constexpr std::string_view SIMULATION_FILE = "simmfile.txt";

// A file the traveller makes for the maps of a drive (notes, trace, simulation). It is kept in the
// drive's own tour folder \100k\zodizudo while it can be written there. On the shipped demo
// drive, and where the file (or the folder it would be made in) cannot be written, it is kept in
// the tour folder of the user's data folder instead, laid out as on a drive.
struct TravellerFile {
  std::filesystem::path onDrive;  // the drive's own file, which may not exist
  std::filesystem::path kept;     // where it is written: onDrive, or the data folder's
  bool inDataFolder() const { return kept != onDrive; }
  // Where it is read: the kept file once it exists, else the drive's own (notes that came with
  // the drive are read until the first note of the user's is written).
  std::filesystem::path readFrom() const;
};
// Nothing for an absent drive.
std::optional<TravellerFile> travellerFile(int drive, std::string_view name);

enum class CarryOver { Nothing, DriveContent };
// Makes the folders the kept file lies in. With DriveContent, a file kept in the data folder that
// is not there yet starts as a copy of the drive's own, so that the records read so far keep their
// positions. False when the folders or the copy cannot be made.
bool prepareToWrite(const TravellerFile& file, CarryOver carry);

// Creates the folders that the file at the DOS path lies in, those that exist being matched
// case-insensitively; false when they cannot be made (absent drive, a file in the way, no rights).
bool makeFoldersFor(std::string_view dosPath);

enum class OpenMode {
  ReadOnly,        // open if it exists, fail if new
  ReadWrite,       // open if it exists, create if new; content kept
  CreateTruncate,  // create or replace
};

// An open file; closed when the object goes.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Closes what was open first. False for a missing file (ReadOnly), a missing folder, a folder
  // in place of the file, or a path that does not resolve.
  bool open(std::string_view dosPath, OpenMode mode);  // through resolveDosPath
  bool openHost(const std::filesystem::path& path, OpenMode mode);
  bool isOpen() const { return fd_ >= 0; }
  void close();

  // Reads up to n bytes, retrying short reads until n bytes or the end of the file;
  // returns the count (0 at the end) or -1 on an error.
  long read(void* buffer, std::size_t n);
  // Writes all n bytes; returns n or -1.
  long write(const void* buffer, std::size_t n);
  // Moves to the end; returns the file's length, or -1.
  long long seekEnd();
  bool seek(long long position);
  bool truncate(long long size);
  long long size() const;  // -1 on an error
  int fd() const { return fd_; }

  // Flushes what was written to the disk (fsync), so that a power cut keeps it; the first sync of
  // a file opened for writing flushes its folder as well, which holds the entry of a new file.
  // False on an error: what was written may not be on the disk.
  bool sync();
  // How long ago this open file was last synced; the longest duration while it has not been.
  std::chrono::steady_clock::duration sinceSync() const;

 private:
  int fd_ = -1;
  std::chrono::steady_clock::time_point syncedAt_{};  // the epoch: not synced yet
  std::filesystem::path folderToSync_;                   // the folder still to flush, if any
};

// Test-only fault injection, compiled into every build so that tests need no build of their
// own. The calls of each kind are counted across every File of the process; a kind that is
// armed makes its nth call from the arming on (1: the next one) fail once with the given errno
// (ENOSPC for a full drive, EIO, EROFS...), as the system would:
// - Open: open() and openHost() fail, nothing is created or truncated.
// - Write: write() first writes part of its bytes (half of them, rounded down), then fails, as a
//   drive that fills up part way through does; a one-byte write writes nothing.
// - Resize: truncate() fails and the length stays.
// - Sync: sync() fails without flushing, as a failing drive's fsync does (EIO).
// While nothing is armed a call costs one relaxed atomic increment. Reads are never failed.
enum class FileCall { Open, Write, Resize, Sync };
void failFileCallAt(FileCall kind, int n, int errorNumber);
// Disarms every kind and sets the counts to zero.
void clearFileFaults();
// The calls of the kind since the last clearFileFaults(), failed ones included: a test runs its
// scenario once to learn how many writes it makes, then fails each of them in turn.
int fileCallCount(FileCall kind);

}  // namespace platform
