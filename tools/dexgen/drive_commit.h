#pragma once
// Replacing a set of files on a map drive so that a run that is killed, or a power cut, never
// leaves a catalogue missing or half written, and the next run puts the drive back as it was.
//
// Everything is staged in a hidden folder inside the drive (STAGING_FOLDER), so that every move
// into place is a rename(2) on one file system, even when the drive is the root of its own
// mount (an SD card). A commit:
//   1. writes every new file into the folder and flushes it (fsync);
//   2. keeps each file it replaces as a hard link in the folder (a copy where the file system
//      has no hard links);
//   3. writes the journal, the list of targets, and flushes it and the folder: from here on the
//      commit can be undone;
//   4. renames each new file straight over its target, in order, flushing the target's folder
//      after it: a target is always either the old file or the new one;
//   5. removes the journal (the commit point), and then the folder.
// A run that finds the folder with a journal in it undoes the renames that were made (the kept
// file renamed back over its target, a file that was new removed); without a journal nothing on
// the drive had changed yet, and the folder is only removed. A failure part way through a
// commit is undone the same way.
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dexgen {

class CommitError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view STAGING_FOLDER = ".dex-staging";

struct StagedFile {
  std::filesystem::path target;  // on the drive
  std::span<const std::uint8_t> bytes;  // held by the caller until commit() returns
};

// One converter's hold on a drive, for the length of its run. Taking it locks the drive's
// staging folder against another converter and puts back what a stopped run left there (and
// the "NAME.dlg2dex-PID.tmp.old" files of earlier versions), telling `notes` (standard error,
// with the program's name in `program`) what it did.
class DriveCommit {
 public:
  DriveCommit(const std::filesystem::path& driveRoot, std::string_view program, std::ostream& notes);
  ~DriveCommit();
  DriveCommit(const DriveCommit&) = delete;
  DriveCommit& operator=(const DriveCommit&) = delete;

  // Replaces the targets as described above, in the order given; every target lies under the
  // drive. On a failure the drive is as it was and CommitError names the file and why.
  void commit(const std::vector<StagedFile>& files);

  const std::filesystem::path& stagingFolder() const { return staging_; }

 private:
  std::filesystem::path root_;
  std::filesystem::path staging_;
  int lock_ = -1;
};

// For tests that stop a commit part way: called with 1, 2, ... before each step of a commit or
// of putting a drive back that changes the drive (each rename, and removing the journal).
using CommitStepHook = void (*)(int step);
void setCommitStepHook(CommitStepHook hook);

}  // namespace dexgen
