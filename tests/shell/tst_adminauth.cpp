// The administrator gate against a real polkitd on a private system bus. The asking process
// runs as an ordinary user (nobody): polkit lets root do everything without asking.
#include <unistd.h>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "TestDesktop.h"

using corva::test::PolkitRig;

namespace {

QString policyFile() {
    return QStringLiteral(CORVA_SOURCE_DIR "/CorvaAgent/shell/tech.veldmark.corvane.agent.policy");
}

// The probe copied where the unprivileged user can run it.
QString probeCopy(const QTemporaryDir& dir) {
    const QString src = qEnvironmentVariable("CORVA_ADMINAUTH_PROBE");
    const QString dst = dir.filePath(QStringLiteral("probe"));
    QFile::remove(dst);
    if (!QFile::copy(src, dst)) return {};
    QFile::setPermissions(dst, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                   QFileDevice::ReadOther | QFileDevice::ExeOther |
                                   QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    return dst;
}

struct Probe {
    QProcess proc;
    bool start(const QString& program, const QProcessEnvironment& env, const QString& action) {
        proc.setProcessEnvironment(env);
        proc.setWorkingDirectory(QStringLiteral("/"));
        proc.start(QStringLiteral("setpriv"),
                   {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                    QStringLiteral("--clear-groups"), program, action});
        if (!proc.waitForStarted(5000)) return false;
        for (int i = 0; i < 100 && !proc.canReadLine(); ++i) proc.waitForReadyRead(100);
        return proc.readLine().startsWith("ready");
    }
    QByteArray ask() {
        proc.write("go\n");
        for (int i = 0; i < 200 && !proc.canReadLine(); ++i) proc.waitForReadyRead(100);
        const QByteArray answer = proc.readLine().trimmed();
        proc.waitForFinished(5000);
        return answer;
    }
};

}  // namespace

class TestAdminAuth : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        if (::geteuid() != 0) QSKIP("needs root to install the polkit action and drop to nobody");
        QVERIFY(dir_.isValid());
        QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                               QFileDevice::ExeOther);
        probe_ = probeCopy(dir_);
        QVERIFY2(!probe_.isEmpty(), "probe not copied");
        rig_ = std::make_unique<PolkitRig>(PolkitRig::Options{.actionFiles = {policyFile()}});
        QVERIFY2(rig_->ok(), qPrintable(rig_->error()));
    }
    void cleanupTestCase() { rig_.reset(); }

    void answers_data() {
        QTest::addColumn<int>("agent");  // 0 accept, 1 cancel, 2 none
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("approved") << 0 << QByteArray("granted");
        QTest::newRow("dismissed") << 1 << QByteArray("refused");
        QTest::newRow("no authentication agent") << 2 << QByteArray("refused");
    }
    void answers() {
        QFETCH(int, agent);
        QFETCH(QByteArray, expected);
        Probe p;
        QVERIFY(p.start(probe_, rig_->environment(), QStringLiteral("quit")));
        if (agent != 2) {
            QVERIFY(rig_->startAgent(p.proc.processId(), agent == 0 ? PolkitRig::Agent::Accept
                                                                    : PolkitRig::Agent::Cancel));
        } else {
            rig_->stopAgent();
        }
        QCOMPARE(p.ask(), expected);
        if (agent != 2)
            QTRY_VERIFY2(
                rig_->agentOutput().contains(QStringLiteral("tech.veldmark.corvane.agent.quit")),
                qPrintable(rig_->agentOutput()));
        rig_->stopAgent();
    }

    // Each gated purpose is its own action, and the person reads that action's reason in the
    // language of their session: polkit shows an ordinary caller only the policy's message.
    void messages_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("message");
        QTest::newRow("pause, en") << "pause"
                                   << "en_US.UTF-8"
                                   << "Pausing Corvane tracking requires authorization.";
        QTest::newRow("pause, pt") << "pause"
                                   << "pt_BR.UTF-8"
                                   << "Pausar a coleta do Corvane exige autorização.";
        QTest::newRow("quit, en") << "quit"
                                  << "en_US.UTF-8"
                                  << "Quitting Corvane requires authorization.";
        QTest::newRow("quit, pt") << "quit"
                                  << "pt_BR.UTF-8"
                                  << "Fechar o Corvane exige autorização.";
        QTest::newRow("settings, en") << "settings"
                                      << "en_GB.UTF-8"
                                      << "Opening Corvane Settings requires authorization.";
        QTest::newRow("settings, pt") << "settings"
                                      << "pt_PT.UTF-8"
                                      << "Abrir os Ajustes do Corvane exige autorização.";
    }
    void messages() {
        QFETCH(QString, action);
        QFETCH(QString, locale);
        QFETCH(QString, message);
        Probe p;
        QVERIFY(p.start(probe_, rig_->environment(), action));
        QVERIFY(rig_->startAgent(p.proc.processId(), PolkitRig::Agent::Accept, locale));
        QCOMPARE(p.ask(), QByteArray("granted"));
        const QString line = QStringLiteral("BeginAuthentication tech.veldmark.corvane.agent.") +
                             action + QStringLiteral(" '") + message + QLatin1Char('\'');
        QTRY_VERIFY2(rig_->agentOutput().contains(line), qPrintable(rig_->agentOutput()));
        rig_->stopAgent();
    }

    void noSystemBus() {
        QProcessEnvironment env = rig_->environment();
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + dir_.filePath(QStringLiteral("no-such-bus")));
        Probe p;
        QVERIFY(p.start(probe_, env, QStringLiteral("settings")));
        QCOMPARE(p.ask(), QByteArray("refused"));
    }

  private:
    QTemporaryDir dir_;
    QString probe_;
    std::unique_ptr<PolkitRig> rig_;
};

QTEST_GUILESS_MAIN(TestAdminAuth)
#include "tst_adminauth.moc"
