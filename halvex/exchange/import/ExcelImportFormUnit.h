#pragma once

// The import wizard "Импорт данных": the host dialog with its three pages,
// the bottom bar and the progress window, and the details the pages hand
// on to one another.

#include "ExcelImportChildFormUnit.h"
#include "halvex/browser/seams/FrameworkWindows.h"
#include "halvex/exchange/import/XMLImportObjectTree.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>

#include <functional>
#include <memory>

class QAbstractItemModel;
class QPushButton;
class QStackedWidget;

namespace velmor {

class TChildDM;
class TProgressForm;
class TSheetPreviewModel;

// One sheet of an opened spreadsheet: its preview, the found range (-1
// while nothing was found), the chosen bounds, the names check and the type.
class TExcelSheetDetails
{
public:
    std::shared_ptr<TSheetPreviewModel> View;
    int FoundFirstCol = -1, FoundLastCol = -1, FoundFirstRow = -1, FoundLastRow = -1;
    int FirstCol = -1, LastCol = -1, FirstRow = -1, LastRow = -1;
    bool FirstRowNames = false;
    QVariant TYPE_ID;
    // What the user is told of the sheet where the bounds are set: it goes
    // on past the rows the wizard reads, or cells of the range hold a
    // formula without a result. Empty for nothing.
    QString Notes;

    int RowCount() const { return LastRow - FirstRow + 1; }
    int ColumnCount() const { return LastCol - FirstCol + 1; }
    // The preview column of a data column j (from 0).
    int PreviewColumn(int j) const { return FirstCol + j - FoundFirstCol + 1; }
    // The cell (i, j) of the chosen range; Null outside the preview.
    QVariant Cell(int i, int j) const;
};

// An object XML source: the objects read and the preview view.
class TXMLSheetDetails
{
public:
    TXMLImportObjectTreeList Objects;
    IImportGridView* View = nullptr;

    void Clear();
    // Every object's Load from its row's "Грузить" at every depth.
    void TakeLoadMarks();
};

// What the data page hands to the matching page.
class TMatchFieldsDetails
{
public:
    TMatchFieldsDetails(const QVariant& typeId, TChildDM* dm, int importMode, QAbstractItemModel* dataView);
    virtual ~TMatchFieldsDetails();

    QAbstractItemModel* DataView = nullptr;
    int ImportMode = 0; // 0 add, 1 update by key fields, 2 update and add
    TChildDM* DM = nullptr;
    TAssociativeArrayList TypeParams;
    TXMLImportObjectTreeList ReadObjects;

    QVariant TypeID() const { return m_typeId; }
    // Reloads the type parameters, only for another type.
    void SetTypeID(const QVariant& typeId);
    void Assign(const TMatchFieldsDetails& other);
    int ColumnCount() const;
    int RowCount() const;
    QVariant Value(int row, int column) const;

private:
    QVariant m_typeId;
};

// The columns of the matching page's view of column-to-parameter pairs.
enum TMatchViewColumn { mcImage, mcKey, mcSource, mcArrow, mcParam, mcColumnIndex, mcParamId, mcCount };

// What the matching page hands to the import: the matching view and the
// match list its refresh rebuilds (PARAM_ID, COLUMN_INDEX, USE_AS_KEY).
class TImportDetails : public TMatchFieldsDetails
{
public:
    explicit TImportDetails(TChildDM* dm);
    ~TImportDetails() override;

    QAbstractItemModel* MatchModel = nullptr; // a spreadsheet's pairs
    IImportGridView* TypeView = nullptr;      // an object XML's types and their key parameters
    TAssociativeArrayList Matches;

    void AssignImport(const TImportDetails& other);
    // A spreadsheet: a match per row of the pairs. An object XML: a match
    // per parameter row of each type, whose key marks go into the read
    // objects of that type.
    void Refresh();
    int MatchCount() const { return Matches.GetCount(); }
    const TAssociativeArray& Match(int index) const { return *Matches.GetItem(index); }
};

// position := count modulo the bar's span (the count itself for no span).
int WrappedProgressPosition(qint64 count, int minimum, int maximum);

class TExcelImportForm : public QDialog, public IModalWindow
{
    Q_OBJECT
public:
    // Makes the page of a number (1 to 3) for the host.
    using TPageFactory =
        std::function<std::unique_ptr<TExcelImportChildForm>(int page, TExcelImportForm& host, TChildDM& dm)>;

    // CreateWithDM; no factory: the wizard's own pages.
    TExcelImportForm(QWidget* owner, TChildDM& dm, TPageFactory pages = {});
    ~TExcelImportForm() override;

    static TPageFactory DefaultPages();

    void SetCaption(const QString& caption) override;
    int ShowModal() override;

    TChildDM& DM() const { return m_dm; }
    int PageNumber() const { return m_page; }
    TExcelImportChildForm* Page(int number) const;
    TProgressForm* Progress() const { return m_progress; }

    void btnNextClick();
    void btnPrevClick();
    void btnImportClick();
    // Only while the host is shown.
    void UpdateButtons();

    // The hand-overs; nothing without the receiving page.
    void PassSheetDetails(const TExcelSheetDetails& details);
    void PassXMLDetails(TXMLSheetDetails& details);
    void PassMatchDetails(const TMatchFieldsDetails& details);
    void TakeImportDetails(const TImportDetails& details);
    const TImportDetails* ImportDetails() const { return m_importDetails.get(); }

    // The progress window: shown over the disabled host.
    void ShowProgress(const QString& text, int maximum, int minimum = 0);
    void HideProgress();
    void StepProgress(double amount);
    void SetWrappedProgress(qint64 count);
    // Pending events run, at most every 20 ms.
    void ProcessPending();
    // Called at every progress step of the import run (tests look in).
    std::function<void(qint64 step)> OnImportStep;

    QPushButton* btnPrev = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnImport = nullptr;
    QPushButton* btnCancel = nullptr;
    QStackedWidget* PagesStack = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void goTo(int page);
    // The run in one transaction; what it left out, in words (empty: none).
    QString runImport(TImportDetails& details);

    TChildDM& m_dm;
    TProgressForm* m_progress = nullptr;
    std::unique_ptr<TExcelImportChildForm> m_pages[3];
    std::unique_ptr<TImportDetails> m_importDetails;
    int m_page = 1;
    double m_position = 0;
    int m_barValue = 0;
    QElapsedTimer m_sinceEvents;
};

} // namespace velmor
