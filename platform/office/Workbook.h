#pragma once

// The neutral workbook model: ordered named sheets over one table of cell
// formats. It knows nothing of file formats or of the office programs whose
// behaviour the document classes give it; files are read into it and written
// from it.

#include "Sheet.h"

#include <QByteArray>
#include <QHash>

#include <functional>
#include <memory>

namespace office {

// Spreadsheet programs refuse sheet names longer than this.
constexpr int kLongestSheetName = 31;

// The name cut to kLongestSheetName characters. When `taken` answers true
// for a name the cut made, the cut name ends in " (2)", " (3)", ... (the
// first one not taken), as the programs name copies of a sheet.
QString cutSheetName(const QString& name, const std::function<bool(const QString&)>& taken);

class Workbook
{
public:
    Workbook();
    Workbook(const Workbook& other);
    Workbook& operator=(const Workbook& other);
    ~Workbook();

    // The font a cell without a font of its own shows.
    QString defaultFontName = QStringLiteral("Arial");
    double defaultFontSize = 10;
    // The sheet the view shows, from 1.
    int activeSheet = 1;

    // The file the workbook was read from, as it was ("xlsx" or "ods" in
    // sourceFormat). What the model does not represent (page setup, margins,
    // headers and footers, print areas, defined names, pictures and
    // drawings) is carried from there into a file written in that format.
    QByteArray sourcePackage;
    QString sourceFormat;

    int sheetCount() const { return int(m_sheets.size()); }
    // Sheets count from 1.
    Sheet& sheet(int index);
    const Sheet& sheet(int index) const;
    // The position of the sheet of that name (compared without regard to
    // case), 0 when there is none.
    int indexOfSheet(const QString& name) const;
    // A new empty sheet at the position (the sheets from there move up;
    // past the end: the last); gives its position.
    int insertSheet(int index, const QString& name);
    // A copy of sheet `source` at the position, named `name`.
    int copySheet(int source, int index, const QString& name);
    void removeSheet(int index);

    // The format table; 0 is the default format.
    int formatCount() const { return int(m_formats.size()); }
    const CellFormat& format(int id) const;
    int formatId(const CellFormat& format);
    const CellFormat& cellFormat(const Sheet& sheet, int col, int row) const
    {
        return format(sheet.format(col, row));
    }
    // Changes the format of every cell of the range through `change`.
    void changeFormat(Sheet& sheet, const CellRange& range,
                      const std::function<void(CellFormat&)>& change);

private:
    std::vector<std::unique_ptr<Sheet>> m_sheets;
    std::vector<CellFormat> m_formats;
    QHash<CellFormat, int> m_formatIds;
};

} // namespace office
