#pragma once

#include <QObject>
#include <QString>

#include "shell/AdminAction.h"

namespace corva {

class AdminCheck;
class AppModel;

// The one check behind pausing, quitting and opening the settings: the organisation's
// passcode, or a local administrator when the organisation has set none.
class AuthorizationGate : public QObject {
    Q_OBJECT
  public:
    AuthorizationGate(AppModel& model, AdminCheck& admin, QObject* parent = nullptr);

    // True when the person at the computer proved authority; `reason` says what for (the
    // passcode prompt shows it), `action` is the administrator action, whose own message says
    // the same. Runs a local event loop while it asks.
    bool ask(const QString& reason, AdminAction action);

  private:
    AppModel& model_;
    AdminCheck& admin_;
};

}  // namespace corva
