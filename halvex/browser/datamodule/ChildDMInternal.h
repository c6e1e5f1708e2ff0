#pragma once

// Small helpers the data module's source files share; not for other units.

#include "halvex/base/VelmorUtils.h"

#include <QList>
#include <QString>

#include <functional>
#include <utility>

namespace fb {
class Query;
}

namespace velmor::childdm {

// Column names the data module's files share.
inline const QString kObjId = QStringLiteral("OBJ_ID");
inline const QString kTypeId = QStringLiteral("TYPE_ID");
inline const QString kParentId = QStringLiteral("PARENT_ID");

// An absent key reads as Null here (GetValue gives the empty text).
QVariant keyOrNull(const TAssociativeArray& record, const QString& key);
// The user's simple-menu setting; off without a host.
bool simpleMenuOn();
// A record's integer value passes the test; Null, missing and non-numbers never do.
bool intIs(const TAssociativeArray& r, const QString& key, const std::function<bool(qint64)>& test);
bool flagIs1(const TAssociativeArray& r, const QString& key);
// VarEquals that counts a failing comparison as unequal.
bool same(const QVariant& a, const QVariant& b);
// Runs the statement (a selectable procedure works when its first row is
// fetched) and gives the first row's column, Null without a row.
QVariant firstColumn(fb::Query& q, const QString& column = {});
void setParams(fb::Query& q, const QList<std::pair<QString, QVariant>>& params);

} // namespace velmor::childdm
