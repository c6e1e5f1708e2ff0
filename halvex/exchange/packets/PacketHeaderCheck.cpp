/*
 * Decides whether a packet's header suits the reader that is to load it, and words the refusal.
 * CheckPacketHeader goes from the checks common to both readers to those of one reader, and gives
 * the refusal back as a value instead of throwing. HeaderRefusalText then turns the verdict into
 * the user's message; it needs the same reader and level as the check, or the text will not fit
 * the refusal.
 */
#include "PacketHeaderCheck.h"

#include "PacketFile.h"
#include "halvex/base/VelmorSysUtils.h"
#include "platform/zip/ZipArchive.h"

namespace velmor {

namespace {

bool isWholeNumber(const QString& text)
{
    // Spaces around the number are allowed, while an empty text or one too large for 64 bits
    // leaves ok false.
    bool ok = false;
    text.trimmed().toLongLong(&ok);
    return ok;
}

bool isExchangeDate(const QString& text)
{
    // Only whether the text converts matters here; the date itself is dropped.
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
        return ReadPacketHead(zipfile::Reader(archive, name, PacketBounds()));
    } catch (const zipfile::Error& e) {
        ThrowPacketError(e);
    }
}

TPacketHead ReadPacketHead(const TPacketFile& file)
{
    return file.Head();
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
    // A header that does not parse becomes a verdict, not an exception, and leaves verdict.Header
    // without attributes.
    try {
        verdict.Header = TPacketHeader::Parse(head.HeaderBytes, head.HeaderName);
    } catch (const EDataPacket&) {
        verdict.Refusal = THeaderRefusal::BadFormat;
        return verdict;
    }
    const TPacketHeader& h = verdict.Header;
    const QString regNumber = h.Value(QStringLiteral("reg_number"));
    // The number may have spaces around it, but the name is compared untrimmed, so such spaces
    // would have to be in the entry's name too.
    bool ok = isWholeNumber(regNumber) && regNumber + QStringLiteral(".xml") == head.HeaderName
        && isExchangeDate(h.Value(QStringLiteral("packet_date")));
    const QString type = h.Value(QStringLiteral("packet_type"));
    const bool down = type == QLatin1String("down");
    const bool up = type == QLatin1String("up");
    // Faults common to both readers come first: an "up" packet with a bad date is BadFormat for
    // the update import, not WrongKind.
    if (!ok || !(down || up)) {
        verdict.Refusal = THeaderRefusal::BadFormat;
    } else if (reader == TPacketReader::UpdateImport) {
        if (up)
            verdict.Refusal = THeaderRefusal::WrongKind;
        else if (!isWholeNumber(h.Value(QStringLiteral("OBJ_ID"))) || h.Value(QStringLiteral("TYPE_ID")).isEmpty()
                 || !isWholeNumber(h.Value(QStringLiteral("level"))))
            verdict.Refusal = THeaderRefusal::BadFormat;
    } else {
        // The kind is decided before the level, so a "down" packet is WrongKind even without a
        // readable level. A packet of level 2 fits a localLevel of 3. Both sides are widened to 64
        // bits so that adding one cannot overflow and a signed value is not compared as unsigned.
        bool levelOk = false;
        const int level = h.Value(QStringLiteral("level")).trimmed().toInt(&levelOk);
        if (down)
            verdict.Refusal = THeaderRefusal::WrongKind;
        else if (!levelOk)
            verdict.Refusal = THeaderRefusal::BadFormat;
        else if (qint64(level) + 1 != qint64(localLevel))
            verdict.Refusal = THeaderRefusal::WrongLevel;
    }
    return verdict;
}

QString HeaderRefusalText(const THeaderVerdict& verdict, TPacketReader reader, unsigned localLevel)
{
    const TPacketHeader& h = verdict.Header;
    switch (verdict.Refusal) {
    case THeaderRefusal::None: return {};
    case THeaderRefusal::Empty: return QStringLiteral("Файл пуст. Импорт невозможен.");
    case THeaderRefusal::EmptyHeader: return QStringLiteral("XML файл пуст. Импорт невозможен.");
    case THeaderRefusal::WrongKind:
        // The same refusal means opposite things: the update import was given an "up" packet, the
        // import window a "down" one. Each text names the command that does take the file.
        if (reader == TPacketReader::UpdateImport)
            return QStringLiteral("Это не обновление объекта, а выгрузка данных базы данных уровня %1. Её загружают "
                                  "командой «Импорт данных» в базу данных уровнем выше. Обновление не загружено.")
                .arg(h.Value(QStringLiteral("level")).trimmed());
        return QStringLiteral("Это не выгрузка данных, а обновление объекта. Его загружают командой импорта "
                              "обновления объекта. Файл не загружен.");
    case THeaderRefusal::WrongLevel: {
        const QString level = h.Value(QStringLiteral("level")).trimmed();
        // An unset level needs its own text, because localLevel - 1 below is unsigned and would
        // wrap to a huge number at zero.
        if (localLevel == 0)
            return QStringLiteral("Файл выгружен из базы данных уровня %1, а уровень этой базы данных не задан, "
                                  "и выгрузки в неё не загружаются. Файл не загружен.")
                .arg(level);
        return QStringLiteral("Файл выгружен из базы данных уровня %1, а в эту базу данных (уровня %2) загружаются "
                              "только выгрузки с уровня %3. Выберите выгрузку базы данных уровнем ниже. Файл не "
                              "загружен.")
            .arg(level)
            .arg(localLevel)
            .arg(localLevel - 1);
    }
    case THeaderRefusal::BadFormat: break;
    }
    return reader == TPacketReader::UpdateImport
        ? QStringLiteral("Неверный формат файла выгрузки. Загрузка данных невозможна...")
        : QStringLiteral("Неверный формат файла выгрузки. Импорт невозможен.");
}

bool ClearsSenderLinks(const TPacketHeader& header)
{
    // All three attributes must match exactly; an absent one reads as empty and gives false.
    const QString level = header.Value(QStringLiteral("level"));
    return header.Value(QStringLiteral("packet_type")) == QLatin1String("up")
        && (level == QLatin1String("1") || level == QLatin1String("2"))
        && header.Value(QStringLiteral("packet_repl_type")) == QLatin1String("full");
}

} // namespace velmor
