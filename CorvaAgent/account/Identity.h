#pragma once

#include <QByteArray>
#include <QString>

namespace corva {

// How this computer identifies itself to the server.
namespace Identity {

// The per-application identifier derived from a machine id file's text, in the way systemd's
// sd_id128_get_machine_app_specific derives it, as an upper-case UUID; "unknown-mac" when the
// text is not a machine id.
QString appSpecificID(const QByteArray& machineIdText);

// Where the machine id is read from; "/etc/machine-id" unless a test points elsewhere.
QString machineIdPath();
void setMachineIdPath(const QString& path);

// PRETTY_HOSTNAME of a machine-info file, or empty.
QString prettyHostname(const QString& machineInfoPath);
// The pretty host name, else the network host name.
QString computerName();

}  // namespace Identity

}  // namespace corva
