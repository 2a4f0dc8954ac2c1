#include "shell/ExitFlush.h"

#include <cstdlib>
#include <memory>
#include <utility>

namespace corva {

namespace {

std::function<void()>* gFlush = nullptr;

extern "C" void runFlush() {
    // Taken first: a flush that itself ends in exit() must not run again.
    const std::unique_ptr<std::function<void()>> flush(std::exchange(gFlush, nullptr));
    if (flush && *flush) (*flush)();
}

}  // namespace

ExitFlush::ExitFlush(std::function<void()> flush) {
    static bool registered = false;
    if (gFlush) return;
    if (!registered) registered = std::atexit(runFlush) == 0;
    if (!registered) return;
    gFlush = new std::function<void()>(std::move(flush));
    armed_ = true;
}

ExitFlush::~ExitFlush() {
    if (armed_) delete std::exchange(gFlush, nullptr);
}

}  // namespace corva
