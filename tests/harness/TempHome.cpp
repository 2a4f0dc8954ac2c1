#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <utility>

namespace corva::test {

namespace {
constexpr std::array<const char*, 5> kNames{"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME",
                                            "XDG_CACHE_HOME", "XDG_STATE_HOME"};
}

TempHome::TempHome(bool setHere) : setHere_(setHere) {
    const std::array<QString, 5> values{home(), dataHome(), configHome(), cacheHome(), stateHome()};
    for (const QString& folder : values) QDir().mkpath(folder);
    if (!setHere_) return;
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        saved_[i].name = kNames[i];
        if (qEnvironmentVariableIsSet(kNames[i])) saved_[i].value = qgetenv(kNames[i]);
        qputenv(kNames[i], QFile::encodeName(values[i]));
    }
}

TempHome::~TempHome() {
    if (!setHere_) return;
    for (const Saved& s : saved_) {
        if (s.value)
            qputenv(s.name, *s.value);
        else
            qunsetenv(s.name);
    }
}

QProcessEnvironment TempHome::apply(QProcessEnvironment env) const {
    const std::array<QString, 5> values{home(), dataHome(), configHome(), cacheHome(), stateHome()};
    for (std::size_t i = 0; i < kNames.size(); ++i)
        env.insert(QString::fromLatin1(kNames[i]), values[i]);
    return env;
}

}  // namespace corva::test
