#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <array>
#include <optional>

namespace corva::test {

// A private home in a temporary folder: HOME and the XDG data, config, cache and state folders
// inside it, made empty. Set for this process while the object lives (the previous values come
// back after it), or given to a child process through apply(). The agent's own folder is
// agentDir(), under the data folder, as on a real desktop.
class TempHome {
  public:
    // `setHere`: whether this process's environment points at it now.
    explicit TempHome(bool setHere = true);
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }
    QString home() const { return path() + QStringLiteral("/home"); }
    QString dataHome() const { return path() + QStringLiteral("/data"); }
    QString configHome() const { return path() + QStringLiteral("/config"); }
    QString cacheHome() const { return path() + QStringLiteral("/cache"); }
    QString stateHome() const { return path() + QStringLiteral("/state"); }
    QString agentDir() const { return dataHome() + QStringLiteral("/CorvaAgent"); }
    // The same folder under the name the model's constructor takes.
    QString configDir() const { return agentDir(); }
    QString dbPath() const { return agentDir() + QStringLiteral("/corva.sqlite"); }
    QString configPath() const { return agentDir() + QStringLiteral("/config.json"); }

    // `env` with this home's variables.
    QProcessEnvironment apply(QProcessEnvironment env) const;

  private:
    struct Saved {
        const char* name;
        std::optional<QByteArray> value;
    };
    QTemporaryDir dir_;
    bool setHere_;
    std::array<Saved, 5> saved_{};
};

}  // namespace corva::test
