// The marker fill of a report table against writing the same table into an
// empty sheet: PutAtMarker of a 10,000 x 5 table in insert mode 0 (the
// template row copied 9,999 times, then the table written at once) against
// PutFormulaArray of that table, in both spreadsheet profiles. The fill must
// take at most three times the processor time of the plain write.
//
//   bench_office_fill [--rows N] [--rounds N]

#include "bench/common/BenchOptions.h"
#include "halvex/exchange/office/OfficeUtilsUnit.h"

#include "bench/common/Rounds.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

constexpr double kLimit = 3.0;
constexpr int kColumns = 5;

QVariantList makeTable(int rows)
{
    QVariantList table;
    table.reserve(rows);
    for (int r = 1; r <= rows; ++r)
        table << QVariant(QVariantList{r, QStringLiteral("Ученик %1").arg(r),
                                       QStringLiteral("%1 класс").arg(r % 11 + 1), r % 5 + 1,
                                       QStringLiteral("примечание")});
    return table;
}

std::unique_ptr<velmor::TCustomExcel> newSheet(int kind)
{
    std::unique_ptr<velmor::TCustomExcel> doc;
    if (kind == velmor::okMSExcel)
        doc = std::make_unique<velmor::TMSExcel>(velmor::TOfficeSettings{});
    else
        doc = std::make_unique<velmor::TOOExcel>(velmor::TOfficeSettings{});
    doc->NewFromTemplate(QString());
    return doc;
}

// A report template: a caption, the header row, the table row with the
// marker and its formats, and a footer below.
void makeTemplate(velmor::TCustomExcel& doc)
{
    doc.PutCellValue(1, 1, QStringLiteral("Список учащихся"));
    doc.MergeCells(1, 1, kColumns, 1);
    for (int c = 1; c <= kColumns; ++c) {
        doc.PutCellValue(c, 4, QStringLiteral("Колонка %1").arg(c));
        doc.SetBold(c, 4);
        doc.SetCellBorder(c, 5, 10);
        doc.SetFontSize(c, 5, 9);
    }
    doc.PutCellValue(1, 5, QStringLiteral("##_1"));
    doc.PutCellValue(1, 7, QStringLiteral("Итого: ##_2"));
}

// Values of the first, middle and last table rows.
QVariantList samples(velmor::TCustomExcel& doc, int rows)
{
    QVariantList out;
    const office::Sheet& sheet = doc.Workbook()->sheet(1);
    for (int row : {5, 5 + rows / 2, 5 + rows - 1})
        for (int c = 1; c <= kColumns; ++c)
            out << sheet.value(c, row);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int rows = 10000;
    int rounds = 5;
    const QStringList args = app.arguments();
    readIntOption(args, "--rows", rows);
    readIntOption(args, "--rounds", rounds);
    const QVariant table = makeTable(rows);
    std::printf("table %d x %d, insert mode 0, best of %d rounds\n", rows, kColumns, rounds);
    bool ok = true;
    for (int kind : {velmor::okOOCalc, velmor::okMSExcel}) {
        Times fill;
        Times plain;
        // Each side makes its document, is measured and frees it again, so
        // both start from the same heap; the order alternates by round.
        auto runFill = [&]() -> QVariantList {
            auto report = newSheet(kind);
            makeTemplate(*report);
            measure(fill, [&] {
                if (!report->PutAtMarker(QStringLiteral("##_1"), table, false, {}, 0))
                    std::fprintf(stderr, "marker not found\n");
            });
            QVariantList sample = samples(*report, rows);
            sample << report->GetCellValue(1, 5 + rows + 1);
            return sample;
        };
        auto runPlain = [&]() -> QVariantList {
            auto empty = newSheet(kind);
            measure(plain, [&] { empty->PutFormulaArray(1, 5, kColumns, 5 + rows - 1, table); });
            return samples(*empty, rows);
        };
        for (int r = 0; r < rounds; ++r) {
            QVariantList a;
            QVariantList b;
            inTurn(r, [&] { a = runFill(); }, [&] { b = runPlain(); });
            // The same cells must hold the same values on both sides, and
            // the template's footer must have moved below the table.
            const QVariant footer = a.takeLast();
            if (a != b) {
                std::fprintf(stderr, "the two sides wrote different cells\n");
                return 2;
            }
            if (footer.toString() != QStringLiteral("Итого: ##_2")) {
                std::fprintf(stderr, "the footer did not move down: %s\n",
                             qPrintable(footer.toString()));
                return 2;
            }
        }
        const double ratio = fill.cpu / plain.cpu;
        const bool good = ratio <= kLimit;
        ok = ok && good;
        std::printf("%s profile\n", kind == velmor::okMSExcel ? "Microsoft" : "OpenOffice");
        std::printf("  PutAtMarker      cpu %.3f s  wall %.3f s\n", fill.cpu, fill.wall);
        std::printf("  PutFormulaArray  cpu %.3f s  wall %.3f s\n", plain.cpu, plain.wall);
        std::printf("  ratio (cpu)      %.2f (target at most %.1f) %s\n", ratio, kLimit,
                    good ? "ok" : "TOO SLOW");
    }
    return ok ? 0 : 1;
}
