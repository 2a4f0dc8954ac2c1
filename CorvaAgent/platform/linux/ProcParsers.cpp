#include "platform/linux/ProcParsers.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <cstring>

namespace corva::procfs {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One decimal field at `pos` (white space before it skipped); no value for anything else or an
// overflow. Moves `pos` past the field.
std::optional<quint64> decimalField(QByteArrayView text, qsizetype& pos) {
    const qsizetype n = text.size();
    while (pos < n && isSpace(text[pos])) ++pos;
    if (pos == n) return std::nullopt;
    quint64 value = 0;
    bool digits = false;
    for (; pos < n && !isSpace(text[pos]); ++pos) {
        const char c = text[pos];
        if (c < '0' || c > '9') return std::nullopt;
        const quint64 d = quint64(c - '0');
        if (value > (~quint64(0) - d) / 10) return std::nullopt;
        value = value * 10 + d;
        digits = true;
    }
    if (!digits) return std::nullopt;
    return value;
}

// Skips one field of any content; false when there is none.
bool skipField(QByteArrayView text, qsizetype& pos) {
    const qsizetype n = text.size();
    while (pos < n && isSpace(text[pos])) ++pos;
    if (pos == n) return false;
    while (pos < n && !isSpace(text[pos])) ++pos;
    return true;
}

}  // namespace

// Runs every tick: it walks the text in place and allocates nothing.
std::optional<quint64> cpuTicksFromStat(QByteArrayView stat) {
    if (stat.isEmpty()) return std::nullopt;
    // The name ends at the last ')': it may hold parentheses and spaces itself. memrchr, not
    // lastIndexOf, whose general search took some 1,700 instructions, nearly a tenth of a tick.
    const void* end = ::memrchr(stat.data(), ')', size_t(stat.size()));
    if (!end) return std::nullopt;
    const qsizetype close = static_cast<const char*>(end) - stat.data();
    // After ") " come field 3 (state) onwards; utime and stime are fields 14 and 15.
    qsizetype pos = close + 1;
    for (int field = 3; field < 14; ++field)
        if (!skipField(stat, pos)) return std::nullopt;
    const auto utime = decimalField(stat, pos);
    if (!utime) return std::nullopt;
    const auto stime = decimalField(stat, pos);
    if (!stime) return std::nullopt;
    return *utime + *stime;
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
        // Most processes are no snap's: the pattern (and the regex engine's pages) only for
        // lines that can match.
        if (!line.contains("/snap.")) continue;
        const QRegularExpressionMatch m = unit.match(QString::fromUtf8(line.trimmed()));
        if (m.hasMatch()) return m.captured(1) + QLatin1Char('_') + m.captured(2);
    }
    return {};
}

}  // namespace corva::procfs
