#pragma once

// The drop-down of educational institutions: the rows of the table SCHOOL
// on the connector's dbBin with their number, short and full name. The
// owner calls InitPopup each time its drop-down is about to open; after a
// pick the popup holds the institution's short and full name, kind,
// ownership form with its wording, and district.
//
// Which institutions are listed follows the LISTVAL_ID of the parameter
// record handed in (where a pupil comes from or goes to): the city's
// districts, the region's, or all. The rows are read in the popup's own
// read transaction, committed once they are read, and stay loaded while
// the record's LISTVAL_ID stays the same.

#include "halvex/base/VelmorUtils.h"

#include <QFrame>
#include <QModelIndex>
#include <QVariant>

#include <functional>

class QPushButton;
class QSizeGrip;
class QStandardItemModel;
class QTreeView;

namespace velmor {

class PopupEdit;

// Which districts' institutions a record's LISTVAL_ID asks for.
enum class TOUDistrictFilter
{
    All,            // anything else, Null included
    CityDistricts,  // 813, 814, 904, 905: DISTRICTID below 0
    RegionDistricts // 3143, 3144: DISTRICTID above 0
};
TOUDistrictFilter OUListDistrictFilter(const QVariant& listvalId);
// The statement that lists the institutions of the filter.
QString OUListStatement(TOUDistrictFilter filter);

// The order of the list: institution numbers by their value (3 before 12),
// a number with a letter after the bare number ("12" before "12а"), texts
// without a leading number after the numbered ones, an empty number last.
bool OUNumberLess(const QString& a, const QString& b);

// The wording of an ownership form (OPFR): 6, 7 and 1734 have their own;
// any other reads "Не указано", except for the institution found at
// loading, whose unknown form reads as a regional budget institution.
QString OUOwnershipText(const QVariant& opfr, bool foundAtLoading);

// The popup's width: the larger of its width and the widest full name, at
// least 320, at most the screen width less 60.
int OUListPopupWidth(int currentWidth, int widestName, int screenWidth);

class TOUListPopupForm : public QFrame
{
    Q_OBJECT

public:
    // The columns of trListVal.
    enum Column
    {
        colSchoolId,
        colSchoolNo,
        colShortName,
        colFullName,
        colNewTypeId,
        colOpfr,
        colDistrictId
    };

    explicit TOUListPopupForm(QWidget* owner = nullptr);
    ~TOUListPopupForm() override;

    // Prepares one opening: reloads unless the record's LISTVAL_ID is the
    // one the rows were read for, finds the institution of that short name
    // and, with an edit, sizes the drop-down and attaches this popup to it.
    // The value is kept for the callers that pass one; nothing reads it.
    void InitPopup(const QString& shortName, const TAssociativeArray* record, PopupEdit* edit,
                   const QVariant& value);
    // Reads the rows again (unless keep) and finds the current institution.
    void LoadList(bool keep);
    // The width from the widest full name (see OUListPopupWidth).
    void FitWidth();

    // An institution was picked since the last load and it is another one.
    bool IsValueChosen() const { return m_chosen && m_changed; }
    // The list is closed or shows no rows.
    bool IsListEmpty() const;
    // The connector's dbBin is open.
    static bool IsDatabaseConnected();
    // The name of the institution's kind (the list value KindID); empty
    // without a kind or when the value is not there.
    QString GetListValText() const;

    // Picks the row of the node and closes.
    void ChooseNode(const QModelIndex& node);

    // The current institution after loading, the chosen one after a pick.
    QString ShortName;
    QString FullName;
    QVariant KindID;
    QVariant OwnershipID;
    QVariant DistrictID;
    QString OwnershipText;

    QTreeView* trListVal = nullptr;
    QPushButton* btnClose = nullptr;

    // Where FitWidth takes the screen's width from (none: the screen of
    // the popup's owner).
    void SetScreenWidthSource(std::function<int()> source) { m_screenWidth = std::move(source); }

    // The state as the owners and the tests see it.
    bool IsListOpen() const { return m_open; }
    bool IsChanged() const { return m_changed; }
    int RowCount() const { return int(m_rows.size()); }
    // The node of the institution with that short name (invalid when none).
    QModelIndex NodeOfShortName(const QString& shortName) const;
    int LastPopupHeight() const { return m_popupHeight; }

    // The tree's handlers (tests call them directly).
    void trListValKeyDown(QKeyEvent* event);
    void trListValMouseDown(QMouseEvent* event, bool doubleClick);
    void trListValFocusedNodeChanged(const QModelIndex& current, const QModelIndex& previous);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Row
    {
        QVariant SchoolNo, SchoolId, FullName, ShortName, NewTypeId, Opfr, DistrictId;
    };
    void readRows();
    void rebuildModel();
    void takeRow(int row, bool foundAtLoading);
    void clearResult();
    int screenWidth() const;

    QList<Row> m_rows;
    QStandardItemModel* m_model = nullptr;
    QSizeGrip* m_grip = nullptr;
    TAssociativeArray m_record;
    QString m_current;
    QVariant m_value;
    bool m_open = false;
    bool m_chosen = false;
    bool m_changed = false;
    QPersistentModelIndex m_previousFocus;
    int m_popupHeight = 0;
    std::function<int()> m_screenWidth;
};

} // namespace velmor
