#include "StorableText.h"

#include "common/mDialogs.h"
#include "platform/fb/Error.h"
#include "platform/os/Cp1251.h"

#include <QLineEdit>

QString UnstorableTextMessage(const QString& Text)
{
    // The connection's own check, so that the words are those a refused
    // store would give.
    try {
        fb::encodeText(Text);
    } catch (const fb::Error& e) {
        return e.message();
    }
    return {};
}

QString StorableText(const QString& Text)
{
    QString kept;
    kept.reserve(Text.size());
    // A character outside the code page, each half of a surrogate pair
    // among them, has no byte there.
    for (const QChar c : Text)
        if (os::charToCp1251(c) >= 0)
            kept += c;
    return kept;
}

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
        Err(message);
        Edit->setFocus();
    });
}
