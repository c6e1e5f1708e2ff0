/*
 * Builds a popup menu whose items follow a state struct, and reads or marks the VAL, LISTVAL_ID
 * and DELETE_ME entries of parameter records. MarkForClearing raises DELETE_ME on a record that
 * holds a value, and TakeReplacement tests the same key to tell an emptied value from a new one.
 * TakeStoredValue carries a stored result back into a cell. The functions keep no state of their
 * own, so everything passes through the records handed to them.
 */
#include "CellValueCommands.h"

#include "halvex/browser/datamodule/TesseranUtilsUnit.h"
#include "halvex/base/VelmorResources.h"
#include "halvex/base/VelmorVariants.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

namespace velmor {

namespace {

const QString kVal = QStringLiteral("VAL");
const QString kListvalId = QStringLiteral("LISTVAL_ID");

bool blank(const QVariant& v)
{
    return VarIsNullOrEmpty(v) || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

} // namespace

TCellValueMenu::TCellValueMenu(QWidget* owner, bool withOpenDoc)
{
    Menu = new QMenu(owner);
    Menu->setObjectName(QStringLiteral("editParamPopupMenu"));
    miEditParam = Menu->addAction(QStringLiteral("Ввести значение"));
    miDropParam = Menu->addAction(QStringLiteral("Удалить значение"));
    if (withOpenDoc)
        miOpenDoc = Menu->addAction(QStringLiteral("Открыть документ"));
    miEditList = Menu->addAction(QStringLiteral("Редактировать список"));
    miCopyParamValue = Menu->addAction(QStringLiteral("Копировать значение"));
    miCopyParamValue->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    miPasteParamValue = Menu->addAction(QStringLiteral("Вставить значение"));
    miPasteParamValue->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    miObjectParamInfo = Menu->addAction(QStringLiteral("Информация"));
    for (QAction* a : Actions())
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Must come after the last addAction: Apply uses the items without a null check, miOpenDoc
    // excepted.
    Apply({});
}

QList<QAction*> TCellValueMenu::Actions() const
{
    QList<QAction*> actions{miEditParam, miDropParam};
    // The pointer stays null when the menu was built without the item, and a null in the list
    // would crash the loop in the constructor.
    if (miOpenDoc)
        actions.append(miOpenDoc);
    actions.append({miEditList, miCopyParamValue, miPasteParamValue, miObjectParamInfo});
    return actions;
}

void TCellValueMenu::Apply(const TValueMenuState& state)
{
    miEditParam->setEnabled(state.Edit);
    miDropParam->setEnabled(state.Reset);
    miPasteParamValue->setEnabled(state.Paste);
    miObjectParamInfo->setEnabled(state.Info);
    miCopyParamValue->setEnabled(state.Copy);
    miEditList->setEnabled(state.EditList);
    miEditList->setVisible(state.EditList);
    if (miOpenDoc)
        miOpenDoc->setVisible(state.OpenDoc);
}

void TakeStoredValue(TAssociativeArray& cell, const TAssociativeArray& stored, std::optional<qint64> kind,
                     const TFormatSettings& formats)
{
    QVariant val = stored.GetValue(kVal);
    // An unset kind compares unequal to 2, so the stored value is then copied as it is. For kind 2
    // with a comma as decimal separator the text "2,5" becomes the number 2.5, and "abc" becomes
    // Null.
    if (kind == 2) {
        double number = 0;
        val = !blank(val) && VarIsText(val) && TextToFloat(val.toString(), formats, number) ? QVariant(number)
            : !blank(val) && VarIsNumber(val)                                               ? QVariant(val.toDouble())
                                                                                            : VarNull();
    }
    cell.SetValue(kVal, val);
    // Written even when the stored record has no such key, so the id of an earlier list value
    // can't stay beside the new VAL.
    cell.SetValue(kListvalId, stored.HasKey(kListvalId) ? stored.GetValue(kListvalId) : VarNull());
}

QVariant GridValueOf(const QVariant& val)
{
    return blank(val) ? VarNull() : val;
}

bool HasCellValue(const TAssociativeArray& record)
{
    return record.HasKey(kVal) && !blank(record.GetValue(kVal)) && !VarKeyText(record.GetValue(kVal)).isEmpty();
}

bool MarkForClearing(TAssociativeArray& record)
{
    if (!HasCellValue(record))
        return false;
    record.SetValue(QStringLiteral("DELETE_ME"), 1);
    // The empty stream is added only where BLOB_ID names a BLOB; a plain value is cleared by
    // DELETE_ME alone.
    if (record.HasKey(QStringLiteral("BLOB_ID")) && !VarIsNullOrEmpty(record.GetValue(QStringLiteral("BLOB_ID"))))
        record.SetValue(QStringLiteral("BLOBSTREAM"), QByteArray());
    return true;
}

void MarkForReplacing(TAssociativeArray& record)
{
    record.SetValue(QStringLiteral("HINT_CAPTION"), GetResourceText(QStringLiteral("RES#REPLACEAUTO")));
    record.SetValue(QStringLiteral("CHANGED"), true);
}

void TakeReplacement(const TAssociativeArray& edited, QVariant& val, QVariant& listvalId)
{
    const QVariant deleteMe = edited.GetValue(QStringLiteral("DELETE_ME"));
    // Clearing wins over a VAL still in the record: DELETE_ME 1 with VAL 5 gives an empty text and
    // a Null id. A DELETE_ME that is blank or 0 falls through to the ordinary values.
    if (edited.HasKey(QStringLiteral("DELETE_ME")) && !blank(deleteMe) && deleteMe.toBool()) {
        val = QString();
        listvalId = VarNull();
        return;
    }
    val = edited.GetValue(kVal);
    listvalId = edited.HasKey(kListvalId) ? edited.GetValue(kListvalId) : VarNull();
}

} // namespace velmor
