#include "capture/Classifier.h"

#include <QString>
#include <array>

namespace corva {

namespace {

using namespace Qt::StringLiterals;

// Plain prefixes, tested in this order; a prefix need not end at a dot.
constexpr std::array<QLatin1StringView, 17> kWorkPrefixes = {
    "com.adobe.lightroomclassic"_L1,
    "com.adobe.lightroom"_L1,
    "com.adobe.photoshop"_L1,
    "com.adobe.bridge"_L1,
    "com.adobe.illustrator"_L1,
    "com.adobe.indesign"_L1,
    "com.adobe.aftereffects"_L1,
    "com.adobe.camera-raw"_L1,
    "com.phaseone.captureone"_L1,
    "com.captureone"_L1,
    "com.camerabits.photomechanic"_L1,
    "com.skylum"_L1,
    "com.pixelmatorteam"_L1,
    "com.pixellu.smartalbums"_L1,
    "com.pixellu"_L1,
    "com.fundy"_L1,
    "tech.veldmark.dupliqa"_L1,
};
constexpr std::array<QLatin1StringView, 7> kBrowserPrefixes = {
    "com.apple.safari"_L1,        "com.google.chrome"_L1,          "org.mozilla.firefox"_L1,
    "com.microsoft.edgemac"_L1,   "company.thebrowser.browser"_L1, "com.brave.browser"_L1,
    "com.operasoftware.opera"_L1,
};
constexpr std::array<QLatin1StringView, 6> kCommunicationPrefixes = {
    "com.apple.mail"_L1,        "com.tinyspeck.slackmacgap"_L1, "com.microsoft.teams"_L1,
    "net.whatsapp.whatsapp"_L1, "com.apple.messages"_L1,        "ru.keepcoder.telegram"_L1,
};

// Linux identifiers of the same products and of their direct Linux counterparts, asked only
// when the lists above say "other". An identifier matches an entry when it equals the entry
// or continues it with "-" or "." (a channel or version of the same program, such as
// google-chrome-beta or gimp-2.10), so that "opera" does not also catch "operator".
// Identifiers are lower-cased first, so a WM_CLASS such as "Firefox" matches too.
//
// | entry                                  | category      | what it is                        |
// |----------------------------------------|---------------|-----------------------------------|
// | gimp                                   | work          | GIMP (Debian's WM_CLASS gimp-2.10)|
// | org.gimp.gimp                          | work          | GIMP, Flatpak                     |
// | krita, org.kde.krita                   | work          | Krita                             |
// | darktable, org.darktable.darktable     | work          | darktable (raw development)       |
// | rawtherapee,                           | work          | RawTherapee (raw development)     |
// |   com.rawtherapee.rawtherapee          |               |                                   |
// | digikam, org.kde.digikam               | work          | digiKam (photo management)        |
// | inkscape, org.inkscape.inkscape        | work          | Inkscape (vector drawing)         |
// | scribus, net.scribus.scribus           | work          | Scribus (page layout)             |
// | firefox                                | browser       | Firefox (firefox-esr, -nightly)   |
// | google-chrome                          | browser       | Chrome (-beta, -unstable)         |
// | chromium, chromium-browser,            | browser       | Chromium, distribution + Flatpak  |
// |   org.chromium.chromium                |               |                                   |
// | brave-browser                          | browser       | Brave (-beta, -nightly)           |
// | microsoft-edge, com.microsoft.edge     | browser       | Edge (-beta, -dev), Flatpak       |
// | opera, com.opera.opera                 | browser       | Opera (-beta, -developer)         |
// | epiphany, org.gnome.epiphany           | browser       | GNOME Web                         |
// | thunderbird, org.mozilla.thunderbird,  | communication | Thunderbird                       |
// |   net.thunderbird.thunderbird          |               |                                   |
// | evolution, org.gnome.evolution         | communication | Evolution (mail)                  |
// | geary, org.gnome.geary                 | communication | Geary (mail)                      |
// | slack, com.slack.slack                 | communication | Slack                             |
// | teams, teams-for-linux,                | communication | Teams and its Linux client        |
// |   com.github.ismaelmartinez.teams_for_linux |          |                                   |
// | telegram-desktop, telegramdesktop,     | communication | Telegram (package, WM_CLASS,      |
// |   org.telegram.desktop                 |               |   Flatpak)                        |
struct LinuxEntry {
    QLatin1StringView id;
    AppCategory category;
};
constexpr LinuxEntry kLinuxEntries[] = {
    {"gimp"_L1, AppCategory::work},
    {"org.gimp.gimp"_L1, AppCategory::work},
    {"krita"_L1, AppCategory::work},
    {"org.kde.krita"_L1, AppCategory::work},
    {"darktable"_L1, AppCategory::work},
    {"org.darktable.darktable"_L1, AppCategory::work},
    {"rawtherapee"_L1, AppCategory::work},
    {"com.rawtherapee.rawtherapee"_L1, AppCategory::work},
    {"digikam"_L1, AppCategory::work},
    {"org.kde.digikam"_L1, AppCategory::work},
    {"inkscape"_L1, AppCategory::work},
    {"org.inkscape.inkscape"_L1, AppCategory::work},
    {"scribus"_L1, AppCategory::work},
    {"net.scribus.scribus"_L1, AppCategory::work},
    {"firefox"_L1, AppCategory::browser},
    {"google-chrome"_L1, AppCategory::browser},
    {"chromium"_L1, AppCategory::browser},
    {"chromium-browser"_L1, AppCategory::browser},
    {"org.chromium.chromium"_L1, AppCategory::browser},
    {"brave-browser"_L1, AppCategory::browser},
    {"microsoft-edge"_L1, AppCategory::browser},
    {"com.microsoft.edge"_L1, AppCategory::browser},
    {"opera"_L1, AppCategory::browser},
    {"com.opera.opera"_L1, AppCategory::browser},
    {"epiphany"_L1, AppCategory::browser},
    {"org.gnome.epiphany"_L1, AppCategory::browser},
    {"thunderbird"_L1, AppCategory::communication},
    {"org.mozilla.thunderbird"_L1, AppCategory::communication},
    {"net.thunderbird.thunderbird"_L1, AppCategory::communication},
    {"evolution"_L1, AppCategory::communication},
    {"org.gnome.evolution"_L1, AppCategory::communication},
    {"geary"_L1, AppCategory::communication},
    {"org.gnome.geary"_L1, AppCategory::communication},
    {"slack"_L1, AppCategory::communication},
    {"com.slack.slack"_L1, AppCategory::communication},
    {"teams"_L1, AppCategory::communication},
    {"teams-for-linux"_L1, AppCategory::communication},
    {"com.github.ismaelmartinez.teams_for_linux"_L1, AppCategory::communication},
    {"telegram-desktop"_L1, AppCategory::communication},
    {"telegramdesktop"_L1, AppCategory::communication},
    {"org.telegram.desktop"_L1, AppCategory::communication},
};

template <size_t N>
bool hasPrefix(const QString& id, const std::array<QLatin1StringView, N>& prefixes) {
    for (QLatin1StringView p : prefixes) {
        if (id.startsWith(p)) return true;
    }
    return false;
}

bool matchesEntry(const QString& id, QLatin1StringView entry) {
    if (!id.startsWith(entry)) return false;
    if (id.size() == entry.size()) return true;
    const QChar next = id.at(entry.size());
    return next == u'-' || next == u'.';
}

}  // namespace

AppCategory Classifier::category(QStringView bundleID) const {
    const QString id = bundleID.toString().toLower();
    if (hasPrefix(id, kWorkPrefixes)) return AppCategory::work;
    if (hasPrefix(id, kBrowserPrefixes)) return AppCategory::browser;
    if (hasPrefix(id, kCommunicationPrefixes)) return AppCategory::communication;
    for (const auto& e : kLinuxEntries) {
        if (matchesEntry(id, e.id)) return e.category;
    }
    return AppCategory::other;
}

ActivityState Classifier::state(bool screenLocked, double idleSeconds, double cpuPercent,
                                AppCategory category) const {
    if (screenLocked) return ActivityState::locked;
    if (idleSeconds >= absentAfterSeconds) {
        // A NaN reading fails the comparison and so never counts as rendering.
        if (cpuPercent >= renderingCPUPercent && category == AppCategory::work)
            return ActivityState::rendering;
        return ActivityState::idle;
    }
    switch (category) {
        case AppCategory::work:
            return ActivityState::working;
        case AppCategory::communication:
            return ActivityState::communication;
        case AppCategory::browser:
        case AppCategory::other:
            return ActivityState::offtask;
    }
    return ActivityState::offtask;
}

}  // namespace corva
