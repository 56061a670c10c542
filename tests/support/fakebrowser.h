#pragma once
// Stand-in web browsers for the launch tests: scripts in a scratch folder
// that record how they were started as they begin and their arguments as
// they end (NUL-separated), can be held running until the test lets them go
// and end as the test chooses; a PATH that holds only that folder; a watch on
// the processes the test process starts; and a wait for an event.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// "a\0b\0" -> {"a", "b"}: arguments as the stand-ins and /proc write them.
inline std::vector<std::string> SplitAtNul(const std::string& all) {
  std::vector<std::string> out;
  for (std::size_t start = 0, end; (end = all.find('\0', start)) != std::string::npos;
       start = end + 1)
    out.push_back(all.substr(start, end - start));
  return out;
}

// Calls step until done() holds; false when it does not within a minute. The
// bound only keeps a broken test from hanging: what is waited for is an
// event, and nothing is judged by the time it took.
template <class Done, class Step>
bool WaitFor(Done done, Step step) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return done();
    step();
  }
  return true;
}

template <class Done>
bool WaitFor(Done done) {
  return WaitFor(done, [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); });
}

class TFakeBrowsers {
 public:
  // Each name becomes an executable script in Bin().
  explicit TFakeBrowsers(std::initializer_list<const char*> names, bool held = false) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qvbrowser-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    FDir = tmpl;
    std::filesystem::create_directory(Bin());
    for (const char* name : names) Add(name, held);
  }
  ~TFakeBrowsers() {
    Release();
    std::error_code ec;
    std::filesystem::remove_all(FDir, ec);
  }

  std::string Bin() const { return (FDir / "bin").string(); }
  std::string Dir() const { return FDir.string(); }

  // last is the script's last command: how it ends ("exit 3", "kill -9 $$").
  void Add(const std::string& name, bool held = false, const std::string& last = "exit 0") {
    const std::string base = (FDir / name).string();
    std::ofstream script(Bin() + "/" + name);
    // Its process id, the program it runs and its arguments, laid whole
    // under their name by a rename as soon as it runs.
    const std::string record =
        "{ printf '%s\\0' \"$$\" \"$0\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; }";
    script << "#!/bin/sh\n"
           << record << " > '" << base << ".part' && /bin/mv '" << base << ".part' '" << base
           << ".started'\n";
    // Held until released, or until the scratch folder is gone: a test that
    // stops early must not leave a browser waiting for ever.
    if (held)
      script << "while [ ! -e '" << Dir() << "/release' ] && [ -d '" << Dir()
             << "' ]; do /bin/sleep 0.05; done\n";
    script << "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" << base << ".args'\n"
           << ": > '" << base << ".done'\n"
           << last << "\n";
    script.close();
    chmod((Bin() + "/" + name).c_str(), 0755);
  }

  void Release() const { std::ofstream(FDir / "release").put('x'); }

  bool Ran(const std::string& name) const {
    return std::filesystem::exists(FDir / (name + ".done"));
  }

  // What a stand-in wrote down as it began to run.
  struct TStart {
    pid_t Pid = 0;
    std::string Program;  // the path it was started by
    std::vector<std::string> Args;
  };

  // Once the named browser runs (held or not), how it was started; nullopt
  // when it does not run.
  std::optional<TStart> WaitStarted(const std::string& name) const {
    const std::filesystem::path file = FDir / (name + ".started");
    if (!WaitFor([&] { return std::filesystem::exists(file); })) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> all = SplitAtNul(std::string(std::istreambuf_iterator<char>(in), {}));
    if (all.size() < 2) return std::nullopt;
    return TStart{static_cast<pid_t>(std::stol(all[0])), all[1], {all.begin() + 2, all.end()}};
  }

  // The arguments the named browser was started with, once it has ended;
  // nullopt when it does not end.
  std::optional<std::vector<std::string>> WaitArgs(const std::string& name) const {
    if (!WaitFor([&] { return Ran(name); })) return std::nullopt;
    std::ifstream in(FDir / (name + ".args"), std::ios::binary);
    return SplitAtNul(std::string(std::istreambuf_iterator<char>(in), {}));
  }

 private:
  std::filesystem::path FDir;
};

// PATH set to a value for the life of the object.
class TScopedPath {
 public:
  explicit TScopedPath(const std::string& value) {
    if (const char* old = std::getenv("PATH")) FOld = old;
    setenv("PATH", value.c_str(), 1);
  }
  ~TScopedPath() {
    if (FOld)
      setenv("PATH", FOld->c_str(), 1);
    else
      unsetenv("PATH");
  }

 private:
  std::optional<std::string> FOld;
};

// The processes this one starts while the watch lives. The test process is
// made a subreaper meanwhile, so a launcher that detaches its browser (a
// shell's "&", a double fork) leaves it a child of ours rather than of init.
// A held stand-in browser cannot end before Release, so once a call has
// returned, every browser it launched is among Started(): a test learns that
// nothing was launched without waiting for anything.
class TLaunchWatch {
 public:
  TLaunchWatch() {
    int was = 0;
    prctl(PR_GET_CHILD_SUBREAPER, &was);
    FWasSubreaper = was != 0;
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    FBefore = Descendants();
  }
  ~TLaunchWatch() { prctl(PR_SET_CHILD_SUBREAPER, FWasSubreaper ? 1 : 0); }
  TLaunchWatch(const TLaunchWatch&) = delete;
  TLaunchWatch& operator=(const TLaunchWatch&) = delete;

  // Our living children that were not there when the watch began. Every
  // living process started since then has one of them as its ancestor.
  std::vector<pid_t> Started() const {
    std::vector<pid_t> out;
    for (const auto& [pid, parent] : LiveProcesses())
      if (parent == getpid() && !FBefore.count(pid)) out.push_back(pid);
    return out;
  }

  // The command line of a process, one element per argument.
  static std::vector<std::string> CommandLine(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    return SplitAtNul(std::string(std::istreambuf_iterator<char>(in), {}));
  }

 private:
  // pid -> parent pid of every process that has not ended (zombies have).
  static std::vector<std::pair<pid_t, pid_t>> LiveProcesses() {
    std::vector<std::pair<pid_t, pid_t>> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
      const std::string name = e.path().filename().string();
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream in(e.path() / "stat");
      std::string stat;
      if (!std::getline(in, stat)) continue;  // ended meanwhile
      // "pid (name) state ppid ...": the name may hold blanks and parentheses.
      const std::size_t close = stat.rfind(')');
      if (close == std::string::npos || close + 4 >= stat.size()) continue;
      const char state = stat[close + 2];
      if (state == 'Z' || state == 'X' || state == 'x') continue;
      out.emplace_back(static_cast<pid_t>(std::stol(name)),
                       static_cast<pid_t>(std::stol(stat.substr(close + 4))));
    }
    return out;
  }

  // Every living process below ours, at any depth.
  static std::set<pid_t> Descendants() {
    const auto all = LiveProcesses();
    std::set<pid_t> found{getpid()};
    for (bool grew = true; grew;) {
      grew = false;
      for (const auto& [pid, parent] : all)
        if (found.count(parent) && found.insert(pid).second) grew = true;
    }
    found.erase(getpid());
    return found;
  }

  std::set<pid_t> FBefore;
  bool FWasSubreaper = false;
};

// Whether the process has been collected (no zombie left), within a while.
inline bool Reaped(pid_t pid) {
  const std::filesystem::path proc = "/proc/" + std::to_string(pid);
  return WaitFor([&] { return !std::filesystem::exists(proc); });
}

// An address that a shell would take apart and act on: each of its commands
// would leave a file "pwned..." in dir.
inline std::string HostileAddress(const std::string& dir) {
  return "https://x.example/a b;touch " + dir + "/pwned1 $(touch " + dir + "/pwned2) `touch " +
         dir + "/pwned3` 'q' \"d\" | & > " + dir + "/pwned4";
}

inline bool AnyPwned(const std::string& dir) {
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().rfind("pwned", 0) == 0) return true;
  return false;
}

}  // namespace testsupport
