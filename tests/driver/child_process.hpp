// The program as a child process whose standard output the test reads line by
// line while it runs, and which the test can signal.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace zef::test {

class Child {
 public:
  // Starts the program in FOLDER with ARGS; standard output goes to a pipe,
  // standard error is left alone.
  Child(const std::filesystem::path& folder, const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], STDOUT_FILENO);
      ::close(fds[0]);
      ::close(fds[1]);
      if (::chdir(folder.c_str()) != 0) ::_exit(127);
      std::vector<char*> argv;
      std::string program = ZEF_DAREZ_EXE;
      argv.push_back(program.data());
      std::vector<std::string> copies = args;
      for (auto& arg : copies) argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    stream_ = ::fdopen(fds[0], "r");
  }
  ~Child() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      wait();
    }
    if (stream_ != nullptr) std::fclose(stream_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Reads lines until one contains TEXT (true) or the output ends (false).
  bool wait_for(const std::string& text) {
    std::string line;
    while (read_line(line))
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  // True while the child has not ended.
  bool running() {
    if (waited_) return false;
    int wait_status = 0;
    const pid_t done = ::waitpid(pid_, &wait_status, WNOHANG);
    if (done == 0) return true;
    waited_ = true;
    wait_status_ = wait_status;
    return false;
  }
  void signal(int signal_number) const { ::kill(pid_, signal_number); }
  // Waits up to LIMIT until the child catches SIGNAL_NUMBER (its handler is
  // set, as /proc shows), so that a signal sent then takes the program's own
  // path on a slow or loaded machine; false if it never does.
  bool catches(int signal_number, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const unsigned long long bit = 1ULL << (signal_number - 1);
    while (running() && std::chrono::steady_clock::now() < deadline) {
      std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
      for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0 && (std::stoull(line.substr(7), nullptr, 16) & bit) != 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Reads the rest of the output and waits for the end. The exit code, or
  // 1000 + the signal that ended the child.
  int wait() {
    std::string line;
    while (stream_ != nullptr && read_line(line)) {
    }
    if (!waited_) {
      ::waitpid(pid_, &wait_status_, 0);
      waited_ = true;
    }
    if (WIFEXITED(wait_status_)) return WEXITSTATUS(wait_status_);
    if (WIFSIGNALED(wait_status_)) return 1000 + WTERMSIG(wait_status_);
    return -1;
  }
  // Everything read so far.
  const std::string& output() const { return output_; }
  bool started() const { return pid_ > 0 && stream_ != nullptr; }

 private:
  bool read_line(std::string& line) {
    line.clear();
    if (stream_ == nullptr) return false;
    int c;
    while ((c = std::fgetc(stream_)) != EOF) {
      output_.push_back(static_cast<char>(c));
      if (c == '\n') return true;
      line.push_back(static_cast<char>(c));
    }
    return !line.empty();
  }

  pid_t pid_ = -1;
  std::FILE* stream_ = nullptr;
  bool waited_ = false;
  int wait_status_ = 0;
  std::string output_;
};

}  // namespace zef::test
