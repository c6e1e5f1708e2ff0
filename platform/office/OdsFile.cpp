// .ods: the OpenDocument spreadsheet package.

#include "SpreadsheetXml.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <sstream>

namespace office {

using namespace detail;

namespace {

// Written as the package's mimetype part and compared with that part on reading, so the writer and
// the reader have to agree on this one string.
const char* const kMimeType = "application/vnd.oasis.opendocument.spreadsheet";

// setAttr for a node that may have the attribute already.
void replaceAttr(pugi::xml_node node, const char* name, const QString& value)
{
    // Looks the attribute up first, because appending a second one of the same name would make the
    // element malformed XML.
    pugi::xml_attribute a = node.attribute(name);
    if (!a)
        a = node.append_attribute(name);
    a.set_value(utf8(value).c_str());
}

QString mm(int hundredths)
{
    // Two decimals hold a hundredth of a millimetre exactly: 250 becomes "2.50mm", and lengthOf
    // turns that back into 250.
    return QString::number(hundredths / 100.0, 'f', 2) + QStringLiteral("mm");
}

// A length ("2.5cm", "0.26mm", "12pt", "1in") in hundredths of a millimetre;
// -1 when it is none.
int lengthOf(const QString& text)
{
    // The pattern takes no sign, so a negative length counts as none. The unit may be missing, and
    // the number is then read as millimetres by the last factor below.
    static const QRegularExpression re(
        QStringLiteral("^\\s*([0-9]*\\.?[0-9]+)\\s*(mm|cm|in|pt|pc|px)?\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return -1;
    const double v = m.captured(1).toDouble();
    const QString unit = m.captured(2);
    // Hundredths of a millimetre in one unit: an inch is 2540 of them and holds 72 points, 6 picas
    // or 96 pixels. "12pt" is 12 * 2540 / 72 = 423.33, which rounds to 423.
    const double factor = unit == u"cm"   ? 1000
                          : unit == u"in" ? 2540
                          : unit == u"pt" ? 2540 / 72.0
                          : unit == u"pc" ? 2540 / 6.0
                          : unit == u"px" ? 2540 / 96.0
                                          : 100;
    const double h = v * factor;
    // The bound is tested on the double before the conversion, since rounding a huge value into an
    // int would overflow. 1e7 is 100 metres.
    return h > 1e7 ? -1 : int(std::lround(h));
}

QString colorName(const QColor& c)
{
    return c.name(QColor::HexRgb);
}

// Excel's formula syntax against OpenFormula's: references go in brackets
// ("A1:B2" to "[.A1:.B2]", "Лист2!A1" to "[$Лист2.A1]") and arguments are
// separated by ';'. Text in quotes is left as it is.
QString toOpenFormula(const QString& formula)
{
    // Group 1 is a sheet name, quoted or plain, group 2 the first cell and group 3 the end of a
    // range. The lookahead refuses a match followed by a word character, "(" or "!", so the
    // function name in "LOG10(A1)" is not taken for a cell.
    static const QRegularExpression ref(
        QStringLiteral("(?<![\\w.$'\\]])(?:('[^']+'|[^\\W\\d][\\w.]*)!)?(\\$?[A-Za-z]{1,3}\\$?\\d+)"
                       "(?::(\\$?[A-Za-z]{1,3}\\$?\\d+))?(?![\\w(!])"),
        QRegularExpression::UseUnicodePropertiesOption);
    // The formula is walked once from left to right, and each turn takes a quoted text, a
    // reference, an identifier or one character. "=SUM(A1:B2,C3)" comes out as
    // "of:=SUM([.A1:.B2];[.C3])".
    QString out;
    const QString body = formula.startsWith(u'=') ? formula.mid(1) : formula;
    qsizetype i = 0;
    while (i < body.size()) {
        if (body[i] == u'"') {
            const qsizetype end = body.indexOf(u'"', i + 1);
            // A quote without its partner takes the rest of the formula. A doubled quote inside a
            // text reads as two texts side by side, which copies the same characters.
            const qsizetype stop = end < 0 ? body.size() : end + 1;
            out += body.mid(i, stop - i);
            i = stop;
            continue;
        }
        // The match has to begin exactly at i but runs on the whole body, so the lookbehind can
        // still see the character before i. Matching on a cut-off copy would lose that context.
        const QRegularExpressionMatch m = ref.match(body, i, QRegularExpression::NormalMatch,
                                                    QRegularExpression::AnchorAtOffsetMatchOption);
        if (m.hasMatch()) {
            const QString sheet = m.captured(1);
            out += u'[' + (sheet.isEmpty() ? QString() : u'$' + sheet) + u'.' + m.captured(2);
            if (m.hasCaptured(3) && !m.captured(3).isEmpty())
                out += QStringLiteral(":.") + m.captured(3);
            out += u']';
            i = m.capturedEnd();
            continue;
        }
        // The rest of an identifier goes whole, so no reference starts inside it.
        if (body[i].isLetterOrNumber() || body[i] == u'_') {
            // Function names and numbers pass through here unchanged. The dot is included, so
            // "1.5" or a dotted function name stays in one piece.
            qsizetype j = i;
            while (j < body.size() &&
                   (body[j].isLetterOrNumber() || body[j] == u'_' || body[j] == u'.'))
                ++j;
            out += body.mid(i, j - i);
            i = j;
            continue;
        }
        out += body[i] == u',' ? QChar(u';') : body[i];
        ++i;
    }
    return QStringLiteral("of:=") + out;
}

QString fromOpenFormula(const QString& formula)
{
    // The reverse of toOpenFormula: brackets are opened, the sheet name goes before "!" and ";"
    // turns into ",". "of:=SUM([.A1:.B2];[$Лист2.A1])" becomes "=SUM(A1:B2,Лист2!A1)". Each prefix
    // is removed on its own, so a formula without "of:" or without "=" is accepted as well.
    QString body = formula;
    if (body.startsWith(u"of:"))
        body.remove(0, 3);
    if (body.startsWith(u'='))
        body.remove(0, 1);
    QString out = QStringLiteral("=");
    qsizetype i = 0;
    while (i < body.size()) {
        const QChar ch = body[i];
        if (ch == u'"') {
            const qsizetype end = body.indexOf(u'"', i + 1);
            const qsizetype stop = end < 0 ? body.size() : end + 1;
            out += body.mid(i, stop - i);
            i = stop;
        } else if (ch == u'[') {
            const qsizetype end = body.indexOf(u']', i);
            // A bracket that is not closed cannot be split into references, so the rest of the
            // formula is copied as it stands and the loop ends.
            if (end < 0) {
                out += body.mid(i);
                break;
            }
            const QStringList parts = body.mid(i + 1, end - i - 1).split(u':');
            QStringList refs;
            for (const QString& part : parts) {
                // The last dot separates sheet and cell, since a sheet name may contain dots
                // itself. In ".A1" it stands at 0 and leaves the sheet empty; without a dot the
                // index is -1, and the whole part is the cell.
                const qsizetype dot = part.lastIndexOf(u'.');
                QString sheet = part.left(std::max<qsizetype>(dot, 0));
                if (sheet.startsWith(u'$'))
                    sheet.remove(0, 1);
                const QString cellRef = part.mid(dot + 1);
                // Only the first end of a range carries its sheet: "$S.A1:.B2" gives "S!A1:B2".
                // The second end is written as a bare cell even when the file repeats the sheet
                // there.
                refs << (sheet.isEmpty() || !refs.isEmpty() ? cellRef : sheet + u'!' + cellRef);
            }
            out += refs.join(u':');
            i = end + 1;
        } else {
            out += ch == u';' ? QChar(u',') : ch;
            ++i;
        }
    }
    return out;
}

QString dateText(const QVariant& v, ValueKind kind)
{
    if (kind == ValueKind::Date)
        return v.toDate().toString(Qt::ISODate);
    // The time part is written also at midnight. Its "T" is what readOds looks for to tell a date
    // with a time from a plain date.
    return v.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString timeText(const QTime& t)
{
    // An ISO 8601 duration with fixed places: 14:30:05.250 becomes "PT14H30M05.250S". timeOf
    // accepts this form and shorter ones such as "PT2H".
    return QStringLiteral("PT%1H%2M%3.%4S")
        .arg(t.hour(), 2, 10, QChar(u'0'))
        .arg(t.minute(), 2, 10, QChar(u'0'))
        .arg(t.second(), 2, 10, QChar(u'0'))
        .arg(t.msec(), 3, 10, QChar(u'0'));
}

QVariant timeOf(const QString& text)
{
    static const QRegularExpression re(
        QStringLiteral("^-?P(?:(\\d+)D)?T?(?:(\\d+)H)?(?:(\\d+)M)?(?:(\\d+(?:\\.\\d+)?)S)?$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return {};
    const double secs = m.captured(1).toDouble() * 86400 + m.captured(2).toDouble() * 3600 +
                        m.captured(3).toDouble() * 60 + m.captured(4).toDouble();
    const qint64 msecs = std::llround(secs * 1000);
    // QTime holds less than one day, so a longer duration is returned as a number of days: "PT36H"
    // is 129600 seconds and gives 1.5. The caller must therefore expect a double as well as a
    // QTime.
    if (msecs >= 86400000)
        return secs / 86400;
    return QTime::fromMSecsSinceStartOfDay(int(msecs));
}

// ---- writing -------------------------------------------------------------

// ---- number formats and data styles --------------------------------------
//
// The model keeps a cell's number format as a format code ("0.00", "0%",
// "dd.mm.yyyy", "@"); OpenDocument keeps it as a data style. The writer
// makes a data style of a code's first section (and keeps the code itself
// in an attribute of our own for an exact round trip); the reader makes a
// code of a data style when that attribute is absent.

// One piece of a format code: a literal text or a placeholder token.
struct CodePiece
{
    // True for text to show as it is. When false, `text` is one token and not empty: a run of the
    // same date letter in lower case, "AM/PM", or a single character such as "0" or "@".
    bool literal = false;
    QString text;
};

std::vector<CodePiece> codePieces(const QString& code)
{
    // Cuts the code into pieces from left to right. `dd.mm.yyyy "г"` gives the tokens "dd", ".",
    // "mm", "." and "yyyy" and then one literal " г". The dots stay tokens, because whether they
    // are a decimal point or a separator is known only once the whole code is seen.
    std::vector<CodePiece> out;
    // Neighbouring literals are joined, so a quoted text with a space before it ends up as one
    // text element in the data style instead of several.
    const auto literal = [&](const QString& t) {
        if (!out.empty() && out.back().literal)
            out.back().text += t;
        else
            out.push_back({true, t});
    };
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u';')
            break; // the first section only
        if (c == u'"') {
            const int end = code.indexOf(u'"', i + 1);
            // A quote that is not closed runs to the end of the code. Setting i to the closing
            // quote, or to the size, lets the loop's own ++i step past it.
            literal(code.mid(i + 1, (end < 0 ? code.size() : end) - i - 1));
            i = end < 0 ? code.size() : end;
        } else if (c == u'\\' && i + 1 < code.size()) {
            literal(code.mid(++i, 1));
        } else if (c == u'[') {
            const int end = code.indexOf(u']', i + 1);
            i = end < 0 ? code.size() : end; // colours, conditions, locales
        } else if ((c == u'_' || c == u'*') && i + 1 < code.size()) {
            // "_x" leaves a gap as wide as x, kept here as one space, and "*x" fills the cell with
            // x, which is dropped. Either way x is skipped, so that it is not read as a token.
            if (c == u'_')
                literal(QStringLiteral(" "));
            ++i;
        } else if (code.mid(i, 5).compare(u"AM/PM", Qt::CaseInsensitive) == 0) {
            out.push_back({false, QStringLiteral("AM/PM")});
            i += 4;
        } else if (QStringLiteral("yYmMdDhHsS").contains(c)) {
            int n = 1;
            while (i + n < code.size() && code[i + n].toLower() == c.toLower())
                ++n;
            // The length of a run chooses the form ("d", "dd", "ddd", "dddd"), so the run stays
            // one token. Lower case makes "YYYY" and "yyyy" the same for the code that follows.
            out.push_back({false, QString(n, c.toLower())});
            i += n - 1;
        } else if (QStringLiteral("0#?.,%Ee+-@").contains(c)) {
            out.push_back({false, QString(c)});
        } else {
            literal(QString(c));
        }
    }
    return out;
}

void addNumberText(pugi::xml_node style, const QString& text)
{
    if (!text.isEmpty())
        style.append_child("number:text").text().set(utf8(text).c_str());
}

// A data style for the code under `name` in `list`; false when the code
// needs none (empty, "General") or cannot be expressed.
bool addDataStyle(pugi::xml_node list, const QString& name, const QString& code)
{
    if (code.isEmpty() || code.compare(u"General", Qt::CaseInsensitive) == 0)
        return false;
    const std::vector<CodePiece> pieces = codePieces(code);
    // One pass finds out what the code contains, and that picks the kind of style: "@" makes a
    // text style whatever else is there, date letters without digit placeholders a date or time
    // style, and digit placeholders a number style.
    bool moment = false, number = false, text = false, date = false;
    for (const CodePiece& p : pieces) {
        if (p.literal)
            continue;
        const QChar c = p.text[0];
        if (c == u'@')
            text = true;
        else if (QStringLiteral("0#?").contains(c))
            number = true;
        else if (QStringLiteral("ymdhsA").contains(c)) {
            moment = true;
            date = date || QStringLiteral("yd").contains(c);
        }
    }
    if (text) {
        pugi::xml_node s = list.append_child("number:text-style");
        setAttr(s, "style:name", name);
        for (const CodePiece& p : pieces)
            if (p.literal)
                addNumberText(s, p.text);
            else if (p.text == u"@")
                s.append_child("number:text-content");
        return true;
    }
    if (moment && !number) {
        // A month and a minute are both "m": after an hour or before a
        // second it is the minute.
        bool hasMonth = false;
        // This pass only finds whether the code names a month. In "h:mm" the nearest token before
        // "mm" is the hour, so it is a minute and the style is a time style; a lone "mm" has
        // neither neighbour and makes a date style.
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (pieces[i].literal || pieces[i].text[0] != u'm' || pieces[i].text.size() > 2)
                continue;
            bool minute = false;
            for (size_t j = i; j-- > 0;)
                if (!pieces[j].literal) {
                    minute = pieces[j].text[0] == u'h';
                    break;
                }
            for (size_t j = i + 1; j < pieces.size() && !minute; ++j)
                if (!pieces[j].literal) {
                    minute = pieces[j].text[0] == u's';
                    break;
                }
            if (!minute)
                hasMonth = true;
        }
        pugi::xml_node s =
            list.append_child(date || hasMonth ? "number:date-style" : "number:time-style");
        setAttr(s, "style:name", name);
        QChar previous;
        QString pending; // literal text not yet added
        for (size_t i = 0; i < pieces.size(); ++i) {
            const CodePiece& p = pieces[i];
            // Separators of numbers (".", ",", "-") are plain text in a date.
            if (p.literal || !QStringLiteral("ymdhsA").contains(p.text[0])) {
                pending += p.text;
                continue;
            }
            // Text collected since the last element goes in before the next one, because the order
            // of the children is the order shown. "dd.mm.yyyy" becomes day, ".", month, "." and
            // year.
            addNumberText(s, pending);
            pending.clear();
            const QChar c = p.text[0];
            const int n = int(p.text.size());
            const auto element = [&](const char* tag, bool longStyle) {
                pugi::xml_node e = s.append_child(tag);
                if (longStyle)
                    e.append_attribute("number:style").set_value("long");
                return e;
            };
            if (c == u'y') {
                element("number:year", n > 2);
            } else if (c == u'd') {
                // One or two letters are the day's number and three or more its name. The long
                // form is "dd" for the number and "dddd" for the name.
                element(n > 2 ? "number:day-of-week" : "number:day", n == 2 || n > 3);
            } else if (c == u'h') {
                element("number:hours", n > 1);
            } else if (c == u's') {
                element("number:seconds", n > 1);
            } else if (c == u'A') {
                s.append_child("number:am-pm");
            } else if (c == u'm') {
                // `previous` holds the last date or time letter and passes over separators, so an
                // hour is still remembered when a separator token stands between it and the "m".
                bool minute = previous == u'h';
                for (size_t j = i + 1; j < pieces.size() && !minute; ++j)
                    if (!pieces[j].literal) {
                        minute = pieces[j].text[0] == u's';
                        break;
                    }
                // Three or more letters mean the month's name even next to an hour. For a month
                // "m" and "mm" are the short and long number, "mmm" and "mmmm" the short and long
                // name.
                if (minute && n <= 2) {
                    element("number:minutes", n > 1);
                } else {
                    pugi::xml_node e = element("number:month", n == 2 || n > 3);
                    if (n > 2)
                        e.append_attribute("number:textual").set_value("true");
                }
            }
            previous = c;
        }
        addNumberText(s, pending);
        return true;
    }
    // Only literals or separators are left, which give a number no shape, so no style is made and
    // the cell style does without a data style.
    if (!number)
        return false;
    // A number: literals before and after the digits, the digits' shape.
    QString prefix, suffix;
    // Counts for the digits' shape. In "#,##0.00" the comma before the point sets `grouping`, the
    // one "0" before the point gives integers 1 and the two after it decimals 2. In "0.00E+00" the
    // zeros after the "E" are counted as exponent 2.
    int integers = 0, decimals = 0, exponent = 0;
    bool grouping = false, percent = false, point = false, inExponent = false, seenDigit = false;
    for (const CodePiece& p : pieces) {
        if (p.literal) {
            (seenDigit ? suffix : prefix) += p.text;
            continue;
        }
        const QChar c = p.text[0];
        if (c == u'%') {
            // The sign decides the style's kind and is also kept as text, since a percentage style
            // shows "%" only where its text has one.
            percent = true;
            (seenDigit ? suffix : prefix) += u'%';
        } else if (c == u'E' || c == u'e') {
            inExponent = true;
        } else if (c == u'.') {
            point = !inExponent;
        } else if (c == u',') {
            grouping = grouping || !point;
        } else if (c == u'0' || c == u'#' || c == u'?') {
            seenDigit = true;
            if (inExponent)
                ++exponent;
            else if (point)
                ++decimals;
            else if (c == u'0')
                ++integers;
        }
    }
    pugi::xml_node s =
        list.append_child(percent ? "number:percentage-style" : "number:number-style");
    setAttr(s, "style:name", name);
    addNumberText(s, prefix);
    // The number element stands between prefix and suffix, so the order of these calls is the
    // order in the cell. For `0" шт."` the style holds the number and then the text " шт.".
    pugi::xml_node n =
        s.append_child(exponent > 0 ? "number:scientific-number" : "number:number");
    n.append_attribute("number:decimal-places").set_value(decimals);
    n.append_attribute("number:min-decimal-places").set_value(decimals);
    n.append_attribute("number:min-integer-digits").set_value(integers);
    if (grouping)
        n.append_attribute("number:grouping").set_value("true");
    if (exponent > 0)
        n.append_attribute("number:min-exponent-digits").set_value(exponent);
    addNumberText(s, suffix);
    return true;
}

// A literal of a data style in a format code.
QString codeLiteral(const QString& text, bool moment)
{
    if (text.isEmpty())
        return {};
    // Characters that separate the parts of a date or time stay unquoted in a moment's code. In a
    // number's code "." and "," would be read as decimal point and grouping, so there just spaces
    // and "%" stay bare and other text is put in quotes.
    static const QString plainInMoments = QStringLiteral(" .-/:,()");
    bool plain = true;
    for (const QChar c : text)
        plain = plain && ((moment && plainInMoments.contains(c)) || c == u' ' || c == u'%');
    // Quotes inside the text are removed, because one of them would end the quoted literal early
    // when codePieces reads the code again.
    return plain ? text : u'"' + QString(text).remove(u'"') + u'"';
}

// The format code of a data style; empty for one that has none.
QString codeOfDataStyle(const pugi::xml_node& style)
{
    const std::string_view kind = style.name();
    if (kind == "number:boolean-style")
        return {};
    const bool moment = kind == "number:date-style" || kind == "number:time-style";
    // The code is built child by child in the order of the style's elements. A child of another
    // kind than those tested below adds nothing.
    QString code;
    for (pugi::xml_node e : style.children()) {
        const std::string_view name = e.name();
        const bool longStyle = std::string_view(e.attribute("number:style").value()) == "long";
        if (name == "number:text") {
            code += codeLiteral(text(e), moment);
        } else if (name == "number:text-content") {
            code += u'@';
        } else if (name == "number:number" || name == "number:scientific-number") {
            // The counts come from the file, and the clamp keeps a malformed one from producing a
            // huge text. Without the attributes the number has one whole digit and no decimals.
            const int integers = std::clamp(e.attribute("number:min-integer-digits").as_int(1), 0, 30);
            const int decimals = std::clamp(e.attribute("number:decimal-places").as_int(0), 0, 30);
            QString digits = integers > 0 ? QString(integers, u'0') : QStringLiteral("#");
            if (std::string_view(e.attribute("number:grouping").value()) == "true") {
                // Grouping needs at least four places for the comma to stand in. One whole digit
                // gives "0", padded to "###0", and the comma three places from the end makes
                // "#,##0"; with two decimals the result is "#,##0.00".
                if (digits.size() < 4)
                    digits.prepend(QString(4 - digits.size(), u'#'));
                digits.insert(digits.size() - 3, u',');
            }
            code += digits;
            if (decimals > 0)
                code += u'.' + QString(decimals, u'0');
            if (name == "number:scientific-number")
                code += QStringLiteral("E+") +
                        QString(std::clamp(e.attribute("number:min-exponent-digits").as_int(2), 1, 5),
                                u'0');
        } else if (name == "number:currency-symbol") {
            code += codeLiteral(text(e), false);
        } else if (name == "number:year") {
            code += longStyle ? QStringLiteral("yyyy") : QStringLiteral("yy");
        } else if (name == "number:month") {
            // Textual months take three or four letters and numeric ones one or two. This matches
            // the choice addDataStyle makes from the run's length.
            const bool textual = std::string_view(e.attribute("number:textual").value()) == "true";
            code += textual ? (longStyle ? QStringLiteral("mmmm") : QStringLiteral("mmm"))
                            : (longStyle ? QStringLiteral("mm") : QStringLiteral("m"));
        } else if (name == "number:day") {
            code += longStyle ? QStringLiteral("dd") : QStringLiteral("d");
        } else if (name == "number:day-of-week") {
            code += longStyle ? QStringLiteral("dddd") : QStringLiteral("ddd");
        } else if (name == "number:hours") {
            code += longStyle ? QStringLiteral("hh") : QStringLiteral("h");
        } else if (name == "number:minutes") {
            code += longStyle ? QStringLiteral("mm") : QStringLiteral("m");
        } else if (name == "number:seconds") {
            code += longStyle ? QStringLiteral("ss") : QStringLiteral("s");
        } else if (name == "number:am-pm") {
            code += QStringLiteral("AM/PM");
        }
    }
    return code;
}

void addCellStyle(pugi::xml_node styles, const QString& name, const CellFormat& f,
                  const QString& dataStyle)
{
    // Writes one format of the workbook as an automatic style. Properties left at their defaults
    // are mostly not written, so the cell takes them from the parent "Default" and from the
    // default style that holds the workbook's font.
    pugi::xml_node s = styles.append_child("style:style");
    setAttr(s, "style:name", name);
    s.append_attribute("style:family").set_value("table-cell");
    s.append_attribute("style:parent-style-name").set_value("Default");
    if (!dataStyle.isEmpty())
        setAttr(s, "style:data-style-name", dataStyle);
    pugi::xml_node cell = s.append_child("style:table-cell-properties");
    if (f.fillColor.isValid())
        setAttr(cell, "fo:background-color", colorName(f.fillColor));
    const std::pair<const char*, const BorderLine*> sides[] = {{"fo:border-left", &f.left},
                                                               {"fo:border-top", &f.top},
                                                               {"fo:border-right", &f.right},
                                                               {"fo:border-bottom", &f.bottom}};
    for (const auto& [attrName, line] : sides)
        setAttr(cell, attrName,
                line->width > 0
                    ? mm(line->width) + QStringLiteral(" solid ") + colorName(line->color)
                    : QStringLiteral("none"));
    if (f.wrap)
        cell.append_attribute("fo:wrap-option").set_value("wrap");
    if (f.vAlign != VAlign::Standard)
        cell.append_attribute("style:vertical-align")
            .set_value(f.vAlign == VAlign::Top      ? "top"
                       : f.vAlign == VAlign::Center ? "middle"
                                                    : "bottom");
    // Repeating the content is a property of the cell in OpenDocument and not a paragraph
    // alignment, so this one value of HAlign goes another way than the others.
    if (f.hAlign == HAlign::Repeat)
        cell.append_attribute("style:repeat-content").set_value("true");
    if (f.hAlign != HAlign::Standard && f.hAlign != HAlign::Repeat) {
        pugi::xml_node p = s.append_child("style:paragraph-properties");
        p.append_attribute("fo:text-align")
            .set_value(f.hAlign == HAlign::Left     ? "start"
                       : f.hAlign == HAlign::Center ? "center"
                       : f.hAlign == HAlign::Right  ? "end"
                                                    : "justify");
    }
    pugi::xml_node t = s.append_child("style:text-properties");
    if (!f.fontName.isEmpty())
        setAttr(t, "fo:font-family", f.fontName);
    if (f.fontSize > 0)
        setAttr(t, "fo:font-size", QString::number(f.fontSize) + QStringLiteral("pt"));
    if (f.bold)
        t.append_attribute("fo:font-weight").set_value("bold");
    if (f.italic)
        t.append_attribute("fo:font-style").set_value("italic");
    if (f.strikeThrough)
        t.append_attribute("style:text-line-through-style").set_value("solid");
    if (f.color.isValid())
        setAttr(t, "fo:color", colorName(f.color));
    // The code itself goes in an attribute of our own namespace too: read
    // back by our reader (a data style may not hold all of it), ignored by
    // other programs.
    if (!f.numberFormat.isEmpty())
        setAttr(s, "om:format-code", f.numberFormat);
}

void writeCell(pugi::xml_node row, const Sheet& sheet, int col, int r, const Cell* cell, int repeat)
{
    const auto merge = sheet.mergeAt(col, r);
    // A cell inside a merged range but not at its upper left corner. OpenDocument still wants an
    // element for it, so that the columns after it keep their places.
    const bool covered = merge && !(merge->col1 == col && merge->row1 == r);
    pugi::xml_node x = row.append_child(covered ? "table:covered-table-cell" : "table:table-cell");
    if (repeat > 1)
        x.append_attribute("table:number-columns-repeated").set_value(repeat);
    // The name has to match the one writeOds gives the format with the same index. Format 0 has no
    // style of its own and is left out.
    if (cell && cell->format != 0)
        setAttr(x, "table:style-name", QStringLiteral("ce%1").arg(cell->format));
    // A covered cell keeps its style but not its value, formula or span; those belong to the
    // corner cell.
    if (covered)
        return;
    if (merge) {
        x.append_attribute("table:number-columns-spanned").set_value(merge->width());
        x.append_attribute("table:number-rows-spanned").set_value(merge->height());
    }
    if (!cell)
        return;
    if (!cell->formula.isEmpty()) {
        setAttr(x, "table:formula", toOpenFormula(cell->formula));
        // A formula over other cells goes without its result: the one the
        // cell holds may be stale (a filled template's count of its list),
        // and a formula cell without one is computed when the document is
        // opened.
        if (formulaReadsCells(cell->formula))
            return;
    }
    const ValueKind kind = valueKind(cell->value);
    QString shown = cell->shownText;
    switch (kind) {
    case ValueKind::Empty:
        break;
    case ValueKind::Number:
        x.append_attribute("office:value-type").set_value("float");
        // 17 significant digits are enough to read back exactly the same double. Fewer could
        // change the last bits of a value such as 0.1.
        setAttr(x, "office:value", QString::number(cell->value.toDouble(), 'g', 17));
        break;
    case ValueKind::Text:
        x.append_attribute("office:value-type").set_value("string");
        // A formula's text result goes in the attribute. For a cell without a formula the
        // paragraphs below carry the text, and readOds falls back to them when the attribute is
        // absent.
        if (!cell->formula.isEmpty())
            setAttr(x, "office:string-value", cell->value.toString());
        if (shown.isEmpty())
            shown = cell->value.toString();
        break;
    case ValueKind::Boolean:
        x.append_attribute("office:value-type").set_value("boolean");
        x.append_attribute("office:boolean-value")
            .set_value(cell->value.toBool() ? "true" : "false");
        break;
    case ValueKind::Date:
    case ValueKind::DateTime:
        x.append_attribute("office:value-type").set_value("date");
        setAttr(x, "office:date-value", dateText(cell->value, kind));
        break;
    case ValueKind::Time:
        x.append_attribute("office:value-type").set_value("time");
        setAttr(x, "office:time-value", timeText(cell->value.toTime()));
        break;
    }
    // Each line becomes a paragraph of its own, and readOds joins the paragraphs with line breaks
    // again.
    if (!shown.isEmpty())
        for (const QString& line : shown.split(u'\n'))
            x.append_child("text:p").text().set(utf8(line).c_str());
}

pugi::xml_node writeTable(pugi::xml_node body, const Sheet& sheet,
                          QHash<int, QString>& columnStyles,
                          QHash<QPair<int, bool>, QString>& rowStyles, pugi::xml_node autoStyles)
{
    // Writes the columns, then the rows. The style maps belong to the caller and are shared by all
    // sheets: names such as "co1" and "ro1" must be unique in the document, and equal widths or
    // heights on two sheets use one style.
    pugi::xml_node table = body.append_child("table:table");
    setAttr(table, "table:name", sheet.name());
    const int usedCols = std::max(sheet.usedColumns(), 1);
    int widthCols = 0;
    // A width may be set to the right of the last used cell, so at least 1024 columns are
    // searched. With cells up to column 3 and a width on column 8, eight column elements are
    // written, while the rows still end at column 3.
    for (int c = 1; c <= std::max(usedCols, 1024); ++c)
        if (sheet.columnWidth(c) > 0)
            widthCols = c;
    const int cols = std::max(usedCols, widthCols);
    for (int c = 1; c <= cols; ++c) {
        pugi::xml_node col = table.append_child("table:table-column");
        const int w = sheet.columnWidth(c);
        if (w <= 0)
            continue;
        auto it = columnStyles.constFind(w);
        if (it == columnStyles.constEnd()) {
            // The name takes the map's size before the insertion plus one, so the first width gets
            // "co1", the second new one "co2", and no number is given twice.
            it = columnStyles.insert(w, QStringLiteral("co%1").arg(columnStyles.size() + 1));
            pugi::xml_node s = autoStyles.append_child("style:style");
            setAttr(s, "style:name", *it);
            s.append_attribute("style:family").set_value("table-column");
            setAttr(s.append_child("style:table-column-properties"), "style:column-width", mm(w));
        }
        setAttr(col, "table:style-name", *it);
    }
    for (int r = 1; r <= std::max(sheet.usedRows(), 1); ++r) {
        pugi::xml_node row = table.append_child("table:table-row");
        const int h = sheet.rowHeight(r);
        const bool brk = sheet.hasRowBreak(r);
        if (h > 0 || brk) {
            // Height and page break together choose the style, because both are properties of the
            // same row style: a row 500 high with a break needs another style than one without.
            const auto key = qMakePair(h, brk);
            auto it = rowStyles.constFind(key);
            if (it == rowStyles.constEnd()) {
                it = rowStyles.insert(key, QStringLiteral("ro%1").arg(rowStyles.size() + 1));
                pugi::xml_node s = autoStyles.append_child("style:style");
                setAttr(s, "style:name", *it);
                s.append_attribute("style:family").set_value("table-row");
                pugi::xml_node p = s.append_child("style:table-row-properties");
                if (h > 0) {
                    setAttr(p, "style:row-height", mm(h));
                    // Marks the height as fixed. readStyleList ignores the height of a row style
                    // whose optimal height is "true".
                    p.append_attribute("style:use-optimal-row-height").set_value("false");
                }
                if (brk)
                    p.append_attribute("fo:break-before").set_value("page");
            }
            setAttr(row, "table:style-name", *it);
        }
        int c = 1;
        while (c <= usedCols) {
            const Cell* cell = sheet.cell(c, r);
            // A cell with a format but no content is not empty here; its fill or borders would be
            // lost in a run of blanks.
            const bool empty = !cell || (!cell->hasContent() && cell->format == 0);
            if (empty && !sheet.mergeAt(c, r)) {
                // Blank cells in a row are collapsed into one element with a repeat count. With
                // five used columns and content in the first and last, the row has three elements,
                // the middle one repeated 3 times. A merged range ends the run, as its cells need
                // elements of their own.
                int n = 1;
                while (c + n <= usedCols) {
                    const Cell* next = sheet.cell(c + n, r);
                    if ((next && (next->hasContent() || next->format != 0)) ||
                        sheet.mergeAt(c + n, r))
                        break;
                    ++n;
                }
                writeCell(row, sheet, c, r, nullptr, n);
                c += n;
            } else {
                writeCell(row, sheet, c, r, empty ? nullptr : cell, 1);
                ++c;
            }
        }
    }
    return table;
}

const char* const kNamespaces[][2] = {
    {"xmlns:office", "urn:oasis:names:tc:opendocument:xmlns:office:1.0"},
    {"xmlns:style", "urn:oasis:names:tc:opendocument:xmlns:style:1.0"},
    {"xmlns:text", "urn:oasis:names:tc:opendocument:xmlns:text:1.0"},
    {"xmlns:table", "urn:oasis:names:tc:opendocument:xmlns:table:1.0"},
    {"xmlns:fo", "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"},
    {"xmlns:number", "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"},
    {"xmlns:config", "urn:oasis:names:tc:opendocument:xmlns:config:1.0"},
    {"xmlns:of", "urn:oasis:names:tc:opendocument:xmlns:of:1.2"},
    {"xmlns:om", "urn:x-office-model:1.0"},
};

pugi::xml_node documentRoot(pugi::xml_document& doc, const char* name)
{
    // Starts a document with the declaration, the namespaces and the version. All namespaces are
    // declared whether used or not, including the "om" prefix of the attribute that keeps format
    // codes.
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version").set_value("1.0");
    decl.append_attribute("encoding").set_value("UTF-8");
    pugi::xml_node root = doc.append_child(name);
    for (const auto& ns : kNamespaces)
        root.append_attribute(ns[0]).set_value(ns[1]);
    root.append_attribute("office:version").set_value("1.2");
    return root;
}

QByteArray stylesXml(const Workbook& book)
{
    // The styles.xml of a workbook with nothing to carry over. The default style holds the
    // workbook's font, and the empty "Default" style is there because addCellStyle names it as the
    // parent of each cell style.
    pugi::xml_document doc;
    pugi::xml_node root = documentRoot(doc, "office:document-styles");
    pugi::xml_node styles = root.append_child("office:styles");
    pugi::xml_node def = styles.append_child("style:default-style");
    def.append_attribute("style:family").set_value("table-cell");
    pugi::xml_node t = def.append_child("style:text-properties");
    setAttr(t, "fo:font-family", book.defaultFontName);
    setAttr(t, "fo:font-size", QString::number(book.defaultFontSize) + QStringLiteral("pt"));
    pugi::xml_node named = styles.append_child("style:style");
    named.append_attribute("style:name").set_value("Default");
    named.append_attribute("style:family").set_value("table-cell");
    return xmlBytes(doc);
}

QByteArray settingsXml(const Workbook& book)
{
    pugi::xml_document doc;
    pugi::xml_node root = documentRoot(doc, "office:document-settings");
    pugi::xml_node set =
        root.append_child("office:settings").append_child("config:config-item-set");
    set.append_attribute("config:name").set_value("ooo:view-settings");
    pugi::xml_node views = set.append_child("config:config-item-map-indexed");
    views.append_attribute("config:name").set_value("Views");
    pugi::xml_node item =
        views.append_child("config:config-item-map-entry").append_child("config:config-item");
    item.append_attribute("config:name").set_value("ActiveTable");
    item.append_attribute("config:type").set_value("string");
    // The upper bound is at least 1, since std::clamp must not get bounds in the wrong order. The
    // sheet is stored by name, and a workbook without sheets writes an empty name.
    const int active = std::clamp(book.activeSheet, 1, std::max(book.sheetCount(), 1));
    item.text().set(book.sheetCount() > 0 ? utf8(book.sheet(active).name()).c_str() : "");
    return xmlBytes(doc);
}

// What a workbook read from an .ods carries from that package into the .ods
// written from it: the source's styles.xml (page layouts with their
// margins, headers and footers, named and data styles) with the workbook's
// default font, every part the writer does not make (pictures, metadata),
// the named expressions and, per table, its print ranges, its table style
// (which names the page layout) and its shapes. Only the first sheet made
// from a source table takes its shapes.
class OdsCarry
{
public:
    explicit OdsCarry(const Workbook& book)
    {
        // Any other source leaves m_ok false, and with it the other public methods add nothing.
        // styles() is the exception: writeOds asks ok() before calling it.
        if (book.sourceFormat != u"ods" || book.sourcePackage.isEmpty())
            return;
        try {
            m_zip = std::make_unique<zipfile::Reader>(book.sourcePackage, QStringLiteral("source"),
                                                      packageBounds(ReadLimits{}, QStringLiteral("электронную таблицу")));
            for (int i = 0; i < m_zip->count(); ++i)
                m_index.insert(m_zip->name(i), i);
            // Both documents are needed: without a readable styles.xml the carried tables would
            // name page layouts that are not there. If either fails, nothing at all is carried.
            m_ok = parse(QStringLiteral("content.xml"), m_content) &&
                   parse(QStringLiteral("styles.xml"), m_styles);
        } catch (const std::exception&) {
            // The source was read once already; a package that fails now
            // gives nothing to carry.
            m_ok = false;
        }
        if (!m_ok)
            return;
        const pugi::xml_node root = m_content.child("office:document-content");
        // The maps hold node handles that point into m_content, so that document must stay loaded
        // and unchanged as long as they are used.
        for (pugi::xml_node t :
             root.child("office:body").child("office:spreadsheet").children("table:table"))
            m_tables.insert(attr(t, "table:name"), t);
        for (pugi::xml_node st : root.child("office:automatic-styles").children("style:style"))
            m_autoStyles.insert(attr(st, "style:name"), st);
        // Sheets are visited in order, so the lowest index wins when several were made from one
        // source table. carryTable compares against it before it copies the shapes.
        for (int i = 1; i <= book.sheetCount(); ++i) {
            const QString name = book.sheet(i).sourcePart;
            if (!name.isEmpty() && m_tables.contains(name) && !m_firstUse.contains(name))
                m_firstUse.insert(name, i);
        }
    }

    bool ok() const { return m_ok; }

    // The source's namespace declarations the carried elements may use.
    void carryNamespaces(pugi::xml_node root) const
    {
        if (!m_ok)
            return;
        // A prefix the writer has declared already is skipped; declaring it twice on one element
        // would be malformed XML.
        for (pugi::xml_attribute a : m_content.child("office:document-content").attributes())
            if (QByteArray(a.name()).startsWith("xmlns:") && !root.attribute(a.name()))
                root.append_attribute(a.name()).set_value(a.value());
    }

    // The source table's print ranges, table style and shapes into `table`
    // (the table the writer made for sheet `index`).
    void carryTable(const Sheet& sheet, int index, pugi::xml_node table,
                    pugi::xml_node autoStyles) const
    {
        // The lookup goes by the name the table had in the source, so a sheet renamed since then
        // still finds it. A sheet that came from no source table is passed over.
        if (!m_ok || !m_tables.contains(sheet.sourcePart))
            return;
        const pugi::xml_node src = m_tables.value(sheet.sourcePart);
        if (pugi::xml_attribute ranges = src.attribute("table:print-ranges"))
            table.append_attribute("table:print-ranges").set_value(ranges.value());
        const QString style = attr(src, "table:style-name");
        if (!style.isEmpty() && m_autoStyles.contains(style)) {
            // The "om-" prefix keeps source names apart from the writer's own: a source style
            // called "co1" becomes "om-co1" and does not clash with the first column style.
            replaceAttr(table, "table:style-name", QStringLiteral("om-") + style);
            carryStyle(style, autoStyles);
        }
        if (m_firstUse.value(sheet.sourcePart) != index)
            return;
        if (pugi::xml_node shapes = src.child("table:shapes")) {
            // The shapes go in front of the columns and rows writeTable has already added, which
            // is where OpenDocument expects them.
            pugi::xml_node copy = table.prepend_copy(shapes);
            // The shapes' own automatic styles (graphic, paragraph, text).
            const std::function<void(pugi::xml_node)> restyle = [&](pugi::xml_node n) {
                // Every element under the shapes is searched for these three references. Each one
                // that names an automatic style of the source is renamed, and the style is copied
                // along; a name that is not automatic stays, as it refers to styles.xml.
                for (const char* a : {"draw:style-name", "draw:text-style-name", "text:style-name"}) {
                    const QString name = attr(n, a);
                    if (!name.isEmpty() && m_autoStyles.contains(name)) {
                        replaceAttr(n, a, QStringLiteral("om-") + name);
                        carryStyle(name, autoStyles);
                    }
                }
                for (pugi::xml_node c : n.children())
                    restyle(c);
            };
            restyle(copy);
        }
    }

    void carryNamedExpressions(pugi::xml_node spreadsheet) const
    {
        if (!m_ok)
            return;
        const pugi::xml_node src = m_content.child("office:document-content")
                                       .child("office:body")
                                       .child("office:spreadsheet")
                                       .child("table:named-expressions");
        // Appended after all tables, the place OpenDocument gives the named expressions within the
        // spreadsheet.
        if (src)
            spreadsheet.append_copy(src);
    }

    // The source's styles.xml with the workbook's default font and the
    // "Default" cell style the written cells' styles derive from.
    QByteArray styles(const Workbook& book) const
    {
        pugi::xml_document doc;
        // Works on a copy, so m_styles stays as it was read.
        doc.reset(m_styles);
        pugi::xml_node list = doc.child("office:document-styles").child("office:styles");
        if (!list)
            list = doc.child("office:document-styles").prepend_child("office:styles");
        pugi::xml_node def = list.find_child([](pugi::xml_node n) {
            return std::string_view(n.name()) == "style:default-style" &&
                   std::string_view(n.attribute("style:family").value()) == "table-cell";
        });
        if (!def) {
            def = list.prepend_child("style:default-style");
            def.append_attribute("style:family").set_value("table-cell");
        }
        pugi::xml_node t = def.child("style:text-properties");
        if (!t)
            t = def.append_child("style:text-properties");
        // The old font attributes go first. A remaining style:font-name could still name the
        // source's font beside the new family, and the two attributes set below would otherwise be
        // there twice.
        for (const char* a : {"style:font-name", "fo:font-family", "fo:font-size"})
            t.remove_attribute(a);
        setAttr(t, "fo:font-family", book.defaultFontName);
        setAttr(t, "fo:font-size", QString::number(book.defaultFontSize) + QStringLiteral("pt"));
        const bool hasDefault = list.find_child([](pugi::xml_node n) {
            return std::string_view(n.name()) == "style:style" &&
                   std::string_view(n.attribute("style:name").value()) == "Default" &&
                   std::string_view(n.attribute("style:family").value()) == "table-cell";
        });
        // The written cell styles name "Default" as their parent, so it is added when the source
        // has no such cell style.
        if (!hasDefault) {
            pugi::xml_node named = list.append_child("style:style");
            named.append_attribute("style:name").set_value("Default");
            named.append_attribute("style:family").set_value("table-cell");
        }
        return xmlBytes(doc);
    }

    // Manifest entries of the parts carried.
    QByteArray manifestEntries() const
    {
        QByteArray out;
        if (!m_ok)
            return out;
        pugi::xml_document manifest;
        if (!parse(QStringLiteral("META-INF/manifest.xml"), manifest))
            return out;
        for (pugi::xml_node e : manifest.child("manifest:manifest").children("manifest:file-entry")) {
            const QString path = attr(e, "manifest:full-path");
            // The same test decides here and in copyParts, so the manifest and the package agree
            // on which parts are carried. The package's own "/" entry and the parts writeOds lists
            // itself are filtered out by it.
            if (!carried(path))
                continue;
            pugi::xml_document one;
            pugi::xml_node n = one.append_child("manifest:file-entry");
            setAttr(n, "manifest:full-path", path);
            setAttr(n, "manifest:media-type", attr(e, "manifest:media-type"));
            // The entry alone: a declaration in the middle of the manifest
            // makes the whole package unreadable.
            std::ostringstream entry;
            n.print(entry, "", pugi::format_raw);
            out += QByteArray::fromStdString(entry.str());
        }
        return out;
    }

    void copyParts(zipfile::Writer& zip) const
    {
        if (!m_ok)
            return;
        for (int i = 0; i < m_zip->count(); ++i) {
            if (!carried(m_zip->name(i)))
                continue;
            // An unreadable (or empty) part of the source is left out.
            const QByteArray data = read(i);
            if (!data.isEmpty())
                zip.addPart(m_zip->name(i), data);
        }
    }

private:
    void carryStyle(const QString& name, pugi::xml_node autoStyles) const
    {
        const QString own = QStringLiteral("om-") + name;
        // Styles are shared by tables and shapes, so each is copied once for the whole document.
        // The set has to change inside const methods, hence its `mutable`.
        if (m_carriedStyles.contains(own))
            return;
        m_carriedStyles.insert(own);
        pugi::xml_node copy = autoStyles.append_copy(m_autoStyles.value(name));
        replaceAttr(copy, "style:name", own);
    }

    bool carried(const QString& part) const
    {
        // Parts the writer makes itself. Carrying one of them too would put two parts of the same
        // name into the package.
        static const QSet<QString> own{QStringLiteral("mimetype"), QStringLiteral("content.xml"),
                                       QStringLiteral("styles.xml"), QStringLiteral("settings.xml"),
                                       QStringLiteral("META-INF/manifest.xml")};
        // The thumbnail would show the template, not the written sheet.
        return m_index.contains(part) && !own.contains(part) && !part.endsWith(u'/') &&
               !part.startsWith(u"Thumbnails/");
    }

    bool parse(const QString& part, pugi::xml_document& doc) const
    {
        const auto it = m_index.constFind(part);
        if (it == m_index.constEnd())
            return false;
        const QByteArray data = read(*it);
        const unsigned options = pugi::parse_default & ~pugi::parse_doctype;
        // load_buffer makes its own copy of the bytes, so `data` may go away on return. The result
        // converts to false on a parse error or an empty part.
        return doc.load_buffer(data.constData(), size_t(data.size()), options, pugi::encoding_utf8);
    }

    QByteArray read(int index) const
    {
        try {
            // A part that cannot be read gives empty bytes instead of an exception. parse then
            // fails on it, and copyParts leaves it out.
            return m_zip->read(index);
        } catch (const zipfile::Error&) {
            return {};
        }
    }

    std::unique_ptr<zipfile::Reader> m_zip;
    QHash<QString, int> m_index;
    pugi::xml_document m_content, m_styles;
    QHash<QString, pugi::xml_node> m_tables, m_autoStyles;
    QHash<QString, int> m_firstUse;
    mutable QSet<QString> m_carriedStyles;
    bool m_ok = false;
};

} // namespace

void writeOds(const Workbook& book, const QString& fileName)
{
    // Builds content.xml in memory first and writes the package at the end. The automatic styles
    // node is made before the body but keeps filling while the tables are written, so the document
    // may be turned into bytes only after the last carry call.
    pugi::xml_document doc;
    pugi::xml_node root = documentRoot(doc, "office:document-content");
    pugi::xml_node autoStyles = root.append_child("office:automatic-styles");
    // A code used by several formats gets one data style. A code that needs none is stored with an
    // empty name, so it is not tried again and addCellStyle leaves out the reference.
    QHash<QString, QString> dataStyles; // code -> name
    // Starts at 1 because index 0 is the default format, for which writeCell writes no style name.
    for (int i = 1; i < book.formatCount(); ++i) {
        const QString code = book.format(i).numberFormat;
        auto it = dataStyles.constFind(code);
        if (it == dataStyles.constEnd()) {
            const QString name = QStringLiteral("omN%1").arg(dataStyles.size() + 1);
            it = dataStyles.insert(code, addDataStyle(autoStyles, name, code) ? name : QString());
        }
        addCellStyle(autoStyles, QStringLiteral("ce%1").arg(i), book.format(i), *it);
    }
    pugi::xml_node body = root.append_child("office:body").append_child("office:spreadsheet");
    const OdsCarry carry(book);
    // Carried elements may use prefixes of the source, so these are declared on the root before
    // the elements are copied in.
    carry.carryNamespaces(root);
    QHash<int, QString> columnStyles;
    QHash<QPair<int, bool>, QString> rowStyles;
    for (int i = 1; i <= book.sheetCount(); ++i) {
        const pugi::xml_node table =
            writeTable(body, book.sheet(i), columnStyles, rowStyles, autoStyles);
        // Runs after writeTable, since it adds to the finished table element.
        carry.carryTable(book.sheet(i), i, table, autoStyles);
    }
    carry.carryNamedExpressions(body);

    const QByteArray manifest =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
        "manifest:version=\"1.2\">"
        "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" "
        "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
        "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
        "<manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>"
        "<manifest:file-entry manifest:full-path=\"settings.xml\" "
        "manifest:media-type=\"text/xml\"/>" +
        carry.manifestEntries() + "</manifest:manifest>";
    zipfile::Writer zip(fileName);
    try {
        // The mimetype part goes first, as OpenDocument packages require, so that a program can
        // tell the file's type from its first bytes.
        zip.addPart(QStringLiteral("mimetype"), kMimeType, true);
        zip.addPart(QStringLiteral("META-INF/manifest.xml"), manifest);
        zip.addPart(QStringLiteral("content.xml"), xmlBytes(doc));
        // With a readable source its styles.xml is adapted, which keeps page layouts, headers and
        // footers; otherwise a minimal one is made.
        zip.addPart(QStringLiteral("styles.xml"), carry.ok() ? carry.styles(book) : stylesXml(book));
        zip.addPart(QStringLiteral("settings.xml"), settingsXml(book));
        carry.copyParts(zip);
        zip.save();
    } catch (const zipfile::Error& e) {
        // Zip errors are turned into the module's write error, which names the file the user asked
        // for.
        throw writeError(fileName, QString::fromUtf8(e.what()));
    }
}

// ---- reading -------------------------------------------------------------

namespace {

struct Styles
{
    // Each family has its own map, as a column style and a cell style may bear the same name. The
    // lists of styles.xml and content.xml fill the same maps, and a name read later replaces the
    // earlier one.
    QHash<QString, CellFormat> cells;
    QHash<QString, QString> dataStyleCodes; // data style name -> format code
    QHash<QString, int> columnWidths;
    QHash<QString, std::pair<int, bool>> rows; // height (0: optimal), break before
};

BorderLine borderOf(const QString& text)
{
    BorderLine line;
    if (text.isEmpty() || text == u"none")
        return line;
    // The parts are recognised by their shape and not by their place: "0.50mm solid #ff0000" gives
    // width 50 and red. A word such as "solid" is neither a colour nor a length and is passed
    // over.
    for (const QString& part : text.split(u' ', Qt::SkipEmptyParts)) {
        if (part.startsWith(u'#'))
            line.color = QColor(part);
        else if (const int w = lengthOf(part); w > 0)
            line.width = w;
    }
    return line;
}

void readStyleList(const pugi::xml_node& list, Styles& out, Workbook& book)
{
    // Data styles are read in a pass of their own before the cell styles, because a cell style
    // looks its format code up below and may stand before the data style it names.
    for (pugi::xml_node s : list.children())
        if (std::string_view(s.name()).starts_with("number:") &&
            std::string_view(s.name()).ends_with("-style"))
            out.dataStyleCodes.insert(attr(s, "style:name"), codeOfDataStyle(s));
    for (pugi::xml_node s : list.children("style:style")) {
        const QString name = attr(s, "style:name");
        const QString family = attr(s, "style:family");
        if (family == u"table-column") {
            const int w =
                lengthOf(attr(s.child("style:table-column-properties"), "style:column-width"));
            // lengthOf gives -1 for a missing width; 0 stands for "not set" and makes readOds
            // leave the column alone.
            out.columnWidths.insert(name, std::max(w, 0));
        } else if (family == u"table-row") {
            const pugi::xml_node p = s.child("style:table-row-properties");
            const bool optimal = attr(p, "style:use-optimal-row-height") == u"true";
            const int h = optimal ? 0 : lengthOf(attr(p, "style:row-height"));
            out.rows.insert(name, {std::max(h, 0), attr(p, "fo:break-before") == u"page"});
        } else if (family == u"table-cell") {
            CellFormat f;
            const pugi::xml_node cell = s.child("style:table-cell-properties");
            const QString bg = attr(cell, "fo:background-color");
            if (bg.startsWith(u'#'))
                f.fillColor = QColor(bg);
            // The common border applies to each side that has no attribute of its own. A side set
            // to "none" therefore has no line even when the common border has one.
            const BorderLine all = borderOf(attr(cell, "fo:border"));
            f.left =
                cell.attribute("fo:border-left") ? borderOf(attr(cell, "fo:border-left")) : all;
            f.top = cell.attribute("fo:border-top") ? borderOf(attr(cell, "fo:border-top")) : all;
            f.right =
                cell.attribute("fo:border-right") ? borderOf(attr(cell, "fo:border-right")) : all;
            f.bottom =
                cell.attribute("fo:border-bottom") ? borderOf(attr(cell, "fo:border-bottom")) : all;
            f.wrap = attr(cell, "fo:wrap-option") == u"wrap";
            const QString v = attr(cell, "style:vertical-align");
            f.vAlign = v == u"top"      ? VAlign::Top
                       : v == u"middle" ? VAlign::Center
                       : v == u"bottom" ? VAlign::Bottom
                                        : VAlign::Standard;
            const QString h = attr(s.child("style:paragraph-properties"), "fo:text-align");
            f.hAlign = attr(cell, "style:repeat-content") == u"true" ? HAlign::Repeat
                       : h == u"start" || h == u"left"               ? HAlign::Left
                       : h == u"center"                              ? HAlign::Center
                       : h == u"end" || h == u"right"                ? HAlign::Right
                       : h == u"justify"                             ? HAlign::Block
                                                                     : HAlign::Standard;
            const pugi::xml_node t = s.child("style:text-properties");
            QString font = attr(t, "fo:font-family");
            if (font.isEmpty())
                font = attr(t, "style:font-name");
            // A font equal to the workbook's default is stored as empty, so the cell follows that
            // default. This works only if the defaults were read before this list.
            f.fontName = font == book.defaultFontName ? QString() : font;
            const int size = lengthOf(attr(t, "fo:font-size"));
            // lengthOf has rounded to hundredths of a millimetre, so the way back is rounded to
            // tenths of a point: 11pt becomes 388, then 10.998, then 11 again.
            const double points = size > 0 ? std::round(size * 72.0 / 2540 * 10) / 10 : 0;
            f.fontSize = points == book.defaultFontSize ? 0 : points;
            f.bold = attr(t, "fo:font-weight") == u"bold";
            f.italic = attr(t, "fo:font-style") == u"italic";
            const QString strike = attr(t, "style:text-line-through-style");
            f.strikeThrough = !strike.isEmpty() && strike != u"none";
            const QString color = attr(t, "fo:color");
            if (color.startsWith(u'#'))
                f.color = QColor(color);
            // The writer's own attribute comes first, as it holds the full code. The code made
            // from the data style serves files in which it is absent.
            f.numberFormat = s.attribute("om:format-code")
                                 ? attr(s, "om:format-code")
                                 : out.dataStyleCodes.value(attr(s, "style:data-style-name"));
            out.cells.insert(name, f);
        }
    }
}

// A paragraph's text in document order: spans, links, runs of spaces,
// tabs and line breaks.
QString paragraphText(const pugi::xml_node& node, int depth = 0)
{
    QString out;
    for (pugi::xml_node part : node.children()) {
        if (part.type() == pugi::node_pcdata || part.type() == pugi::node_cdata) {
            out += QString::fromUtf8(part.value());
            continue;
        }
        const std::string_view name = part.name();
        if (name == "text:s")
            out += QString(std::clamp(part.attribute("text:c").as_int(1), 1, 1000), u' ');
        else if (name == "text:tab")
            out += u'\t';
        else if (name == "text:line-break")
            out += u'\n';
        else if (depth < 32)
            out += paragraphText(part, depth + 1);
    }
    return out;
}

struct ParsedCell
{
    // A cell waits here until its whole row has been read, because the row's repeat count may
    // place it on many rows and its spans become merged ranges then.
    int col = 0;
    Cell cell;
    int colSpan = 1;
    int rowSpan = 1;
};

} // namespace

std::unique_ptr<Workbook> readOds(const QString& fileName, const ReadLimits& limits)
{
    Package pkg(fileName, limits);
    // A package without the part is let through; one that names another type is refused. Trimming
    // allows for a line break at the end of the name.
    if (pkg.has(QStringLiteral("mimetype")) &&
        pkg.bytes(QStringLiteral("mimetype")).trimmed() != kMimeType)
        throw readError(fileName, QStringLiteral("это не таблица OpenDocument (.ods)."));
    auto book = std::make_unique<Workbook>();
    Styles styles;
    if (pkg.has(QStringLiteral("styles.xml"))) {
        pugi::xml_document doc;
        pkg.parse(QStringLiteral("styles.xml"), doc);
        const pugi::xml_node list = doc.child("office:document-styles").child("office:styles");
        // The default font is taken before any style list is read, because readStyleList compares
        // each style's font and size with it.
        for (pugi::xml_node def : list.children("style:default-style")) {
            if (attr(def, "style:family") != u"table-cell")
                continue;
            const pugi::xml_node t = def.child("style:text-properties");
            QString font = attr(t, "fo:font-family");
            if (font.isEmpty())
                font = attr(t, "style:font-name");
            if (!font.isEmpty())
                book->defaultFontName = font;
            if (const int size = lengthOf(attr(t, "fo:font-size")); size > 0)
                book->defaultFontSize = std::round(size * 72.0 / 2540 * 10) / 10;
        }
        readStyleList(list, styles, *book);
        readStyleList(doc.child("office:document-styles").child("office:automatic-styles"), styles,
                      *book);
    }
    pugi::xml_document doc;
    pkg.parse(QStringLiteral("content.xml"), doc);
    const pugi::xml_node root = doc.child("office:document-content");
    // Read last, so that the automatic styles of the content can use data styles from styles.xml.
    readStyleList(root.child("office:automatic-styles"), styles, *book);
    QHash<QString, int> formatIds;
    // Maps a style name to an index in the workbook's format table, remembering names already
    // seen. A format is entered only when a cell asks for it, and an unknown style, or one equal
    // to the default, gives 0.
    const auto formatOf = [&](const QString& name) {
        if (name.isEmpty() || !styles.cells.contains(name))
            return 0;
        auto it = formatIds.constFind(name);
        if (it == formatIds.constEnd()) {
            const CellFormat& f = styles.cells[name];
            it = formatIds.insert(name, f == CellFormat() ? 0 : book->formatId(f));
        }
        return *it;
    };

    // Declared outside the loop over the tables, so the limit holds for the cells of all sheets
    // together.
    CellCounter counter{limits.maxCells};
    for (pugi::xml_node table :
         root.child("office:body").child("office:spreadsheet").children("table:table")) {
        Sheet& sheet =
            book->sheet(book->insertSheet(book->sheetCount() + 1, attr(table, "table:name")));
        // Kept apart from the name itself: OdsCarry uses it to find the source table even after
        // the sheet has been renamed.
        sheet.sourcePart = sheet.name();
        const auto beyond = [&] {
            return readError(fileName,
                             QStringLiteral("лист «%1» выходит за пределы %2 строк и %3 столбцов.")
                                 .arg(sheet.name())
                                 .arg(kMaxRows)
                                 .arg(kMaxColumns));
        };
        // Columns and rows may sit inside groups and header blocks.
        std::vector<pugi::xml_node> columns, rows;
        // Goes down into groups and header blocks and puts columns and rows into two flat lists in
        // document order. Other children, such as shapes, are left alone. It is a std::function
        // because a lambda cannot call itself by name.
        const std::function<void(pugi::xml_node)> collect = [&](pugi::xml_node parent) {
            for (pugi::xml_node n : parent.children()) {
                const std::string_view name = n.name();
                if (name == "table:table-column")
                    columns.push_back(n);
                else if (name == "table:table-row")
                    rows.push_back(n);
                else if (name.starts_with("table:table-") &&
                         (name.ends_with("-columns") || name.ends_with("-rows") ||
                          name.ends_with("-group")))
                    collect(n);
            }
        };
        collect(table);
        qint64 c = 1;
        // Where each column's default cell style starts: a cell with a value
        // and no style of its own takes its column's.
        std::vector<std::pair<qint64, QString>> columnDefaults;
        for (pugi::xml_node col : columns) {
            const qint64 n =
                std::max<qint64>(1, col.attribute("table:number-columns-repeated").as_llong(1));
            columnDefaults.emplace_back(c, attr(col, "table:default-cell-style-name"));
            const int w = styles.columnWidths.value(attr(col, "table:style-name"));
            // A repeated column sets its width on each column it stands for, but not past the
            // sheet's limit: files often let the last column element run to the end of the sheet.
            for (qint64 i = 0; i < n && w > 0 && c + i <= kMaxColumns; ++i)
                sheet.setColumnWidth(int(c + i), w);
            // Each step is capped at one past the limit. That is enough to know the position is
            // outside, and it keeps a huge repeat count from being added in full.
            c += std::min<qint64>(n, kMaxColumns + 1);
        }
        // The rows each row element and those after it stand for.
        std::vector<qint64> rowsFrom(rows.size() + 1, 0);
        // Summed from the last row element backwards and capped at one past the limit. For repeats
        // 2, 1 and 5 it holds 8, 6, 5 and 0, so the entry at ri tells how many rows are left from
        // there on.
        for (size_t ri = rows.size(); ri-- > 0;)
            rowsFrom[ri] = std::min<qint64>(
                kMaxRows + 1,
                rowsFrom[ri + 1] +
                    std::max<qint64>(1, rows[ri].attribute("table:number-rows-repeated").as_llong(1)));
        qint64 r = 1;
        for (size_t ri = 0; ri < rows.size(); ++ri) {
            const pugi::xml_node row = rows[ri];
            const qint64 rowRepeat =
                std::max<qint64>(1, row.attribute("table:number-rows-repeated").as_llong(1));
            const bool lastRow = ri + 1 == rows.size();
            std::vector<ParsedCell> cells;
            qint64 col = 1;
            std::vector<pugi::xml_node> xs;
            for (pugi::xml_node x : row.children())
                if (std::string_view(x.name()) == "table:table-cell" ||
                    std::string_view(x.name()) == "table:covered-table-cell")
                    xs.push_back(x);
            for (size_t xi = 0; xi < xs.size(); ++xi) {
                const pugi::xml_node x = xs[xi];
                const qint64 repeat =
                    std::max<qint64>(1, x.attribute("table:number-columns-repeated").as_llong(1));
                ParsedCell p;
                p.cell.format = formatOf(attr(x, "table:style-name"));
                const bool covered = std::string_view(x.name()) == "table:covered-table-cell";
                if (!covered) {
                    const QString type = attr(x, "office:value-type");
                    if (!type.isEmpty() && !x.attribute("table:style-name")) {
                        // Finds the first column run that starts after this cell; the one before
                        // it contains the cell. With runs starting at columns 1 and 4, a cell in
                        // column 5 takes the run from 4.
                        const auto it = std::upper_bound(
                            columnDefaults.begin(), columnDefaults.end(), col,
                            [](qint64 v, const auto& e) { return v < e.first; });
                        if (it != columnDefaults.begin())
                            p.cell.format = formatOf(std::prev(it)->second);
                    }
                    QStringList lines;
                    for (pugi::xml_node t : x.children("text:p"))
                        lines << paragraphText(t);
                    const QString shown = lines.join(u'\n');
                    QVariant value;
                    // Percentages and currency amounts keep their plain number in the same
                    // attribute; how they look comes from the cell's format.
                    if (type == u"float" || type == u"percentage" || type == u"currency")
                        value = x.attribute("office:value").as_double();
                    else if (type == u"string")
                        value = x.attribute("office:string-value") ? attr(x, "office:string-value")
                                                                   : shown;
                    else if (type == u"boolean")
                        value = x.attribute("office:boolean-value").as_bool();
                    else if (type == u"date") {
                        const QString d = attr(x, "office:date-value");
                        // A "T" marks a date with a time. Without it the value becomes a QDate,
                        // which the model treats as a kind of its own.
                        if (d.contains(u'T'))
                            value = QDateTime::fromString(d, Qt::ISODateWithMs);
                        else
                            value = QDate::fromString(d, Qt::ISODate);
                    } else if (type == u"time")
                        value = timeOf(attr(x, "office:time-value"));
                    p.cell.value = normalizedValue(value);
                    const QString formula = attr(x, "table:formula");
                    if (!formula.isEmpty())
                        p.cell.formula = fromOpenFormula(formula);
                    if (type != u"string" && !shown.isEmpty())
                        p.cell.shownText = shown;
                    else if (type.isEmpty() && !shown.isEmpty())
                        p.cell.value = shown;
                    // A missing, zero or negative span counts as one cell.
                    p.colSpan = std::max(1, x.attribute("table:number-columns-spanned").as_int(1));
                    p.rowSpan = std::max(1, x.attribute("table:number-rows-spanned").as_int(1));
                }
                const bool empty =
                    !p.cell.hasContent() && p.cell.format == 0 && p.colSpan == 1 && p.rowSpan == 1;
                // Empty cells, and a styled run that only fills the row to
                // its end, are skipped by their count.
                const bool trailing = xi + 1 == xs.size() && !p.cell.hasContent() && repeat > 1;
                if (!empty && !trailing) {
                    // The limit is tested only for cells that are kept. A blank run reaching past
                    // the last column is normal in such files and must not make the sheet
                    // unreadable.
                    if (col + repeat - 1 > kMaxColumns)
                        throw beyond();
                    for (qint64 i = 0; i < repeat; ++i) {
                        p.col = int(col + i);
                        cells.push_back(p);
                    }
                }
                // Moves on for skipped cells too, or the cells after a blank run would slide to
                // the left.
                col += std::min<qint64>(repeat, kMaxColumns + 1);
            }
            const QString rowStyle = attr(row, "table:style-name");
            const auto [height, brk] = styles.rows.value(rowStyle);
            // A run of rows at the end with nothing in it fills the table to
            // its end, also when a last row follows it (a converted binary
            // sheet gives every row below its content a height); it is not
            // materialised.
            const bool fillsToEnd = r + rowsFrom[ri] - 1 >= kMaxRows;
            // An empty row element in the middle of the sheet still counts when it has a height or
            // a break, and is then applied to each row it stands for. Otherwise `times` is 0 and
            // nothing is stored.
            const qint64 times =
                cells.empty() && (lastRow || fillsToEnd || (height == 0 && !brk)) ? 0 : rowRepeat;
            if (times > 0 && r + times - 1 > kMaxRows)
                throw beyond();
            // Counted before anything is stored, so that a short element with a large repeat meets
            // the limit first: 3 cells in a row repeated 1000 times count as 3000.
            counter.add(fileName, qint64(cells.size()) * times);
            for (qint64 i = 0; i < times; ++i) {
                const int rr = int(r + i);
                if (height > 0)
                    sheet.setRowHeight(rr, height);
                if (brk)
                    sheet.setRowBreak(rr, true);
                for (const ParsedCell& p : cells) {
                    // A cell with neither content nor format makes no entry in the sheet, but its
                    // span below is still merged.
                    if (p.cell.hasContent() || p.cell.format != 0) {
                        Cell& target = sheet.cellAt(p.col, rr);
                        target = p.cell;
                    }
                    if (p.colSpan > 1 || p.rowSpan > 1) {
                        // The far corner of a merged range can lie outside the sheet even when the
                        // cell itself is inside, so it is tested separately.
                        if (p.col + p.colSpan - 1 > kMaxColumns || rr + p.rowSpan - 1 > kMaxRows)
                            throw beyond();
                        sheet.merge(
                            CellRange(p.col, rr, p.col + p.colSpan - 1, rr + p.rowSpan - 1));
                    }
                }
            }
            // Uses the row's full repeat count even when nothing was stored, so later rows keep
            // their numbers.
            r += std::min<qint64>(rowRepeat, kMaxRows + 1);
        }
    }
    if (book->sheetCount() == 0)
        throw readError(fileName, QStringLiteral("в книге нет листов."));
    if (pkg.has(QStringLiteral("settings.xml"))) {
        pugi::xml_document settings;
        pkg.parse(QStringLiteral("settings.xml"), settings);
        const pugi::xpath_node active =
            settings.select_node("//config:config-item[@config:name='ActiveTable']");
        if (active) {
            const int i = book->indexOfSheet(text(active.node()));
            // A name that matches no sheet leaves the workbook's active sheet as it is.
            if (i > 0)
                book->activeSheet = i;
        }
    }
    // The whole package stays in memory with the workbook. OdsCarry opens it again on writing and
    // takes from it what the model does not hold.
    book->sourcePackage = pkg.fileBytes();
    book->sourceFormat = QStringLiteral("ods");
    return book;
}

} // namespace office
