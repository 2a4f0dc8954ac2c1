#include "storage/DataDirectory.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QSet>
#include <cstdio>

namespace corva::DataDirectory {

namespace {

void writeErr(const QByteArray& line) {
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace

QString path() {
    // XDG says a relative XDG_DATA_HOME is invalid and must be ignored.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/CorvaAgent"));
}

Folder ensureExists(const QString& dir) {
    const QString clean = QDir::cleanPath(QDir(dir).absolutePath());
    if (clean.isEmpty()) return Folder::Missing;
    // Walk down from the root and create each missing component owner-only; existing parents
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

    const QByteArray native = QFile::encodeName(clean);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return Folder::Missing;
    if (st.st_uid != ::geteuid()) {
        // Another user could read every window title there, or plant a config.json that the
        // agent would obey.
        static QSet<QString> reported;
        if (!reported.contains(clean)) {
            reported.insert(clean);
            writeErr("CorvaAgent: a pasta de dados " + clean.toUtf8() +
                     " pertence a outro usuário (uid " + QByteArray::number(st.st_uid) +
                     ") e não será usada; a configuração não é lida nem gravada e as sessões "
                     "ficam só na memória até o agente fechar");
        }
        return Folder::Foreign;
    }
    // A failure (a read-only file system) leaves a folder that is still ours to read.
    if ((st.st_mode & 07777) != 0700) ::chmod(native.constData(), 0700);
    return Folder::Ours;
}

bool makePrivate(const QString& file) {
    const QByteArray native = QFile::encodeName(file);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) return true;  // nothing there yet
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return false;
    // Group and others lose every right; the owner keeps what it had (a database made read-only
    // on purpose stays read-only).
    const mode_t wanted = st.st_mode & 0600;
    return (st.st_mode & 07777) == wanted || ::chmod(native.constData(), wanted) == 0;
}

}  // namespace corva::DataDirectory
