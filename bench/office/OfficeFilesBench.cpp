// Spreadsheet files: writing 200,000 cells (20,000 rows x 10 columns of
// texts, whole and fractional numbers, dates and booleans) as .xlsx through
// the model against libxlsxwriter writing the same cells, both deflating at
// zlib's default level (libxlsxwriter's); then reading that file back into
// the model against unpacking its sheet part with the zip layer and parsing
// it with pugixml without building anything. Targets, in processor time:
// writing at most 2x libxlsxwriter, reading at most 3x the bare parse.
//
//   bench_office_files [--rows N] [--rounds N]

#include "bench/common/BenchOptions.h"
#include "platform/office/SpreadsheetFiles.h"
#include "platform/zip/ZipArchive.h"

#include "bench/common/Rounds.h"

#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QTemporaryDir>

#include <pugixml.hpp>
#include <xlsxwriter.h>

#include <cstdio>

namespace {

// Only the printed summary uses this; the writers spell their ten columns out, so changing it
// alone would misreport the cell count.
constexpr int kColumns = 10;
constexpr double kWriteLimit = 2.0;
constexpr double kReadLimit = 3.0;

// The cells both writers write, the same on both sides.
struct Row
{
    // Each text is held twice, as a QString for writeOurs and as UTF-8 for writeTheirs, so that
    // the conversion stays out of libxlsxwriter's measured time.
    QString name, note;
    QByteArray nameUtf8, noteUtf8;
    int number;
    double mark;
    QDate date;
    bool flag;
};

// Every value derives from the row number, so each run writes the same cells. Row 1 gets class 1 %
// 11 + 1 = 2, mark 2.01, 2 September 2024 and false; row 300 gets class 4, mark 2.00, 1 October
// 2024 and true. Names differ in every row, while notes repeat after 11.
std::vector<Row> makeRows(int rows)
{
    std::vector<Row> out;
    out.reserve(size_t(rows));
    for (int r = 1; r <= rows; ++r) {
        Row x;
        x.name = QStringLiteral("Ученик %1").arg(r);
        x.note = QStringLiteral("класс %1").arg(r % 11 + 1);
        x.nameUtf8 = x.name.toUtf8();
        x.noteUtf8 = x.note.toUtf8();
        x.number = r;
        x.mark = 2 + (r % 300) / 100.0;
        x.date = QDate(2024, 9, 1).addDays(r % 270);
        x.flag = r % 3 == 0;
        out.push_back(std::move(x));
    }
    return out;
}

// Columns and rows count from 1 here and from 0 in writeTheirs, so column 4 here is column 3
// there; a cell changed in one must be changed in the other. Filling the workbook and destroying
// it on return both fall within the measured time.
void writeOurs(const std::vector<Row>& rows, const QString& file)
{
    office::Workbook book;
    book.insertSheet(1, QStringLiteral("Лист1"));
    office::Sheet& s = book.sheet(1);
    int r = 0;
    for (const Row& x : rows) {
        ++r;
        s.setValue(1, r, x.name);
        s.setValue(2, r, x.number);
        s.setValue(3, r, x.mark);
        s.setValue(4, r, x.date);
        s.setValue(5, r, x.flag);
        s.setValue(6, r, x.note);
        s.setValue(7, r, x.number * 10);
        s.setValue(8, r, x.mark * 2);
        s.setValue(9, r, x.date.addDays(1));
        s.setValue(10, r, !x.flag);
    }
    office::writeXlsx(book, file);
}

lxw_datetime lxwDate(const QDate& d)
{
    return lxw_datetime{d.year(), d.month(), d.day(), 0, 0, 0};
}

void writeTheirs(const std::vector<Row>& rows, const QString& file)
{
    lxw_workbook* book = workbook_new(file.toLocal8Bit().constData());
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    // A date in .xlsx is a number that only its cell format marks as a date, so both date columns
    // need this.
    lxw_format* dateFormat = workbook_add_format(book);
    format_set_num_format(dateFormat, "dd.mm.yyyy");
    lxw_row_t r = 0;
    for (const Row& x : rows) {
        worksheet_write_string(sheet, r, 0, x.nameUtf8.constData(), nullptr);
        worksheet_write_number(sheet, r, 1, x.number, nullptr);
        worksheet_write_number(sheet, r, 2, x.mark, nullptr);
        lxw_datetime d = lxwDate(x.date);
        worksheet_write_datetime(sheet, r, 3, &d, dateFormat);
        worksheet_write_boolean(sheet, r, 4, x.flag, nullptr);
        worksheet_write_string(sheet, r, 5, x.noteUtf8.constData(), nullptr);
        worksheet_write_number(sheet, r, 6, x.number * 10, nullptr);
        worksheet_write_number(sheet, r, 7, x.mark * 2, nullptr);
        lxw_datetime d2 = lxwDate(x.date.addDays(1));
        worksheet_write_datetime(sheet, r, 8, &d2, dateFormat);
        worksheet_write_boolean(sheet, r, 9, !x.flag, nullptr);
        ++r;
    }
    // libxlsxwriter assembles and packs the file on closing, so this call is part of the measured
    // work. Status 2 keeps a failed write apart from a missed target, for which main returns 1.
    if (workbook_close(book) != LXW_NO_ERROR) {
        std::fprintf(stderr, "libxlsxwriter failed\n");
        std::exit(2);
    }
}

// The bare parse: the sheet part unpacked and parsed, nothing built.
size_t parseSheet(const QString& file)
{
    // A missing part and a failed parse both give 0, which main's comparison with the row count
    // then reports.
    const zipfile::Reader zip(file);
    for (int i = 0; i < zip.count(); ++i) {
        if (zip.name(i) != QLatin1String("xl/worksheets/sheet1.xml"))
            continue;
        const QByteArray data = zip.read(i);
        pugi::xml_document doc;
        if (!doc.load_buffer(data.constData(), size_t(data.size())))
            return 0;
        return size_t(std::distance(doc.child("worksheet").child("sheetData").children().begin(),
                                    doc.child("worksheet").child("sheetData").children().end()));
    }
    return 0;
}

void report(const char* what, const Times& ours, const Times& theirs, const char* theirName,
            double limit, bool* ok)
{
    // Processor time alone decides: 0.30 s against 0.20 s is 1.50 and meets a limit of 2.0,
    // whatever the wall times say. The caller starts ok as true, and one miss keeps it false.
    const double ratio = ours.cpu / theirs.cpu;
    const bool good = ratio <= limit;
    *ok = *ok && good;
    std::printf("%s\n  model:  cpu %.3f s, wall %.3f s\n  %s: cpu %.3f s, wall %.3f s\n"
                "  ratio (cpu) %.2f, wall %.2f, target at most %.1f: %s\n",
                what, ours.cpu, ours.wall, theirName, theirs.cpu, theirs.wall, ratio,
                ours.wall / theirs.wall, limit, good ? "met" : "MISSED");
}

} // namespace

// All write rounds run before the reads, which need the file the last of them left.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int rows = 20000;
    int rounds = 5;
    const QStringList args = app.arguments();
    readIntOption(args, "--rows", rows);
    readIntOption(args, "--rounds", rounds);
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("model.xlsx"));
    const QString theirs = dir.filePath(QStringLiteral("libxlsxwriter.xlsx"));
    const std::vector<Row> data = makeRows(rows);

    Times writeModel, writeLib, readModel, readBare;
    for (int r = 0; r < rounds; ++r)
        inTurn(r, [&] { measure(writeModel, [&] { writeOurs(data, ours); }); },
               [&] { measure(writeLib, [&] { writeTheirs(data, theirs); }); });
    size_t parsedRows = 0;
    std::unique_ptr<office::Workbook> back;
    // The model read before is freed outside the measured time.
    const auto readOurs = [&] {
        // Without this, the assignment inside the measure would destroy the previous round's
        // workbook and charge that to the read.
        back.reset();
        measure(readModel, [&] { back = office::readXlsx(ours); });
    };
    // Both sides read the model's own file, so they unpack the same bytes.
    for (int r = 0; r < rounds; ++r)
        inTurn(r, readOurs, [&] { measure(readBare, [&] { parsedRows = parseSheet(ours); }); });
    // Both sides did the work: the same rows, the same last cell.
    const office::Sheet& s = back->sheet(1);
    // The row counts are compared first, the cells only if they agree. With 20,000 rows the last
    // date is 20000 % 270 = 20 days after 1 September 2024, and it must come back as a date, not
    // as a bare number.
    if (parsedRows != size_t(rows) || s.usedRows() != rows ||
        s.value(1, rows) != QVariant(data.back().name) ||
        s.value(4, rows) != QVariant(data.back().date)) {
        std::fprintf(stderr, "the file read back is not what was written\n");
        return 2;
    }
    std::printf("%d rows x %d columns = %d cells; .xlsx %lld bytes (model), %lld bytes "
                "(libxlsxwriter); deflate at zlib's default level; best of %d rounds\n",
                rows, kColumns, rows * kColumns, QFileInfo(ours).size(), QFileInfo(theirs).size(),
                rounds);
    bool ok = true;
    report("writing .xlsx", writeModel, writeLib, "libxlsxwriter", kWriteLimit, &ok);
    report("reading .xlsx", readModel, readBare, "zip + pugixml", kReadLimit, &ok);
    return ok ? 0 : 1;
}
