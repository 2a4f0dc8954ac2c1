#pragma once

#include "account/MachineIdentity.h"

namespace corva {

// The machine id of systemd and the pretty host name of machine-info, else the host name.
class LinuxMachineIdentity : public MachineIdentity {
  public:
    static constexpr const char* kMachineIdPath = "/etc/machine-id";
    static constexpr const char* kMachineInfoPath = "/etc/machine-info";

    explicit LinuxMachineIdentity(QString machineIdPath = QString::fromLatin1(kMachineIdPath),
                                  QString machineInfoPath = QString::fromLatin1(kMachineInfoPath))
        : machineIdPath_(std::move(machineIdPath)), machineInfoPath_(std::move(machineInfoPath)) {}

    QByteArray machineIdText() const override;
    QString computerName() const override;

    // PRETTY_HOSTNAME of a machine-info file, or empty.
    static QString prettyHostname(const QString& machineInfoPath);

  private:
    QString machineIdPath_;
    QString machineInfoPath_;
};

}  // namespace corva
