#pragma once

// The filter editor ("Настройка списка"): the object type to list, the
// parent type to report, the conditions, "И" or "ИЛИ", the optional date;
// saved filters are stored, loaded and deleted here and the field-set
// window is opened. OK stores the conditions as the user's current filter.
// The editor is created once per data module and kept; its rows, header and
// lists persist between showings.

#include "halvex/browser/seams/FrameworkWindows.h"
#include "halvex/base/VelmorUtils.h"

#include <QDate>
#include <QDialog>

#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QGroupBox;
class QHeaderView;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QVBoxLayout;

namespace velmor {

class NullableDateEdit;
class PopupEdit;
class TChildDM;
class TFilterForm;
class TSelectParamPopupForm;

// One condition row: its four controls, the parameter record the value
// editor works on (VAL in the stored form) and the condition it edits (VAL
// in the shown form). Deleting the row frees all of them.
class TFilterConditionRow : public QWidget
{
    Q_OBJECT

public:
    TFilterConditionRow(TFilterForm& form, QWidget* parent);
    ~TFilterConditionRow() override;

    QToolButton* btnDelete = nullptr;
    PopupEdit* edParam = nullptr;
    QComboBox* cbOperator = nullptr;
    QLineEdit* edValue = nullptr;
    QAction* actEditValue = nullptr; // the value box's button

    TAssociativeArray Param;
    TAssociativeArray Condition;

    int Kind() const;
    // "по маске" is the selected operation.
    bool MaskSelected() const;
    // The columns' widths: the parameter's and the value's.
    void SetColumnWidths(int param, int value);
    // The parameter's box over the whole row, never narrower than boxWidth
    // (what its path needs, as far as the screen allows), the operation and
    // the value below it in their columns; or all on one line.
    void SetWrapped(bool wrapped, int boxWidth = 0);
    bool Wrapped() const { return m_wrapped; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TFilterForm& m_form;
    QHBoxLayout* m_line = nullptr;
    QWidget* m_below = nullptr;
    QWidget* m_indent = nullptr;
    bool m_wrapped = false;
    int m_wrappedBoxWidth = 0;
    int m_paramWidth = 0;
    int m_valueWidth = 0;
};

class TFilterForm : public QDialog, public IFilterWindow, public IModalWindow
{
    Q_OBJECT

public:
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;
    static constexpr int kRowHeight = 30;

    TFilterForm(QWidget* owner, const QVariant& filterId, TChildDM* dm, const QString& startText);
    ~TFilterForm() override;

    void SetFilterFromText(const QString& text) override;
    void SetCaption(const QString& caption) override { setWindowTitle(caption); }
    // mrOk after OK, mrCancel otherwise.
    int ShowModal() override;

    QVariant GetTypeID();
    QString GetTypeCaption() const;
    QVariant GetParentTypeID();
    QVariant GetFilterID() const;
    void OpenFilter(const QVariant& filterId);

    void Reinitialize();
    void RefreshFilterList(const QVariant& filterId, bool load);
    void LoadFilter(const QVariant& filterId);
    void FillParentTypes(const QVariant& typeId, const QVariant& parentTypeId);
    TFilterConditionRow* AddConditionRow(const TAssociativeArray* condition);
    void DeleteConditionRow(TFilterConditionRow* row);
    void ClearConditionRows();
    void FillOperators(TFilterConditionRow* row);
    // The date the objects were current on, as the filter stores it: refused
    // (os::Exception naming the box) when the filter uses a date the box
    // does not hold; null when unused and empty.
    QDate ActualDate();
    // Every condition that compares a number, a date or a time holds one,
    // and a date's value is a date: refused (os::Exception naming the field,
    // its value box focused) before anything reaches the server.
    void CheckConditionValues();
    void SaveConditions();
    void EditConditionValue(TFilterConditionRow* row);

    // The handlers (tests call them directly). Failures are shown.
    void btnOkClick();
    void btnCancelClick();
    void btnFilterSaveAsClick();
    void btnFilterDeleteClick();
    void btnClearClick();
    void btnAddClick();
    void btnFilterFieldsSetupClick();
    void cbFiltersChosen(int index);
    void cbFilterObjectChanged(int index);

    const TAssociativeArray& Header() const { return m_header; }
    const std::vector<TFilterConditionRow*>& Rows() const { return m_rows; }
    TSelectParamPopupForm* Picker() { return m_picker; }
    const TAssociativeArrayList& Filters() const { return m_filters; }
    const TAssociativeArrayList& ObjectTypes() const { return m_types; }

    static QString GeometrySection();

    QPlainTextEdit* FilterFromMemo = nullptr;
    QWidget* grpTypes = nullptr;
    QComboBox* cbFilterObject = nullptr;
    QComboBox* cbParentTypes = nullptr;
    QComboBox* cbFilters = nullptr;
    QToolButton* btnFilterSaveAs = nullptr;
    QToolButton* btnFilterDelete = nullptr;
    QHeaderView* FilterHeader = nullptr;
    QWidget* FilterGridPanel = nullptr;
    QToolButton* btnAdd = nullptr;
    QWidget* grpOptions = nullptr;
    QGroupBox* grpTermType = nullptr;
    QRadioButton* rbAnd = nullptr;
    QRadioButton* rbOr = nullptr;
    QCheckBox* chbUseDate = nullptr;
    NullableDateEdit* deDate = nullptr;
    QPushButton* btnClear = nullptr;
    QPushButton* btnFilterFieldsSetup = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    void done(int result) override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    friend class TFilterConditionRow;
    void buildControls();
    void selectObjectType(const QVariant& typeId);
    QVariant chosenTypeID() const;
    QVariant chosenParentTypeID() const;
    void updateDeleteButton();
    void applyColumnWidths();
    // Widens the parameter column for the row's path, as far as the screen
    // lets the window be; a path the column cannot hold beside the others
    // takes the row, its operation and value going on a line below.
    void fitParamColumn(TFilterConditionRow& row);
    void pickerClosed(TFilterConditionRow* row);
    void pickerOpening(TFilterConditionRow* row);
    void runFieldsSetup();
    bool simplified() const;

    TChildDM* m_dm;
    TAssociativeArray m_header;
    TAssociativeArrayList m_types, m_parentTypes, m_filters;
    std::vector<TFilterConditionRow*> m_rows;
    TSelectParamPopupForm* m_picker = nullptr; // owned as a child
    QVBoxLayout* m_rowsLayout = nullptr;
    bool m_centreOnShow = false;
    bool m_inModal = false;
    bool m_fieldsSetupPending = false;
    bool m_loadingTypes = false;
};

// The editor as the host's dialog factory makes it: no owner.
std::unique_ptr<QObject> CreateFilterWindow(TChildDM& dm, const QVariant& filterId,
                                            const QString& path);

} // namespace velmor
