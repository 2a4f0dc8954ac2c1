#include "platform/linux/LinuxMachineIdentity.h"

#include <unistd.h>

#include <QFile>

namespace corva {

namespace {

// Undoes shell-style quoting of an os-release style value.
QString unquote(QString value) {
    value = value.trimmed();
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front()) {
        const QChar quote = value.front();
        value = value.mid(1, value.size() - 2);
        if (quote == u'\'') return value;
    }
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size()) ++i;
        out.append(value[i]);
    }
    return out;
}

}  // namespace

QByteArray LinuxMachineIdentity::machineIdText() const {
    QFile file(machineIdPath_);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.read(64);
}

QString LinuxMachineIdentity::prettyHostname(const QString& machineInfoPath) {
    QFile file(machineInfoPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine(64 * 1024)).trimmed();
        if (line.startsWith(QLatin1String("PRETTY_HOSTNAME="))) return unquote(line.mid(16));
    }
    return {};
}

QString LinuxMachineIdentity::computerName() const {
    const QString pretty = prettyHostname(machineInfoPath_);
    if (!pretty.isEmpty()) return pretty;
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return QString::fromLocal8Bit(name);
}

}  // namespace corva
