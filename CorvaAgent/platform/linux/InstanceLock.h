#pragma once

#include <QString>

namespace corva {

// One agent per data folder: the running agent holds a lock on a small file beside its database
// and settings, which every start and `corva-agent status` look at, whatever runtime folder
// their session gives them (su, ssh -X and some display managers set none). The kernel drops the
// lock with the last descriptor, so an agent that was killed leaves nothing that blocks the next
// start. The lock is an open-file-description lock (fcntl F_OFD_SETLK): like flock it belongs to
// the open file, not to the process, and unlike flock it can be tested without taking it, so
// `corva-agent status` never makes a starting agent believe that another one runs.
class InstanceLock {
  public:
    // agent.lock in the data folder (which DataDirectory keeps private).
    static QString defaultPath();
    // $XDG_RUNTIME_DIR/corva-agent.lock, the session's own lock beside the data folder's (one
    // agent per session, whichever data folder it uses); empty without a private runtime folder.
    static QString sessionPath();

    explicit InstanceLock(QString path = defaultPath());
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    enum class Result {
        acquired,       // this process holds it now
        heldByAnother,  // another agent runs
        unavailable,    // the file cannot be opened or locked; nobody holds it
    };
    // Takes the lock unless another process holds it. The descriptor is close-on-exec:
    // programs the agent starts (a browser) never inherit it.
    Result tryAcquire();
    bool held() const { return fd_ >= 0; }
    void release();
    QString path() const { return path_; }

    // Whether some process holds the lock at `path` now. Takes nothing and creates nothing.
    static bool isHeld(const QString& path = defaultPath());

  private:
    QString path_;
    int fd_ = -1;
};

}  // namespace corva
