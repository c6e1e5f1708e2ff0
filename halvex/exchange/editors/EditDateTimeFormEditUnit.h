#pragma once

// The editor of the kinds 3 (date and time), 4 (date) and 5 (time): a date
// field and a time field of hours and minutes, side by side or alone; both
// may stay empty, and OK waits until each field shown holds a value. The
// value is stored as text in the connector's formats (a date, one blank, a
// time for kind 3). A typed date that is no date, or lies before
// 1 January 1900, is refused in words naming the field: on a red line below
// it once the date is entered (Return, or the focus gone), and again by OK,
// which leaves the editor open on what was typed.

#include "NullableDateEdit.h"
#include "NullableTimeEdit.h"
#include "ObjectParamEditorFormUnit.h"

#include <QDateTime>

namespace velmor {

class TEditDateTimeFormEdit : public TObjectParamEditorForm
{
    Q_OBJECT

public:
    explicit TEditDateTimeFormEdit(QWidget* owner = nullptr);
    ~TEditDateTimeFormEdit() override;

    NullableDateEdit* DateEdit = nullptr;
    NullableTimeEdit* TimeEdit = nullptr;
    QWidget* lciDate = nullptr;
    QWidget* lciTime = nullptr;
    // Why the typed date is refused; hidden while it is a date.
    QLabel* lblRefusal = nullptr;

    // Replace the base handlers: OK checks the date first; the show only
    // focuses the field (the position was applied at construction).
    void btnOkClick() override;
    void FormShow() override;

    // A stored value read in the connector's formats (the date alone, or
    // with a time with or without seconds); a null date-time when it is none.
    static QDateTime ReadDateTime(const QString& text);

protected:
    void LoadValue() override;
    bool StoreValue() override;
    bool IsValueValid() override;

private:
    qint64 kind() const;
    // Why the date field's text is no date the editor takes; empty when it
    // is one (or the kind has no date).
    QString dateRefusal() const;
    // The red line follows the date field's text.
    void showDateRefusal();
    // Selects and focuses the field, shows RES#7 and gives false.
    bool refuse(QWidget* field);
};

} // namespace velmor
