// Reads any bytes as rich text, writes the document back and reads that
// again: neither step may crash, hang or leak, whatever the input.
#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfWriter.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Fonts and painting of metafile pictures need the GUI application.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Two documents for the whole run, emptied between inputs: making a
    // document (its default font, its format collection) cost more than
    // reading most inputs.
    static QTextDocument doc, again;
    doc.clear();
    again.clear();
    richtext::appendRtf(&doc, QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    const QByteArray written = richtext::writeRtf(&doc);
    richtext::appendRtf(&again, written);
    return 0;
}
