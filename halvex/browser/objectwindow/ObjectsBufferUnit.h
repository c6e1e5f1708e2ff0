#pragma once

// The objects buffer: objects stored for later copying, linking or moving,
// and the dialog that chooses among them for a target.

#include "halvex/base/VelmorUtils.h"

#include <QDialog>

class QTableWidget;

namespace velmor {

// The stored objects that may go below the target in the mode (0 copy,
// 1 link, 2 move), as indexes into the stored list, in its order: some type
// rule has PARENT_TYPE_ID = the target's TYPE_ID, TYPE_ID = the object's,
// the mode's key = 1 and EDIT_TYPE = 1; the target itself never.
QList<int> BufferCandidates(const TAssociativeArrayList& stored, const TAssociativeArrayList* rules, int mode,
                            const QVariant& targetTypeId, const QVariant& targetObjId);

class TObjBufferForm : public QDialog
{
    Q_OBJECT

public:
    explicit TObjBufferForm(QWidget* parent = nullptr);
    ~TObjBufferForm() override;

    TAssociativeArrayList StoredObjects;
    TAssociativeArrayList ChosenObjects;

    // A copy, unless a record with the same OBJ_ID is stored already.
    void StoreObject(const TAssociativeArray& record);
    // The last stored record equal to the given one, only that one.
    void RemoveObject(const TAssociativeArray& record);
    // The ticked candidates go to ChosenObjects after OK.
    int ChooseObjects(int mode, const TAssociativeArrayList* typeRules, const TAssociativeArray* target);

    QTableWidget* grObjBuffer = nullptr;

    // The clearing commands of the main window.
    void ClearAll();
    void ClearChosen();

private:
    void fillGrid();
    void tickRows(bool selectedOnly);

    TAssociativeArrayList m_candidates;
    const TAssociativeArrayList* m_rules = nullptr;
    int m_mode = 0;
    QVariant m_targetTypeId;
    QVariant m_targetObjId;
};

} // namespace velmor
