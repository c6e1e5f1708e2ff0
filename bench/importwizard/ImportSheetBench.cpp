// The import wizard's source page loading a spreadsheet of 20,000 rows x 30
// columns (opening the file through the office documents, finding the data
// range cell by cell and filling the sheet's preview) against the
// spreadsheet reader opening the same file plus one pass that copies every
// value into a plain array. Target, in processor time: the page at most 2x
// the reader and the copy. Each side runs in the same process, rounds
// alternating which side goes first; the best round of each counts.
//
//   bench_import_sheet [--rows N] [--rounds N]

#include "bench/common/BenchOptions.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/exchange/import/ExcelImportFormUnit.h"
#include "halvex/exchange/import/ExcelImportInitFormUnit.h"
#include "halvex/exchange/import/ImportPreview.h"
#include "halvex/base/VelmorResources.h"
#include "platform/office/SpreadsheetFiles.h"

#include "bench/common/Rounds.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

constexpr int kColumns = 30;
constexpr double kLimit = 2.0;

void writeSheet(int rows, const QString& file)
{
    office::Workbook book;
    book.insertSheet(1, QStringLiteral("Учащиеся"));
    office::Sheet& s = book.sheet(1);
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= kColumns; ++c) {
            switch (c % 3) {
            case 0: s.setValue(c, r, QStringLiteral("Ученик %1-%2").arg(r).arg(c)); break;
            case 1: s.setValue(c, r, r * 100 + c); break;
            default: s.setValue(c, r, 2 + (r % 300) / 100.0); break;
            }
        }
    office::writeXlsx(book, file);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rows = 20000;
    int rounds = 3;
    const QStringList args = app.arguments();
    readIntOption(args, "--rows", rows);
    readIntOption(args, "--rounds", rounds);

    velmor::TVelmorDMConnector connector;
    connector.LoadResources();
    velmor::SetResourceListHook([&connector] { return &connector.StrRes.GetResourceList(); });
    velmor::TChildDM dm;

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pupils.xlsx"));
    writeSheet(rows, file);

    Times page, reader;
    size_t pageCells = 0, readerCells = 0;
    for (int round = 0; round < rounds; ++round) {
        const auto runPage = [&] {
            measure(page, [&] {
                velmor::TExcelImportForm form(nullptr, dm);
                auto* init = static_cast<velmor::TExcelImportInitForm*>(form.Page(1));
                init->LoadFile(file);
                pageCells = size_t(init->Sheet(0)->View->CellCount());
            });
        };
        const auto runReader = [&] {
            measure(reader, [&] {
                const std::unique_ptr<office::Workbook> book = office::readXlsx(file);
                const office::Sheet& s = book->sheet(1);
                std::vector<QVariant> values;
                values.reserve(size_t(rows) * kColumns);
                for (int r = 1; r <= rows; ++r)
                    for (int c = 1; c <= kColumns; ++c)
                        values.push_back(s.value(c, r));
                readerCells = values.size();
            });
        };
        inTurn(round, runPage, runReader);
    }
    velmor::SetResourceListHook({});

    const double ratio = page.cpu / reader.cpu;
    std::printf("sheet: %d rows x %d columns, %lld bytes\n", rows, kColumns,
                static_cast<long long>(QFileInfo(file).size()));
    std::printf("page (open, detection, preview): cpu %.3f s, wall %.3f s, %zu cells\n", page.cpu, page.wall,
                pageCells);
    std::printf("reader + copy:                   cpu %.3f s, wall %.3f s, %zu cells\n", reader.cpu, reader.wall,
                readerCells);
    std::printf("ratio %.2f (target at most %.1f): %s\n", ratio, kLimit, ratio <= kLimit ? "met" : "NOT met");
    return 0;
}
