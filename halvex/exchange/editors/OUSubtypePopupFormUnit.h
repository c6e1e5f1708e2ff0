#pragma once

// The drop-down of an institution's subtypes: the wordings that complete
// the name of the institution's kind ("для слепых детей", "юных техников").
// Which subtypes a kind has is built into the program; one range of kinds
// takes several at once (check boxes and "Выбрать"), the others one. The
// value is text: the chosen subtypes in list order joined by ", ".

#include "halvex/base/VelmorUtils.h"

#include <QFrame>
#include <QModelIndex>
#include <QStringList>

class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTableView;

namespace velmor {

class PopupEdit;

// What a kind allows.
enum class TOUSubtypeChoice
{
    NoTable, // a code outside the table: nothing offered, the editor as designed
    None,    // the kind has no subtypes
    Single,  // one subtype
    Multiple // several subtypes
};

struct TOUSubtypeRule
{
    TOUSubtypeChoice Choice = TOUSubtypeChoice::NoTable;
    QStringList Subtypes;
    // The editor's hint (empty: none written).
    QString Hint;
    // The editor takes typed text; otherwise it is read-only and drops down.
    bool Typed = false;
};

// The rule of a kind code.
TOUSubtypeRule OUSubtypeRule(int kind);
// The kind code a parameter's COST holds (650, 650.0, "650"); 0 for Null or
// anything that is no number.
int OUSubtypeKindCode(const QVariant& cost);
// The hint and empty text of the kinds without subtypes.
QString OUSubtypeNotExpectedText();
// The subtypes of a text: the pieces between ", " (the last one only when it
// is not empty), and back.
QStringList SplitOUSubtypes(const QString& text);
QString JoinOUSubtypes(const QStringList& subtypes);

class TOUSubtypePopupForm : public QFrame
{
    Q_OBJECT

public:
    explicit TOUSubtypePopupForm(QWidget* owner = nullptr);
    ~TOUSubtypePopupForm() override;

    // Fills the list for the kind, marks the subtypes the edit's text holds
    // and, with an edit, sizes the drop-down and attaches this popup to it.
    void FillForKind(const TAssociativeArray* record, int kind, PopupEdit* edit);
    // A subtype was accepted and the marks changed.
    bool IsValueChosen() const { return m_accepted && m_changed; }
    QString GetChosenText() const { return JoinOUSubtypes(m_chosen); }
    // Takes the marked rows as the chosen subtypes and closes (nothing
    // without a row).
    void Accept(int row);

    QTableView* grListVals = nullptr;
    QWidget* ButtonPanel = nullptr;
    QPushButton* btnAccept = nullptr;
    QPushButton* btnClose = nullptr;

    // The state as the owner and the tests see it.
    int RowCount() const;
    QString RowText(int row) const;
    bool IsMarked(int row) const;
    int FocusedRow() const;
    bool IsMultiple() const { return m_multiple; }
    const QString& EmptyText() const { return m_emptyText; }
    const QStringList& ChosenTexts() const { return m_chosen; }
    int LastPopupHeight() const { return m_popupHeight; }

    // The handlers (tests call them directly).
    void btnAcceptClick();
    void grListValsTableView1KeyDown(QKeyEvent* event);
    void grListValsTableView1MouseDown(QMouseEvent* event, bool doubleClick);
    void grListValsTableView1FocusedRecordChanged(const QModelIndex& current,
                                                  const QModelIndex& previous);
    void grListValsTableView1DataControllerRecordChanged(QStandardItem* item);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setMarked(int row, bool marked);
    void focusRow(int row);
    void closePopup();

    QStandardItemModel* m_model = nullptr;
    TAssociativeArray m_record;
    QStringList m_chosen;
    QString m_emptyText;
    bool m_accepted = false;
    bool m_changed = false;
    bool m_multiple = false;
    bool m_filling = false;
    int m_previousRow = -1;
    int m_popupHeight = 0;
};

} // namespace velmor
