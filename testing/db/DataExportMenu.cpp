// The export menu and the copy of a rich-text document into the office program.

#include "Data.h"

#include "OfficeExport.h"
#include "common/mDialogs.h"

#include "platform/richtext/RichViewer.h"

#include <QMenu>

// The menu belongs to Parent in Qt's object tree, and each connection has the menu as its context,
// so the connections end when the menu is deleted. The handlers run on this object, which must
// therefore outlive the menu.
QMenu* TdmStat::CreateExportMenu(QWidget* Parent)
{
    auto* pmExport = new QMenu(Parent);
    pmExport->setObjectName(QStringLiteral("pmExport"));
    const auto item = [&](const char* name, const QString& caption, void (TdmStat::*handler)()) {
        QAction* action = pmExport->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        QObject::connect(action, &QAction::triggered, pmExport, [this, handler] { (this->*handler)(); });
    };
    item("MicrosoftExcel1", QStringLiteral("Microsoft &Excel"), &TdmStat::MicrosoftExcel1Click);
    item("MicrosoftWord1", QStringLiteral("Microsoft &Word"), &TdmStat::MicrosoftWord1Click);
    item("Html1", QStringLiteral("&Html-файл..."), &TdmStat::Html1Click);
    item("N1", QStringLiteral("&Текстовый файл..."), &TdmStat::N1Click);
    return pmExport;
}

void TdmStat::ExportToWord(richtext::RichViewer& Viewer, const QString& Name)
{
    const auto office = CreateOfficeExport();
    bool shown = false;
    {
        BeginWaitCursor();
        // The destructor puts the cursor back even when formatting or the export throws. The block
        // closes before Err is called, so the wait cursor is gone by the time a failure is
        // reported.
        struct End
        {
            ~End() { TdmStat::EndWaitCursor(); }
        } end;
        Viewer.format();
        shown = office->ShowDocument(*Viewer.document(), Name);
    }
    if (!shown)
        Err(dmstat::WordFailedText);
}
