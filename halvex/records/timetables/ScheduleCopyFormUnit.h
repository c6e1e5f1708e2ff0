#pragma once

// The two dialogs that make a timetable from a timetable template (type 59)
// on the server: "Сделать копию шаблона расписания" (a new template under a
// typed name, SCHEDULE_COPY) and "Недельная выписка из расписания" (a week
// timetable for the week from a typed date, with a note, SCHEDULE_COPY_ADD).
// The template is chosen in a list field over the current object's
// templates. OK runs the copy through the data module and closes only when
// the server gave the new object; the launcher then shows that node.

#include "halvex/records/RecordDialog.h"

#include <QSet>

namespace velmor {

class NullableDateEdit;
class TRecordListField;

// What both dialogs share: the template box, the text field under it, the
// copy's result for the launcher.
class TScheduleCopyDialog : public TRecordDialog, public IScheduleCopyWindow
{
    Q_OBJECT

public:
    // The template record.
    enum { kTemplate };

    // The chosen template's id (Null when none was chosen).
    QVariant GetTemplateID() const;
    QString GetDescription() const;

    // IScheduleCopyWindow: the new object after OK.
    QVariant GetCopyID() override { return m_copyId; }
    QVariant GetLinkID() override { return m_linkId; }

    void btnOkClick();

    TLayoutItem* lciScheduler = nullptr;
    TLayoutItem* lciDescription = nullptr;
    TRecordListField* cbScheduler = nullptr;
    QLineEdit* edDescription = nullptr;

protected:
    // The template record's query: "%s" becomes the current object's id.
    TScheduleCopyDialog(QWidget* owner, TChildDM& dm, const QString& formName, int templateParamId,
                        const QString& runSql);
    // Builds the template box (and whatever comes between it and the text
    // field), then the text field under its caption.
    void BuildTemplateBox();
    void BuildDescription(const QString& caption);
    // The copy on the server: true with the new object's ids, false when no
    // row came back; a database error propagates.
    virtual bool RunCopy(QVariant& copyId, QVariant& linkId) = 0;
    bool CheckTemplateAndDescription();

private:
    QVariant m_copyId;
    QVariant m_linkId;
};

class TScheduleCopyForm : public TScheduleCopyDialog
{
    Q_OBJECT

public:
    enum { kName = 1 };

    // CreateWithDM.
    TScheduleCopyForm(QWidget* owner, TChildDM& dm);
    ~TScheduleCopyForm() override;

    bool Validate() override;

protected:
    bool RunCopy(QVariant& copyId, QVariant& linkId) override;
};

} // namespace velmor
