#include "capture/SessionRow.h"

namespace corva {

QString SessionRow::key() const {
    return bundleID + QLatin1Char('|') + toText(state) + QLatin1Char('|') + windowTitle;
}

double SessionRow::averageCPU() const {
    return samples < 1 ? 0.0 : sumCPU / static_cast<double>(samples);
}

}  // namespace corva
