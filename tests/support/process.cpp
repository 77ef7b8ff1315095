#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace testsupport {

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env, std::chrono::milliseconds timeout) {
  ProcessResult result;
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe failed");

  std::vector<std::string> argStrings{program};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::map<std::string, std::string> merged;
  for (char** e = environ; *e; ++e) {
    std::string kv(*e);
    const auto eq = kv.find('=');
    if (eq != std::string::npos) merged[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& [k, v] : env) merged[k] = v;
  std::vector<std::string> envStrings;
  for (const auto& [k, v] : merged) envStrings.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  posix_spawn_file_actions_addclose(&actions, outPipe[0]);
  posix_spawn_file_actions_addclose(&actions, errPipe[0]);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(outPipe[1]);
  close(errPipe[1]);
  if (rc != 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    result.err = "cannot start " + program + ": " + std::strerror(rc);
    return result;
  }

  const auto deadline = std::chrono::steady_clock::now() + timeout;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  int open = 2;
  char buffer[4096];
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    if (poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 200))) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!result.timedOut && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

BackgroundProcess::BackgroundProcess(const std::string& program, const std::vector<std::string>& args,
                                     bool ownProcessGroup)
    : ownGroup_(ownProcessGroup) {
  int outPipe[2];
  if (pipe(outPipe) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> argStrings{program};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_addclose(&actions, outPipe[0]);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (ownGroup_) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(outPipe[1]);
  if (rc != 0) {
    close(outPipe[0]);
    return;
  }
  pid_ = pid;
  out_ = outPipe[0];
}

BackgroundProcess::~BackgroundProcess() {
  stop();
  if (out_ >= 0) close(out_);
}

void BackgroundProcess::stop() {
  if (pid_ <= 0) return;
  kill(ownGroup_ ? -pid_ : pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  // What the program started and did not end with it.
  if (ownGroup_) kill(-pid_, SIGKILL);
  pid_ = -1;
}

std::string BackgroundProcess::firstLine(std::chrono::milliseconds timeout) {
  std::string line;
  if (out_ < 0) return line;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd fd{out_, POLLIN, 0};
    if (poll(&fd, 1, 100) <= 0) continue;
    char c = 0;
    if (read(out_, &c, 1) != 1) break;
    if (c == '\n') return line;
    line += c;
  }
  return line;
}

std::string builtProgram(const std::string& name) {
  const char* dir = std::getenv("QUENDREL_BINARY_DIR");
  const std::filesystem::path root = dir ? dir : ".";
  if (std::filesystem::exists(root / name)) return (root / name).string();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file() && entry.path().filename() == name && access(entry.path().c_str(), X_OK) == 0)
      return entry.path().string();
  }
  return (root / name).string();
}

std::string makeTempDir(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

TempFolder::TempFolder(const std::string& prefix) : path_(makeTempDir(prefix)) {}

TempFolder::~TempFolder() {
  if (std::getenv("QUENDREL_KEEP_RUNS")) {
    std::fprintf(stderr, "kept %s\n", path_.c_str());
    return;
  }
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> timedOutWaits(const std::string& err) {
  std::vector<std::string> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) {
    const std::string end = " timed out";
    if (line.starts_with("script: wait") && line.ends_with(end)) lines.push_back(line);
  }
  return lines;
}

ProcessResult runProgramOnScript(const std::string& dir, const std::string& device, std::chrono::milliseconds timeout,
                                 const std::map<std::string, std::string>& extraEnv, const std::string& program) {
  std::map<std::string, std::string> env = {{"QUENDREL_PROFILE", dir + "/profile.ini"}};
  if (std::filesystem::is_directory(dir + "/c")) env["QUENDREL_DRIVES"] = "C=" + dir + "/c";
  if (!device.empty()) env["QUENDREL_PORTS"] = "COM3=" + device;
  for (const auto& [k, v] : extraEnv) env[k] = v;
  // With a display given the program opens a real window on it.
  std::vector<std::string> args = {"--messages", "--script", dir + "/script.txt"};
  if (extraEnv.count("DISPLAY")) {
    env["QT_QPA_PLATFORM"] = "xcb";
  } else {
    args.insert(args.begin(), {"-platform", "offscreen"});
  }
  ProcessResult result = runProcess(program.empty() ? builtProgram("quendrel") : program, args, env, timeout);
  for (const std::string& line : timedOutWaits(result.err)) ADD_FAILURE() << line << "\n" << result.err;
  return result;
}

JourneyRun runProgramOnJourney(const std::string& dir, const std::vector<std::string>& replayOptions,
                               std::chrono::milliseconds timeout, const std::map<std::string, std::string>& extraEnv,
                               const std::string& programFolder) {
  const auto programOf = [&programFolder](const std::string& name) {
    return programFolder.empty() ? builtProgram(name) : (std::filesystem::path(programFolder) / name).string();
  };
  std::vector<std::string> args = {"--waypoints", (std::filesystem::path(dir) / "journey.txt").string()};
  args.insert(args.end(), replayOptions.begin(), replayOptions.end());
  BackgroundProcess replay(programOf("nmea_replay"), args);
  JourneyRun run;
  run.device = replay.firstLine();
  if (run.device.empty()) {
    run.err = "nmea_replay named no pseudo-terminal";
    ADD_FAILURE() << run.err;
    return run;
  }
  static_cast<ProcessResult&>(run) = runProgramOnScript(dir, run.device, timeout, extraEnv, programOf("quendrel"));
  return run;
}

}  // namespace testsupport
