#pragma once

namespace corva {

// A point in time: seconds since 1970-01-01 00:00 UTC with fraction. The database and the
// upload document use the same unit, so no conversion is ever needed.
using Timestamp = double;

}  // namespace corva
