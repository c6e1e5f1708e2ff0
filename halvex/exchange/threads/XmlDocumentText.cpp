/*
 * Turns the bytes of an XML file into a pugixml document, and document text back into bytes.
 * Everything goes through UTF-8: encodingOfStart picks the source encoding, the bytes are
 * converted, and pugixml parses the result. ParseXmlBytes takes a file whole while
 * TXmlPieceDecoder takes it in pieces; both ask encodingOfStart, so they agree on the encoding and
 * refuse the same ones. For writing, DeclaredXmlEncoding gives the encoding and EncodeXmlText
 * applies it.
 */
#include "XmlDocumentText.h"

#include "platform/os/Cp1251.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace velmor {

namespace {

QString quoted(const QString& text)
{
    return QStringLiteral("\"") + text + QStringLiteral("\"");
}

QString statusText(pugi::xml_parse_status status)
{
    switch (status) {
    case pugi::status_out_of_memory:
        return QStringLiteral("недостаточно памяти");
    case pugi::status_unrecognized_tag:
        return QStringLiteral("нераспознанный тег");
    case pugi::status_bad_pi:
        return QStringLiteral("ошибка в объявлении или инструкции обработки");
    case pugi::status_bad_comment:
        return QStringLiteral("ошибка в комментарии");
    case pugi::status_bad_cdata:
        return QStringLiteral("ошибка в разделе CDATA");
    case pugi::status_bad_doctype:
        return QStringLiteral("ошибка в объявлении типа документа");
    case pugi::status_bad_pcdata:
        return QStringLiteral("ошибка в тексте");
    case pugi::status_bad_start_element:
        return QStringLiteral("ошибка в открывающем теге");
    case pugi::status_bad_attribute:
        return QStringLiteral("ошибка в атрибуте");
    case pugi::status_bad_end_element:
        return QStringLiteral("ошибка в закрывающем теге");
    case pugi::status_end_element_mismatch:
        return QStringLiteral("закрывающий тег не соответствует открывающему");
    case pugi::status_append_invalid_root:
        return QStringLiteral("недопустимый корневой узел");
    case pugi::status_no_document_element:
        return QStringLiteral("нет корневого элемента");
    default:
        return QStringLiteral("документ не прочитан");
    }
}

// The encoding named in a leading declaration, lower case; empty when none.
QString declaredEncoding(const QByteArray& bytes)
{
    if (!bytes.startsWith("<?xml"))
        return {};
    // Without the closing mark in the bytes given, the name counts as absent and the file is taken
    // for UTF-8, so a first piece must reach past the declaration.
    const qsizetype end = bytes.indexOf("?>");
    if (end < 0)
        return {};
    // Group 1 is the opening quote and \1 demands the same one at the end: encoding='Windows-1251'
    // gives windows-1251. The blank before the word keeps the tail of a longer attribute name from
    // matching.
    static const QRegularExpression re(QStringLiteral("\\sencoding\\s*=\\s*([\"'])([^\"']*)\\1"));
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(bytes.constData(), end));
    return m.hasMatch() ? m.captured(2).trimmed().toLower() : QString();
}

const char kUtf8Mark[] = "\xEF\xBB\xBF";

// The encoding of a file from its first bytes: a byte-order mark, else the
// declaration.
TXmlEncoding encodingOfStart(const QByteArray& bytes, const QString& source)
{
    // Marks go first and win: a file with the UTF-8 mark is read as UTF-8 even if its declaration
    // says windows-1251.
    if (bytes.startsWith(kUtf8Mark))
        return TXmlEncoding::Utf8;
    if (bytes.startsWith("\xFF\xFE"))
        return TXmlEncoding::Utf16LE;
    if (bytes.startsWith("\xFE\xFF"))
        return TXmlEncoding::Utf16BE;
    const QString declared = declaredEncoding(bytes);
    if (declared.isEmpty() || declared == QStringLiteral("utf-8"))
        return TXmlEncoding::Utf8;
    if (declared == QStringLiteral("windows-1251"))
        return TXmlEncoding::Cp1251;
    throw EXmlError(QStringLiteral("Файл XML %1 в кодировке %2 не поддерживается: "
                                   "ожидается UTF-8, UTF-16 или windows-1251.")
                        .arg(quoted(source), quoted(declared)));
}

void checkUtf16Size(qint64 size, const QString& source)
{
    if (size % 2 != 0)
        throw EXmlError(
            QStringLiteral("Файл XML %1 в кодировке UTF-16 обрывается на половине символа.")
                .arg(quoted(source)));
}

} // namespace

TXmlEncoding ParseXmlBytes(pugi::xml_document& document, const QByteArray& bytes,
                           const QString& source)
{
    // Cleared before the encoding is looked at, so a refused encoding leaves an empty document and
    // not the previous one.
    document.reset();
    QByteArray utf8;
    const TXmlEncoding encoding = encodingOfStart(bytes, source);
    switch (encoding) {
    case TXmlEncoding::Utf8:
        utf8 = bytes.startsWith(kUtf8Mark) ? bytes.mid(3) : bytes;
        break;
    case TXmlEncoding::Utf16LE:
    case TXmlEncoding::Utf16BE:
        utf8 = TXmlPieceDecoder(bytes, bytes.size(), source)(bytes).toUtf8();
        break;
    case TXmlEncoding::Cp1251:
        utf8 = os::fromCp1251(bytes).toUtf8();
        break;
    }

    // The encoding is named outright because the text is UTF-8 by now, whatever its declaration
    // says. parse_declaration keeps the node DeclaredXmlEncoding reads later. load_buffer copies
    // the bytes, so utf8 may go at the end of the function.
    const pugi::xml_parse_result result =
        document.load_buffer(utf8.constData(), static_cast<size_t>(utf8.size()),
                             pugi::parse_default | pugi::parse_declaration, pugi::encoding_utf8);
    if (!result) {
        document.reset();
        const qsizetype offset =
            std::clamp<qsizetype>(static_cast<qsizetype>(result.offset), 0, utf8.size());
        const QByteArray before = utf8.left(offset);
        // lastIndexOf gives -1 when there is no line break, so the first line starts at 0. The
        // column counts decoded characters: after "<b>Ёж" the next position is 6, not the 8 that
        // bytes would give.
        const qsizetype lineStart = before.lastIndexOf('\n') + 1;
        const qsizetype line = before.count('\n') + 1;
        const qsizetype column = QString::fromUtf8(before.mid(lineStart)).size() + 1;
        throw EXmlError(XmlErrorText(source, line, column, statusText(result.status)));
    }
    return encoding;
}

TXmlPieceDecoder::TXmlPieceDecoder(const QByteArray& first, qint64 size, const QString& source)
    : m_encoding(encodingOfStart(first, source))
{
    switch (m_encoding) {
    case TXmlEncoding::Utf8:
        m_unicode = QStringDecoder(QStringDecoder::Utf8);
        break;
    case TXmlEncoding::Utf16LE:
    case TXmlEncoding::Utf16BE:
        // An odd size is refused here because the pieces alone do not show it: the decoder just
        // keeps a lone last byte for a piece that never comes.
        checkUtf16Size(size, source);
        m_unicode = QStringDecoder(m_encoding == TXmlEncoding::Utf16LE ? QStringDecoder::Utf16LE
                                                                       : QStringDecoder::Utf16BE);
        break;
    case TXmlEncoding::Cp1251:
        break;
    }
}

// The decoder carries state from one call to the next, so an object serves one file and takes its
// pieces in file order, none skipped.
QString TXmlPieceDecoder::operator()(const QByteArray& piece)
{
    // windows-1251 is a byte a character: no piece splits one.
    return m_encoding == TXmlEncoding::Cp1251 ? os::fromCp1251(piece) : m_unicode.decode(piece);
}

QString XmlOpenErrorText(const QString& path, const QString& reason)
{
    return QStringLiteral("Не удалось открыть файл XML %1: %2").arg(quoted(path), reason);
}

QString XmlErrorText(const QString& source, qint64 line, qint64 column, const QString& what)
{
    return QStringLiteral("Ошибка в файле XML %1, строка %2, позиция %3: %4.")
        .arg(quoted(source))
        .arg(line)
        .arg(column)
        .arg(what);
}

TXmlEncoding DeclaredXmlEncoding(const pugi::xml_document& document)
{
    const pugi::xml_node first = document.first_child();
    if (first.type() != pugi::node_declaration)
        return TXmlEncoding::Utf8;
    const QString name = QString::fromUtf8(first.attribute("encoding").value()).trimmed().toLower();
    if (name == QStringLiteral("windows-1251"))
        return TXmlEncoding::Cp1251;
    // The tree does not remember the byte order, so a big-endian file declared as utf-16 is saved
    // little-endian.
    if (name == QStringLiteral("utf-16"))
        return TXmlEncoding::Utf16LE;
    return TXmlEncoding::Utf8;
}

QByteArray EncodeXmlText(const std::string& utf8, TXmlEncoding encoding)
{
    const QByteArrayView bytes(utf8.data(), static_cast<qsizetype>(utf8.size()));
    switch (encoding) {
    case TXmlEncoding::Cp1251:
        return os::toCp1251(QString::fromUtf8(bytes));
    case TXmlEncoding::Utf16LE:
    case TXmlEncoding::Utf16BE: {
        const QString text = QString::fromUtf8(bytes);
        QByteArray out;
        out.reserve(2 + text.size() * 2);
        const bool le = encoding == TXmlEncoding::Utf16LE;
        out.append(le ? "\xFF\xFE" : "\xFE\xFF", 2);
        // Shifts give the bytes whatever the machine's own order: Ё, U+0401, becomes 01 04
        // little-endian and 04 01 big-endian. A character outside the basic plane goes as its two
        // surrogates in turn.
        for (const QChar c : text) {
            const char lo = static_cast<char>(c.unicode() & 0xFF),
                       hi = static_cast<char>(c.unicode() >> 8);
            out.append(le ? lo : hi);
            out.append(le ? hi : lo);
        }
        return out;
    }
    case TXmlEncoding::Utf8:
        break;
    }
    // A deep copy, so the result outlives the string; no mark is put before UTF-8.
    return bytes.toByteArray();
}

} // namespace velmor
