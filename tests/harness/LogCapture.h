#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace corva::test {

// Collects log lines so tests can read them back.
class LogCapture {
  public:
    LogCapture() {
        lines().clear();
        previous_ = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    static QStringList& lines() {
        static QStringList l;
        return l;
    }
    static QStringList matching(const QString& prefix) {
        QStringList out;
        for (const QString& l : lines()) {
            if (l.startsWith(prefix)) out.append(l);
        }
        return out;
    }

  private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message) {
        lines().append(message);
    }
    QtMessageHandler previous_ = nullptr;
};

}  // namespace corva::test
