#include "capture/Sample.h"

namespace corva {

QString Sample::key() const {
    return bundleID + QLatin1Char('|') + toText(state) + QLatin1Char('|') + windowTitle;
}

}  // namespace corva
