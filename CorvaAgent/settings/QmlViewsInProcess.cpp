// Linked into programs that carry the views themselves (tests, benchmarks): ViewModule takes
// these instead of loading the module.
#include "settings/ViewModule.h"

namespace corva {
ViewHost* qmlViewHost();
namespace {
const bool provided = (ViewModule::provideInProcess(&qmlViewHost), true);
}  // namespace
}  // namespace corva
