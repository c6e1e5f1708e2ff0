#pragma once

// The field-set window ("Настройка полей"): the parameters of an object type
// that the filtered list shows as its columns. The user ticks them in the
// type's parameter tree, applies the ticks as the current set, and stores,
// loads and deletes named sets. The window is created once per data module
// and kept; a failed step shows its error and leaves the window as it was.

#include "CheckTreeModel.h"
#include "halvex/browser/seams/FrameworkWindows.h"
#include "halvex/base/VelmorUtils.h"

#include <QDialog>

class QAction;
class QComboBox;
class QPushButton;
class QToolButton;
class QTreeView;

namespace velmor {

class TChildDM;

class TFilterFieldsForm : public QDialog, public IFilterFieldsWindow, public IModalWindow
{
    Q_OBJECT

public:
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;

    // Loads the set list of the type and the set to show.
    TFilterFieldsForm(QWidget* owner, TChildDM* dm, const QVariant& typeId);
    ~TFilterFieldsForm() override;

    void SetTypeID(const QVariant& typeId) override;
    void GetCheckedFields(TAssociativeArrayList& list) override;
    void SetCaption(const QString& caption) override { setWindowTitle(caption); }
    // mrOk after "Применить", mrCancel otherwise.
    int ShowModal() override;

    // The shown set's FILTERFIELDSSET_ID; Null when it has none.
    QVariant GetFieldsSetID() const;
    // Makes a stored set the current one and shows it.
    void OpenFieldsSet(const QVariant& fieldsSetId);

    QVariant TypeID() const { return m_typeId; }
    const TAssociativeArray& Header() const { return m_header; }
    // The saved sets behind the box's entries.
    const TAssociativeArrayList& FieldsSets() const { return m_sets; }
    CheckTreeModel& Fields() { return *m_fields; }

    void RefreshFieldsSets(bool load);
    // A saved-set record, or none for the set the server gives for no id.
    void LoadFieldsSet(const TAssociativeArray* record);
    void LoadFields();
    void SaveFieldsSet();

    // The handlers (tests call them directly). Failures are shown.
    void btnApplyClick();
    void btnCancelClick();
    void btnAddFilterFieldsSetClick();
    void btnDeleteFilterFieldSetClick();
    void cbFilterFieldSetsChosen(int index);

    QComboBox* cbFilterFieldSets = nullptr;
    QToolButton* btnAddFilterFieldsSet = nullptr;
    QToolButton* btnDeleteFilterFieldSet = nullptr;
    QTreeView* trParamsList = nullptr;
    QToolButton* btnSelect = nullptr;
    QAction* actSelectAll = nullptr;
    QAction* actInvertSelection = nullptr;
    QAction* actClearSelection = nullptr;
    QPushButton* btnApply = nullptr;
    QPushButton* btnCancel = nullptr;

    static QString GeometrySection();

    void done(int result) override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void updateDeleteButton();
    // Keeps the focused row over a change of every tick.

    TChildDM* m_dm;
    QVariant m_typeId;
    TAssociativeArray m_header;
    TAssociativeArrayList m_sets;
    CheckTreeModel* m_fields = nullptr;
    bool m_centreOnShow = false;
};

// The window as the host's dialog factory makes it: no owner.
std::unique_ptr<QObject> CreateFilterFieldsWindow(TChildDM& dm, const QVariant& typeId);

} // namespace velmor
