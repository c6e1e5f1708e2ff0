#pragma once

// The link picker: the objects of one type linked under the current object
// of an object window ("Добавленные:", on the left) and the objects its type
// rule's query offers ("Могут быть добавлены:", on the right). Moving rows to
// the left links them, moving rows to the right removes them from under the
// current object; each press is one transaction of the connector, committed
// at its end. A press that fails half-way is rolled back and both lists are
// read again before its error shows, so they never show links that were not
// stored. The caller reloads its own view when the dialog closes.

#include "halvex/browser/seams/FrameworkWindows.h"
#include "halvex/base/VelmorUtils.h"

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QTableView;

namespace velmor {

class TChildDM;
class TRecordTableModel;

class TSelectObjectsForm : public QDialog, public IModalWindow
{
    Q_OBJECT

public:
    // The picker for the type record (TYPE_ID, TYPE_CAPTION, RUN_SQL,
    // IS_SELECT), loaded.
    static std::unique_ptr<TSelectObjectsForm> CreateForType(QWidget* owner, const TAssociativeArray& typeRecord,
                                                             TChildDM& dm);
    // Keeps a copy of the type record; loads nothing.
    TSelectObjectsForm(QWidget* owner, const TAssociativeArray& typeRecord, TChildDM& dm);
    ~TSelectObjectsForm() override;

    void SetCaption(const QString& caption) override { setWindowTitle(caption); }
    int ShowModal() override;

    // Reads both lists (nothing without a RUN_SQL): the right one from the
    // type's RUN_SQL, the left one from the objects linked under the current
    // object, with the extra columns of both.
    void LoadLists();

    // The handlers (tests call them directly). A database error is shown.
    void btnMoveLeftClick();
    void btnMoveRightClick();
    void btnMoveAllLeftClick();
    void btnMoveAllRightClick();
    void grSourceTableView1CellDblClick() { btnMoveLeftClick(); }
    void grDestTableView1CellDblClick() { btnMoveRightClick(); }

    // The right list (objects that may be linked) and the left list (linked).
    TRecordTableModel& Source() const { return *m_source; }
    TRecordTableModel& Dest() const { return *m_dest; }
    // "~" and each extra column's type id followed by "~".
    const QString& TypeIdsText() const { return m_typeIds; }
    // Each extra column's type id (as text) mapped to its column number.
    const TAssociativeArray& ExtraTypes() const { return m_extraTypes; }

    // Focuses the remembered row, or the last one past the end, or the first.
    static void Refocus(QTableView& view, int row);

    QLabel* lblDest = nullptr;
    QLabel* lblSource = nullptr;
    QTableView* grDest = nullptr;
    QTableView* grSource = nullptr;
    QPushButton* btnMoveLeft = nullptr;
    QPushButton* btnMoveAllLeft = nullptr;
    QPushButton* btnMoveRight = nullptr;
    QPushButton* btnMoveAllRight = nullptr;
    QPushButton* btnClose = nullptr;

private:
    void buildControls();
    void loadLists();
    void clearLists();
    // One press: the rows (all, or the selected ones) from the last to the
    // first, each moved when the step says so.
    void press(QTableView& fromView, TRecordTableModel& from, TRecordTableModel& to, bool all,
               const std::function<bool(const TAssociativeArray&)>& step);
    static void moveRow(TRecordTableModel& from, int row, TRecordTableModel& to);
    // The steps of a press: true when the row is to move.
    bool linkRow(const TAssociativeArray& row);
    bool unlinkRow(const TAssociativeArray& row);
    void addExtraColumn(int n, const QString& caption);

    TAssociativeArray m_type;
    TChildDM& m_dm;
    TRecordTableModel* m_source = nullptr;
    TRecordTableModel* m_dest = nullptr;
    QString m_typeIds = QStringLiteral("~");
    TAssociativeArray m_extraTypes;
};

} // namespace velmor
