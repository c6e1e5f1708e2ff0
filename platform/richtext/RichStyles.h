#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>

class QTextDocument;

namespace richtext {

// A text style of a viewer's style sheet. An invalid colour is the system's
// window-text colour, an invalid background is "none".
struct TextStyle
{
    QString fontName = QStringLiteral("Arial");
    double size = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    QColor color;
    QColor background;
    bool jump = false;
    QColor hoverColor;
    bool standard = true;

    QTextCharFormat charFormat() const;
    static TextStyle fromCharFormat(const QTextCharFormat &f);
    bool isWindowTextColor() const;
    bool sameFontStyle(const TextStyle &o) const
    {
        return bold == o.bold && italic == o.italic && underline == o.underline;
    }
    friend bool operator==(const TextStyle &a, const TextStyle &b);
};

// The style sheet of a viewer: text styles by index, paragraph styles by index.
class RichStyles : public QObject
{
    Q_OBJECT
public:
    explicit RichStyles(QObject *parent = nullptr);
    ~RichStyles() override;

    QList<TextStyle> textStyles;
    QList<QTextBlockFormat> paraStyles{QTextBlockFormat()};

    int addTextStyle(const TextStyle &style);
    int indexOf(const TextStyle &style) const;
    QTextCharFormat charFormat(int index) const;
    QTextBlockFormat paraFormat(int index) const;
    // Adds the text styles of a loaded document that are not there yet.
    void mergeFrom(const QTextDocument *doc);
    // The same for the text from a position on (what was just appended).
    void mergeFrom(const QTextDocument *doc, int fromPosition);
};

// The style sheet a document belongs to, if any (set by the viewer).
RichStyles *stylesOf(const QTextDocument *doc);
void setStylesOf(QTextDocument *doc, RichStyles *styles);

} // namespace richtext
