#pragma once

// What a report query's result puts at its marker: the rows of the result,
// read into memory, made into one text, a table, or a table of cells listed
// one per row (COL_NUM, VAL, DATA), with the spreadsheets' insert mode and
// whether the value goes in cell by cell.

#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "platform/os/Exceptions.h"

#include <QList>
#include <QStringList>
#include <QVariant>

namespace velmor {

// A query's result: the field names (upper case) and the rows' values
// (Null as an invalid QVariant or VarNull).
struct TReportQueryResult
{
    QStringList Fields;
    QList<QVariantList> Rows;

    int Field(const QString& name) const { return int(Fields.indexOf(name)); }
};

struct TReportValue
{
    // A text, or a table: a list of rows, each a list of texts and, for a
    // number field of the query, numbers.
    QVariant Value;
    bool ByCells = false;
    quint8 InsertMode = 0;
};

class EReportValue : public os::Exception
{
public:
    using os::Exception::Exception;
};

// The text a result value shows: numbers rounded to two decimals in the
// format's separator, "?" for binary data, a blank for nothing.
QString ReportValueText(const QVariant& value, const TFormatSettings& formats);

// The value of a result with at least one row. A cell list whose rows do not
// fit into rows / N rows of N cells (N the last row's COL_NUM) raises
// EReportValue.
TReportValue BuildReportValue(const TReportQueryResult& result, const TFormatSettings& formats);

// A cell-list VAL that asks for a text made from the row's DATA date
// ("EXTRACTDAYOFWEEK", "EXTRACTDAYMONTHNAME", "EXTRACTDAYOFWEEKDAYMONTHNAME");
// any other text unchanged.
QString ReportDayText(const QString& val, const QDate& date);

} // namespace velmor
