/*
 * Takes an object update from a file the user picks to the start of its import. ImportDataPacket
 * reads the file once, then checks the header, the packet order and the object's caption, and asks
 * the user to confirm; any refusal returns before the worker is launched. The order check asks the
 * server through PacketOrderValid, on the main connection's shared transaction, and
 * ValidateDataPacket adds the message. Nothing is loaded here: TTesseranXMLImport gets the same
 * packet object that was checked.
 */
#include "PacketImportUnit.h"

#include "PacketImportThread.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/mainwindow/StatusBarPanels.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/base/MessageBoxForm.h"
#include "halvex/base/VelmorResources.h"
#include "halvex/base/VelmorSysUtils.h"
#include "halvex/exchange/packets/PacketFile.h"
#include "platform/fb/Query.h"

#include <QCoreApplication>
#include <QFile>

namespace velmor {

namespace {

constexpr int kIconQuestion = 1;
constexpr int kIconError = 2;
constexpr int kButtonsOk = 0;
constexpr int kButtonsYesNo = 2;

// Null when there is no owner form; dialogs and message boxes then have no owner.
QWidget* windowOf(const TChildDM& dm)
{
    return dm.OwnerForm ? dm.OwnerForm->Form() : nullptr;
}

// The text's "%s" replaced by the arguments in order, in one pass: what the
// arguments hold is never read as a format.
QString formatOnce(const QString& text, const QStringList& arguments)
{
    // For "%s: %s" with "a%s" and "b" the result is "a%s: b", because the search goes on in the
    // text behind the placeholder and not in the inserted argument. Arguments beyond the last
    // placeholder are dropped, and placeholders beyond the last argument stay as they are.
    QString result;
    qsizetype from = 0;
    for (const QString& argument : arguments) {
        const qsizetype at = text.indexOf(QStringLiteral("%s"), from);
        if (at < 0)
            break;
        result += text.mid(from, at - from) + argument;
        from = at + 2;
    }
    return result + text.mid(from);
}

QString resource(const char* key)
{
    return GetResourceText(QString::fromLatin1(key));
}

} // namespace

bool PacketOrderValid(TChildDM& dm, const QString& regNumber, const QString& packetType, const QDateTime& packetDate)
{
    fb::Transaction& tr = dm.Connector().trBase;
    // Stays 0 when the procedure returns no row, which counts as not valid.
    int n = 0;
    try {
        // The transaction is shared with the rest of the data module. One still running is
        // committed, not rolled back, so that a new one can start for the check.
        if (tr.isActive())
            tr.commit();
        tr.start();
        {
            // The query lives in a block of its own, so it is gone before the commit below.
            auto q = dm.NewQuery(QStringLiteral("SELECT N FROM DATAPACKET_VALIDATE(:REG_NUMBER, :PACKET_TYPE, :PACKET_DATE)"));
            q->setParam(QStringLiteral("REG_NUMBER"), fb::Value(static_cast<long long>(regNumber.trimmed().toLongLong())));
            q->setParam(QStringLiteral("PACKET_TYPE"), fb::Value(packetType));
            q->setParam(QStringLiteral("PACKET_DATE"), fb::Value::fromVariant(packetDate));
            q->execute();
            if (q->next())
                n = q->field(0).toInt();
        }
        tr.commit();
    } catch (...) {
        tr.rollbackQuietly();
        throw;
    }
    return n == 1;
}

bool ValidateDataPacket(TChildDM& dm, const QString& regNumber, const QString& packetType,
                        const QDateTime& packetDate)
{
    // A database error leaves as an exception from this call; the message box is shown only for
    // the server's refusal.
    if (PacketOrderValid(dm, regNumber, packetType, packetDate))
        return true;
    ShowMessageBox(windowOf(dm),
                   QStringLiteral("В базу данных уже импортирован файл с более поздней датой создания. Импорт невозможен."),
                   QStringLiteral("Ошибка импорта данных"), kIconError, kButtonsOk);
    return false;
}

void ImportDataPacket(TChildDM& dm)
{
    QWidget* window = windowOf(dm);
    QString path;
    if (!OpenFileDialog(window, QStringLiteral("Файл содержащий выгрузку данных Tesseran 3|*.upd"),
                        dm.Connector().ExchangeStartFolder(), path))
        return;
    // Handles pending events, such as repainting where the dialog was, before the file is read in
    // this thread.
    QCoreApplication::processEvents();

    const auto refuse = [window] {
        ShowMessageBox(window, resource("RES#BADIMPORTFILE"), resource("RES#ERRORCAPTION"), kIconError, kButtonsOk);
    };
    // Copied once: what is checked and confirmed is what the thread loads.
    std::shared_ptr<const TPacketFile> packet;
    TPacketHead head;
    try {
        packet = std::make_shared<const TPacketFile>(path);
        head = ReadPacketHead(*packet);
    } catch (const EDataPacket& e) {
        // An out-of-bounds packet is explained by the exception's own text; the other reasons
        // share the general bad-file message.
        if (e.reason() == EDataPacket::Reason::OutOfBounds)
            ShowMessageBox(window, e.message() + QStringLiteral(" Обновление не загружено."),
                           resource("RES#ERRORCAPTION"), kIconError, kButtonsOk);
        else
            refuse();
        return;
    }
    const THeaderVerdict verdict = CheckPacketHeader(TPacketReader::UpdateImport, head);
    // Only a packet of the wrong kind gets a text of its own. The remaining refusals are reported
    // below with the general message.
    if (verdict.Refusal == THeaderRefusal::WrongKind) {
        ShowMessageBox(window, HeaderRefusalText(verdict, TPacketReader::UpdateImport), resource("RES#ERRORCAPTION"),
                       kIconError, kButtonsOk);
        return;
    }
    if (verdict.Refusal != THeaderRefusal::None) {
        refuse();
        return;
    }
    // Refers into verdict, which lives until the end of this function.
    const TPacketHeader& h = verdict.Header;
    if (!ValidateDataPacket(dm, h.Value(QStringLiteral("reg_number")), h.Value(QStringLiteral("packet_type")),
                            ISOStrToDateTime(h.Value(QStringLiteral("packet_date")))))
        return;
    // An empty caption means the update's object cannot be shown to the user for confirmation, so
    // the packet is refused as a bad file.
    const QString caption = dm.GetObjectCaption(h.Value(QStringLiteral("OBJ_ID")).trimmed().toLongLong());
    if (caption.isEmpty()) {
        refuse();
        return;
    }

    // formatOnce inserts the header's values as plain text, so a "%s" within a sender's name is
    // shown as it is. The last text takes two arguments, a line break and then the caption.
    const QString question =
        formatOnce(resource("RES#IMPORT_QUESTION1"), {h.Value(QStringLiteral("organization_full_name"))})
        + u'\n' + formatOnce(resource("RES#IMPORT_QUESTION5"), {h.Value(QStringLiteral("packet_date"))}) + u'\n'
        + formatOnce(resource("RES#IMPORT_QUESTION6"), {h.Value(QStringLiteral("created_by"))})
        + QStringLiteral("\n\n         ") + formatOnce(resource("RES#IMPORT_QUESTION7"), {QStringLiteral("\n"), caption});
    // Any answer other than yes ends here, with nothing loaded.
    if (ShowMessageBox(window, question, resource("RES#IMPORT_QUESTION_CAPTION"), kIconQuestion, kButtonsYesNo) != mrYes)
        return;

    // The shared pointer keeps the packet alive after this function returns, until the worker
    // releases it. The window's root goes along as the parent for links that have none and as the
    // branch to reload.
    TTesseranXMLImport::Launch<TTesseranXMLImport>(dm.Connector().dbBase, packet,
                                                   path + QStringLiteral(" -> ") + head.HeaderName, dm.RootID);
}

} // namespace velmor
