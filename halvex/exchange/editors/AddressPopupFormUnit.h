#pragma once

// The drop-down of the address classifier: the regions, the districts of a
// region, the towns of a district, the settlements of a town or district,
// or the streets of a town or settlement, read through the connection it
// is made for (the connector's dbBin). The address editor shares one popup
// among its five name fields; a list is read again only when its level or
// its arguments change. The user finds an entry by typing its beginning;
// the chosen entry of each level stays for the editor to read.

#include "AddressState.h"

#include <QFrame>
#include <QModelIndex>
#include <QVariant>

#include <memory>

class QPushButton;
class QStandardItemModel;
class QTableView;

namespace fb {
class Database;
}

namespace velmor {

class TAddressPopupForm : public QFrame
{
    Q_OBJECT

public:
    // The loaded level.
    enum Level
    {
        lvRegions,
        lvDistricts,
        lvTowns,
        lvSettlements,
        lvStreets,
        lvNothing
    };

    TAddressPopupForm(QWidget* owner, fb::Database& database);
    ~TAddressPopupForm() override;
    static std::unique_ptr<TAddressPopupForm> CreateForDatabase(QWidget* owner,
                                                                fb::Database& database);

    // Each loader shows its list (read again only when it is another one),
    // focuses the current entry by its number or code, else by the
    // beginning of its name, and tells whether the list has rows.
    bool LoadRegions(qint64 region, const QString& name);
    bool LoadDistricts(qint64 region, qint64 district, const QString& name);
    bool LoadTowns(qint64 region, qint64 district, const QString& name, qint64 town);
    bool LoadSettlements(qint64 region, qint64 district, const QString& name, qint64 settlement,
                         qint64 town);
    bool LoadStreets(qint64 region, qint64 town, const QString& name, qint64 street,
                     qint64 settlement);

    // The focused row becomes the chosen entry of the loaded level; the
    // drop-down closes.
    void TakeChoice();
    // Moves to the first row whose name begins with the text (letter case
    // ignored); beeps and keeps the search text when there is none.
    void SearchText(const QString& text);

    // The chosen entries, and whether the last opening chose one.
    TAddressEntry Region, District, Town, Settlement, Street;
    bool Chosen = false;

    QTableView* grList = nullptr;
    QPushButton* btnClose = nullptr;

    // The state as the editor and the tests see it.
    Level LoadedLevel() const { return m_level; }
    bool IsListOpen() const { return m_open; }
    int RowCount() const { return int(m_rows.size()); }
    QString RowName(int row) const;
    int FocusedRow() const;
    const QString& CurrentSearchText() const { return m_search; }
    const QString& EmptyText() const { return m_emptyText; }

    // The handlers (tests call them directly).
    void FormShow();
    void grListDBTableView1KeyDown(QKeyEvent* event);
    void grListDBTableView1CellClick(QMouseEvent* event, bool doubleClick);
    void grListDBTableView1FocusedRecordChanged(const QModelIndex& current,
                                                const QModelIndex& previous);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Query;
    bool load(Level level, const QList<qint64>& arguments, const Query& query, qint64 code,
              const QString& name);
    void focusRow(int row);
    void closePopup();

    fb::Database& m_db;
    QStandardItemModel* m_model = nullptr;
    QList<QList<QVariant>> m_rows; // columns 0 to 4 as the level binds them
    Level m_level = lvNothing;
    QList<qint64> m_arguments;
    bool m_open = false;
    QString m_search;
    QString m_emptyText;
    int m_previousRow = -1;
};

} // namespace velmor
