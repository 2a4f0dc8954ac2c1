#pragma once

#include <QtQml/qqmlregistration.h>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

namespace corva {

class AppModel;

// What the QML views may ask of the rest of the agent beyond reading and writing the model's
// properties. One per window; it holds the model by reference, like the controllers.
// In QML it is the views' `actions`, made by their controller and never by a view.
class SettingsBridge : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Each window's controller gives its views their SettingsBridge.")
    Q_PROPERTY(QString versaoCompleta READ versaoCompleta CONSTANT)
    Q_PROPERTY(QString hardwareUID READ hardwareUID CONSTANT)
    Q_PROPERTY(QString signupURL READ signupURL CONSTANT)

  public:
    explicit SettingsBridge(AppModel& model, QObject* parent = nullptr);

    QString versaoCompleta() const;
    QString hardwareUID() const;
    QString signupURL() const;

    // The server a sign-in goes to: the stored one, else the built-in default.
    Q_INVOKABLE QString signInServer() const;
    // Starts loginAndEnroll; its completion arrives as signInDone(). On success the settings
    // are unlocked first, so the view can simply follow the model.
    Q_INVOKABLE void signIn(const QString& email, const QString& password);

    Q_INVOKABLE void refreshIdentity();  // queued
    // Queued: disconnecting lowers settingsUnlocked, which destroys the tab whose button asked.
    Q_INVOKABLE void disconnect();

    Q_INVOKABLE bool openSignUp() const;
    Q_INVOKABLE bool openWindowAccessHelp() const;

    // Whether the computer starts the agent for every user (the model's start at login says
    // so); while it does the start-at-login switch is not offered. A test can point the check
    // at a file of its own.
    Q_INVOKABLE bool systemWideMarkerExists() const;
    static QString systemMarkerPath();
    static void setSystemMarkerPath(const QString& path);

  signals:
    // `message` is a string, or null when the failure came without one.
    void signInDone(bool ok, const QVariant& message);

  private:
    AppModel& model_;
    mutable QString hardwareUID_;
};

}  // namespace corva
