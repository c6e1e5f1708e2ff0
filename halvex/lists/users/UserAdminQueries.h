#pragma once

// The statements of the user administration run on the connector's trBase:
// work left pending there is committed first, each statement runs in a
// transaction of its own, committed at its end and rolled back on a failure.

#include "halvex/base/VelmorUtils.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

namespace velmor {

inline constexpr const char* kClassesListSql =
    "SELECT OBJ_ID, OBJ_CAPTION FROM USERADM_CLASSES_LIST ORDER BY SORT_ORDER, OBJ_CAPTION";

using TUserAdminParams = QList<std::pair<QString, QVariant>>;

// The rows of the select, appended to the list (cleared first).
void ReadUserAdminRows(const QString& sql, const TUserAdminParams& params, TAssociativeArrayList& rows);
// The rows of the select with their values by column position.
QList<QVariantList> ReadUserAdminCells(const QString& sql, const TUserAdminParams& params);
// Runs a statement for its effect.
void ExecUserAdmin(const QString& sql, const TUserAdminParams& params);

} // namespace velmor
