#pragma once

#include <QObject>

class QTimer;

namespace corva {

class TrayHostDetector;

// Waits for a tray host. Qt settles for StatusNotifierItem or XEmbed once, at its first tray
// icon, and never looks again; so the icon waits for a host rather than being stuck with the
// wrong kind. Hosts that restart later are picked up by Qt itself.
class TrayWait : public QObject {
    Q_OBJECT
  public:
    explicit TrayWait(TrayHostDetector& host, QObject* parent = nullptr);

    // True when a host is there now; the caller then deletes this (later: it may be asking from
    // one of its signals). Otherwise starts looking: after 2 s, then ever less often (up to
    // once a minute), and shortly after a host announces itself, it emits mayBeHosted() for
    // the caller to ask again.
    bool hosted();

  signals:
    void mayBeHosted();

  private:
    TrayHostDetector& host_;
    QTimer* poll_ = nullptr;
    QTimer* settle_ = nullptr;
    QObject* watch_ = nullptr;
};

}  // namespace corva
