#include "platform/linux/LaunchAtLogin.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "corva/BuildConfig.h"
#include "model/AtomicFile.h"
#include "platform/linux/BoundedRead.h"

namespace corva {

namespace {

QString cleanAbsolute(const QString& p) {
    return p.isEmpty() ? QString() : QDir::cleanPath(QDir(p).absolutePath());
}

// One argument of an Exec line: quoted when it holds a reserved character, then escaped once
// more because the Exec value is itself a desktop-entry string.
QString execArgument(const QString& arg) {
    static const QString reserved = QStringLiteral(" \t\"'\\><~|&;$*?#()`");
    bool quote = arg.isEmpty();
    for (const QChar c : arg)
        if (reserved.contains(c)) quote = true;
    QString a;
    if (quote) {
        a += QLatin1Char('"');
        for (const QChar c : arg) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') a += QLatin1Char('\\');
            a += c;
        }
        a += QLatin1Char('"');
    } else {
        a = arg;
    }
    a.replace(QLatin1Char('%'), QStringLiteral("%%"));
    a.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return a;
}

// A plain string value (TryExec): only the string escapes, no quoting and no field codes.
QString stringValue(const QString& value) {
    QString v;
    for (const QChar c : value) {
        if (c == u'\\')
            v += QStringLiteral("\\\\");
        else if (c == u'\n')
            v += QStringLiteral("\\n");
        else if (c == u'\t')
            v += QStringLiteral("\\t");
        else if (c == u'\r')
            v += QStringLiteral("\\r");
        else
            v += c;
    }
    // Readers drop a leading space unless it is escaped.
    if (v.startsWith(u' ')) v.replace(0, 1, QStringLiteral("\\s"));
    return v;
}

bool isTrue(const QString& v) {
    return v == u"true" || v == u"1";
}
bool isFalse(const QString& v) {
    return v == u"false" || v == u"0";
}

// Whether the entry's [Desktop Entry] group switches it off.
bool entryDisabled(const QByteArray& content) {
    bool inMainGroup = false;
    for (const QByteArray& raw : content.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == u"[Desktop Entry]";
            continue;
        }
        if (!inMainGroup) continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == u"Hidden" && isTrue(value)) return true;
        if (key == u"X-GNOME-Autostart-enabled" && isFalse(value)) return true;
    }
    return false;
}

}  // namespace

LaunchAtLogin::Paths LaunchAtLogin::defaultPaths() {
    Paths p;
    if (QCoreApplication::instance()) p.programDir = QCoreApplication::applicationDirPath();
    p.installBinDir = QString::fromUtf8(build::kInstallBinDir);
    p.programName = QStringLiteral("corva-agent");
    p.systemMarker = QString::fromLatin1(kSystemMarker);
    // XDG: a relative XDG_CONFIG_HOME is invalid and ignored.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    p.autostartDir = QDir::cleanPath(config + QStringLiteral("/autostart"));
    return p;
}

bool LaunchAtLogin::systemWideMarkerExists() {
    return QFileInfo::exists(QString::fromLatin1(kSystemMarker));
}

bool LaunchAtLogin::systemWide() const {
    return QFileInfo::exists(paths_.systemMarker);
}

QString LaunchAtLogin::installedProgram() const {
    return cleanAbsolute(paths_.installBinDir) + QLatin1Char('/') + paths_.programName;
}

QString LaunchAtLogin::entryPath() const {
    return paths_.autostartDir + QLatin1Char('/') + QString::fromLatin1(kEntryFileName);
}

QString LaunchAtLogin::firstRunOverridePath() const {
    return paths_.autostartDir + QLatin1Char('/') + QString::fromLatin1(kFirstRunFileName);
}

bool LaunchAtLogin::installed() const {
    const QString program = cleanAbsolute(paths_.programDir);
    const QString bin = cleanAbsolute(paths_.installBinDir);
    if (program.isEmpty() || bin.isEmpty()) return false;
    if (program == bin) return true;
    // The same folder reached through a symbolic link counts too.
    const QString programCanon = QFileInfo(program).canonicalFilePath();
    return !programCanon.isEmpty() && programCanon == QFileInfo(bin).canonicalFilePath();
}

bool LaunchAtLogin::registered() const {
    // Any program of the user may put something else there: only a small regular file counts.
    const std::optional<QByteArray> text =
        BoundedRead::read(entryPath(), 256 * 1024, BoundedRead::Links::Follow);
    return text && !entryDisabled(*text);
}

QString LaunchAtLogin::entryText() const {
    const QString program = installedProgram();
    QString t;
    t += QStringLiteral("[Desktop Entry]\n");
    t += QStringLiteral("Type=Application\n");
    t += QStringLiteral("Name=Corvane\n");
    t += QStringLiteral("Comment=Corvane agent\n");
    // A session skips an entry whose program is gone (after the package was purged).
    t += QStringLiteral("TryExec=") + stringValue(program) + QLatin1Char('\n');
    t += QStringLiteral("Exec=") + execArgument(program) + QLatin1Char('\n');
    t += QStringLiteral("Icon=tech.veldmark.corvane.agent\n");
    t += QStringLiteral("Terminal=false\n");
    t += QStringLiteral("NoDisplay=true\n");
    t += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    return t;
}

bool LaunchAtLogin::registerEntry(QString* error) const {
    const QString program = installedProgram();
    for (const QChar c : program) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            *error = QStringLiteral("program path holds a control character");
            return false;
        }
    }
    if (!QDir().mkpath(paths_.autostartDir)) {
        *error = QStringLiteral("cannot create ") + paths_.autostartDir;
        return false;
    }
    return AtomicFile::write(entryPath(), entryText().toUtf8(), 0644, error);
}

bool LaunchAtLogin::unregisterEntry(QString* error) const {
    QFile f(entryPath());
    if (f.remove()) return true;
    *error = f.errorString();
    return false;
}

bool LaunchAtLogin::hideFirstRun(QString* error) const {
    if (QFileInfo::exists(firstRunOverridePath())) return true;
    if (!QDir().mkpath(paths_.autostartDir)) {
        *error = QStringLiteral("cannot create ") + paths_.autostartDir;
        return false;
    }
    return AtomicFile::write(firstRunOverridePath(),
                             "[Desktop Entry]\nType=Application\nName=Corvane\nHidden=true\n", 0644,
                             error);
}

void LaunchAtLogin::apply(bool wanted) const {
    if (!installed()) return;
    if (systemWide()) return;
    QString error;
    // The package's first-login entry has done its work once the agent runs for this user.
    bool ok = hideFirstRun(&error);
    if (ok && wanted != registered()) ok = wanted ? registerEntry(&error) : unregisterEntry(&error);
    if (!ok)
        qWarning().noquote() << QStringLiteral("CorvaAgent: iniciar com o sistema falhou: ") +
                                    error;
}

}  // namespace corva
