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

// The installed MachineIdentity's computer name; empty without one.
QString computerName();

}  // namespace Identity

}  // namespace corva
