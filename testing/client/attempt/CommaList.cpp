/*
 * Splits a comma list in one pass, the helpers moving a shared position past what they read.
 */
#include "CommaList.h"

namespace {

void skipBlanks(const QString& text, qsizetype& pos)
{
    while (pos < text.size() && text[pos] == u' ')
        ++pos;
}

// Leaves pos behind the closing quote, or at the end of the text when the quote is never closed.
QString quotedItem(const QString& text, qsizetype& pos)
{
    QString item;
    ++pos; // the opening quote
    while (pos < text.size()) {
        if (text[pos] == u'"') {
            if (pos + 1 < text.size() && text[pos + 1] == u'"') {
                item += u'"';
                pos += 2;
                continue;
            }
            ++pos;
            break;
        }
        item += text[pos++];
    }
    return item;
}

QString plainItem(const QString& text, qsizetype& pos)
{
    const qsizetype start = pos;
    while (pos < text.size() && text[pos] != u',' && text[pos] != u' ')
        ++pos;
    return text.mid(start, pos - start);
}

} // namespace

QStringList ReadCommaList(const QString& Text)
{
    QStringList items;
    qsizetype pos = 0;
    skipBlanks(Text, pos);
    // Each round advances: plainItem reads nothing only at a comma, which is then skipped. For
    // ",2" that gives an empty item, then "2".
    while (pos < Text.size()) {
        items << (Text[pos] == u'"' ? quotedItem(Text, pos) : plainItem(Text, pos));
        skipBlanks(Text, pos);
        if (pos < Text.size() && Text[pos] == u',') {
            ++pos;
            skipBlanks(Text, pos);
        }
    }
    return items;
}
