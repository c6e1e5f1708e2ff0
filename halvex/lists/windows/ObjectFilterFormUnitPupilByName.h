#pragma once

// The search by surname ("Поиск ученика по фамилии", "Поиск сотрудника по
// фамилии"): the pupils or the employees whose name matches the typed text,
// as the server's procedure of the kind finds them, and the way to a found
// person in the object browser. The text goes to the server exactly as
// typed. Nothing is searched when the window opens: the grid keeps the rows
// of the last search until "Искать". The data module keeps one window.

#include "ListWindow.h"
#include "halvex/base/VelmorUtils.h"

#include <memory>

class QLineEdit;
class QPushButton;
class QTableView;

namespace velmor {

class TChildDM;
class TFixedListModel;

class TObjectFilterFormPupilByName : public TListWindow, public IByNameSearchWindow
{
    Q_OBJECT

public:
    // The grid's items.
    enum : int
    {
        kColScholarId = 0,
        kColInstitution = 1,
        kColClass = 2,
        kColSurname = 3,
        kColName = 4,
        kColPatronymic = 5,
        kColClassId = 6,
        kColLinkId = 7,
        kColClassTypeId = 8,
        kColBirthday = 9
    };

    // CreateWithDM: the geometry restored.
    TObjectFilterFormPupilByName(QWidget* owner, TChildDM* dm);
    ~TObjectFilterFormPupilByName() override;
    static std::unique_ptr<TObjectFilterFormPupilByName> CreateWithDM(QWidget* owner, TChildDM* dm);

    // IByNameSearchWindow: stored; nothing is searched.
    void SetRootID(const QVariant& objId) override { m_rootId = objId; }
    void SetSearchKind(int kind) override { m_kind = kind; }

    // Kind 2: employees, any other: pupils. On an error the former rows
    // stay and the error goes to the caller.
    void Search();
    const TAssociativeArrayList& Rows() const { return m_rows; }
    QVariant RootID() const { return m_rootId; }
    QVariant SearchKind() const { return m_kind; }

    // The handlers (tests call them directly); failures are shown.
    void btnSearchClick();
    // Closes the window and opens the focused person in the browser.
    void btnGoToFocusedClick();
    void btnExportClick();

    static QString GeometrySection();

    QLineEdit* eSearch = nullptr;
    QPushButton* btnSearch = nullptr;
    QTableView* grFilteredObjectsList = nullptr;
    QPushButton* btnGoToFocused = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnClose = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void focusedRecordChanged();

    TChildDM* m_dm;
    QVariant m_rootId;
    QVariant m_kind;
    TAssociativeArrayList m_rows;
    TFixedListModel* m_model = nullptr;
};

// The window as the host's dialog factory makes it: no owner.
std::unique_ptr<QObject> CreateByNameSearchWindow(TChildDM& dm);

} // namespace velmor
