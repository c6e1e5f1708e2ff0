/*
 * Keeps a workbook's sheets and the table of cell formats they share. Callers number sheets from
 * 1, so indexes are shifted before they reach the vector, and 0 from a name search means not
 * found. Cells hold a format's number: m_formats leads from number to format and m_formatIds back,
 * so both must grow together.
 */
#include "Workbook.h"

#include <algorithm>

namespace office {

// A name that fits is returned without asking taken. The suffix counts towards the limit: " (2)"
// costs four characters of the name, " (10)" five.
QString cutSheetName(const QString& name, const std::function<bool(const QString&)>& taken)
{
    const QString cut = name.left(kLongestSheetName);
    if (cut.size() == name.size() || !taken(cut))
        return cut;
    for (int n = 2;; ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        const QString candidate = name.left(kLongestSheetName - suffix.size()) + suffix;
        if (!taken(candidate))
            return candidate;
    }
}

Workbook::Workbook()
{
    // Number 0 is the default format, which format() also returns for unknown numbers.
    m_formats.push_back(CellFormat{});
    m_formatIds.insert(CellFormat{}, 0);
}

Workbook::Workbook(const Workbook& other)
    : defaultFontName(other.defaultFontName), defaultFontSize(other.defaultFontSize),
      activeSheet(other.activeSheet), sourcePackage(other.sourcePackage),
      sourceFormat(other.sourceFormat), m_formats(other.m_formats), m_formatIds(other.m_formatIds)
{
    for (const auto& s : other.m_sheets)
        m_sheets.push_back(std::make_unique<Sheet>(*s));
}

Workbook& Workbook::operator=(const Workbook& other)
{
    // The copy is made in full first, so if copying throws, this workbook is unchanged.
    if (this != &other) {
        Workbook copy(other);
        defaultFontName = copy.defaultFontName;
        defaultFontSize = copy.defaultFontSize;
        activeSheet = copy.activeSheet;
        sourcePackage = copy.sourcePackage;
        sourceFormat = copy.sourceFormat;
        m_sheets = std::move(copy.m_sheets);
        m_formats = std::move(copy.m_formats);
        m_formatIds = std::move(copy.m_formatIds);
    }
    return *this;
}

Workbook::~Workbook() = default;

Sheet& Workbook::sheet(int index)
{
    // Index 0 wraps to a huge value, so at() throws for it as for any index past the end.
    return *m_sheets.at(size_t(index - 1));
}

const Sheet& Workbook::sheet(int index) const
{
    return *m_sheets.at(size_t(index - 1));
}

int Workbook::indexOfSheet(const QString& name) const
{
    for (size_t i = 0; i < m_sheets.size(); ++i)
        if (m_sheets[i]->name().compare(name, Qt::CaseInsensitive) == 0)
            return int(i + 1);
    return 0;
}

int Workbook::insertSheet(int index, const QString& name)
{
    // With three sheets, index 0 inserts at the front and returns 1; index 9 appends and returns
    // 4.
    const size_t at = std::clamp<size_t>(size_t(std::max(index, 1) - 1), 0, m_sheets.size());
    m_sheets.insert(m_sheets.begin() + std::ptrdiff_t(at), std::make_unique<Sheet>(name));
    return int(at + 1);
}

int Workbook::copySheet(int source, int index, const QString& name)
{
    // Copied before inserting, so source counts in the old order.
    auto copy = std::make_unique<Sheet>(sheet(source));
    copy->setName(name);
    const size_t at = std::clamp<size_t>(size_t(std::max(index, 1) - 1), 0, m_sheets.size());
    m_sheets.insert(m_sheets.begin() + std::ptrdiff_t(at), std::move(copy));
    return int(at + 1);
}

void Workbook::removeSheet(int index)
{
    if (index >= 1 && size_t(index) <= m_sheets.size())
        m_sheets.erase(m_sheets.begin() + (index - 1));
}

const CellFormat& Workbook::format(int id) const
{
    return id >= 0 && size_t(id) < m_formats.size() ? m_formats[size_t(id)] : m_formats[0];
}

int Workbook::formatId(const CellFormat& format)
{
    const auto it = m_formatIds.constFind(format);
    if (it != m_formatIds.constEnd())
        return it.value();
    const int id = int(m_formats.size());
    m_formats.push_back(format);
    m_formatIds.insert(format, id);
    return id;
}

void Workbook::changeFormat(Sheet& sheet, const CellRange& range,
                            const std::function<void(CellFormat&)>& change)
{
    // Runs of cells share formats, so each format is changed once.
    QHash<int, int> changed;
    for (int r = range.row1; r <= range.row2; ++r) {
        for (int c = range.col1; c <= range.col2; ++c) {
            const int old = sheet.format(c, r);
            auto it = changed.constFind(old);
            if (it == changed.constEnd()) {
                // Works on a copy: cells outside the range keep the old format, and formatId may
                // reallocate m_formats.
                CellFormat f = format(old);
                change(f);
                it = changed.insert(old, formatId(f));
            }
            sheet.setFormat(c, r, it.value());
        }
    }
}

} // namespace office
