#include "platform/linux/ProcParsers.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>

namespace corva::procfs {

std::optional<quint64> cpuTicksFromStat(QByteArrayView stat) {
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) return std::nullopt;
    // After ") " come field 3 (state) onwards; utime and stime are fields 14 and 15.
    const QList<QByteArray> fields = stat.sliced(close + 1).toByteArray().simplified().split(' ');
    if (fields.size() < 13) return std::nullopt;
    bool okU = false, okS = false;
    const quint64 utime = fields.at(11).toULongLong(&okU);
    const quint64 stime = fields.at(12).toULongLong(&okS);
    if (!okU || !okS) return std::nullopt;
    return utime + stime;
}

QString flatpakAppId(QByteArrayView flatpakInfo) {
    bool inApplication = false;
    const QList<QByteArray> lines = flatpakInfo.toByteArray().split('\n');
    for (QByteArray line : lines) {
        line = line.trimmed();
        if (line.startsWith('[')) {
            inApplication = line == "[Application]";
            continue;
        }
        if (!inApplication || !line.startsWith("name")) continue;
        const qsizetype eq = line.indexOf('=');
        if (eq < 0 || line.left(eq).trimmed() != "name") continue;
        return QString::fromUtf8(line.mid(eq + 1).trimmed());
    }
    return {};
}

QString snapAppId(QByteArrayView cgroup) {
    // A snap's apps run in "snap.NAME.APP.<uuid>.scope" (older snapd: "-<uuid>" or "-<pid>"),
    // its daemons in "snap.NAME.APP.service".
    static const QRegularExpression unit(QStringLiteral(
        R"(/snap\.([a-z0-9][a-z0-9-]*(?:_[a-z0-9]+)?)\.([A-Za-z0-9](?:-?[A-Za-z0-9])*?))"
        R"((?:[.-][0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}|-[0-9]+)?)"
        R"(\.(?:scope|service)$)"));
    const QList<QByteArray> lines = cgroup.toByteArray().split('\n');
    for (const QByteArray& line : lines) {
        const QRegularExpressionMatch m = unit.match(QString::fromUtf8(line.trimmed()));
        if (m.hasMatch()) return m.captured(1) + QLatin1Char('_') + m.captured(2);
    }
    return {};
}

}  // namespace corva::procfs
