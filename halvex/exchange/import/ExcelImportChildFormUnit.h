#pragma once

// The base of the import wizard's pages: an embedded child of the wizard
// host with the host's data module and a ready flag. A page hands its
// result on in the host's page-change step (LeaveStep), never in a hide
// event: Qt also hides the pages when the dialog closes.

#include <QWidget>

namespace velmor {

class TChildDM;
class TExcelImportForm;
class TExcelSheetDetails;
class TXMLSheetDetails;
class TMatchFieldsDetails;

class TExcelImportChildForm : public QWidget
{
    Q_OBJECT
public:
    // CreateForWizard: the host is the page's parent.
    TExcelImportChildForm(QWidget* host, TChildDM* dm);
    ~TExcelImportChildForm() override;

    // The wizard host; "Форма создана неправильно." when the page's parent
    // is none.
    TExcelImportForm& Host() const;
    TChildDM* DM() const { return m_dm; }
    bool Ready() const { return m_ready; }
    // A change to ready updates the host's buttons.
    void SetReady(bool ready);

    // The host's progress.
    void ShowProgress(const QString& text, int maximum, int minimum = 0);
    void HideProgress();
    void StepProgress(double amount);
    void SetWrappedProgress(qint64 count);

    // The host leaves the page (Next or Back): the page hands its result on.
    virtual void LeaveStep();
    // "Импорт" on the last page: the page gives the host its import details.
    virtual void ApplyStep();
    // What the previous page hands over.
    virtual void TakeSheetDetails(const TExcelSheetDetails& details);
    virtual void TakeXMLDetails(TXMLSheetDetails& details);
    virtual void TakeMatchDetails(const TMatchFieldsDetails& details);

private:
    TChildDM* m_dm;
    bool m_ready = false;
};

} // namespace velmor
