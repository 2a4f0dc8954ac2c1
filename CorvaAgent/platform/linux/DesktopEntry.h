#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace corva {

// The few keys of a freedesktop desktop entry that name an application. Our own parser:
// QSettings reads these files wrongly (it treats ';' and '\' its own way and mangles
// localised keys).
struct DesktopEntry {
    QString id;                              // desktop-file id, e.g. "org.gnome.Terminal"
    QString startupWMClass;                  // StartupWMClass, empty when absent
    QString name;                            // Name
    QHash<QString, QString> localizedNames;  // Name[xx], Name[xx_YY], Name[xx@mod], ...

    // The [Desktop Entry] group of `text`; no value when it has none, no Name, is not of
    // Type=Application, or is marked Hidden=true (a deleted entry).
    static std::optional<DesktopEntry> parse(QByteArrayView text, const QString& id);

    // Name for a locale such as "pt_BR" or "pt_BR.UTF-8@euro", by the freedesktop matching
    // order: lang_COUNTRY@MODIFIER, lang_COUNTRY, lang@MODIFIER, lang, then the plain Name.
    QString localizedName(const QString& locale) const;
    // The Name[...] keys localizedName() looks at for `locale`, in that order.
    static QStringList nameKeys(const QString& locale);
    // LC_ALL, LC_MESSAGES, LANG, whichever is set first; "C" when none is.
    static QString environmentLocale();
};

}  // namespace corva
