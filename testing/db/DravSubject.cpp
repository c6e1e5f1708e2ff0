/*
 * Finds a subject's title by its code. The settings file gives numbered pairs of code and data
 * file; the start of the matching data file is offered to the decoders in turn until one accepts
 * it. The decoders sit in one table for the whole process, so they have to be installed before the
 * first title is asked for; with the table empty, titles come back empty.
 */
#include "DravSubject.h"

#include "common/mDialogs.h"
#include "platform/os/IniFile.h"
#include "platform/os/Paths.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <array>

namespace {

constexpr qint64 HeaderSize = 1024;
const QString IniName = QStringLiteral("DRAV2.INI");
const QString Pred = QStringLiteral("Pred");

// Built on first use, so a decoder can be installed even while another file's static objects are
// being constructed.
std::array<TDravHeaderDecoder, 3>& decoders()
{
    static std::array<TDravHeaderDecoder, 3> list;
    return list;
}

// The kinds are the bits 1, 2 and 4, the slots 0, 1 and 2. ReadDravFileHeader goes the other way
// with 1 << slot, so both must change together.
int indexOf(TDravKind kind)
{
    switch (kind) {
    case TDravKind::Kind0: return 0;
    case TDravKind::Kind1: return 1;
    case TDravKind::Kind2: return 2;
    }
    return 0;
}

QString fromOem(const QByteArray& bytes)
{
    // Qt may be built without this code page; Latin-1 then keeps at least the ASCII characters
    // right.
    QStringDecoder decoder("IBM866");
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

} // namespace

void SetDravHeaderDecoder(TDravKind Kind, TDravHeaderDecoder Decoder)
{
    decoders()[indexOf(Kind)] = std::move(Decoder);
}

QString DravIniFileName()
{
    const QDir dir(os::Paths::systemDir());
    if (dir.exists(IniName))
        return dir.filePath(IniName);
    // Windows found the file whatever the case of its name.
    for (const QString& entry : dir.entryList(QDir::Files)) {
        if (entry.compare(IniName, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    }
    return dir.filePath(IniName);
}

bool DravSubjectName(const QString& Code, QString& Name)
{
    const os::IniFile ini(DravIniFileName());
    const int count = ini.readInteger(Pred, QStringLiteral("PredNumber"), 0);
    // Entries count from 1: PredNumber=2 reads PredId1 and PredId2. A missing count gives 0 and no
    // match; of duplicate codes the first wins.
    for (int i = 1; i <= count; ++i) {
        if (ini.readString(Pred, QStringLiteral("PredId%1").arg(i)).toLower() != Code)
            continue;
        ReadDravFileHeader(ini.readString(Pred, QStringLiteral("PredFile%1").arg(i)), AllDravKinds, Name);
        return true;
    }
    return false;
}

void ReadDravFileHeader(const QString& FileName, TDravKinds AllowedKinds, QString& Title)
{
    Title.clear();
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        Err(QStringLiteral("Не могу открыть файл: ") + FileName);
        return;
    }
    for (int kind = 0; kind < 3; ++kind) {
        // The previous pass moved the read position, and each decoder must get the header from its
        // first byte.
        if (!file.seek(0))
            return;
        const QByteArray header = file.read(HeaderSize);
        const TDravHeaderDecoder& decode = decoders()[kind];
        if (!decode)
            continue;
        const std::optional<QByteArray> title = decode(header);
        if (!title)
            continue;
        if (AllowedKinds.testFlag(static_cast<TDravKind>(1 << kind)))
            Title = fromOem(*title);
        return; // the first key that fits decides the kind
    }
}
