#include "PacketHeaderCheck.h"

#include "PacketPassword.h"
#include "halvex/base/VelmorSysUtils.h"
#include "platform/zip/ZipArchive.h"

namespace velmor {

namespace {

bool isWholeNumber(const QString& text)
{
    bool ok = false;
    text.trimmed().toLongLong(&ok);
    return ok;
}

bool isExchangeDate(const QString& text)
{
    try {
        ISOStrToDateTime(text);
        return true;
    } catch (const os::Exception&) {
        return false;
    }
}

} // namespace

TPacketHead ReadPacketHead(const QByteArray& archive, const QString& name)
{
    try {
        const zipfile::Reader zip(archive, name);
        TPacketHead head;
        head.EntryCount = zip.count();
        if (head.EntryCount > 0) {
            head.HeaderName = zip.name(0);
            head.HeaderBytes = zip.read(0, PacketPassword());
        }
        return head;
    } catch (const zipfile::Error& e) {
        throw EDataPacket(EDataPacket::Reason::Unreadable, e.message());
    }
}

THeaderVerdict CheckPacketHeader(TPacketReader reader, const TPacketHead& head, unsigned localLevel)
{
    THeaderVerdict verdict;
    if (head.EntryCount <= 0) {
        verdict.Refusal = THeaderRefusal::Empty;
        return verdict;
    }
    if (head.HeaderBytes.isEmpty()) {
        verdict.Refusal = THeaderRefusal::EmptyHeader;
        return verdict;
    }
    try {
        verdict.Header = TPacketHeader::Parse(head.HeaderBytes, head.HeaderName);
    } catch (const EDataPacket&) {
        verdict.Refusal = THeaderRefusal::BadFormat;
        return verdict;
    }
    const TPacketHeader& h = verdict.Header;
    const QString regNumber = h.Value(QStringLiteral("reg_number"));
    bool ok = isWholeNumber(regNumber) && regNumber + QStringLiteral(".xml") == head.HeaderName
        && isExchangeDate(h.Value(QStringLiteral("packet_date")));
    const QString type = h.Value(QStringLiteral("packet_type"));
    if (reader == TPacketReader::UpdateImport) {
        ok = ok && type == QLatin1String("down") && isWholeNumber(h.Value(QStringLiteral("OBJ_ID")))
            && !h.Value(QStringLiteral("TYPE_ID")).isEmpty();
    } else {
        bool levelOk = false;
        const int level = h.Value(QStringLiteral("level")).trimmed().toInt(&levelOk);
        ok = ok && type == QLatin1String("up") && levelOk && qint64(level) + 1 == qint64(localLevel);
    }
    if (!ok)
        verdict.Refusal = THeaderRefusal::BadFormat;
    return verdict;
}

bool ClearsSenderLinks(const TPacketHeader& header)
{
    const QString level = header.Value(QStringLiteral("level"));
    return header.Value(QStringLiteral("packet_type")) == QLatin1String("up")
        && (level == QLatin1String("1") || level == QLatin1String("2"))
        && header.Value(QStringLiteral("packet_repl_type")) == QLatin1String("full");
}

} // namespace velmor
