// What the agent does with signals besides the quit gate's, and with exit() from inside a
// library. Each case runs in a child process of its own, so that what ends it is what it
// reports.
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <QtTest>
#include <csignal>

#include "shell/ExitFlush.h"
#include "shell/StraySignals.h"
#include "shell/TerminationSignals.h"

namespace {

// Forks, runs `child` there (which should end by _exit or a signal) and returns the status.
template <typename F>
int inChild(F child) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // As the agent starts: every signal at its default (Qt Test has crash handlers of its
        // own).
        for (int s = 1; s <= SIGRTMAX; ++s)
            if (s != SIGKILL && s != SIGSTOP) ::signal(s, SIG_DFL);
        child();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// A real fault, raised by the kernel: a store into a page that allows nothing.
void touchForbiddenPage() {
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

}  // namespace

class TestStraySignals : public QObject {
    Q_OBJECT
  private slots:
    void sentSignalsDoNothing_data() {
        QTest::addColumn<int>("signo");
        for (int s : {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGVTALRM, SIGPROF, SIGIO,
                      SIGPWR, SIGXCPU, SIGXFSZ, SIGSTKFLT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP,
                      SIGSYS, SIGABRT})
            QTest::newRow(sigabbrev_np(s)) << s;
        QTest::newRow("RTMIN") << int(SIGRTMIN);
        QTest::newRow("RTMAX") << int(SIGRTMAX);
    }
    void sentSignalsDoNothing() {
        QFETCH(int, signo);
        const int status = inChild([signo] {
            corva::StraySignals::install();
            ::kill(::getpid(), signo);
            ::_exit(7);
        });
        QVERIFY2(WIFEXITED(status),
                 qPrintable(QStringLiteral("ended by signal %1")
                                .arg(WIFSIGNALED(status) ? WTERMSIG(status) : 0)));
        QCOMPARE(WEXITSTATUS(status), 7);
    }

    // A real fault is still fatal, with its own signal, and abort() still aborts.
    void realFaultsStillEndTheProcess() {
        const int segv = inChild([] {
            corva::StraySignals::install();
            touchForbiddenPage();
        });
        QVERIFY(WIFSIGNALED(segv));
        QCOMPARE(WTERMSIG(segv), SIGSEGV);
        const int abrt = inChild([] {
            corva::StraySignals::install();
            std::abort();
        });
        QVERIFY(WIFSIGNALED(abrt));
        QCOMPARE(WTERMSIG(abrt), SIGABRT);
    }

    // A sanitizer's fault handler is still the one a real fault reaches; a sent SIGSEGV is not.
    void earlierFaultHandlerKeepsRealFaults() {
        const int status = inChild([] {
            struct sigaction sa {};
            sa.sa_handler = [](int) { ::_exit(9); };
            sigemptyset(&sa.sa_mask);
            ::sigaction(SIGSEGV, &sa, nullptr);
            corva::StraySignals::install();
            ::kill(::getpid(), SIGSEGV);
            touchForbiddenPage();
        });
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 9);
    }

    // Handlers, not SIG_IGN: a program the agent starts (a browser) gets the defaults back.
    void programsStartedLaterKeepTheDefaults() {
        const int status = inChild([] {
            corva::StraySignals::install();
            ::execl("/bin/sh", "sh", "-c", "kill -USR1 $$; exit 3", static_cast<char*>(nullptr));
        });
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(WTERMSIG(status), SIGUSR1);
    }

    // SIGHUP is a quit request, like SIGTERM.
    void hangUpIsARequest() {
        corva::TerminationSignals signals_;
        QVERIFY(signals_.ok());
        QSignalSpy spy(&signals_, &corva::TerminationSignals::requested);
        ::raise(SIGHUP);
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.last().at(0).toInt(), SIGHUP);
    }

    // exit() from a library runs the flush once; a normal end does not run it.
    void exitRunsTheFlushOnce_data() {
        QTest::addColumn<bool>("viaExit");
        QTest::newRow("exit(1) from inside") << true;
        QTest::newRow("normal end") << false;
    }
    void exitRunsTheFlushOnce() {
        QFETCH(bool, viaExit);
        int fds[2];
        QCOMPARE(::pipe(fds), 0);
        const int status = inChild([&] {
            ::close(fds[0]);
            {
                corva::ExitFlush flush([&] { (void)!::write(fds[1], "f", 1); });
                if (viaExit) std::exit(1);
            }
            std::exit(0);
        });
        ::close(fds[1]);
        char buf[8];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        ::close(fds[0]);
        QCOMPARE(int(n), viaExit ? 1 : 0);
        // Ended as it asked, and (in the sanitizer build) with nothing of the flush left over.
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), viaExit ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(TestStraySignals)
#include "tst_straysignals.moc"
