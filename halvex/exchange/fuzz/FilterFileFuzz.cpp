// The import side of filter files on any bytes: the archive's first entry
// unpacked within a small limit, its XML read, the validity check, and every
// `f` element of the document bound as a statement parameter would take it.
// Only the readers' refusals may come out.
#include "halvex/exchange/filterfiles/FilterFileData.h"
#include "halvex/exchange/threads/XmlDocumentText.h"
#include "platform/zip/ZipArchive.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

// Binds every `f` element, however deep, without recursion.
struct BindEveryField : pugi::xml_tree_walker
{
    velmor::TFormatSettings formats;

    bool for_each(pugi::xml_node& node) override
    {
        if (node.type() == pugi::node_element && qstricmp(node.name(), "f") == 0)
            (void)velmor::BindField(QString::fromUtf8(node.attribute("type").value()),
                                    QString::fromUtf8(node.attribute("value").value()), formats);
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        zipfile::Reader archive(bytes, QStringLiteral("fuzz.flr"), velmor::FilterFileBounds());
        if (archive.count() == 0)
            return 0;
        const QByteArray xml = archive.read(0);
        pugi::xml_document document;
        velmor::ParseXmlBytes(document, xml, QStringLiteral("fuzz.xml"));
        (void)velmor::IsValidFilterFile(document, QStringLiteral("3.0.1.7"));
        BindEveryField walker;
        walker.formats.ShortDateFormat = QStringLiteral("MM/dd/yyyy");
        document.traverse(walker);
    } catch (const zipfile::Error&) {
    } catch (const velmor::EXmlError&) {
    }
    return 0;
}
