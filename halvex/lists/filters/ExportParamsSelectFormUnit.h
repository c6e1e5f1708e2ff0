#pragma once

// The object list export dialog ("Экспорт объектов в Excel"): the user ticks
// the parameters of one object type to export for a list of objects and
// starts the export into a spreadsheet or into an object XML file. The
// export runs in a worker thread after the dialog has closed; the dialog
// only collects what the thread needs.
//
// The tree holds the type's parameters as the server groups them (see
// ExportParamsCollect.h); the parameters of the current field set come
// ticked. The ticks are the dialog's own and are never written back.

#include "CheckTreeModel.h"
#include "halvex/browser/seams/FrameworkWindows.h"
#include "halvex/base/VelmorUtils.h"

#include <QDialog>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QTreeView;

namespace fb {
class Database;
}

namespace velmor {

class TChildDM;

// The starts of the two export threads (each makes its progress panel);
// tests put their own in place of the real ones.
struct TObjectExportLaunchers
{
    std::function<void(const fb::Database& mainDb, bool rowNumbers, const TAssociativeArrayList& linkedParams,
                       const TAssociativeArrayList& params, const TAssociativeArrayList& objects,
                       const QVariant& levelId, const QString& title)>
        Spreadsheet;
    std::function<void(const fb::Database& mainDb, const QString& target, const TAssociativeArrayList& linkedParams,
                       const TAssociativeArrayList& params, const TAssociativeArrayList& objects,
                       const QVariant& levelId, const QString& typeCaption, const fb::Database& blobDb)>
        Xml;
};
// The real threads.
TObjectExportLaunchers ObjectExportThreads();

class TExportParamsSelectForm : public QDialog, public IModalWindow
{
    Q_OBJECT

public:
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;

    // CreateForType: copies the rows to export (PARENT_TYPE_ID, PARENT_ID,
    // OBJ_ID, TYPE_ID), looks up the type's caption, loads the tree with
    // the field list's PARAM_IDs ticked and shows the type.
    TExportParamsSelectForm(QWidget* owner, const QVariant& typeId, const QVariant& levelId,
                            const TAssociativeArrayList& fields, const TAssociativeArrayList& rows, TChildDM* dm);
    ~TExportParamsSelectForm() override;
    static std::unique_ptr<TExportParamsSelectForm> CreateForType(QWidget* owner, const QVariant& typeId,
                                                                  const QVariant& levelId,
                                                                  const TAssociativeArrayList& fields,
                                                                  const TAssociativeArrayList& rows, TChildDM* dm);

    // IModalWindow
    void SetCaption(const QString& caption) override { setWindowTitle(caption); }
    int ShowModal() override;

    void SetLaunchers(TObjectExportLaunchers launchers) { m_launch = std::move(launchers); }

    // The type's parameter tree; a row is ticked when a record of the list
    // has its PARAM_ID. Groups are ticked when all their children are.
    void LoadParams(const TAssociativeArrayList& fields);
    void ShowExportType();
    // The ticked parameters: own ones and those of linked child types.
    void CollectCheckedParams(TAssociativeArrayList& own, TAssociativeArrayList& childTypes) const;

    // "в электронную таблицу" and "в XML файл" (tests call them directly);
    // a failure is shown and leaves the dialog open.
    void miToSpreadsheetClick();
    void miToXmlClick();

    CheckTreeModel& Params() { return *m_params; }
    const TAssociativeArrayList& Rows() const { return m_rows; }
    QVariant TypeID() const { return m_typeId; }
    QVariant LevelID() const { return m_levelId; }
    QString TypeCaption() const { return m_typeCaption; }

    QPlainTextEdit* FiltrFromMemo = nullptr;
    QTreeView* trParams = nullptr;
    QCheckBox* chkRowNumbers = nullptr;
    QToolButton* btnSelect = nullptr;
    QAction* actSelectAll = nullptr;
    QAction* actInvertSelection = nullptr;
    QAction* actClearSelection = nullptr;
    QPushButton* btnStartExport = nullptr;
    QAction* miToSpreadsheet = nullptr;
    QAction* miToXml = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildControls();
    void fitMemo();
    // Keeps the focused row over a change of every tick.
    // Collects; false (after the error box) when no own parameter is ticked.
    bool collect(TAssociativeArrayList& own, TAssociativeArrayList& childTypes);

    TChildDM* m_dm;
    QVariant m_typeId;
    QVariant m_levelId;
    QString m_typeCaption;
    TAssociativeArrayList m_rows;
    CheckTreeModel* m_params = nullptr;
    TObjectExportLaunchers m_launch;
    bool m_centreOnShow = true;
};

// The dialog as the host's dialog factory makes it.
std::unique_ptr<QObject> CreateExportParamsSelectWindow(QWidget* owner, TChildDM& dm,
                                                        const TAssociativeArrayList& objects,
                                                        const TAssociativeArrayList& fields, const QVariant& levelId,
                                                        const QVariant& typeId);

} // namespace velmor
