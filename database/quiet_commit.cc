#include "database/quiet_commit.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "database/commit_count.h"

namespace shelvora {

namespace {

constexpr auto kLongestWaitForSearches = std::chrono::seconds(1);

// What this process's quiet commits and searches share.
struct QuietCommits {
  std::mutex mutex;
  std::condition_variable searches_ended;
  int searches_under_way = 0;  // Under mutex.
  std::atomic<QuietCommitListener*> listener{nullptr};
};

// Never destroyed: a job's thread may still commit while the process exits.
QuietCommits& quiet_commits() {
  static QuietCommits& shared = *new QuietCommits;
  return shared;
}

}  // namespace

void listen_to_quiet_commits(QuietCommitListener& listener) { quiet_commits().listener.store(&listener); }

QuietTransaction::QuietTransaction(Transaction transaction, CatalogueConnection& db)
    : transaction_(std::move(transaction)),
      db_(&db),
      count_(commit_count(db)),  // the write lock is held: the next commit to the file is this one
      changes_before_(sqlite3_total_changes64(db.get())) {}

Result<QuietTransaction> QuietTransaction::begin(CatalogueConnection& db) {
  {
    QuietCommits& shared = quiet_commits();
    std::unique_lock lock(shared.mutex);
    shared.searches_ended.wait_for(lock, kLongestWaitForSearches, [&] { return shared.searches_under_way == 0; });
  }
  auto transaction = Transaction::begin(db, Transaction::Kind::immediate);
  if (!transaction) return std::unexpected(transaction.error());
  return QuietTransaction(std::move(*transaction), db);
}

Status QuietTransaction::commit() {
  if (sqlite3_total_changes64(db_->get()) == changes_before_) return {};  // rolled back when it goes
  QuietCommitListener* listener = quiet_commits().listener.load();
  // Told before the commit, so that no search sees the new count before the mark:
  // while the write lock is held, only this commit can move the count past count_.
  const bool marked = count_ && listener && listener->quiet_commit_coming(*db_, *count_);
  auto committed = transaction_.commit();
  if (!committed && marked) listener->quiet_commit_failed(*db_);
  return committed;
}

Status commit_beside_file_search(CatalogueConnection& db, const std::function<Status()>& write) {
  if (!sqlite3_get_autocommit(db.get())) return write();
  auto transaction = QuietTransaction::begin(db);
  if (!transaction) return std::unexpected(transaction.error());
  if (auto written = write(); !written) return written;
  return transaction->commit();
}

FileSearchTurn::FileSearchTurn() {
  QuietCommits& shared = quiet_commits();
  const std::lock_guard lock(shared.mutex);
  ++shared.searches_under_way;
}

FileSearchTurn::~FileSearchTurn() {
  QuietCommits& shared = quiet_commits();
  const std::lock_guard lock(shared.mutex);
  if (--shared.searches_under_way == 0) shared.searches_ended.notify_all();
}

}  // namespace shelvora
