#pragma once

// Query rows as the framework's records: every column under its name; SQL
// NULL gives Null; SMALLINT, INTEGER and BIGINT stay 16-, 32- and 64-bit;
// scaled numerics and floats give double; text blobs text and binary blobs
// bytes; dates QDate, times QTime, timestamps QDateTime. Every data-module
// operation reads its rows through here.

#include "VelmorUtils.h"

#include "platform/fb/Query.h"
#include "platform/fb/Value.h"

namespace velmor {

// One value of a column as the framework holds it.
QVariant ValueToVariant(const fb::Value& value, const fb::Column& column);

// The current row of a query into a record (cleared first).
void RowToRecord(fb::Query& query, TAssociativeArray& record);

// The remaining rows of an executed query, appended to the list as records;
// the number of rows read.
int RowsToRecords(fb::Query& query, TAssociativeArrayList& list);

} // namespace velmor
