// SIGTERM and SIGINT reach the event loop as one request each, and only there.
#include <QtTest>
#include <csignal>

#include "shell/LogHandler.h"
#include "shell/TerminationSignals.h"

class TestTerminationSignals : public QObject {
    Q_OBJECT
  private slots:
    void signalsBecomeRequests() {
        corva::TerminationSignals signals_;
        QVERIFY(signals_.ok());
        QSignalSpy spy(&signals_, &corva::TerminationSignals::requested);

        ::raise(SIGTERM);
        // Nothing happens inside the handler: the request comes from the event loop.
        QCOMPARE(spy.count(), 0);
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.last().at(0).toInt(), SIGTERM);

        ::raise(SIGINT);
        QTRY_COMPARE(spy.count(), 2);
        QCOMPARE(spy.last().at(0).toInt(), SIGINT);

        // A burst before the loop runs makes one request.
        ::raise(SIGTERM);
        ::raise(SIGTERM);
        ::raise(SIGTERM);
        QTRY_COMPARE(spy.count(), 3);
        QTest::qWait(50);
        QCOMPARE(spy.count(), 3);
    }

    void secondInstanceStaysInert() {
        corva::TerminationSignals first;
        corva::TerminationSignals second;
        QVERIFY(first.ok());
        QVERIFY(!second.ok());
    }

    void logLinesAreOneLineEach() {
        int fds[2];
        QVERIFY(::pipe(fds) == 0);
        const int saved = ::dup(STDERR_FILENO);
        ::dup2(fds[1], STDERR_FILENO);
        corva::LogHandler::handle(QtWarningMsg, QMessageLogContext(),
                                  QStringLiteral("CorvaAgent: a %s %n\nforged line"));
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        ::close(fds[1]);
        char buf[256] = {};
        const ssize_t n = ::read(fds[0], buf, sizeof buf - 1);
        ::close(fds[0]);
        QCOMPARE(QByteArray(buf, int(n)), QByteArray("CorvaAgent: a %s %n forged line\n"));
    }
};

QTEST_GUILESS_MAIN(TestTerminationSignals)
#include "tst_terminationsignals.moc"
