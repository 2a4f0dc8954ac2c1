#pragma once

#include <QObject>

class QSocketNotifier;

namespace corva {

// SIGTERM, SIGINT and SIGHUP turned into a signal on the main thread. The handler only writes the
// signal number into a pipe; a QSocketNotifier reads it in the event loop. One per process.
class TerminationSignals : public QObject {
    Q_OBJECT
  public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    bool ok() const { return notifier_ != nullptr; }

  signals:
    void requested(int signalNumber);

  private:
    void drain();

    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace corva
