#include "StorableText.h"

#include "platform/fb/Error.h"
#include "platform/os/Cp1251.h"

QString UnstorableTextMessage(const QString& Text)
{
    // The connection's own check, so that the words are those a refused
    // store would give.
    QString first;
    try {
        fb::encodeText(Text);
    } catch (const fb::Error& e) {
        first = e.message();
    }
    if (first.isEmpty())
        return {};
    // A paste may bring several: each is named, so that the pupil need not
    // find the others one refusal at a time.
    const QStringList all = UnstorableCharacters(Text);
    if (all.size() < 2)
        return first;
    QStringList named;
    for (const QString& character : all)
        named << QStringLiteral("«%1» (U+%2)")
                     .arg(character, QString::number(character.toUcs4().value(0), 16).toUpper().rightJustified(4, u'0'));
    return QStringLiteral("Символы %1 нельзя сохранить в базе данных: она хранит текст в кодировке Windows-1251. "
                          "Замените или удалите эти символы.")
        .arg(named.join(QStringLiteral(", ")));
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

namespace {

// A character at a time: a surrogate pair together.
template <typename Each>
void forEachCharacter(const QString& Text, Each each)
{
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const qsizetype n = Text[i].isHighSurrogate() && i + 1 < Text.size() && Text[i + 1].isLowSurrogate() ? 2 : 1;
        const QString character = Text.mid(i, n);
        each(character, n == 1 && os::charToCp1251(character[0]) >= 0);
        i += n - 1;
    }
}

} // namespace

QStringList UnstorableCharacters(const QString& Text)
{
    QStringList found;
    forEachCharacter(Text, [&](const QString& character, bool storable) {
        if (!storable && !found.contains(character))
            found << character;
    });
    return found;
}

QString StoredText(const QString& Text)
{
    QString stored;
    stored.reserve(Text.size());
    forEachCharacter(Text, [&](const QString& character, bool storable) {
        stored += storable ? character : QStringLiteral("?");
    });
    return stored;
}
