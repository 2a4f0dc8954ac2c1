#include "shell/UpdateDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace corva {

UpdateDialog::UpdateDialog(const Updater::Update& update, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("UpdateDialog"));
    setWindowTitle(QStringLiteral("Corvane"));
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(tr("Corvane %1 is available.").arg(update.version), this);
    heading->setTextFormat(Qt::PlainText);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    // The notes come from the network: shown as plain text, never as markup.
    auto* notes = new QPlainTextEdit(update.notes, this);
    notes->setObjectName(QStringLiteral("releaseNotes"));
    notes->setReadOnly(true);
    notes->setMinimumSize(380, 160);
    layout->addWidget(notes);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* open = buttons->addButton(tr("Open download page"), QDialogButtonBox::AcceptRole);
    buttons->addButton(tr("Later"), QDialogButtonBox::RejectRole);
    open->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

}  // namespace corva
