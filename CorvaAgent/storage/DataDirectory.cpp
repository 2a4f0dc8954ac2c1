#include "storage/DataDirectory.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <QDir>
#include <QFile>

namespace corva::DataDirectory {

QString path() {
    // XDG says a relative XDG_DATA_HOME is invalid and must be ignored.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/CorvaAgent"));
}

void ensureExists(const QString& dir) {
    const QString clean = QDir::cleanPath(QDir(dir).absolutePath());
    if (clean.isEmpty()) return;
    // Walk down from the root and create each missing component owner-only; existing folders
    // keep the permissions they have.
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString& part : parts) {
        current += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(current);
        struct stat st {};
        if (::stat(native.constData(), &st) == 0) continue;
        ::mkdir(native.constData(), 0700);
    }
}

}  // namespace corva::DataDirectory
