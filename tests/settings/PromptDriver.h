#pragma once

// Answers the modal passcode prompts that the code under test opens, in the order they come,
// and records what each one showed.

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <optional>

namespace corva::test {

class PromptDriver : public QObject {
  public:
    struct Seen {
        QString title;
        QString text;
    };

    // One answer per expected prompt: a text to type and confirm, or no value to cancel.
    explicit PromptDriver(QList<std::optional<QString>> answers) : answers_(std::move(answers)) {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, &PromptDriver::poll);
        timer_.start();
    }

    QList<Seen> seen;

  private:
    void poll() {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog == last_ || dialog->objectName() != QLatin1String("PasscodePrompt"))
            return;
        last_ = dialog;
        auto* info = dialog->findChild<QLabel*>(QStringLiteral("informativeText"));
        seen.append({dialog->windowTitle(), info ? info->text() : QString()});
        const std::optional<QString> answer =
            answers_.isEmpty() ? std::nullopt : answers_.takeFirst();
        if (!answer) {
            dialog->reject();
            return;
        }
        dialog->findChild<QLineEdit*>(QStringLiteral("passcodeField"))->setText(*answer);
        dialog->accept();
    }

    QList<std::optional<QString>> answers_;
    QTimer timer_;
    QPointer<QDialog> last_;
};

}  // namespace corva::test
