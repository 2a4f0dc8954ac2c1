#include "settings/QmlHost.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickView>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>
#include <QUrl>

#include "settings/CorvaShape.h"
#include "settings/Theme.h"

namespace corva {

namespace {

QQmlEngine* gEngine = nullptr;
QPointer<QObject> gLanguageSource;

void connectLanguageSource() {
    // By name: the source is the shell's translation keeper, which this module does not link.
    if (gEngine && gLanguageSource)
        QObject::connect(gLanguageSource, SIGNAL(languageChanged()), gEngine, SLOT(retranslate()),
                         Qt::UniqueConnection);
}

// Follows the application's own language events; several arrive for one swap, so they are
// folded into one retranslate() on the next pass of the event loop.
class LanguageFollower : public QObject {
  public:
    explicit LanguageFollower(QQmlEngine* engine) : QObject(engine), engine_(engine) {
        QCoreApplication::instance()->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LanguageChange && watched == QCoreApplication::instance() &&
            !pending_) {
            pending_ = true;
            QTimer::singleShot(0, this, [this] {
                pending_ = false;
                engine_->retranslate();
            });
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QQmlEngine* engine_;
    bool pending_ = false;
};

}  // namespace

QQmlEngine* QmlHost::engine() {
    if (gEngine) return gEngine;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);

    // Lives until the process ends: views are created and dropped on it all the time, and
    // tearing it down after the application object is gone would be worse than keeping it.
    gEngine = new QQmlEngine;
    QQmlEngine::setObjectOwnership(&Theme::instance(), QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(&CorvaShape::instance(), QQmlEngine::CppOwnership);
    qmlRegisterSingletonInstance("Corva", 1, 0, "Theme", &Theme::instance());
    qmlRegisterSingletonInstance("Corva", 1, 0, "CorvaShape", &CorvaShape::instance());

    // The shell's translation keeper says when a swap is complete; the language events catch
    // swaps made by anything else (or by a keeper created after the engine).
    connectLanguageSource();
    new LanguageFollower(gEngine);
    return gEngine;
}

void QmlHost::followLanguage(QObject* source) {
    gLanguageSource = source;
    connectLanguageSource();
}

bool QmlHost::hasEngine() {
    return gEngine != nullptr;
}

QQuickView* QmlHost::createView(const QString& file, const QVariantMap& properties) {
    auto* view = new QQuickView(engine(), nullptr);
    view->setResizeMode(QQuickView::SizeViewToRootObject);
    view->setInitialProperties(properties);
    view->setSource(QUrl(QStringLiteral("qrc:/qml/") + file));
    if (view->status() != QQuickView::Ready || !view->rootObject()) {
        for (const auto& e : view->errors()) qWarning().noquote() << e.toString();
        delete view;
        return nullptr;
    }
    return view;
}

}  // namespace corva
