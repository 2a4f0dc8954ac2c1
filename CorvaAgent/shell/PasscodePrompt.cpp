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

constexpr int kFieldWidth = 240;

// One attempt: true when OK was pressed, with the typed text in *typed. Every attempt has the
// same size and place: `texts` are all the texts an attempt may show, and the text's room is
// that of the tallest; `*pos` is where the previous attempt stood (null point: none yet).
bool ask(const QString& titulo, const QString& text, const QStringList& texts, bool warning,
         QString* typed, QPoint* pos) {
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
    info->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // As wide as the field, so that a short sentence stays on one line, and as tall as the
    // tallest text, so that the next attempt does not change the dialog's size.
    info->setFixedWidth(kFieldWidth);
    int height = 0;
    for (const QString& t : texts)
        height = qMax(height, info->fontMetrics()
                                  .boundingRect(QRect(0, 0, kFieldWidth, 10000),
                                                Qt::TextWordWrap | Qt::AlignLeft, t)
                                  .height());
    info->setFixedHeight(height);

    auto* field = new QLineEdit(&dialog);
    field->setObjectName(QStringLiteral("passcodeField"));
    field->setEchoMode(QLineEdit::Password);
    field->setFixedSize(kFieldWidth, 24);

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
    row->addLayout(column);
    // A fixed size: no resize handle, no maximise button, and the buttons end where the field
    // ends (the column is the field's width).
    row->setSizeConstraint(QLayout::SetFixedSize);
    buttons->setFixedWidth(kFieldWidth);

    field->setFocus();
    if (!pos->isNull()) dialog.move(*pos);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    const bool accepted = dialog.exec() == QDialog::Accepted;
    *pos = dialog.pos();
    *typed = field->text();
    return accepted;
}

}  // namespace

bool pede(const QString& message, const Passcode& passcode, const QString& titulo,
          const QString& erro) {
    QPoint pos;
    for (int attempt = 0; attempt < 3; ++attempt) {
        QString typed;
        if (!ask(titulo, attempt == 0 ? message : erro, {message, erro}, attempt > 0, &typed, &pos))
            return false;
        if (passcode.confere(typed)) return true;
    }
    return false;
}

}  // namespace corva::PasscodePrompt
