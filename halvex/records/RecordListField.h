#pragma once

// A list field of the movement and staff dialogs: a read-only edit bound to
// one parameter record. Its drop-down lists the values of the record's list
// (PARAM_TYPE 6 or 7: OBJECT_LISTVALS_LIST of LIST_ID) or the rows of its
// RUN_SQL (PARAM_TYPE 13: OBJ_CAPTION keyed by ID or OBJ_ID); a choice sets
// the record's VAL and LISTVAL_ID and the edit's text. The drop-down opens on
// a click or the Down key; extra columns of the rows are shown beside the
// text while they are set.

#include "VelmorUtils.h"

#include <QLineEdit>
#include <QStringList>

namespace velmor {

class TChildDM;

class TRecordListField : public QLineEdit
{
    Q_OBJECT

public:
    TRecordListField(TChildDM& dm, TAssociativeArray& record, QWidget* parent = nullptr);
    ~TRecordListField() override;

    TAssociativeArray& Record() const { return m_record; }

    // Extra columns of the rows (by name) shown with their captions; the
    // caption of the text column heads them.
    void SetExtraColumns(const QString& textCaption, const QStringList& captions,
                         const QStringList& names);
    void ClearExtraColumns();
    QStringList ExtraColumns() const { return m_extraNames; }

    // The rows the drop-down offers, read afresh.
    void LoadRows(TAssociativeArrayList& rows) const;
    // The line the drop-down shows for a row.
    QString RowText(const TAssociativeArray& row) const;
    // The key of a row: ID when the row has one, else OBJ_ID for a query,
    // LISTVAL_ID for a list.
    QVariant RowId(const TAssociativeArray& row) const;

    // The drop-down's close with a chosen row.
    void Choose(const QVariant& id, const QString& text);
    void ShowPopup();

    // Backspace and Delete empty the choice (VAL and LISTVAL_ID Null).
    void SetErasable(bool on) { m_erasable = on; }
    void Erase();

signals:
    // Before the rows are read for the drop-down.
    void InitPopup();
    // After the drop-down closed, chosen or not.
    void CloseUp(bool chosen);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool isQuery() const;

    TChildDM& m_dm;
    TAssociativeArray& m_record;
    QString m_textCaption;
    QStringList m_extraCaptions;
    QStringList m_extraNames;
    bool m_erasable = false;
};

} // namespace velmor
