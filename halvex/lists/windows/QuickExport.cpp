/*
 * Writes a header and a run of rows into a new spreadsheet and shows it, moving a progress bar on
 * as it goes. QuickExport asks its callback for one row at a time, and QuickExportGrid supplies
 * such a callback over a banded grid's model. Column widths are noted while the cells are written
 * and applied once, after the last row and before the sheet is shown.
 */
#include "QuickExport.h"

#include "halvex/exchange/office/OfficeUtilsUnit.h"
#include "halvex/lists/grid/BandedGrid.h"
#include "halvex/base/ProgressFormUnit.h"
#include "halvex/base/VelmorVariants.h"
#include "platform/os/Exceptions.h"

#include <QProgressBar>

namespace velmor {

// On a bar of 0 to 100, 98 gives 99 and 99 gives 0, so the maximum itself is not returned.
int NextExportPosition(int position, int minimum, int maximum)
{
    // The bar climbs and starts again at its minimum.
    const int next = position + 1;
    return next >= maximum ? minimum : next;
}

void QuickExport(QWidget& window, const QString& title, const QStringList& header, int rowCount,
                 const std::function<QVariantList(int row)>& row)
{
    TProgressScope progress(&window, QStringLiteral("Экспорт отчета в электронную таблицу..."));
    QProgressBar& bar = *progress.Form()->ProgressBar();
    std::unique_ptr<TCustomOfficeDocument> document = CreateOfficeDocument(ocSpreadsheet);
    auto* sheet = dynamic_cast<TCustomExcel*>(document.get());
    if (!sheet)
        throw os::Exception(QStringLiteral("Документ не является электронной таблицей."));
    sheet->SetTitle(title);
    progress.SetPosition(5);
    sheet->NewFromTemplate(QString());
    progress.SetPosition(10);
    TSheetColumnWidths widths;
    for (int c = 0; c < header.size(); ++c) {
        sheet->PutCellValue(c + 1, 1, header[c]);
        sheet->SetBold(c + 1, 1);
        widths.Note(c + 1, header[c], true);
    }
    progress.SetPosition(15);
    for (int r = 0; r < rowCount; ++r) {
        const QVariantList values = row(r);
        for (int c = 0; c < values.size(); ++c)
            if (!VarIsNull(values[c])) {
                // Sheet cells count from 1 and the header takes row 1, so value 0 of row 0 goes to
                // column 1, row 2.
                sheet->PutCellValue(c + 1, r + 2, values[c]);
                sheet->SetMomentFormat(c + 1, r + 2);
                widths.Note(*sheet, c + 1, values[c]);
            }
        progress.SetPosition(NextExportPosition(bar.value(), bar.minimum(), bar.maximum()));
    }
    widths.Apply(*sheet);
    sheet->Show();
}

void QuickExportGrid(QWidget& window, const QString& title, const TBandedGridModel& model)
{
    // Holds model column numbers, because leaving out unplaced columns shifts the rest: bands 0,
    // -1, 0 give 0 and 2.
    QList<int> placed;
    QStringList header;
    for (int c = 0; c < model.Columns().size(); ++c)
        if (model.Columns()[c].Band >= 0) {
            placed.append(c);
            header.append(model.Columns()[c].Caption);
        }
    QuickExport(window, title, header, model.RecordCount(), [&](int row) {
        const int record = model.RecordAt(row);
        QVariantList values;
        for (const int c : placed)
            values.append(model.Value(record, c));
        return values;
    });
}

} // namespace velmor
