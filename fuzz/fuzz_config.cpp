// Hostile config.json: any bytes in the file must load into a usable model, and what the model
// then saves must load back to the same settings (a save never turns good values into others).
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

#include "model/AppModel.h"

namespace {

struct Settings {
    QString serverURL, apiKey, language;
    bool paused, launchAtLogin, hasPasscode;
    std::optional<corva::Passcode> passcode;
    bool operator==(const Settings&) const = default;
};

Settings read(const corva::AppModel& m) {
    return {m.serverURL(),     m.apiKey(),      m.language(), m.paused(),
            m.launchAtLogin(), m.hasPasscode(), m.passcode()};
}

QTemporaryDir& home() {
    static QTemporaryDir dir;
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Keep every write of the model inside a private folder, never the real home.
    qputenv("HOME", home().path().toUtf8());
    qputenv("XDG_DATA_HOME", (home().path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home().path() + "/config").toUtf8());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString dir = home().path() + QStringLiteral("/data/CorvaAgent");
    QDir().mkpath(dir);
    {
        QFile f(dir + QStringLiteral("/config.json"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    corva::AppModel first(dir);
    first.load();
    const Settings loaded = read(first);
    first.save();

    corva::AppModel second(dir);
    second.load();
    if (!(read(second) == loaded)) std::abort();
    return 0;
}
