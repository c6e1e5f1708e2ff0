#include "StorableTextEdit.h"

#include "testing/client/attempt/StorableText.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolTip>

namespace {

// How long the note of a refused character stays.
constexpr int RefusalNoteMs = 8000;

// The note under the edit: a label on the edit's window, outside every
// layout, that never takes the focus.
QLabel* refusalNote(QLineEdit* Edit)
{
    QWidget* host = Edit->window();
    auto* note = host->findChild<QLabel*>(QStringLiteral("lRefusedCharacter"), Qt::FindDirectChildrenOnly);
    if (note)
        return note;
    note = new QLabel(host);
    note->setObjectName(QStringLiteral("lRefusedCharacter"));
    note->setWordWrap(true);
    note->setFocusPolicy(Qt::NoFocus);
    note->setAttribute(Qt::WA_TransparentForMouseEvents);
    note->setFrameShape(QFrame::Box);
    note->setMargin(4);
    note->setAutoFillBackground(true);
    note->setPalette(QToolTip::palette());
    auto* timer = new QTimer(note);
    timer->setObjectName(QStringLiteral("tRefusedCharacter"));
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, note, &QWidget::hide);
    return note;
}

void showRefusal(QLineEdit* Edit, const QString& Message)
{
    QLabel* note = refusalNote(Edit);
    QWidget* host = note->parentWidget();
    note->setText(Message);
    // From the edit's left edge rightwards, inside the window: the question
    // the answer belongs to stands left of its answer and stays readable. A
    // narrow room makes the note taller, not wider.
    const QPoint edit = Edit->mapTo(host, QPoint(0, 0));
    const int left = qMax(4, qMin(edit.x(), host->width() - Edit->width() - 4));
    const int width = qMax(Edit->width(), qMin(360, host->width() - left - 4));
    note->resize(width, note->heightForWidth(width));
    // Under the edit, or above it near the window's bottom.
    QPoint at(left, edit.y() + Edit->height() + 2);
    if (at.y() + note->height() > host->height())
        at.setY(qMax(0, edit.y() - note->height() - 2));
    note->move(at);
    note->raise();
    note->show();
    note->findChild<QTimer*>(QStringLiteral("tRefusedCharacter"))->start(RefusalNoteMs);
}

} // namespace

void RefuseUnstorableText(QLineEdit* Edit)
{
    QObject::connect(Edit, &QLineEdit::textEdited, Edit, [Edit](const QString& Text) {
        const QString message = UnstorableTextMessage(Text);
        if (message.isEmpty())
            return;
        const int cursor = Edit->cursorPosition();
        const QString kept = StorableText(Text);
        const int keptCursor = int(StorableText(Text.left(cursor)).size());
        Edit->setText(kept);
        Edit->setCursorPosition(keptCursor);
        // No box: a modal box would take the keys typed after the character.
        showRefusal(Edit, message);
    });
}
