#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QTranslator;

namespace corva {

class AppModel;

// Keeps the installed Portuguese translators in line with AppModel::lang(): one QTranslator
// per compiled file under ":/i18n/" while lang() is "pt", none otherwise. The shell creates
// the one instance right after the model; instance() gives it to the rest of the interface.
//
// languageChanged() is emitted after every swap, once the new translators are in place: QML
// views connect their engine's retranslate() to it, e.g.
//   connect(Translations::instance(), &Translations::languageChanged,
//           engine, &QQmlEngine::retranslate);
// Widget texts are rebuilt by the shell's next icon refresh anyway.
class Translations : public QObject {
    Q_OBJECT
  public:
    // Applies the model's language at once and follows its changes. `directory` is where the
    // .qm files are looked for (tests may point it elsewhere).
    explicit Translations(AppModel& model, QObject* parent = nullptr,
                          const QString& directory = QStringLiteral(":/i18n"));
    ~Translations() override;

    // The instance created by the shell, or null before it exists (or after it is gone).
    static Translations* instance();

    // The language now in force: "pt" or "en".
    QString current() const { return current_; }
    // Names of the files whose translators are installed (empty in English).
    QStringList installedFiles() const;

    // Installs or removes the translators when the model's language differs from current().
    void apply();

  signals:
    void languageChanged();

  private:
    void onModelChanged();
    void install();
    void remove();

    AppModel& model_;
    QString directory_;
    QString current_ = QStringLiteral("en");
    // The model's language setting when the translators were last put in line with it.
    QString appliedSetting_;
    QList<QTranslator*> translators_;
};

}  // namespace corva
