#pragma once

#include <QString>

namespace corva {

class ViewHost;

// Loads the views module (libcorva_views.so: installed beside the program's libraries, or in
// the build tree for a build-tree run) on the first call, once for the process.
class ViewModule {
  public:
    // The views, or null (with a warning) when the module cannot be loaded.
    static ViewHost* host();
    static bool isLoaded();
    // Where the module is looked for.
    static QString path();

    // Programs that link the views in (tests, benchmarks) hand them over here instead.
    using Factory = ViewHost* (*)();
    static void provideInProcess(Factory factory);
};

}  // namespace corva
