#pragma once

// The search definition window ("Настройка списка"): the chain of object
// types a search walks down from the focused object, the conditions of each
// type, the fields shown for each type, and the user's saved searches of
// the start type. "ПОИСК" stores the definition as the user's active search
// and closes with OK; after a failed "ПОИСК" only "Отмена" (or Esc) closes
// the window. The window is created once per data module and kept; its
// state lives in TSearchDefinition, its grids are views over it.

#include "SearchDefinition.h"
#include "halvex/browser/seams/FrameworkWindows.h"

#include <QDialog>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QKeyEvent;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeView;

namespace velmor {

class TKeysToEditor;

class TChildDM;
class TSearchGridModel;

class TSearchFieldsForm : public QDialog, public ISearchFieldsWindow, public IModalWindow
{
    Q_OBJECT

public:
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;

    TSearchFieldsForm(QWidget* owner, TChildDM* dm);
    ~TSearchFieldsForm() override;

    void SetRootObject(const QVariant& objId) override;
    void SetTypeID(const QVariant& typeId) override;
    void LoadSearch(const QVariant& searchId) override;
    void SetCaption(const QString& caption) override { setWindowTitle(caption); }
    // mrOk after a successful "ПОИСК", mrCancel otherwise.
    int ShowModal() override;

    TSearchDefinition& Definition() { return m_def; }
    QVariant RootObject() const { return m_rootObjId; }
    TSearchGridModel& ConditionModel() { return *m_conditions; }
    TSearchGridModel& FieldModel() { return *m_fields; }
    static QString GeometrySection();

    // The handlers (tests call them directly). Failures are shown.
    void btnSearchObjectAddClick();
    void btnSearchObjectDelClick();
    // Shows the picker for the focused type of the condition grid.
    void btnSearchParamAddClick();
    void btnSearchParamDelClick();
    void btnSearchStartClick();
    void btnSearchSaveClick();
    void btnSearchDelClick();
    void btnSearchCancelClick();
    void cbSearchListChosen(int index);
    // The cells' editors: a choice cell's items (none: no editor) and the
    // item preselected; an item chosen; the value cell's button.
    QStringList CellChoices(const QModelIndex& index, int& current);
    void CellChosen(const QModelIndex& index, int item, const QString& text);
    void CellEllipsis(const QModelIndex& index);
    // A key typed on a value cell opens the value's editor, which gets the
    // key as its first.
    void CellTyped(const QModelIndex& index, const QKeyEvent& key);

    QTabWidget* Pages = nullptr;
    QComboBox* cbSearchObjectType = nullptr;
    QPushButton* btnSearchObjectAdd = nullptr;
    QPushButton* btnSearchObjectDel = nullptr;
    QTreeView* grSearchParams = nullptr;
    QToolButton* btnSearchParamAdd = nullptr;
    QToolButton* btnSearchParamDel = nullptr;
    QTreeView* grSearchFields = nullptr;
    QToolButton* btnSelection = nullptr;
    QAction* actSelectAll = nullptr;
    QAction* actClearSelection = nullptr;
    QComboBox* cbSearchList = nullptr;
    QToolButton* btnSearchSave = nullptr;
    QToolButton* btnSearchDel = nullptr;
    QPushButton* btnSearchStart = nullptr;
    QPushButton* btnSearchCancel = nullptr;

    void done(int result) override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isValueCell(const QModelIndex& index) const;
    void buildControls();
    // The grids, the offered types and the saved searches from the definition.
    void refreshAll();
    void refreshSavedSearches();
    void updateButtons();
    void showSaveFailure(TSearchSaveResult result);

    TSearchDefinition m_def;
    TKeysToEditor* m_typedKeys = nullptr;
    QVariant m_rootObjId;
    TSearchGridModel* m_conditions = nullptr;
    TSearchGridModel* m_fields = nullptr;
    bool m_centreOnShow = false;
};

// The window as the host's dialog factory makes it: the application owns it.
std::unique_ptr<QObject> CreateSearchFieldsWindow(TChildDM& dm);

} // namespace velmor
