#pragma once
// Drives the real dorv-batch executable in a temporary folder.

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/Files.h"
#include "support/TempDir.h"

namespace dorvtest {

namespace fs = std::filesystem;

// The sixteen items of a parameter file, as the input form would hold them.
struct Params {
  std::string XTail = "0", InitLen = "100", Dmax = "10", BedFile;
  std::string GammaR = "5", HBExp = "1", TauY = "10", RhoMud = "1600";
  std::string ArtVisc = "0.005", Nodes = "21", DeltaT = "0.001", EndTime = "0.5";
  std::string OutPath = ".", WriteOutPeriod = "0.1", rhoambient = "1000";
  bool optHB = true;

  // Four CR LF records of four items, texts quoted.
  std::string Bytes() const {
    auto q = [](const std::string& s) { return "\"" + s + "\""; };
    return q(XTail) + "," + q(InitLen) + "," + q(Dmax) + "," + q(BedFile) + "\r\n" + q(GammaR) +
           "," + q(HBExp) + "," + q(TauY) + "," + q(RhoMud) + "\r\n" + q(ArtVisc) + "," + q(Nodes) +
           "," + q(DeltaT) + "," + q(EndTime) + "\r\n" + q(OutPath) + "," + q(WriteOutPeriod) +
           "," + q(rhoambient) + "," + (optHB ? "#TRUE#" : "#FALSE#") + "\r\n";
  }
};

// A straight bed falling at 0.1 far beyond both ends of any test deposit.
inline const char* kSteepBed = "2\r\n-1000 100\r\n100000 -10000\r\n";

struct Child {
  pid_t pid = -1;
  fs::path outPath, errPath;
};

// Starts `exe` with `args` in `cwd`, stdout and stderr into files of `captureDir`. `inChild` runs
// in the child just before the command starts (a resource limit, say).
inline Child SpawnProgram(const std::string& exe, const std::vector<std::string>& args,
                          const fs::path& cwd, const fs::path& captureDir,
                          const std::function<void()>& inChild = {}) {
  Child c;
  c.outPath = captureDir / "stdout.txt";
  c.errPath = captureDir / "stderr.txt";
  std::vector<std::string> all{exe};
  all.insert(all.end(), args.begin(), args.end());
  c.pid = fork();
  if (c.pid == 0) {
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(c.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(c.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (inChild) inChild();
    execv(all[0].c_str(), argv.data());
    _exit(127);
  }
  return c;
}

inline Child Spawn(const std::vector<std::string>& args, const fs::path& cwd,
                   const fs::path& captureDir, const std::function<void()>& inChild = {}) {
  return SpawnProgram(DORV_BATCH_EXE, args, cwd, captureDir, inChild);
}

struct Result {
  bool exited = false;  // ended by exit(), not by a signal or the safety kill
  int code = -1;
  int signal = 0;  // the signal that ended it, when one did
  std::string out, err;

  std::string LastOutLine() const {
    std::string s = out;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    const auto nl = s.rfind('\n');
    return nl == std::string::npos ? s : s.substr(nl + 1);
  }
};

// Waits for the child; a child still running after `limit` is killed so that a hung run fails
// the test instead of stalling the suite.
inline Result Wait(const Child& c, std::chrono::seconds limit = std::chrono::seconds(120)) {
  Result r;
  if (c.pid <= 0) return r;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(c.pid, &status, WNOHANG);
    if (done == c.pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(c.pid, SIGKILL);
      waitpid(c.pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  r.exited = WIFEXITED(status);
  r.code = r.exited ? WEXITSTATUS(status) : -1;
  r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  r.out = ReadFile(c.outPath);
  r.err = ReadFile(c.errPath);
  return r;
}

// Runs the command with its output captured beside the folder it works in.
inline Result RunBatchExe(const std::vector<std::string>& args, const fs::path& cwd) {
  TempDir capture;
  return Wait(Spawn(args, cwd, capture.path()));
}

// Whether a pseudo-terminal can be opened here (a container may have no /dev/pts).
inline bool TerminalAvailable() {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return false;
  close(master);
  close(slave);
  return true;
}

// Runs `exe` with stderr on a pseudo-terminal (stdin and stdout on /dev/null); returns what the
// terminal received and puts the exit status into `code`.
inline std::string RunOnTerminal(const std::string& exe, const std::vector<std::string>& args,
                                 const fs::path& cwd, int* code) {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "openpty failed";
  std::vector<std::string> all{exe};
  all.insert(all.end(), args.begin(), args.end());
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    close(master);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(slave, 2);
    execv(all[0].c_str(), argv.data());
    _exit(127);
  }
  close(slave);
  std::string seen;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the command has closed the terminal
    seen.append(buf, static_cast<std::size_t>(n));
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return seen;
}

// Splits on CR LF; a trailing CR LF gives no empty last element.
inline std::vector<std::string> CrLfLines(const std::string& s) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const auto e = s.find("\r\n", start);
    if (e == std::string::npos) {
      if (start < s.size()) lines.push_back(s.substr(start));
      return lines;
    }
    lines.push_back(s.substr(start, e - start));
    start = e + 2;
  }
}

}  // namespace dorvtest
