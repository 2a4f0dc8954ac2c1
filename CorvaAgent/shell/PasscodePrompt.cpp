#include "shell/PasscodePrompt.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace corva::PasscodePrompt {

namespace {

// One attempt: true when OK was pressed, with the typed text in *typed.
bool ask(const QString& titulo, const QString& text, bool warning, QString* typed) {
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("PasscodePrompt"));
    dialog.setWindowTitle(titulo);
    dialog.setModal(true);
    dialog.setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                          Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);

    auto* icon = new QLabel(&dialog);
    const QStyle::StandardPixmap kind =
        warning ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxInformation;
    icon->setObjectName(warning ? QStringLiteral("warningIcon")
                                : QStringLiteral("informationIcon"));
    icon->setPixmap(dialog.style()->standardIcon(kind).pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop);

    auto* heading = new QLabel(titulo, &dialog);
    heading->setTextFormat(Qt::PlainText);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);

    auto* info = new QLabel(text, &dialog);
    info->setObjectName(QStringLiteral("informativeText"));
    info->setTextFormat(Qt::PlainText);
    info->setWordWrap(true);

    auto* field = new QLineEdit(&dialog);
    field->setObjectName(QStringLiteral("passcodeField"));
    field->setEchoMode(QLineEdit::Password);
    field->setFixedSize(240, 24);

    // The same two words in both languages.
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    auto* column = new QVBoxLayout;
    column->addWidget(heading);
    column->addWidget(info);
    column->addWidget(field);
    column->addWidget(buttons);
    auto* row = new QHBoxLayout(&dialog);
    row->addWidget(icon);
    row->addLayout(column, 1);

    field->setFocus();
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    const bool accepted = dialog.exec() == QDialog::Accepted;
    *typed = field->text();
    return accepted;
}

}  // namespace

bool pede(const QString& message, const Passcode& passcode, const QString& titulo,
          const QString& erro) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        QString typed;
        if (!ask(titulo, attempt == 0 ? message : erro, attempt > 0, &typed)) return false;
        if (passcode.confere(typed)) return true;
    }
    return false;
}

}  // namespace corva::PasscodePrompt
