#include "settings/views/QmlHost.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QQmlEngine>
#include <QQuickView>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>
#include <QUrl>
#include <utility>

#include "i18n/Translations.h"

// Generated with the module "Corva" (qt_add_qml_module in this folder's CMakeLists.txt).
void qml_register_types_Corva();

namespace corva {

namespace {

QQmlEngine* gEngine = nullptr;

// Where the module "Corva" (this folder's views and types) is compiled in.
constexpr auto kImportPath = "qrc:/qml";
constexpr auto kModuleUrl = "qrc:/qml/Corva/";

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
    // The module's types register themselves when their registration is linked in; this
    // reference keeps it in a program that links the library statically.
    volatile auto registration = &qml_register_types_Corva;
    Q_UNUSED(registration);
    gEngine->addImportPath(QString::fromLatin1(kImportPath));

    // The shell's translation keeper says when a swap is complete; the language events catch
    // swaps made by anything else (or by a keeper created after the engine).
    if (Translations* t = Translations::instance()) {
        QObject::connect(t, &Translations::languageChanged, gEngine, &QQmlEngine::retranslate);
    }
    new LanguageFollower(gEngine);
    return gEngine;
}

void QmlHost::shutDown() {
    delete std::exchange(gEngine, nullptr);
}

bool QmlHost::hasEngine() {
    return gEngine != nullptr;
}

QQuickView* QmlHost::createView(const QString& file, const QVariantMap& properties) {
    auto* view = new QQuickView(engine(), nullptr);
    view->setResizeMode(QQuickView::SizeViewToRootObject);
    view->setInitialProperties(properties);
    view->setSource(QUrl(QString::fromLatin1(kModuleUrl) + file));
    if (view->status() != QQuickView::Ready || !view->rootObject()) {
        for (const auto& e : view->errors()) qWarning().noquote() << e.toString();
        delete view;
        return nullptr;
    }
    return view;
}

}  // namespace corva
