// Files that another process controls, as the probes meet them: a sandbox root holding a FIFO
// or a link, desktop entries that are FIFOs, devices, endless or huge files, folders that link
// back to themselves, a file system that never answers. Every read returns with nothing, and
// what is sound beside the hostile files is still found. A call that does not return is reported by
// a watchdog here, not by the test runner's time-out.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>

#include "platform/linux/AppResolver.h"
#include "platform/linux/BoundedRead.h"
#include "platform/linux/DesktopEntryIndex.h"

using namespace corva;

Q_DECLARE_METATYPE(std::optional<QByteArray>)

namespace {

void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// Runs `work` on a thread of its own and waits up to `ms`. A call that hangs is left behind
// (detached) and reported; `release` then gets a chance to unblock it (open the FIFO's other
// end), so the rest of the test binary still runs.
template <typename F>
bool finishesWithin(int ms, F work, std::function<void()> release = {}) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread([done, work]() mutable {
        work();
        done->store(true);
    }).detach();
    const bool ok = QTest::qWaitFor([&] { return done->load(); }, ms);
    if (!ok && release) release();
    return ok;
}

// The FIFO's other end, opened without waiting: lets a reader blocked in open() go.
void releaseFifo(const QString& fifo) {
    const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
}

int threadCount() {
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

}  // namespace

class TestHostileFiles : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void boundedRead_data();
    void boundedRead();
    void sandboxFilesOfAHostileProcess_data();
    void sandboxFilesOfAHostileProcess();
    void hostileDesktopEntries();
    void fileSystemThatNeverAnswers();

  private:
    QTemporaryDir tmp_;
    QString fifo_;
    QString huge_;
};

void TestHostileFiles::initTestCase() {
    QVERIFY(tmp_.isValid());
    fifo_ = tmp_.filePath(QStringLiteral("fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo_).constData(), 0600), 0);
    // Sparse: a gigabyte on paper, nothing on disk.
    huge_ = tmp_.filePath(QStringLiteral("huge"));
    QFile huge(huge_);
    QVERIFY(huge.open(QIODevice::WriteOnly));
    QVERIFY(huge.resize(qint64(1) << 30));
    huge.close();
    writeFile(tmp_.filePath(QStringLiteral("small")), "[Application]\nname=org.example.App\n");
    writeFile(tmp_.filePath(QStringLiteral("cap")), QByteArray(64, 'x'));
    writeFile(tmp_.filePath(QStringLiteral("over")), QByteArray(65, 'x'));
    writeFile(tmp_.filePath(QStringLiteral("empty")), {});
    for (const auto& [link, target] :
         {std::pair{"to-small", "small"}, {"to-fifo", "fifo"}, {"to-huge", "huge"}})
        QVERIFY(
            QFile::link(tmp_.filePath(QLatin1String(target)), tmp_.filePath(QLatin1String(link))));
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), tmp_.filePath(QStringLiteral("to-zero"))));
}

void TestHostileFiles::boundedRead_data() {
    QTest::addColumn<QString>("path");  // below the fixture, or absolute
    QTest::addColumn<bool>("follow");
    QTest::addColumn<std::optional<QByteArray>>("content");
    const std::optional<QByteArray> none;
    const QByteArray small("[Application]\nname=org.example.App\n");
    QTest::newRow("small regular file") << "small" << false << std::optional(small);
    QTest::newRow("exactly the cap") << "cap" << false << std::optional(QByteArray(64, 'x'));
    QTest::newRow("one byte over the cap") << "over" << false << none;
    QTest::newRow("empty file") << "empty" << false << std::optional(QByteArray());
    QTest::newRow("missing") << "absent" << false << none;
    QTest::newRow("FIFO") << "fifo" << true << none;
    QTest::newRow("directory") << "." << true << none;
    QTest::newRow("huge sparse file") << "huge" << true << none;
    QTest::newRow("link refused") << "to-small" << false << none;
    QTest::newRow("link followed") << "to-small" << true << std::optional(small);
    QTest::newRow("link to a FIFO") << "to-fifo" << true << none;
    QTest::newRow("link to a huge file") << "to-huge" << true << none;
    QTest::newRow("link to an endless device") << "to-zero" << true << none;
    QTest::newRow("device") << "/dev/zero" << true << none;
    // /proc reports size 0 for files that go on and on: the cap still ends the read.
    QTest::newRow("endless file of size 0") << "/proc/self/pagemap" << true << none;
}

void TestHostileFiles::boundedRead() {
    QFETCH(QString, path);
    QFETCH(bool, follow);
    QFETCH(std::optional<QByteArray>, content);
    if (!path.startsWith(QLatin1Char('/'))) path = tmp_.filePath(path);
    auto got = std::make_shared<std::optional<QByteArray>>();
    QVERIFY2(finishesWithin(
                 10000,
                 [got, path, follow] {
                     *got = BoundedRead::read(
                         path, 64,
                         follow ? BoundedRead::Links::Follow : BoundedRead::Links::Refuse);
                 },
                 [this] { releaseFifo(fifo_); }),
             "the read did not return");
    QCOMPARE(*got, content);
}

void TestHostileFiles::sandboxFilesOfAHostileProcess_data() {
    QTest::addColumn<QString>("flatpakInfo");  // what /proc/PID/root/.flatpak-info is
    QTest::addColumn<QString>("cgroup");       // what /proc/PID/cgroup is
    QTest::addColumn<QString>("bundleID");
    QTest::newRow("FIFO as .flatpak-info") << "fifo"
                                           << ""
                                           << "Hostile";
    QTest::newRow("link as .flatpak-info") << "link"
                                           << ""
                                           << "Hostile";
    QTest::newRow("huge .flatpak-info") << "huge"
                                        << ""
                                        << "Hostile";
    QTest::newRow("FIFO as cgroup") << ""
                                    << "fifo"
                                    << "Hostile";
    QTest::newRow("huge cgroup") << ""
                                 << "huge"
                                 << "Hostile";
    QTest::newRow("sound .flatpak-info, FIFO as cgroup") << "small"
                                                         << "fifo"
                                                         << "org.example.App";
}

// The resolver reads the sandbox files of the window's process: a FIFO there used to hold the
// agent's main thread in open() for good.
void TestHostileFiles::sandboxFilesOfAHostileProcess() {
    QFETCH(QString, flatpakInfo);
    QFETCH(QString, cgroup);
    QFETCH(QString, bundleID);
    QTemporaryDir proc;
    const QString pidDir = proc.filePath(QStringLiteral("4242"));
    QVERIFY(QDir().mkpath(pidDir + QStringLiteral("/root")));
    QStringList fifos;
    auto place = [&](const QString& kind, const QString& where) {
        const QByteArray native = QFile::encodeName(where);
        if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
            fifos << where;
        } else if (kind == QLatin1String("link")) {
            QVERIFY(QFile::link(tmp_.filePath(QStringLiteral("small")), where));
        } else if (kind == QLatin1String("huge")) {
            QFile f(where);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(qint64(1) << 30));
        } else if (kind == QLatin1String("small")) {
            writeFile(where, "[Application]\nname=org.example.App\n");
        }
    };
    place(flatpakInfo, pidDir + QStringLiteral("/root/.flatpak-info"));
    place(cgroup, pidDir + QStringLiteral("/cgroup"));

    auto app = std::make_shared<AppResolver::App>();
    QVERIFY2(finishesWithin(
                 10000,
                 [app, root = proc.path()] {
                     DesktopEntryIndex apps(QStringList{QStringLiteral("/nonexistent")});
                     AppResolver resolver(apps, QStringLiteral("C"));
                     resolver.setProcRoot(root);
                     AppHints hints;
                     hints.wmInstance = QStringLiteral("hostile");
                     hints.wmClass = QStringLiteral("Hostile");
                     hints.pid = 4242;
                     *app = resolver.resolve(hints);
                 },
                 [fifos] {
                     for (const QString& f : fifos) releaseFifo(f);
                 }),
             "resolving the hostile window did not return");
    QCOMPARE(app->bundleID, bundleID);
}

void TestHostileFiles::hostileDesktopEntries() {
    QTemporaryDir data;
    const QString apps = data.filePath(QStringLiteral("applications"));
    const QByteArray entry = "[Desktop Entry]\nType=Application\nName=";
    writeFile(apps + QStringLiteral("/good.desktop"), entry + "Good\n");
    writeFile(apps + QStringLiteral("/vendor/nested.desktop"), entry + "Nested\n");
    QCOMPARE(::mkfifo(QFile::encodeName(apps + QStringLiteral("/fifo.desktop")).constData(), 0600),
             0);
    QVERIFY(QFile::link(fifo_, apps + QStringLiteral("/to-fifo.desktop")));
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), apps + QStringLiteral("/zero.desktop")));
    QVERIFY(QFile::link(huge_, apps + QStringLiteral("/huge.desktop")));
    QVERIFY(QFile::link(QStringLiteral("/proc/self/pagemap"),
                        apps + QStringLiteral("/endless.desktop")));
    // Two links back to the folder itself: a walk that follows them never ends.
    QVERIFY(QFile::link(QStringLiteral("."), apps + QStringLiteral("/loop-a")));
    QVERIFY(QFile::link(QStringLiteral("."), apps + QStringLiteral("/loop-b")));
    QVERIFY(QFile::link(QStringLiteral("/"), apps + QStringLiteral("/everything")));
    // A sound entry reached through a link is still an entry.
    writeFile(data.filePath(QStringLiteral("elsewhere/linked.desktop")), entry + "Linked\n");
    QVERIFY(QFile::link(data.filePath(QStringLiteral("elsewhere/linked.desktop")),
                        apps + QStringLiteral("/linked.desktop")));

    auto found = std::make_shared<QStringList>();
    QVERIFY2(finishesWithin(
                 20000,
                 [found, dir = data.path()] {
                     DesktopEntryIndex index(QStringList{dir});
                     for (const char* id : {"good", "vendor-nested", "linked", "fifo", "to-fifo",
                                            "zero", "huge", "endless", "loop-a-good"})
                         if (index.byId(QLatin1String(id))) *found << QLatin1String(id);
                 },
                 [this, apps] {
                     releaseFifo(apps + QStringLiteral("/fifo.desktop"));
                     releaseFifo(fifo_);
                 }),
             "indexing the hostile folder did not return");
    QCOMPARE(*found, (QStringList{"good", "vendor-nested", "linked"}));
}

// A FUSE mount whose device nobody reads holds open() in the kernel, non-blocking or not. The
// timed read gives up on it; however many such reads are tried, no more than a bounded number
// of threads wait there, and once the file system goes away they end and reads work again.
void TestHostileFiles::fileSystemThatNeverAnswers() {
    // A mount namespace of this thread's own (the reading threads it starts share it), so the
    // mount never shows outside this test.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        QSKIP("no mount namespace of its own (needs root)");
    const int device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (device < 0) QSKIP("no /dev/fuse");
    const QString never = tmp_.filePath(QStringLiteral("never"));
    writeFile(never, {});
    const QByteArray options = QStringLiteral("fd=%1,rootmode=100000,user_id=%2,group_id=%3")
                                   .arg(device)
                                   .arg(::getuid())
                                   .arg(::getgid())
                                   .toLatin1();
    if (::mount("never", QFile::encodeName(never).constData(), "fuse", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
        ::close(device);
        QSKIP("the kernel refused a FUSE mount");
    }
    // However the test ends, the file system goes away with it: left mounted, the fixture's
    // own removal would wait on it for good.
    int held = device;
    const auto release = [&held, never] {
        if (held >= 0) ::close(held);
        held = -1;
        ::umount2(QFile::encodeName(never).constData(), MNT_DETACH);
    };
    const auto guard = qScopeGuard(release);

    const int before = threadCount();
    const QString small = tmp_.filePath(QStringLiteral("small"));
    const std::optional<QByteArray> smallContent("[Application]\nname=org.example.App\n");
    // One read left waiting: sound files beside it are still read, one after another.
    QCOMPARE(BoundedRead::readWithin(never, 64, std::chrono::milliseconds(50)),
             std::optional<QByteArray>());
    for (int i = 0; i < 200; ++i)
        QCOMPARE(BoundedRead::readWithin(small, 64, std::chrono::milliseconds(1000)), smallContent);
    for (int i = 0; i < BoundedRead::kMaxUnfinished + 2; ++i)
        QCOMPARE(BoundedRead::readWithin(never, 64, std::chrono::milliseconds(50)),
                 std::optional<QByteArray>());
    QTRY_COMPARE(threadCount(), before + BoundedRead::kMaxUnfinished);
    // While they wait, a sound file gets no answer either: nothing more is started.
    QCOMPARE(BoundedRead::readWithin(small, 64, std::chrono::milliseconds(1000)),
             std::optional<QByteArray>());

    release();  // the file system is gone: what waited on it ends with an error
    QTRY_COMPARE(threadCount(), before);
    QCOMPARE(BoundedRead::readWithin(small, 64, std::chrono::milliseconds(1000)), smallContent);
}

QTEST_GUILESS_MAIN(TestHostileFiles)
#include "tst_hostilefiles.moc"
