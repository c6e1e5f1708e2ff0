#pragma once

// The bytes of an XML file and the document they hold: the encodings the
// exchange files come in (UTF-8, UTF-16 with a byte-order mark, a declared
// windows-1251), and the Russian text of a parse error with its line and
// position. A document type declaration is skipped: nothing in it is
// expanded or fetched.

#include "platform/os/Exceptions.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <pugixml.hpp>

#include <string>

namespace velmor {

enum class TXmlEncoding
{
    Utf8,
    Utf16LE,
    Utf16BE,
    Cp1251
};

class EXmlError : public os::Exception
{
public:
    using os::Exception::Exception;
};

// Parses the bytes into the document (cleared first, the declaration kept).
// source names the file in the messages. Returns the encoding read.
TXmlEncoding ParseXmlBytes(pugi::xml_document& document, const QByteArray& bytes,
                           const QString& source);

// The encoding a document names in its declaration: windows-1251 and UTF-16
// (written little-endian with its mark); UTF-8 for anything else or none.
TXmlEncoding DeclaredXmlEncoding(const pugi::xml_document& document);

// UTF-8 text in the given encoding.
QByteArray EncodeXmlText(const std::string& utf8, TXmlEncoding encoding);

// The text of an XML file read piece by piece, in the encoding its first
// bytes show as ParseXmlBytes reads them: a large file is never held whole.
class TXmlPieceDecoder
{
public:
    // The file's first piece (its declaration whole) and the whole file's
    // size. EXmlError for an encoding not supported and for UTF-16 of an
    // odd size; source names the file in the messages.
    TXmlPieceDecoder(const QByteArray& first, qint64 size, const QString& source);

    // The text of the next piece, the first one included; a character
    // split between two pieces comes whole with the later one.
    QString operator()(const QByteArray& piece);
    TXmlEncoding Encoding() const { return m_encoding; }

private:
    TXmlEncoding m_encoding;
    QStringDecoder m_unicode; // UTF-8 and UTF-16, with the mark left out
};

// "Не удалось открыть файл XML "path": reason".
QString XmlOpenErrorText(const QString& path, const QString& reason);
// "Ошибка в файле XML "source", строка line, позиция column: what."
QString XmlErrorText(const QString& source, qint64 line, qint64 column, const QString& what);

} // namespace velmor
