#include "StorableText.h"

#include "common/mDialogs.h"
#include "platform/fb/Error.h"
#include "platform/os/Cp1251.h"

#include <QLineEdit>

namespace {

// The length of the character at Index (a surrogate pair is one character).
qsizetype charLength(const QString& Text, qsizetype Index)
{
    return Text[Index].isHighSurrogate() && Index + 1 < Text.size() && Text[Index + 1].isLowSurrogate() ? 2 : 1;
}

bool storable(QChar Char)
{
    return Char.unicode() < 0x80 || os::charToCp1251(Char) >= 0;
}

} // namespace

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
    for (qsizetype i = 0; i < Text.size();) {
        const qsizetype n = charLength(Text, i);
        if (n == 1 && storable(Text[i]))
            kept += Text[i];
        i += n;
    }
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
