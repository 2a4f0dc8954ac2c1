#include "account/MachineIdentity.h"

namespace corva {

namespace {
std::shared_ptr<const MachineIdentity>& current() {
    static std::shared_ptr<const MachineIdentity> identity;
    return identity;
}
}  // namespace

void MachineIdentity::install(std::shared_ptr<const MachineIdentity> identity) {
    current() = std::move(identity);
}

std::shared_ptr<const MachineIdentity> MachineIdentity::installed() {
    return current();
}

}  // namespace corva
