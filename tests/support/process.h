#pragma once
// Runs a program of ours as a child process, for end-to-end and tool tests.
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct ProcessResult {
  int exitCode = -1;     // -1 when it did not end by itself in time (it is then killed)
  bool timedOut = false;
  std::string out;       // standard output
  std::string err;       // standard error
};

// Runs program with args and the extra environment variables; standard input is empty.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env = {},
                         std::chrono::milliseconds timeout = std::chrono::seconds(60));

// A program of ours running beside a test (the NMEA replayer on a pseudo-terminal): started with
// its standard output piped, killed and reaped when the object goes.
class BackgroundProcess {
 public:
  // With ownProcessGroup the program and everything it starts (a daemon it runs) form a group of
  // their own, which stop() and the destructor end as a whole.
  BackgroundProcess(const std::string& program, const std::vector<std::string>& args, bool ownProcessGroup = false);
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;
  // The first line the program writes (without its end), waiting at most timeout; empty if none.
  std::string firstLine(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool running() const { return pid_ > 0; }
  // Ends the program (SIGTERM, then SIGKILL to a group that stays) and reaps it.
  void stop();

 private:
  bool ownGroup_ = false;
  int pid_ = -1;
  int out_ = -1;
};

// The program offscreen (in a real window on the X display when extraEnv gives DISPLAY) with its
// message log, running dir/script.txt with the profile
// dir/profile.ini, the drive map C=dir/c when that folder exists (else the environment's), COM3 on
// device when one is given, plus the extra environment; program is the built quendrel unless
// given. A wait of the script that timed out ("script: wait-drawn timed out") fails the calling
// test: what the script did next was not what it was written for.
ProcessResult runProgramOnScript(const std::string& dir, const std::string& device, std::chrono::milliseconds timeout,
                                 const std::map<std::string, std::string>& extraEnv = {},
                                 const std::string& program = "");

// The program on its script with a receiver: nmea_replay plays the journey dir/journey.txt (its
// --waypoints lines) with the options given (pace, sentence format, faults) on a pseudo-terminal,
// which is COM3 for the program run as runProgramOnScript runs it; the replayer is stopped once the
// program has ended. Both programs are the built ones, or those in programFolder (an installation's
// bin) when one is given. A replayer that names no terminal fails the calling test, and the result
// then says so in err without the program having run.
struct JourneyRun : ProcessResult {
  std::string device;  // the terminal (or its link) the replayer named
};
JourneyRun runProgramOnJourney(const std::string& dir, const std::vector<std::string>& replayOptions,
                               std::chrono::milliseconds timeout, const std::map<std::string, std::string>& extraEnv = {},
                               const std::string& programFolder = "");

// The lines of the program's standard error that report a timed-out wait of its script.
std::vector<std::string> timedOutWaits(const std::string& err);

// Path of an executable built into the build folder (QUENDREL_BINARY_DIR), searched in its
// sub-folders too.
std::string builtProgram(const std::string& name);

// A fresh empty temporary folder, removed by the caller.
std::string makeTempDir(const std::string& prefix);

// A fresh temporary folder for a run of the program, removed with everything in it when the
// object goes, also when a failed assertion ends the test half way. With QUENDREL_KEEP_RUNS set
// in the environment it is kept, and its path printed, for a look at the snapshots.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  std::string string() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace testsupport
