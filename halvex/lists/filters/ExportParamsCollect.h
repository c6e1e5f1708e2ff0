#pragma once

// The parameters ticked in the object list export dialog's tree, as the two
// lists the export threads take. Rows are keyed by PARAM_ID under PARENT_ID;
// parameters have integer keys, groups others: a group "TTT<type>" holds the
// parameters of the linked objects of that type, a group "TT..." the parts of
// one composite parameter, any other group only orders the tree.

#include "CheckTreeModel.h"
#include "halvex/base/VelmorUtils.h"

#include <functional>

namespace velmor {

// Walks the tree depth-first from each top-level row (a row, then its
// children in order). A row counts when it is ticked and its PARAM_ID is a
// 64-bit integer: under a "TTT" group it goes to childTypes (TYPE_ID,
// TYPE_CAPTION from typeCaption, PARAM_CAPTION, PARAM_ID), otherwise to own
// (PARAM_CAPTION, for a part of a "TT" group "group - part", and PARAM_ID).
// Both lists are emptied first. A "TTT" key whose rest is no integer raises
// EConvertError.
void CollectCheckedParams(const CheckTreeModel& tree, const std::function<QString(qint64)>& typeCaption,
                          TAssociativeArrayList& own, TAssociativeArrayList& childTypes);

} // namespace velmor
