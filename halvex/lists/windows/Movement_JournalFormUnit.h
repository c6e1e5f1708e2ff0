#pragma once

// The movement journal ("Движение учащихся"): the admissions of pupils
// recorded for an object between two dates, as the server's journal
// procedure gives them, in a grid of fixed columns, and below them the
// departures, from the departures' procedure (R_MOVEMENT_JOURNAL_OUT) where
// the database has one (else that grid stays empty). It opens on the school
// year so far (from 1 September to today) and reads the journal each time it
// is shown; then the grids keep the rows of their last load until
// "Обновить". The data module keeps one journal and frees it with itself.
//
// The rows carry no object ids, so the journal offers no way to an object:
// its go-to button stays hidden and a double click does nothing.

#include "ListWindow.h"
#include "halvex/base/VelmorUtils.h"
#include "halvex/exchange/editors/NullableDateEdit.h"

#include <memory>
#include <optional>

class QLineEdit;
class QPushButton;
class QTableView;

namespace velmor {

class TChildDM;
class TFixedListModel;

class TMovement_JournalForm : public TListWindow, public IObjectIdWindow
{
    Q_OBJECT

public:
    // CreateWithDM: the school year so far, the geometry restored.
    TMovement_JournalForm(QWidget* owner, TChildDM* dm);
    ~TMovement_JournalForm() override;
    static std::unique_ptr<TMovement_JournalForm> CreateWithDM(QWidget* owner, TChildDM* dm);

    // IObjectIdWindow: the object whose journal the next load reads.
    void SetObjectID(const QVariant& objId) override { m_objId = objId; }

    // Reads the journal for the object and the two dates. On an error (a
    // date box that holds no date among them) the former rows stay and the
    // error goes to the caller.
    void LoadJournal();
    const TAssociativeArrayList& Rows() const { return m_rows; }
    QVariant ObjectID() const { return m_objId; }

    // The handlers (tests call them directly); failures are shown.
    void btnRefreshClick();
    void btnExportClick();

    static QString GeometrySection();
    // 1 September of the school year the day falls in.
    static QDate SchoolYearStart(const QDate& day);

    NullableDateEdit* deDT_FROM = nullptr;
    NullableDateEdit* deDT_TO = nullptr;
    QLineEdit* eSearch = nullptr;
    QTableView* grInPupil = nullptr;
    QTableView* grOutPupil = nullptr;
    QPushButton* btnRefresh = nullptr;
    QPushButton* btnGoToFocused = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnClose = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TChildDM* m_dm;
    QVariant m_objId;
    TAssociativeArrayList m_rows;
    TAssociativeArrayList m_departures;
    std::optional<bool> m_hasDepartures; // asked once, on the first load
    bool hasDepartures();
    TFixedListModel* m_in = nullptr;
    TFixedListModel* m_out = nullptr;
};

// The window as the host's dialog factory makes it: no owner.
std::unique_ptr<QObject> CreateMovementJournalWindow(TChildDM& dm);

} // namespace velmor
