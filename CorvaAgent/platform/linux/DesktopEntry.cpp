#include "platform/linux/DesktopEntry.h"

#include <QList>

namespace corva {

namespace {

// Value escapes of the desktop-entry format.
QString unescape(const QByteArray& raw) {
    QByteArray out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c != '\\' || i + 1 == raw.size()) {
            out += c;
            continue;
        }
        switch (raw[++i]) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                out += '\\';
                out += raw[i];
                break;
        }
    }
    return QString::fromUtf8(out);
}

}  // namespace

std::optional<DesktopEntry> DesktopEntry::parse(QByteArrayView text, const QString& id) {
    DesktopEntry e;
    e.id = id;
    bool inGroup = false, seenGroup = false, hidden = false;
    QString type;
    const QList<QByteArray> lines = text.toByteArray().split('\n');
    for (QByteArray line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        if (line.startsWith('[')) {
            // Only the first [Desktop Entry] counts; actions and other groups follow it.
            if (inGroup) break;
            inGroup = line == "[Desktop Entry]";
            seenGroup = seenGroup || inGroup;
            continue;
        }
        if (!inGroup) continue;
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0) continue;
        const QByteArray key = line.left(eq).trimmed();
        const QString value = unescape(line.mid(eq + 1).trimmed());
        if (key == "Name")
            e.name = value;
        else if (key.startsWith("Name[") && key.endsWith(']'))
            e.localizedNames.insert(QString::fromUtf8(key.mid(5, key.size() - 6)), value);
        else if (key == "StartupWMClass")
            e.startupWMClass = value;
        else if (key == "Type")
            type = value;
        else if (key == "Hidden")
            hidden = value == QLatin1String("true");
    }
    if (!seenGroup || e.name.isEmpty() || hidden || type != QLatin1String("Application"))
        return std::nullopt;
    return e;
}

QStringList DesktopEntry::nameKeys(const QString& locale) {
    // Split "lang_COUNTRY.ENCODING@MODIFIER"; the encoding plays no part in matching.
    QString rest = locale;
    QString modifier;
    if (const qsizetype at = rest.indexOf(QLatin1Char('@')); at >= 0) {
        modifier = rest.mid(at + 1);
        rest.truncate(at);
    }
    if (const qsizetype dot = rest.indexOf(QLatin1Char('.')); dot >= 0) rest.truncate(dot);
    QString lang = rest, country;
    if (const qsizetype us = rest.indexOf(QLatin1Char('_')); us >= 0) {
        lang = rest.left(us);
        country = rest.mid(us + 1);
    }
    QStringList keys;
    if (!country.isEmpty() && !modifier.isEmpty())
        keys << lang + QLatin1Char('_') + country + QLatin1Char('@') + modifier;
    if (!country.isEmpty()) keys << lang + QLatin1Char('_') + country;
    if (!modifier.isEmpty()) keys << lang + QLatin1Char('@') + modifier;
    keys << lang;
    return keys;
}

QString DesktopEntry::localizedName(const QString& locale) const {
    for (const QString& k : nameKeys(locale)) {
        const auto it = localizedNames.constFind(k);
        if (it != localizedNames.constEnd() && !it->isEmpty()) return *it;
    }
    return name;
}

QString DesktopEntry::environmentLocale() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString v = qEnvironmentVariable(var);
        if (!v.isEmpty()) return v;
    }
    return QStringLiteral("C");
}

}  // namespace corva
