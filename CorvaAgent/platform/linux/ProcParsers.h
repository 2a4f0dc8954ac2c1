#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace corva::procfs {

// Pure parsers of the /proc files the probes read, kept apart so that they are tested from text.

// utime + stime (fields 14 and 15, in clock ticks) of a /proc/PID/stat line. The command name
// in field 2 may hold spaces and parentheses, so the fields are counted after the last ")".
std::optional<quint64> cpuTicksFromStat(QByteArrayView stat);

// `name=` of the [Application] group of a Flatpak sandbox's .flatpak-info; empty when absent.
QString flatpakAppId(QByteArrayView flatpakInfo);

// The application of a Snap from /proc/PID/cgroup: a "snap.NAME.APP" unit or scope gives
// "NAME_APP", the id of the desktop entry snapd installs for it; empty when none.
QString snapAppId(QByteArrayView cgroup);

}  // namespace corva::procfs
