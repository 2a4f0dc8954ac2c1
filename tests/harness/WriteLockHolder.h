#pragma once

#include <sqlite3.h>

#include <QFile>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace corva::test {

// Another connection, on a thread of its own, holding a database's write lock as a backup or
// a support tool would (BEGIN EXCLUSIVE), until release() or for `hold` at most. Whoever writes
// meanwhile meets a locked database; nothing this side waits for the lock to go.
class WriteLockHolder {
  public:
    explicit WriteLockHolder(const QString& file,
                             std::chrono::milliseconds hold = std::chrono::seconds(3))
        : file_(QFile::encodeName(file)), hold_(hold) {
        thread_ = std::thread([this] { run(); });
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return locked_ || failed_; });
    }
    ~WriteLockHolder() {
        release();
        thread_.join();
    }
    WriteLockHolder(const WriteLockHolder&) = delete;
    WriteLockHolder& operator=(const WriteLockHolder&) = delete;

    // The lock was taken (and so is held until released()).
    bool ok() const { return !failed_; }
    // The lock has gone, by release() or because `hold` ran out.
    bool released() const { return released_; }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            releaseAsked_ = true;
        }
        changed_.notify_all();
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return released_ || failed_; });
    }

  private:
    void run() {
        sqlite3* db = nullptr;
        const bool took =
            sqlite3_open(file_.constData(), &db) == SQLITE_OK &&
            sqlite3_busy_timeout(db, 5000) == SQLITE_OK &&
            sqlite3_exec(db, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr) == SQLITE_OK;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            locked_ = took;
            failed_ = !took;
        }
        changed_.notify_all();
        if (took) {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait_for(lock, hold_, [this] { return releaseAsked_; });
            sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
            released_ = true;
        }
        sqlite3_close(db);
        changed_.notify_all();
    }

    QByteArray file_;
    std::chrono::milliseconds hold_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool locked_ = false;
    std::atomic<bool> failed_{false};
    std::atomic<bool> released_{false};
    bool releaseAsked_ = false;
};

}  // namespace corva::test
