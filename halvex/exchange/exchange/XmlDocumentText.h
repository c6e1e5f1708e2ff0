#pragma once

// The bytes of an XML file and the document they hold: the encodings the
// exchange files come in (UTF-8, UTF-16 with a byte-order mark, a declared
// windows-1251), and the Russian text of a parse error with its line and
// position. A document type declaration is skipped: nothing in it is
// expanded or fetched.

#include "Exceptions.h"

#include <QByteArray>
#include <QString>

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

} // namespace velmor
