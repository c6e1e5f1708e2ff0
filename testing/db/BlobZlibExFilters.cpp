/*
 * Converts rich-text blobs between plain and compressed form as the database writes and reads
 * them. RegisterZipBlobFilter keeps the read mode in one atomic shared by the whole process, so a
 * later registration also changes what databases registered earlier read. A failed write raises an
 * exception, while a failed read returns a readable substitute text.
 */
#include "BlobZlibExFilters.h"

#include "CompressionParams.h"
#include "platform/fb/Database.h"
#include "zLibCompressor.h"

#include <atomic>

namespace {

std::atomic<quint8> g_readMode{0};

const char kUnpackError[] =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil Times New Roman;}}\\ansicpg1251\\deflang1049"
    "\\pard\\f0\\fs28 \\'ce\\'f8\\'e8\\'e1\\'ea\\'e0 \\'ef\\'f0\\'e8 "
    "\\'f0\\'e0\\'f1\\'ef\\'e0\\'ea\\'ee\\'e2\\'ea\\'e5 \\'e4\\'e0\\'ed\\'ed\\'fb\\'f5. \\par}";

} // namespace

QByteArray BlobUnpackErrorText()
{
    // the zero byte is part of the stored length
    return QByteArray(kUnpackError, sizeof kUnpackError);
}

QByteArray ZipBlobFilterWrite(const QByteArray& data)
{
    try {
        // Bytes that IsCompressed accepts are stored as they are, so a blob already in stored form
        // is not packed twice.
        if (IsCompressed(data))
            return data;
        QByteArray packed;
        CompressStr(data, 3, packed);
        return packed;
    } catch (...) {
        throw EBlobPackError(QStringLiteral("Ошибка при упаковке данных."));
    }
}

QByteArray ZipBlobFilterRead(const QByteArray& stored)
{
    try {
        // The prefix has five bytes, so this is 6.
        const qint32 afterPrefix = static_cast<qint32>(CompressionParams.Prefix.size()) + 1;
        // A working copy: the unscrambling in mode 1 changes its argument, and the parameter is
        // const.
        QByteArray data = stored;
        QByteArray result;
        switch (g_readMode.load()) {
        case 0:
            DecompressStr(data, result);
            return result;
        case 1:
            UnscrambleRange(data, CompressionParams.ScrambleKey, CompressionParams.ScrambleLimit,
                            afterPrefix);
            DecompressStr(data, result);
            return result;
        case 2:
        case 3:
            if (IsCompressed(data))
                result = data;
            else
                CompressStr(data, 3, result);
            if (g_readMode.load() == 3)
                ScrambleRange(result, CompressionParams.ScrambleKey, CompressionParams.ScrambleLimit,
                              afterPrefix);
            return result;
        default:
            return stored;
        }
    } catch (...) {
        return BlobUnpackErrorText();
    }
}

void RegisterZipBlobFilter(fb::Database& Database, quint8 ReadMode)
{
    g_readMode.store(ReadMode);
    Database.registerBlobFilter(ZipBlobSubType, fb::BlobFilter{ZipBlobFilterRead, ZipBlobFilterWrite});
}

quint8 ZipBlobReadMode()
{
    return g_readMode.load();
}
