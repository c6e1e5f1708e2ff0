/*
 * Builds a modeless-or-modal dialog around one read-only text box and a close button. The
 * constructor fills the box once and registers it with the user settings form when there is one;
 * the destructor takes it off again. Child widgets belong to the dialog through Qt parenting.
 */
#include "ShowLogFormUnit.h"

#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace velmor {

QPlainTextEdit* CreateLogMemo(QWidget* parent)
{
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(QStringLiteral("memoLog"));
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette palette = memo->palette();
    // The number holds blue in its high byte: 15794175 is 0xF0FFFF, so blue 240, green 255, red
    // 255.
    palette.setColor(QPalette::Base, ColorFromBGR(15794175));
    memo->setPalette(palette);
    return memo;
}

TShowLogForm::TShowLogForm(QWidget* owner, const QString& caption, const QStringList& lines)
    : QDialog(owner, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("TShowLogForm"));
    setWindowTitle(caption);
    memoLog = CreateLogMemo(this);
    memoLog->setPlainText(lines.join(QLatin1Char('\n')));

    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);
    // The button ends with the same Rejected result as Esc or the title bar's close.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(memoLog);
    layout->addLayout(buttons);

    setMinimumSize(640, 480);
    resize(640, 480);
    // Needs the size set above: rect().center() is (319, 239) at 640x480, so a screen centre of
    // (959, 519) puts the corner at (640, 280).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    if (UserSettingsForm)
        UserSettingsForm->RegisterControl(memoLog);
}

TShowLogForm::~TShowLogForm()
{
    // The memo is still alive here, as Qt deletes children only in the base destructor.
    if (UserSettingsForm)
        UserSettingsForm->UnregisterControl(memoLog);
}

} // namespace velmor
