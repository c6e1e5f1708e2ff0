// .xls (the 97 binary format) through libfreexl: values, their types and
// the sheets' names only; the library reads no formats, merges or sizes.

#include "SpreadsheetXml.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <freexl.h>

namespace office {

using namespace detail;

namespace {

class Handle
{
public:
    ~Handle()
    {
        if (h)
            freexl_close(h);
    }
    const void* h = nullptr;
};

QVariant valueOf(const FreeXL_CellValue& v)
{
    switch (v.type) {
    case FREEXL_CELL_INT:
        return double(v.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return v.value.double_value;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
        return QString::fromUtf8(v.value.text_value);
    case FREEXL_CELL_DATE:
        return QDate::fromString(QString::fromLatin1(v.value.text_value), Qt::ISODate);
    case FREEXL_CELL_DATETIME:
        return QDateTime::fromString(QString::fromLatin1(v.value.text_value),
                                     QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case FREEXL_CELL_TIME:
        return QTime::fromString(QString::fromLatin1(v.value.text_value),
                                 QStringLiteral("HH:mm:ss"));
    default:
        return {};
    }
}

} // namespace

std::unique_ptr<Workbook> readXls(const QString& fileName, const ReadLimits& limits)
{
    const QFileInfo info(fileName);
    if (!info.isFile())
        throw readError(fileName, QStringLiteral("файла нет."));
    if (info.size() > limits.maxPartSize)
        throw readError(fileName, QStringLiteral("файл больше %1 байт, такие не обрабатываются.")
                                      .arg(limits.maxPartSize));
    Handle xls;
    if (freexl_open(QFile::encodeName(fileName).constData(), &xls.h) != FREEXL_OK)
        throw readError(fileName,
                        QStringLiteral("это не книга Excel 97–2003 (.xls) или она повреждена."));
    unsigned int sheets = 0;
    if (freexl_get_info(xls.h, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK)
        throw readError(fileName, QStringLiteral("не удалось прочитать список листов."));
    auto book = std::make_unique<Workbook>();
    CellCounter counter{limits.maxCells};
    for (unsigned int s = 0; s < sheets && s < 0xFFFF; ++s) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(xls.h, static_cast<unsigned short>(s), &name) != FREEXL_OK ||
            freexl_select_active_worksheet(xls.h, static_cast<unsigned short>(s)) != FREEXL_OK)
            throw readError(fileName, QStringLiteral("не удалось прочитать лист %1.").arg(s + 1));
        Sheet& sheet =
            book->sheet(book->insertSheet(book->sheetCount() + 1, QString::fromUtf8(name)));
        unsigned int rows = 0;
        unsigned short cols = 0;
        if (freexl_worksheet_dimensions(xls.h, &rows, &cols) != FREEXL_OK)
            throw readError(fileName,
                            QStringLiteral("не удалось прочитать лист «%1».").arg(sheet.name()));
        if (rows > unsigned(kMaxRows) || cols > kMaxColumns)
            throw readError(fileName,
                            QStringLiteral("лист «%1» выходит за пределы %2 строк и %3 столбцов.")
                                .arg(sheet.name())
                                .arg(kMaxRows)
                                .arg(kMaxColumns));
        for (unsigned int r = 0; r < rows; ++r)
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(xls.h, r, c, &v) != FREEXL_OK)
                    continue;
                const QVariant value = valueOf(v);
                if (!value.isValid())
                    continue;
                counter.add(fileName);
                sheet.setValue(int(c) + 1, int(r) + 1, value);
            }
    }
    if (book->sheetCount() == 0)
        throw readError(fileName, QStringLiteral("в книге нет листов."));
    return book;
}

} // namespace office
