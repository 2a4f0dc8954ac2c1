#pragma once

#include <functional>

namespace corva {

// Runs `flush` when the process is ended by exit() while this object lives: Qt (and Xlib
// under it) call exit(1) on the main thread when the display connection breaks, which skips
// aboutToQuit and every destructor on the stack. A normal return from main() destroys the
// object first, so the flush then does not run a second time. One per process.
class ExitFlush {
  public:
    explicit ExitFlush(std::function<void()> flush);
    ~ExitFlush();
    ExitFlush(const ExitFlush&) = delete;
    ExitFlush& operator=(const ExitFlush&) = delete;

  private:
    bool armed_ = false;
};

}  // namespace corva
