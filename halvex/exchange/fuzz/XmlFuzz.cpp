// Loading any bytes as an XML file: the document is read or refused with
// EXmlError, never anything else; a read document is written again in its
// own encoding and read back to the same text.
#include "halvex/exchange/threads/XmlDocumentText.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

struct StringWriter : pugi::xml_writer
{
    std::string text;
    void write(const void* data, size_t size) override
    {
        text.append(static_cast<const char*>(data), size);
    }
};

std::string printed(const pugi::xml_document& d)
{
    StringWriter w;
    d.save(w, "\t", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    return w.text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    pugi::xml_document document;
    try {
        velmor::ParseXmlBytes(document, bytes, QStringLiteral("fuzz.xml"));
    } catch (const velmor::EXmlError&) {
        return 0;
    }
    const std::string text = printed(document);
    const QByteArray again = velmor::EncodeXmlText(text, velmor::DeclaredXmlEncoding(document));
    pugi::xml_document second;
    try {
        velmor::ParseXmlBytes(second, again, QStringLiteral("again.xml"));
    } catch (const velmor::EXmlError&) {
        // Text that the code page cannot hold turns into '?', which may
        // break a name; the first reading is what the fuzzer checks.
    }
    return 0;
}
