/*
 * Prepares a data packet export in the calling thread and hands it to a worker. ExportDataPacket
 * takes one of two paths: an object update only needs a file name, proposed or chosen in a dialog,
 * while a full export runs the recalculations, the check and the parameter dialog in that order.
 * Both paths end in a list of table and procedure pairs and one launch of TTesseranXMLExport. The
 * recalculations use the main connection's own transaction, whereas the worker is given the
 * database to clone.
 */
#include "PacketExportUnit.h"

#include "ExportCheckUnit.h"
#include "ExportParamsFormUnit.h"
#include "PacketExportThread.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/mainwindow/StatusBarPanels.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/exchange/packets/PacketTables.h"
#include "halvex/base/VelmorSysUtils.h"
#include "platform/fb/Query.h"

#include "platform/os/Application.h"

#include <vector>

namespace velmor {

namespace {

// Each statement in a transaction of its own on the main connection, its
// rows walked to the end, committed; a failure leaves no transaction running.
void runCommitted(TChildDM& dm, std::initializer_list<const char*> statements)
{
    fb::Transaction& tr = dm.Connector().trBase;
    try {
        for (const char* sql : statements) {
            tr.start();
            {
                // The inner block destroys the query before the commit, so no open cursor is left
                // on the transaction when it ends.
                auto q = dm.NewQuery(QString::fromLatin1(sql));
                q->execute();
                while (q->next()) {
                }
            }
            tr.commit();
        }
    } catch (...) {
        tr.rollbackQuietly();
        throw;
    }
}

// Pairs each table with its update or its full export procedure. The order of the list is kept,
// and it becomes the order of the dumps in the packet.
std::vector<TExportTable> exportTables(const std::vector<const TPacketTable*>& tables, bool objectUpdate)
{
    std::vector<TExportTable> result;
    result.reserve(tables.size());
    for (const TPacketTable* t : tables)
        result.push_back({t->Name, objectUpdate ? t->UpdateProcedure : t->ExportProcedure});
    return result;
}

// Null when the data module has no owner form; the dialogs then open without a parent.
QWidget* windowOf(const TChildDM& dm)
{
    return dm.OwnerForm ? dm.OwnerForm->Form() : nullptr;
}

} // namespace

bool CalcExportContingent(TChildDM& dm)
{
    if (dm.Connector().DatabaseLevel != 1)
        return true;
    runCommitted(dm, {"SELECT * FROM EXPORT_CONTINGENT_CALC", "SELECT * FROM EXPORT_POST_AS_WORK_FUNC"});
    return true;
}

QString ProposedUpdateFileName(const QString& folder, const QString& name, const QDate& date,
                               const QString& shortDateFormat)
{
    QString path = folder;
    if (!path.isEmpty() && !path.endsWith(u'/'))
        path += u'/';
    // Only "-" is replaced, so a dotted date keeps its dots. WithUpdateExtension cuts at the last
    // dot, the one before "upd", and so leaves such a name unchanged.
    return path + ClearFileName(name).simplified() + u'(' + date.toString(shortDateFormat).replace(u'-', u'_')
        + QStringLiteral(").upd");
}

QString ProposedExportFileName(const QString& caption, const QDate& date, const QString& shortDateFormat)
{
    return ClearFileName(caption).simplified() + u'(' + date.toString(shortDateFormat).replace(u'.', u'-')
        + QStringLiteral(").exp");
}

QString WithUpdateExtension(const QString& path)
{
    // A dot counts only inside the file name. For "/a.b/file" the name starts at 5 and the last
    // dot is at 2, so ".upd" is appended; "/a.b/file.txt" becomes "/a.b/file.upd". Without a slash
    // the name starts at 0.
    const qsizetype nameStart = path.lastIndexOf(u'/') + 1;
    const qsizetype dot = path.lastIndexOf(u'.');
    return (dot >= nameStart ? path.left(dot) : path) + QStringLiteral(".upd");
}

void ExportDataPacket(TChildDM& dm, const QString& caption, const QVariant& objId, const QVariant& typeId,
                      const QString& name, bool objectUpdate, bool askFileName, const QString& folder,
                      bool showCompletion)
{
    TVelmorDMConnector& connector = dm.Connector();
    // Built for updates as well, which never show it, because the launch below reads
    // form.ExportDate() in both cases.
    TExportParamsForm form(dm, windowOf(dm));
    form.setWindowTitle(caption);
    form.SetSchoolCaption(name);

    QString file;
    if (objectUpdate) {
        // The dialog proposes the file in the exchange folder unless the
        // caller names a folder of its own.
        const QString start = folder.isEmpty() && askFileName ? connector.ExchangeStartFolder() : folder;
        file = ProposedUpdateFileName(start, name, Today(), connector.FormatSettings.ShortDateFormat);
        if (askFileName
            && !SaveFileDialog(windowOf(dm), QStringLiteral("Файл содержащий выгрузку данных Tesseran 3|*.upd"), start,
                               file, QStringLiteral("upd")))
            return;
        // Applied to the dialog's answer too, so an update ends in ".upd" whatever extension the
        // user typed.
        file = WithUpdateExtension(file);
    } else {
        // The recalculations are committed before the check and the dialog, so they stay in the
        // database even if the user then cancels.
        CalcExportContingent(dm);
        if (!CheckExportData(dm))
            return;
        if (os::execModal(form) != QDialog::Accepted)
            return;
        file = form.FileName();
    }

    const std::vector<TExportTable> tables =
        objectUpdate ? exportTables(ObjectUpdateTables(), true) : exportTables(FullExportTables(form.WithDocuments()), false);
    // For an update this flag does not change the queries, since the worker looks at objectUpdate
    // first.
    const bool byDate = objectUpdate || form.ByDate();
    TTesseranXMLExport::Launch<TTesseranXMLExport>(connector.dbBase, file, byDate, form.ExportDate(), tables, objId,
                                                   typeId, objectUpdate, showCompletion);
}

} // namespace velmor
