#include "shell/LogHandler.h"

#include <unistd.h>
#include <QByteArray>
#include <QString>
#include <cstdio>
#include <cstdlib>

namespace corva::LogHandler {

void handle(QtMsgType type, const QMessageLogContext&, const QString& message) {
    QByteArray line = message.toUtf8();
    // One message, one line: embedded line breaks would forge further log lines.
    line.replace('\n', ' ').replace('\r', ' ');
    line.append('\n');
    // One write, so that lines from several threads do not interleave.
    const char* p = line.constData();
    qsizetype left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, p, size_t(left));
        if (n <= 0) break;
        p += n;
        left -= n;
    }
    if (type == QtFatalMsg) std::abort();
}

void install() {
    qInstallMessageHandler(handle);
}

}  // namespace corva::LogHandler
