// The views module's side of ViewHost, over the one QML engine of QmlHost.
#include <QQuickItem>
#include <QQuickView>

#include "settings/QmlHost.h"
#include "settings/ViewHost.h"

namespace corva {

namespace {

class QmlViewHost final : public ViewHost {
  public:
    QWindow* createView(const QString& file, const QVariantMap& properties) override {
        return QmlHost::createView(file, properties);
    }
    void setColor(QWindow* view, const QColor& color) override {
        static_cast<QQuickWindow*>(view)->setColor(color);
    }
    void fixToContent(QWindow* window) override {
        auto* view = static_cast<QQuickView*>(window);
        QQuickItem* root = view->rootObject();
        if (!root) return;
        // Not resizable: the content decides the size. The limits move first so that the
        // window manager lets the window follow a content that grows (a longer language).
        const auto fix = [view, root] {
            const QSize size(qRound(root->width()), qRound(root->height()));
            view->setMinimumSize(size);
            view->setMaximumSize(size);
            view->resize(size);
        };
        fix();
        QObject::connect(root, &QQuickItem::heightChanged, view, fix);
    }
    void setRootProperty(QWindow* view, const char* name, const QVariant& value) override {
        if (QQuickItem* root = static_cast<QQuickView*>(view)->rootObject())
            root->setProperty(name, value);
    }
    bool hasEngine() const override { return QmlHost::hasEngine(); }
    void followLanguage(QObject* source) override { QmlHost::followLanguage(source); }
};

}  // namespace

ViewHost* qmlViewHost() {
    static QmlViewHost host;
    return &host;
}

}  // namespace corva

// The module's one entry point, found by ViewModule.
extern "C" Q_DECL_EXPORT corva::ViewHost* corva_view_host() {
    return corva::qmlViewHost();
}
