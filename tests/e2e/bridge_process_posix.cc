/*
 * Implements Child with two pipes, fork and exec, poll for timed reads and waitpid for the exit.
 * The parent keeps one end of each pipe, and the child gets the others as its standard input and
 * output. In Handles, -1 marks a descriptor already closed or a process already reaped, which lets
 * close_input and kill_now be called again without effect.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>

#include "tests/e2e/bridge_process.h"

namespace shelvora {

struct BridgeProcess::Child::Handles {
  pid_t pid = -1;
  int to_child = -1;
  int from_child = -1;
};

BridgeProcess::Child::Child(std::size_t output_pipe_bytes) : handles_(std::make_unique<Handles>()) {
  int in[2], out[2];
  // Close-on-exec: a second bridge must not inherit this one's input, or this one
  // never sees the end of it.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // The size belongs to the pipe, not to one end, and is set before the fork so that the child
  // never writes into a larger one.
  if (output_pipe_bytes > 0 && fcntl(out[0], F_SETPIPE_SZ, static_cast<int>(output_pipe_bytes)) < 0) {
    throw std::runtime_error("F_SETPIPE_SZ failed");
  }
  handles_->pid = fork();
  if (handles_->pid == 0) {
    // The copies dup2 makes lack close-on-exec, so they alone outlive the exec.
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    execl(SHELVORA_BRIDGE_PATH, SHELVORA_BRIDGE_PATH, static_cast<char*>(nullptr));
    // Reached only when exec failed. _exit keeps the forked copy from running the parent's exit
    // handlers or flushing its buffers; wait_exit then reports 127.
    _exit(127);
  }
  close(in[0]);
  // While the parent held this end, read would never report the end of output.
  close(out[1]);
  handles_->to_child = in[1];
  handles_->from_child = out[0];
}

BridgeProcess::Child::~Child() {
  close_input();
  if (handles_->from_child >= 0) close(handles_->from_child);
}

void BridgeProcess::Child::write(const std::string& data) {
  if (::write(handles_->to_child, data.data(), data.size()) != static_cast<ssize_t>(data.size())) {
    throw std::runtime_error("write to bridge failed");
  }
}

void BridgeProcess::Child::close_input() {
  if (handles_->to_child >= 0) close(handles_->to_child);
  handles_->to_child = -1;
}

std::optional<std::string> BridgeProcess::Child::read_some(std::chrono::milliseconds timeout) {
  pollfd p{handles_->from_child, POLLIN, 0};
  // A hang-up wakes poll too; read then returns 0 once the pipe is drained.
  if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
  char chunk[65536];
  const ssize_t n = read(handles_->from_child, chunk, sizeof chunk);
  if (n <= 0) return std::nullopt;
  return std::string(chunk, static_cast<std::size_t>(n));
}

int BridgeProcess::Child::wait_exit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    const pid_t done = waitpid(handles_->pid, &status, WNOHANG);
    if (done == handles_->pid) {
      // A reaped pid may be given to another process, which kill_now must not hit.
      handles_->pid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -1;
}

void BridgeProcess::Child::kill_now() {
  // kill with -1 would signal every process we may signal.
  if (handles_->pid <= 0) return;
  ::kill(handles_->pid, SIGKILL);
  waitpid(handles_->pid, nullptr, 0);
  handles_->pid = -1;
}

// Stays true for a child that has exited until wait_exit or kill_now reaps it.
bool BridgeProcess::Child::running() const { return handles_->pid > 0; }

std::size_t BridgeProcess::Child::bytes_in_pipe() const {
  int bytes = 0;
  if (ioctl(handles_->from_child, FIONREAD, &bytes) != 0) return 0;
  return static_cast<std::size_t>(bytes);
}

}  // namespace shelvora
