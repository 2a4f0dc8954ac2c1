// The data folder and the database files hold every window title and the API key: the folder
// ends up 0700 when it is this user's, another user's folder is not used at all, and
// corva.sqlite with its -wal, -shm and -journal files is 0600 however it came to exist.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

#include "StderrCapture.h"
#include "model/AppModel.h"
#include "storage/DataDirectory.h"
#include "storage/Store.h"

using namespace corva;

namespace {

// Permission bits of a path, or -1 when it does not exist.
int mode(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

void touch(const QString& path, int bits) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT, 0600);
    QVERIFY(fd >= 0);
    ::close(fd);
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(bits)), 0);
}

// A database with rows written the way an older agent left it: WAL mode under umask 022, the
// connection left open so that -wal and -shm stay beside it.
sqlite3* olderAgentDatabase(const QString& file) {
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(file).constData(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; CREATE TABLE IF NOT EXISTS t(x); INSERT INTO t "
                 "VALUES(1);",
                 nullptr, nullptr, nullptr);
    return db;
}

SessionRow row() {
    SessionRow r;
    r.startTS = r.endTS = 1700000000;
    r.bundleID = r.appName = r.windowTitle = QStringLiteral("x");
    r.samples = 1;
    return r;
}

using corva::test::StderrCapture;

}  // namespace

class TestDataFolder : public QObject {
    Q_OBJECT
  private slots:
    void init() {
        tmp_.reset(new QTemporaryDir);
        QVERIFY(tmp_->isValid());
        dir_ = tmp_->filePath(QStringLiteral("data/CorvaAgent"));
        // The usual umask: left to itself, SQLite would create every file 0644.
        ::umask(022);
    }

    void folderMode_data() {
        QTest::addColumn<int>("before");  // -1: absent
        QTest::addColumn<bool>("throughTheModel");
        for (bool model : {false, true}) {
            const char* who = model ? "model" : "store";
            QTest::addRow("absent, %s", who) << -1 << model;
            QTest::addRow("0777, %s", who) << 0777 << model;
            QTest::addRow("0755, %s", who) << 0755 << model;
            QTest::addRow("0711, %s", who) << 0711 << model;
            QTest::addRow("0700, %s", who) << 0700 << model;
        }
    }
    void folderMode() {
        QFETCH(int, before);
        QFETCH(bool, throughTheModel);
        if (before >= 0) {
            QVERIFY(QDir().mkpath(dir_));
            QCOMPARE(::chmod(QFile::encodeName(dir_).constData(), mode_t(before)), 0);
        }
        if (throughTheModel) {
            AppModel model(dir_);
            QCOMPARE(mode(dir_), 0700);
        } else {
            Store store(dir_);
            QCOMPARE(store.path(), dir_ + QStringLiteral("/corva.sqlite"));
            QCOMPARE(mode(dir_), 0700);
        }
        QCOMPARE(DataDirectory::ensureExists(dir_), DataDirectory::Folder::Ours);
    }

    void databaseFileModes_data() {
        QTest::addColumn<QString>("start");
        QTest::newRow("fresh folder") << "fresh";
        QTest::newRow("older agent's 0644 files") << "older";
        QTest::newRow("leftover 0666 rollback journal") << "journal";
        QTest::newRow("damaged database set aside") << "damaged";
    }
    void databaseFileModes() {
        QFETCH(QString, start);
        QVERIFY(QDir().mkpath(dir_));
        const QString db = dir_ + QStringLiteral("/corva.sqlite");
        sqlite3* older = nullptr;
        if (start == QLatin1String("older")) {
            older = olderAgentDatabase(db);
            for (const char* suffix : {"", "-wal", "-shm"})
                QCOMPARE(mode(db + QLatin1String(suffix)), 0644);
        } else if (start == QLatin1String("journal")) {
            touch(db, 0644);
            touch(db + QStringLiteral("-journal"), 0666);
        } else if (start == QLatin1String("damaged")) {
            QFile f(db);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("this is not a database at all, and it is long enough to tell");
            f.close();
            QCOMPARE(::chmod(QFile::encodeName(db).constData(), 0644), 0);
        }
        {
            StderrCapture err(tmp_->filePath(QStringLiteral("stderr")));
            Store store(dir_);
            QVERIFY(store.openSession(row()) > 0);
            QCOMPARE(store.pendingCount(), 1);
            // While the agent runs, the log and the shared memory exist: both private.
            QCOMPARE(mode(db), 0600);
            QCOMPARE(mode(db + QStringLiteral("-wal")), 0600);
            QCOMPARE(mode(db + QStringLiteral("-shm")), 0600);
            const int journal = mode(db + QStringLiteral("-journal"));
            QVERIFY2(journal == -1 || journal == 0600, qPrintable(QString::number(journal, 8)));
        }
        sqlite3_close(older);
    }

    // A FIFO in the database's place used to hold the start up for good; it is set aside like
    // a damaged file and a fresh database takes its place.
    void fifoInPlaceOfTheDatabase() {
        QVERIFY(QDir().mkpath(dir_));
        const QString db = dir_ + QStringLiteral("/corva.sqlite");
        QCOMPARE(::mkfifo(QFile::encodeName(db).constData(), 0644), 0);
        auto id = std::make_shared<std::atomic<qint64>>(0);
        std::thread([id, dir = dir_] {
            Store store(dir);
            id->store(store.openSession(row()));
        }).detach();
        const bool returned = QTest::qWaitFor([&] { return id->load() != 0; }, 10000);
        if (!returned) {
            // Lets the blocked open go, so that the rest of the binary still runs.
            const int fd = ::open(QFile::encodeName(db).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
        QVERIFY2(returned, "opening the store did not return");
        QVERIFY(id->load() > 0);  // above any id the unreadable file might have handed out
        QCOMPARE(mode(db), 0600);
        const QStringList aside =
            QDir(dir_).entryList({QStringLiteral("corva.sqlite.damaged-*")}, QDir::System);
        QCOMPARE(aside.size(), 1);
        struct stat st {};
        QCOMPARE(
            ::lstat(QFile::encodeName(dir_ + QLatin1Char('/') + aside.front()).constData(), &st),
            0);
        QVERIFY(S_ISFIFO(st.st_mode));
    }

    // Another user's folder: nothing in it is read, written or changed, the store keeps the
    // sessions in memory, and one line says so.
    void foreignFolderIsNotUsed() {
        if (::geteuid() != 0) QSKIP("needs root to give the folder to another user");
        QVERIFY(QDir().mkpath(dir_));
        const QString config = dir_ + QStringLiteral("/config.json");
        {
            QFile f(config);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QJsonDocument(QJsonObject{{"paused", true},
                                              {"server_url", "http://planted.example"},
                                              {"api_key", "planted"}})
                        .toJson());
        }
        const QString db = dir_ + QStringLiteral("/corva.sqlite");
        sqlite3_close(olderAgentDatabase(db));
        const uid_t nobody = 65534;
        for (const QString& p : QDir(dir_).entryList(QDir::Files))
            QCOMPARE(
                ::chown(QFile::encodeName(dir_ + QLatin1Char('/') + p).constData(), nobody, nobody),
                0);
        QCOMPARE(::chown(QFile::encodeName(dir_).constData(), nobody, nobody), 0);
        QCOMPARE(::chmod(QFile::encodeName(dir_).constData(), 0777), 0);
        const QByteArray configBefore = [&] {
            QFile f(config);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        const QStringList filesBefore = QDir(dir_).entryList(QDir::Files, QDir::Name);

        StderrCapture err(tmp_->filePath(QStringLiteral("stderr")));
        {
            AppModel model(dir_);
            model.load();
            QVERIFY(!model.paused());
            QVERIFY(!model.configured());
            model.setPaused(true);  // would save
            QVERIFY(model.paused());

            Store store(dir_);
            QCOMPARE(store.path(), QStringLiteral(":memory:"));
            QCOMPARE(store.openSession(row()), 1);
            QCOMPARE(store.pendingCount(), 1);
        }
        const QStringList lines = err.lines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.front().startsWith(QStringLiteral("CorvaAgent: a pasta de dados ") + dir_ +
                                          QStringLiteral(" pertence a outro usuário (uid 65534)")),
                 qPrintable(lines.front()));
        QCOMPARE(mode(dir_), 0777);
        QCOMPARE(QDir(dir_).entryList(QDir::Files, QDir::Name), filesBefore);
        QFile f(config);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), configBefore);
    }

  private:
    std::unique_ptr<QTemporaryDir> tmp_;
    QString dir_;
};

QTEST_GUILESS_MAIN(TestDataFolder)
#include "tst_datafolder.moc"
