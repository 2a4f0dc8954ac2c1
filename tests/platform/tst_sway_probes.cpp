// The sway backend against a real headless sway (one per binary) with our own Wayland test
// windows: identifier, name, title and pid of the window in front, a switch between two
// windows, a window closed, sway going away and coming back; and against a hostile peer on
// a socket of the test's own: huge messages are dropped, garbage ends the connection.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>

#include "TestCompositor.h"
#include "platform/linux/AppResolver.h"
#include "platform/linux/DesktopEntryIndex.h"
#include "platform/linux/SwayIpcStream.h"
#include "platform/linux/SwayWindowSource.h"

using namespace corva;
using corva::test::TestCompositor;

namespace {

ActiveWindow::Info infoOf(SwayWindowSource& s) {
    return s.current().value_or(ActiveWindow::Info{});
}

// A listening socket that plays sway's part with whatever bytes a test gives it.
class FakeSway {
  public:
    explicit FakeSway(const QString& path) : path_(path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray p = path.toLocal8Bit();
        std::memcpy(addr.sun_path, p.constData(), size_t(p.size()));
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 4);
    }
    ~FakeSway() {
        if (peer_ >= 0) ::close(peer_);
        ::close(fd_);
        QFile::remove(path_);
    }
    // Waits (serving the event loop) for the source to connect; drains what it sent.
    bool accept() {
        if (peer_ >= 0) ::close(peer_);
        peer_ = -1;
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            fd_set set;
            FD_ZERO(&set);
            FD_SET(fd_, &set);
            timeval tv{0, 20000};
            if (::select(fd_ + 1, &set, nullptr, nullptr, &tv) == 1) {
                peer_ = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                char buf[4096];
                QThread::msleep(50);
                (void)::recv(peer_, buf, sizeof buf, MSG_DONTWAIT);
                return peer_ >= 0;
            }
        }
        return false;
    }
    bool write(const QByteArray& bytes) {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(peer_, bytes.constData() + done, size_t(bytes.size() - done),
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                done += n;
                continue;
            }
            if (errno != EAGAIN) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }
    int peer() const { return peer_; }
    bool peerClosed() {
        char c;
        return ::recv(peer_, &c, 1, MSG_DONTWAIT) == 0;
    }

  private:
    QString path_;
    int fd_ = -1;
    int peer_ = -1;
};

QByteArray tree(const QString& appId, const QString& title, int pid) {
    const QJsonObject view{{"id", 7},         {"type", "con"}, {"focused", true},
                           {"app_id", appId}, {"name", title}, {"pid", pid}};
    const QJsonObject ws{{"id", 3}, {"type", "workspace"}, {"nodes", QJsonArray{view}}};
    const QJsonObject root{{"id", 1}, {"type", "root"}, {"nodes", QJsonArray{ws}}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// A source connected to a fake sway; start() has the fake send its tree: "start" in front,
// pid 4242.
struct FakeSwayRig {
    explicit FakeSwayRig(AppResolver& apps) : source(dir.filePath("sway.sock"), apps) {}
    bool start() {
        return fake.accept() &&
               fake.write(SwayIpcStream::frame(4, tree("org.corva.Fake", "start", 4242)));
    }
    QTemporaryDir dir;
    FakeSway fake{dir.filePath("sway.sock")};
    SwayWindowSource source;
};

// A window event as sway sends it: the change, then the container, which has a "focus" list
// of its own like every node sway describes. `script` is one event: "t ID TITLE" a title,
// "f ID TITLE" focus, "c ID" close, "s ID" focus on a split (no application), "x" garbage.
QByteArray scriptedEvent(const QString& script) {
    const QStringList w = script.split(u' ');
    if (w[0] == QLatin1String("x")) return SwayIpcStream::frame(0x80000003u, "{\"change\": \"ti");
    const int id = w.value(1).toInt();
    const QString title = w.mid(2).join(u' ');
    const char* change = w[0] == QLatin1String("t")   ? "title"
                         : w[0] == QLatin1String("c") ? "close"
                                                      : "focus";
    QJsonObject c{{"id", id}, {"type", "con"}, {"focus", QJsonArray{}}, {"name", title}};
    if (w[0] != QLatin1String("s")) {
        c["app_id"] = QStringLiteral("org.corva.W%1").arg(id);
        c["pid"] = 4000 + id;
    }
    return SwayIpcStream::frame(0x80000003u,
                                QJsonDocument(QJsonObject{{"change", change}, {"container", c}})
                                    .toJson(QJsonDocument::Compact));
}

}  // namespace

class TestSwayProbes : public QObject {
    Q_OBJECT

    std::unique_ptr<TestCompositor> sway_;
    QTemporaryDir data_;
    std::unique_ptr<DesktopEntryIndex> index_;
    std::unique_ptr<AppResolver> apps_;

    int focus(qint64 pid) {
        return sway_->run("swaymsg", {QStringLiteral("[pid=%1] focus").arg(pid)});
    }

  private slots:
    void initTestCase() {
        sway_ = std::make_unique<TestCompositor>();
        QVERIFY2(sway_->ok(), qPrintable(sway_->error()));
        QDir().mkpath(data_.filePath("applications"));
        QFile entry(data_.filePath("applications/org.corva.Editor.desktop"));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write(
            "[Desktop Entry]\nType=Application\nName=Corva Editor\n"
            "Name[pt_BR]=Editor Corva\nExec=true\n");
        entry.close();
        index_ = std::make_unique<DesktopEntryIndex>(QStringList{data_.path()});
        apps_ = std::make_unique<AppResolver>(*index_, QStringLiteral("pt_BR.UTF-8"));
    }
    void cleanupTestCase() { sway_.reset(); }

    void windowInFront_data() {
        QTest::addColumn<QString>("appId");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("bundleID");
        QTest::addColumn<QString>("appName");
        QTest::newRow("installed application") << "org.corva.Editor"
                                               << "notes.txt — Editor"
                                               << "org.corva.Editor"
                                               << "Editor Corva";
        QTest::newRow("no desktop entry") << "org.corva.Plain"
                                          << "plain"
                                          << "org.corva.Plain"
                                          << "org.corva.Plain";
        QTest::newRow("non-ASCII title") << "org.corva.Plain"
                                         << "Relatório — ação ✓"
                                         << "org.corva.Plain"
                                         << "org.corva.Plain";
    }
    void windowInFront() {
        QFETCH(QString, appId);
        QFETCH(QString, title);
        QFETCH(QString, bundleID);
        QFETCH(QString, appName);
        SwayWindowSource source(sway_->swaySocket(), *apps_);
        QTRY_VERIFY(source.isTrusted());
        QCOMPARE(source.backendName(), QStringLiteral("sway"));
        const qint64 pid = sway_->openWindow(appId, title);
        QVERIFY(pid > 0);
        QTRY_COMPARE(infoOf(source).pid, qint32(pid));
        const ActiveWindow::Info info = infoOf(source);
        QCOMPARE(info.bundleID, bundleID);
        QCOMPARE(info.appName, appName);
        QCOMPARE(info.windowTitle, title);

        // A source that connects now learns the same from the tree.
        SwayWindowSource late(sway_->swaySocket(), *apps_);
        QTRY_VERIFY(late.isTrusted());
        QCOMPARE(infoOf(late).pid, qint32(pid));
        QCOMPARE(infoOf(late).windowTitle, title);
        sway_->closeWindow(pid);
    }

    void titleSwitchAndClose() {
        SwayWindowSource source(sway_->swaySocket(), *apps_);
        QSignalSpy changed(&source, &SwayWindowSource::changed);
        QTRY_VERIFY(source.isTrusted());
        const qint64 a = sway_->openWindow("org.corva.A", "a: first");
        const qint64 b = sway_->openWindow("org.corva.B", "b: first");
        QVERIFY(a > 0 && b > 0);
        QTRY_COMPARE(infoOf(source).pid, qint32(b));

        QVERIFY(sway_->setWindowTitle(b, "b: second"));
        QTRY_COMPARE(infoOf(source).windowTitle, QStringLiteral("b: second"));
        // A title change of a window behind does not touch the one in front.
        QVERIFY(sway_->setWindowTitle(a, "a: second"));

        QCOMPARE(focus(a), 0);
        QTRY_COMPARE(infoOf(source).pid, qint32(a));
        QCOMPARE(infoOf(source).bundleID, QStringLiteral("org.corva.A"));
        QCOMPARE(infoOf(source).windowTitle, QStringLiteral("a: second"));
        QVERIFY(changed.count() >= 3);

        // The window in front closes: sway focuses the other one.
        sway_->closeWindow(a);
        QTRY_COMPARE(infoOf(source).pid, qint32(b));
        // The last one closes: an empty workspace, nothing in front, access still there.
        sway_->closeWindow(b);
        QTRY_VERIFY(!source.current().has_value());
        QVERIFY(source.isTrusted());
    }

    // Events wait in the socket until a reading asks for them: a window that retitles itself
    // all the time does not wake the agent for each change, and the reading still has the
    // newest title.
    void eventsWaitForTheReading() {
        SwayWindowSource source(sway_->swaySocket(), *apps_);
        QTRY_VERIFY(source.isTrusted());
        const qint64 a = sway_->openWindow("org.corva.A", "step 0");
        QVERIFY(a > 0);
        QTRY_COMPARE(infoOf(source).windowTitle, QStringLiteral("step 0"));
        QSignalSpy changed(&source, &SwayWindowSource::changed);
        for (int i = 1; i <= 50; ++i)
            QVERIFY(sway_->setWindowTitle(a, QStringLiteral("step %1").arg(i)));
        QTest::qWait(500);  // the event loop runs, nothing reads
        QCOMPARE(changed.count(), 0);
        QTRY_COMPARE(infoOf(source).windowTitle, QStringLiteral("step 50"));
        QVERIFY(changed.count() > 0);
        sway_->closeWindow(a);
    }

    // Many events in one reading: the window in front is what taking them one by one gives,
    // and the reading says so once.
    void manyEventsInOneReading_data() {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("title");  // of the window in front after them; none: "-"
        QTest::addColumn<int>("pid");
        QStringList flood;
        for (int i = 1; i <= 200; ++i) flood << QStringLiteral("t 7 step %1").arg(i);
        QTest::newRow("a flood of the window in front") << flood << "step 200" << 4007;
        QTest::newRow("a flood, another window in front, its title, a late one of the first")
            << (QStringList(flood.mid(0, 50)) << "f 8 b 0"
                                              << "t 8 b 1"
                                              << "t 7 a late")
            << "b 1" << 4008;
        QTest::newRow("back to the first window, then its titles")
            << QStringList{"f 8 b 0", "t 7 behind", "f 7 a 0", "t 8 b 1", "t 7 a 1", "t 7 a 2"}
            << "a 2" << 4007;
        QTest::newRow("a window behind retitles itself")
            << QStringList{"t 9 one", "t 9 two", "t 9 three"} << "start" << 4242;
        QTest::newRow("the window in front closes, a title of it after")
            << QStringList{"t 7 one", "c 7", "t 7 late"} << "-" << 0;
        QTest::newRow("a window closes behind") << QStringList{"t 7 one", "c 9"} << "one" << 4007;
        QTest::newRow("titles with the words in them")
            << QStringList{"t 7 \"focus\"", "t 7 focus", "t 7 close"} << "close" << 4007;
        QTest::newRow("garbage after the newest title")
            << QStringList{"t 7 good", "x"} << "good" << 4007;
        QTest::newRow("focus on a split, then a title of the old window")
            << QStringList{"s 5", "t 7 late"} << "-" << 0;
    }
    void manyEventsInOneReading() {
        QFETCH(QStringList, events);
        QFETCH(QString, title);
        QFETCH(int, pid);
        FakeSwayRig rig(*apps_);
        QVERIFY(rig.start());
        FakeSway& fake = rig.fake;
        SwayWindowSource& source = rig.source;
        QTRY_VERIFY(source.isTrusted());
        QByteArray all;
        for (const QString& e : events) all += scriptedEvent(e);
        QVERIFY(fake.write(all));
        QSignalSpy changed(&source, &SwayWindowSource::changed);
        const std::optional<ActiveWindow::Info> front = source.current();
        if (title == QLatin1String("-")) {
            QVERIFY(!front.has_value());
        } else {
            QVERIFY(front.has_value());
            QCOMPARE(front->windowTitle, title);
            QCOMPARE(front->pid, pid);
        }
        QVERIFY(changed.count() <= 1);
        QVERIFY(source.isTrusted());
    }

    // An X11 client under XWayland has no app_id: its WM_CLASS names it.
    void xwaylandWindow() {
        SwayWindowSource source(sway_->swaySocket(), *apps_);
        QTRY_VERIFY(source.isTrusted());
        QCOMPARE(sway_->run("swaymsg", {"exec", "xterm -T 'legacy window'"}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(infoOf(source).windowTitle, QStringLiteral("legacy window"),
                                  10000);
        const ActiveWindow::Info info = infoOf(source);
        QCOMPARE(info.bundleID, QStringLiteral("XTerm"));
        QCOMPARE(info.appName, QStringLiteral("XTerm"));
        QVERIFY(info.pid > 0);
        QVERIFY(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(info.pid))
                    .endsWith(QLatin1String("xterm")));
        QCOMPARE(sway_->run("swaymsg", {QStringLiteral("[pid=%1] kill").arg(info.pid)}), 0);
        QTRY_VERIFY(!source.current().has_value());
    }

    void emptyWorkspace() {
        SwayWindowSource source(sway_->swaySocket(), *apps_);
        const qint64 a = sway_->openWindow("org.corva.A", "on one");
        QTRY_COMPARE(infoOf(source).pid, qint32(a));
        QCOMPARE(sway_->run("swaymsg", {"workspace", "9"}), 0);
        QTRY_VERIFY(!source.current().has_value());
        QCOMPARE(sway_->run("swaymsg", {"workspace", "1"}), 0);
        QTRY_COMPARE(infoOf(source).pid, qint32(a));
        sway_->closeWindow(a);
    }

    // Last among the live cases: sway restarts.
    void swayGoesAwayAndComesBack() {
        SwayWindowSource source(sway_->swaySocket(), *apps_);
        const qint64 a = sway_->openWindow("org.corva.A", "before");
        QTRY_COMPARE(infoOf(source).pid, qint32(a));
        sway_->killCompositor();
        QTRY_VERIFY(!source.isTrusted());
        QVERIFY(!source.current().has_value());
        QVERIFY2(sway_->restartCompositor(), qPrintable(sway_->error()));
        QTRY_VERIFY_WITH_TIMEOUT(source.isTrusted(), 5000);
        const qint64 b = sway_->openWindow("org.corva.B", "after");
        QVERIFY(b > 0);
        QTRY_COMPARE(infoOf(source).pid, qint32(b));
        QCOMPARE(infoOf(source).windowTitle, QStringLiteral("after"));
        sway_->closeWindow(b);
    }

    void noSocket() {
        SwayWindowSource none(QString(), *apps_);
        SwayWindowSource missing(QStringLiteral("/nonexistent/sway.sock"), *apps_);
        QTest::qWait(50);
        QVERIFY(!none.isTrusted() && !missing.isTrusted());
        QVERIFY(!none.current() && !missing.current());
    }

    void hostilePeer() {
        QTemporaryDir dir;
        const QString path = dir.filePath("sway.sock");
        FakeSway fake(path);
        SwayWindowSource source(path, *apps_);
        QVERIFY(fake.accept());

        // A reply far over the cap is skipped unread; the stream stays in step.
        QByteArray huge(int(SwayIpcStream::kMaxPayload) + 1, '[');
        QVERIFY(fake.write(SwayIpcStream::frame(4, huge)));
        QVERIFY(fake.write(SwayIpcStream::frame(4, tree("org.corva.Fake", "fake title", 4242))));
        QTRY_VERIFY(source.isTrusted());
        QCOMPARE(infoOf(source).windowTitle, QStringLiteral("fake title"));
        QCOMPARE(infoOf(source).pid, 4242);

        // Not JSON, not an object, a tree without anything focused: nothing breaks.
        QVERIFY(fake.write(SwayIpcStream::frame(0x80000003u, "{not json")));
        QVERIFY(fake.write(SwayIpcStream::frame(0x80000003u, "[1,2]")));
        QVERIFY(fake.write(SwayIpcStream::frame(
            0x80000003u, R"({"change":"title","container":{"id":7,"type":"con","pid":-5,)"
                         R"("app_id":{"x":1},"name":12}})")));
        QVERIFY(fake.write(SwayIpcStream::frame(
            0x80000003u, R"({"change":"title","container":{"id":7,"type":"con","pid":4242,)"
                         R"("app_id":"org.corva.Fake","name":"after garbage"}})")));
        QTRY_COMPARE(infoOf(source).windowTitle, QStringLiteral("after garbage"));
        QCOMPARE(infoOf(source).pid, 4242);
        QVERIFY(source.isTrusted());

        // sway says it shuts down, with another event behind in the same read: access is gone
        // until a sway answers again.
        QVERIFY(fake.write(SwayIpcStream::frame(0x80000006u, R"({"change":"exit"})") +
                           SwayIpcStream::frame(0x80000003u, R"({"change":"focus"})")));
        QTRY_VERIFY(!source.isTrusted());
        QVERIFY(fake.accept());
        QVERIFY(fake.write(SwayIpcStream::frame(4, tree("org.corva.Fake", "back", 4244))));
        QTRY_COMPARE(infoOf(source).windowTitle, QStringLiteral("back"));

        // Bytes that are no frame at all: the connection is dropped, access is gone, and the
        // source connects again.
        QVERIFY(fake.write(QByteArray(64, 'x')));
        QTRY_VERIFY(!source.isTrusted());
        QVERIFY(!source.current());
        QVERIFY(fake.accept());
        QVERIFY(fake.write(SwayIpcStream::frame(4, tree("org.corva.Fake", "again", 4243))));
        QTRY_COMPARE(infoOf(source).windowTitle, QStringLiteral("again"));
    }

    // A peer that never stops sending: each reading takes a bounded share and returns, so that
    // the agent's event loop goes on; what was sent is still read in order.
    void endlessPeer() {
        FakeSwayRig rig(*apps_);
        QVERIFY(rig.start());
        FakeSway& fake = rig.fake;
        SwayWindowSource& source = rig.source;
        QTRY_VERIFY(source.isTrusted());

        // Titles that alternate, so that every event handled is a change.
        const auto event = [](const char* title) {
            const QJsonObject c{{"id", 7},
                                {"type", "con"},
                                {"pid", 4242},
                                {"app_id", "org.corva.Fake"},
                                {"name", title}};
            return SwayIpcStream::frame(
                0x80000003u, QJsonDocument(QJsonObject{{"change", "title"}, {"container", c}})
                                 .toJson(QJsonDocument::Compact));
        };
        const QByteArray pair = event("tick") + event("tock");
        QByteArray burst;
        for (int i = 0; i < 500; ++i) burst += pair;
        const QByteArray last = event("the last one");
        std::atomic<bool> stop{false}, done{false};
        std::thread writer([&, fd = fake.peer()] {
            const auto sendAll = [fd](const QByteArray& b) {
                for (qsizetype at = 0; at < b.size();) {
                    const ssize_t n =
                        ::send(fd, b.constData() + at, size_t(b.size() - at), MSG_NOSIGNAL);
                    if (n <= 0) return false;
                    at += n;
                }
                return true;
            };
            while (!stop && sendAll(burst)) {
            }
            sendAll(last);
            done = true;
        });
        QSignalSpy changed(&source, &SwayWindowSource::changed);
        // The budget, and at most one read past it.
        const qsizetype most = (SwayWindowSource::kDrainBudget + 65536) / (pair.size() / 2) + 2;
        for (int i = 0; i < 20; ++i) {
            changed.clear();
            QCOMPARE(infoOf(source).pid, 4242);
            QVERIFY2(changed.count() <= most, qPrintable(QString::number(changed.count())));
        }
        stop = true;
        while (!done) (void)source.current();
        writer.join();
        QTRY_COMPARE(infoOf(source).windowTitle, QStringLiteral("the last one"));
        QVERIFY(source.isTrusted());
    }

    void stream_data() {
        QTest::addColumn<QByteArrayList>("chunks");
        QTest::addColumn<QStringList>("messages");  // "type:payload"
        QTest::addColumn<bool>("broken");
        QTest::addColumn<int>("dropped");
        const QByteArray a = SwayIpcStream::frame(4, "{}");
        const QByteArray b = SwayIpcStream::frame(0x80000003u, R"({"change":"focus"})");
        const QByteArray big = SwayIpcStream::frame(4, QByteArray(40, 'z'));
        QTest::newRow("two in one read")
            << QByteArrayList{a + b} << QStringList{"4:{}", "2147483651:{\"change\":\"focus\"}"}
            << false << 0;
        QTest::newRow("byte by byte") <<
            [&] {
                QByteArrayList out;
                for (char c : a) out << QByteArray(1, c);
                return out;
            }() << QStringList{"4:{}"} << false
                                      << 0;
        QTest::newRow("header split")
            << QByteArrayList{a.left(9), a.mid(9)} << QStringList{"4:{}"} << false << 0;
        QTest::newRow("empty payload")
            << QByteArrayList{SwayIpcStream::frame(2, {})} << QStringList{"2:"} << false << 0;
        QTest::newRow("over the cap, whole")
            << QByteArrayList{big + a} << QStringList{"4:{}"} << false << 1;
        QTest::newRow("over the cap, in pieces")
            << QByteArrayList{big.left(20), big.mid(20, 10), big.mid(30) + a.left(3), a.mid(3)}
            << QStringList{"4:{}"} << false << 1;
        QTest::newRow("bad magic")
            << QByteArrayList{"i3-ipX" + a.mid(6) + a} << QStringList{} << true << 0;
        QTest::newRow("good, then garbage")
            << QByteArrayList{a + QByteArray(20, '\0') + a} << QStringList{"4:{}"} << true << 0;
    }
    void stream() {
        QFETCH(QByteArrayList, chunks);
        QFETCH(QStringList, messages);
        QFETCH(bool, broken);
        QFETCH(int, dropped);
        SwayIpcStream s(32);
        QStringList got;
        for (const QByteArray& c : chunks) {
            s.feed(c.constData(), c.size());
            while (auto m = s.next())
                got << QString::number(m->type) + ':' + QString::fromUtf8(m->payload);
        }
        QCOMPARE(got, messages);
        QCOMPARE(s.broken(), broken);
        QCOMPARE(s.dropped(), dropped);
    }
};

QTEST_GUILESS_MAIN(TestSwayProbes)
#include "tst_sway_probes.moc"
