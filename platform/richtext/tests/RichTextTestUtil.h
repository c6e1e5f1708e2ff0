#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QTextCharFormat>

#include <memory>

class QTextDocument;
class QTextTable;

namespace richtext::test {

QByteArray fixture(const char *name);
std::unique_ptr<QTextDocument> readRtf(const QByteArray &rtf);

// Paragraph texts of the top level, tables shown as "[table]".
QStringList topBlocks(const QTextDocument *doc);
// The format of the first character of the first occurrence of needle.
QTextCharFormat formatOf(const QTextDocument *doc, const QString &needle);
QString familyOf(const QTextCharFormat &f);
QList<QTextTable *> tablesOf(const QTextDocument *doc);
QString cellText(QTextTable *table, int row, int col);
// The pictures of the document in order: their formats.
QList<QTextImageFormat> picturesOf(const QTextDocument *doc);

// Everything the round trip must keep, as text: paragraphs with their
// formats, runs with theirs, tables with spans and widths, pictures with
// their bytes.
QString describe(const QTextDocument *doc);

// Paints the document as the viewer would, at the given width.
QImage render(const QTextDocument *doc, int width = 500);
// Counts pixels that differ from white.
int inkPixels(const QImage &image);

} // namespace richtext::test
