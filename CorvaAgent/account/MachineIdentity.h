#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

namespace corva {

// What the computer says about itself, as the desktop provides it. The realisation lives under
// platform/ and is installed once at start; without one the computer has no identity.
class MachineIdentity {
  public:
    virtual ~MachineIdentity() = default;
    // The text of the machine id, or empty when it cannot be read.
    virtual QByteArray machineIdText() const = 0;
    // The name the owner gave the computer, else its network host name; empty when unknown.
    virtual QString computerName() const = 0;

    static void install(std::shared_ptr<const MachineIdentity> identity);
    static std::shared_ptr<const MachineIdentity> installed();
};

}  // namespace corva
