#pragma once
// Lines on their way to the bridge's standard output: any thread puts them in, the
// one thread that writes them takes them out, in the order they came.
//
// A line waits while the queue is full, so a reader that stops reading holds up
// whoever sends next, once the budget is spent. A count (a job's "Indexed i / n")
// never waits. While the reader keeps up it leaves like any line; once lines pile up
// it takes the place of its job's count still waiting, when nothing else of that job
// came after it. A stalled reader so costs bounded memory, and when it reads again it
// sees each job's texts in their order, ending with the job's last.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace shelvora {

class LineQueue {
 public:
  // Lines wait while the queue holds budget_bytes or more; counts merge while
  // merge_from_lines or more lines wait.
  LineQueue(std::size_t budget_bytes, std::size_t merge_from_lines)
      : budget_bytes_(budget_bytes), merge_from_lines_(merge_from_lines) {}

  // Any thread. source names the sending job (its thread); lines of one source are
  // never merged with those of another. Waits while the queue is full, then appends.
  void push(std::uint64_t source, std::string line);
  // Any thread; never waits. Once merge_from_lines wait, replaces the source's count
  // that waits behind every other line of that source; else appends.
  void push_count(std::uint64_t source, std::string line);

  // Writer thread: waits until lines wait or the queue is closed; every waiting line,
  // in order. Empty once the queue is closed and every line was taken.
  std::vector<std::string> take();
  // Any thread, when nothing more is sent: take() returns what is left, then nothing.
  void close();

 private:
  struct Waiting {
    std::uint64_t source;
    bool count;
    std::string line;
  };
  void append(Waiting waiting);  // Under mutex_.

  const std::size_t budget_bytes_;
  const std::size_t merge_from_lines_;
  std::mutex mutex_;
  std::condition_variable room_;   // a take made room
  std::condition_variable lines_;  // a line came, or the queue closed
  std::deque<Waiting> waiting_;    // Under mutex_.
  std::size_t waiting_bytes_ = 0;  // Under mutex_: the lines' sizes.
  bool closed_ = false;            // Under mutex_.
};

}  // namespace shelvora
