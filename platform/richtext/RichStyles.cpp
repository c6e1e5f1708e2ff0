/*
 * Converts between TextStyle and Qt's character formats and keeps numbered lists of text and
 * paragraph styles. mergeFrom turns a document's fragments into styles and appends those that
 * indexOf does not find, so indexes already handed out keep their meaning. A document is tied to
 * its RichStyles by a dynamic property, set by setStylesOf and read back by stylesOf.
 */
#include "RichStyles.h"

#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>

namespace richtext {

namespace {

const char *const kStylesProperty = "richtext_styles";

QColor windowText()
{
    return QGuiApplication::palette().color(QPalette::WindowText);
}

} // namespace

QTextCharFormat TextStyle::charFormat() const
{
    QTextCharFormat f;
    f.setFontFamilies(QStringList{fontName});
    f.setFontPointSize(size);
    if (bold)
        f.setFontWeight(QFont::Bold);
    f.setFontItalic(italic);
    f.setFontUnderline(underline);
    f.setFontStrikeOut(strike);
    // An invalid colour is left unset, so the text follows the default colour instead of a fixed
    // one.
    if (color.isValid())
        f.setForeground(color);
    if (background.isValid())
        f.setBackground(background);
    return f;
}

TextStyle TextStyle::fromCharFormat(const QTextCharFormat &f)
{
    // What the format does not tell keeps the defaults of TextStyle: without a family or a point
    // size the style is Arial 10.
    TextStyle s;
    const QStringList fam = f.fontFamilies().toStringList();
    if (!fam.isEmpty())
        s.fontName = fam.first();
    if (f.fontPointSize() > 0)
        s.size = f.fontPointSize();
    s.bold = f.fontWeight() >= QFont::DemiBold;
    s.italic = f.fontItalic();
    s.underline = f.fontUnderline();
    s.strike = f.fontStrikeOut();
    if (f.hasProperty(QTextFormat::ForegroundBrush))
        s.color = f.foreground().color();
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
        s.background = f.background().color();
    s.jump = f.isAnchor();
    return s;
}

bool TextStyle::isWindowTextColor() const
{
    return !color.isValid() || color.rgb() == windowText().rgb();
}

bool operator==(const TextStyle &a, const TextStyle &b)
{
    // Two invalid colours are equal whatever they hold. An invalid colour and an explicit
    // window-text colour differ here, though isWindowTextColor accepts both. hoverColor and
    // standard are not compared.
    auto sameColor = [](const QColor &x, const QColor &y) {
        return x.isValid() == y.isValid() && (!x.isValid() || x.rgba() == y.rgba());
    };
    return a.fontName.compare(b.fontName, Qt::CaseInsensitive) == 0 && qFuzzyCompare(a.size, b.size)
           && a.bold == b.bold && a.italic == b.italic && a.underline == b.underline && a.strike == b.strike
           && sameColor(a.color, b.color) && sameColor(a.background, b.background) && a.jump == b.jump;
}

RichStyles::RichStyles(QObject *parent) : QObject(parent) {}
RichStyles::~RichStyles() = default;

int RichStyles::addTextStyle(const TextStyle &style)
{
    textStyles << style;
    return int(textStyles.size()) - 1;
}

int RichStyles::indexOf(const TextStyle &style) const
{
    for (int i = 0; i < textStyles.size(); ++i)
        if (textStyles[i] == style)
            return i;
    return -1;
}

QTextCharFormat RichStyles::charFormat(int index) const
{
    // The -1 of a failed indexOf may be passed straight in and gives an empty format.
    if (index < 0 || index >= textStyles.size())
        return {};
    return textStyles[index].charFormat();
}

QTextBlockFormat RichStyles::paraFormat(int index) const
{
    if (index < 0 || index >= paraStyles.size())
        return {};
    return paraStyles[index];
}

void RichStyles::mergeFrom(const QTextDocument *doc)
{
    mergeFrom(doc, 0);
}

void RichStyles::mergeFrom(const QTextDocument *doc, int fromPosition)
{
    // Starts at the block that holds the position, so earlier text of that block is looked at too;
    // styles already listed are not added twice. The list stops growing here at 1024.
    for (QTextBlock b = doc->findBlock(fromPosition); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isImageFormat())
                continue;
            const TextStyle s = TextStyle::fromCharFormat(f);
            if (indexOf(s) < 0 && textStyles.size() < 1024)
                addTextStyle(s);
        }
}

RichStyles *stylesOf(const QTextDocument *doc)
{
    if (!doc)
        return nullptr;
    return qobject_cast<RichStyles *>(doc->property(kStylesProperty).value<QObject *>());
}

void setStylesOf(QTextDocument *doc, RichStyles *styles)
{
    // The property holds a plain pointer and takes no ownership: the styles have to live as long
    // as the document may be asked for them.
    doc->setProperty(kStylesProperty, QVariant::fromValue<QObject *>(styles));
}

} // namespace richtext
