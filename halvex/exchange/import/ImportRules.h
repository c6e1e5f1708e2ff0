#pragma once

// The import wizard's rules, without a window: the types offered and the
// types that may be added under an object, the data range of a sheet, and
// the objects of an object XML element.

#include "halvex/base/VelmorUtils.h"
#include "halvex/exchange/import/XMLImportObjectTree.h"
#include "platform/os/Exceptions.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

class QIODevice;

namespace velmor {

// The level's type records offered under the current object's type: those
// placed under it without a tab of their own that are editable (EDIT_TYPE
// 1), addable under an "LKR_IN" object (EDIT_TYPE 0, IS_ADD 1), or chosen
// from a list (IS_SELECT 1). Indexes into the list, in list order.
std::vector<int> OfferedImportTypes(const TAssociativeArrayList& levelTypes, const QVariant& currentTypeId,
                                    const QString& currentTag);
// A rule of the level places the type under the parent type, with IS_ADD or
// IS_INTERNAL_ADD 1, and the type is editable or its tag begins with "LKR".
bool MayAddImportedType(const TAssociativeArrayList& levelTypes, const QVariant& parentTypeId,
                        const QVariant& typeId);

// The range of filled cells of a sheet and how far each row was read.
struct TSheetScan
{
    int FirstCol = -1, LastCol = -1, FirstRow = -1, LastRow = -1;
    // The last column read in each row read (index 0: row 1).
    std::vector<int> LastColumnRead;
};
// The scan's limits.
constexpr int kImportMaxRows = 40000;
constexpr int kImportMaxColumns = 255;
using TCellReader = std::function<QVariant(int col, int row)>;
using TFilledCell = std::function<void(int col, int row, const QVariant& value)>;
// The columns of a row that can hold a value: the cells right of them are
// empty.
using TRowWidth = std::function<int(int row)>;
// Rows from 1 to 40,000, columns 1 to 255; a cell is filled when its text,
// trimmed, is not empty; a row ends after more than 40 empty cells in a
// row; the scan ends after the row in which the empty rows met so far pass
// 10. Every filled cell goes to `filled`. With `width`, the empty cells
// right of a row's width are counted, not read.
TSheetScan DetectDataRange(const TCellReader& cell, const TFilledCell& filled = {}, const TRowWidth& width = {});

// The objects of an object XML file: accepted `object` children become
// trees of the list with their `param`s, their own objects read below them.
using TImportTypeRule = std::function<bool(const QVariant& parentTypeId, const QVariant& typeId)>;
class EImportFileError : public os::Exception
{
public:
    using os::Exception::Exception;
};
constexpr int kImportMaxNesting = 32;
// Hands the heap's free pages back to the system: after a large file's
// objects are gone the process shrinks again.
void TrimFreedMemory();

// The header of an object XML file's packet.
struct TImportPacket
{
    QString Sender; // organization_full_name
    QString PacketDate;
    QString CreatedBy;
};

// Reads an object XML file as the device gives it, piece by piece: no
// document of the whole file is built, so a large file costs little more
// than the objects read from it. The root must be a `datapacket` (the name
// in any case) with packet_type="export" and an `object` child, else
// EImportFileError names the file. A refused object at the top fails the
// reading with RES#OBJECTADDDISABLED and its name (through `refusal`);
// below, it is skipped with its subtree. Nesting deeper than 32 objects
// raises EImportFileError. A file that is no well-formed XML raises EXmlError
// with the line and position, before any other error. The objects read
// until an error stay in the list. Nothing after the root element is read.
// source names the file.
TImportPacket ReadImportFile(QIODevice& device, const QString& source, TXMLImportObjectTreeList& list,
                             const QVariant& parentTypeId, const TImportTypeRule& mayAdd,
                             const std::function<QString(const QString& name)>& refusal);

} // namespace velmor
