/*
 * Reads and writes components as a tagged binary stream. A component is its class name, its name,
 * its properties up to a zero byte, and its children up to another zero byte; a property is a name
 * followed by a value whose first byte tells its type. The reader builds objects through a table
 * of registered classes, offers each property to the component, and skips by tag what nobody
 * takes. Loaded is called only after the whole root has been read. Owners free their components,
 * and a destroyed component is struck from the running readers' lists.
 */
#include "XMLImpExp.h"

#include "platform/os/Cp1251.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Held inside a function so that the table exists at the first registration, even one made during
// static initialization.
QHash<QString, TXComponentFactory>& classTable()
{
    static QHash<QString, TXComponentFactory> table;
    return table;
}

// Head of this thread's chain of readers, linked through m_previous. TCardReader::Forget walks it,
// and nested reads add to it.
thread_local TCardReader* activeReader = nullptr;

// The reader's side of a filer property: the property's name is known, the
// class names its lists, and the one that matches is read.
class TXReaderWrap : public TXReader
{
public:
    TXReaderWrap(TCardReader& reader, TXComponent& owner, const QString& propName)
        : m_reader(reader), m_owner(owner), m_propName(propName)
    {
    }

    // Names are compared without case. After the first match the remaining definitions are passed
    // by, because the value has already been consumed.
    void DefineProperty(const QString& name, const std::function<void(TXReader&)>& readProc,
                        const std::function<void(TXWriter&)>&, bool) override
    {
        if (m_handled || name.compare(m_propName, Qt::CaseInsensitive) != 0 || !readProc)
            return;
        m_handled = true;
        readProc(*this);
    }

    QList<TXComponent*> ReadList() override { return m_reader.ReadComponentList(&m_owner); }

    void SkipRest() override
    {
        // While discarding, readComponent does not note components for Loaded, which must not be
        // called on objects deleted below. If reading fails, the components made so far stay with
        // m_owner, which frees them later.
        m_reader.BeginDiscard();
        QList<TXComponent*> list;
        try {
            list = m_reader.ReadComponentList(&m_owner);
        } catch (...) {
            m_reader.EndDiscard();
            throw;
        }
        m_reader.EndDiscard();
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            delete *it;
    }

    void Malformed() override { m_reader.Malformed(m_reader.position()); }

    bool handled() const { return m_handled; }

private:
    TCardReader& m_reader;
    TXComponent& m_owner;
    QString m_propName;
    bool m_handled = false;
};

class TXWriterWrap : public TXWriter
{
public:
    explicit TXWriterWrap(TCardWriter& writer) : m_writer(writer) {}

    // A property without data leaves no trace in the stream, not even its name.
    void DefineProperty(const QString& name, const std::function<void(TXReader&)>&,
                        const std::function<void(TXWriter&)>& writeProc, bool hasData) override
    {
        if (!hasData || !writeProc)
            return;
        m_writer.WritePropName(name);
        writeProc(*this);
    }

    void WriteList(const QList<TXComponent*>& list) override { m_writer.WriteComponentList(list); }

private:
    TCardWriter& m_writer;
};

} // namespace

// --- TXComponent -----------------------------------------------------------

TXComponent::TXComponent(TXComponent* owner)
{
    if (owner)
        owner->InsertComponent(this);
}

TXComponent::~TXComponent()
{
    // Forgetting comes first, so a reader still working through its list never calls Loaded on
    // this object.
    TCardReader::Forget(this);
    while (!m_components.empty())
        delete m_components.back(); // each one leaves the list as it goes
    if (m_owner)
        m_owner->RemoveComponent(this);
}

void TXComponent::InsertComponent(TXComponent* component)
{
    // Leaving the former owner first keeps a component in one list only, so that it is freed once.
    // Inserting it again under the same owner moves it to the end.
    if (component->m_owner)
        component->m_owner->RemoveComponent(component);
    m_components.push_back(component);
    component->m_owner = this;
}

// Takes the component out without freeing it; from then on the caller is responsible for it. A
// component that is not in the list is left alone.
void TXComponent::RemoveComponent(TXComponent* component)
{
    const auto it = std::find(m_components.begin(), m_components.end(), component);
    if (it == m_components.end())
        return;
    m_components.erase(it);
    component->m_owner = nullptr;
}

void TXComponent::WriteProperties(TCardWriter& writer) const
{
    if (Tag != 0) {
        writer.WritePropName(QStringLiteral("Tag"));
        writer.WriteInteger(Tag);
    }
}

bool TXComponent::ReadProperty(const QString& name, TCardReader& reader)
{
    if (name.compare(QLatin1String("Tag"), Qt::CaseInsensitive) == 0) {
        Tag = int(reader.ReadInteger());
        return true;
    }
    // False has to mean that nothing was read from the stream, because readProperty then offers
    // the same value to DefineXProperties or skips it.
    return false;
}

void TXComponent::DefineXProperties(TXFiler&) {}

// --- class table -----------------------------------------------------------

void RegisterXClass(const QString& className, TXComponentFactory factory)
{
    // Upper-cased keys make the lookup independent of case. Registering a name again replaces its
    // factory.
    classTable().insert(className.toUpper(), std::move(factory));
}

bool IsXClassRegistered(const QString& className)
{
    return classTable().contains(className.toUpper());
}

TXComponent* CreateXComponent(const QString& className, TXComponent* owner)
{
    const auto it = classTable().constFind(className.toUpper());
    return it == classTable().constEnd() ? nullptr : (*it)(owner);
}

// --- reader ----------------------------------------------------------------

TCardReader::TCardReader(QByteArrayView data) : m_data(data) {}

TCardReader::~TCardReader()
{
    // Only the head of the chain can be unlinked, so nested readers have to be destroyed in the
    // reverse order of their reads.
    if (activeReader == this)
        activeReader = m_previous;
}

void TCardReader::Forget(TXComponent* component)
{
    // A component may be listed by an outer read as well as by the innermost one, so the whole
    // chain is searched. With no reader active the loop does nothing.
    for (TCardReader* r = activeReader; r; r = r->m_previous)
        std::erase(r->m_loaded, component);
}

void TCardReader::Malformed(qsizetype offset) const
{
    throw ECardReadError(xmlimpexp::MalformedText.arg(offset));
}

void TCardReader::need(qsizetype count) const
{
    // Comparing with the bytes that remain avoids a sum of position and count that could overflow.
    if (count < 0 || count > m_data.size() - m_pos)
        Malformed(m_pos);
}

unsigned char TCardReader::readByte()
{
    need(1);
    return static_cast<unsigned char>(m_data[m_pos++]);
}

QByteArray TCardReader::readBytes(qsizetype count)
{
    need(count);
    QByteArray bytes(m_data.data() + m_pos, count);
    m_pos += count;
    return bytes;
}

quint32 TCardReader::readUInt32()
{
    need(4);
    const auto* p = reinterpret_cast<const unsigned char*>(m_data.data() + m_pos);
    m_pos += 4;
    // Put together by shifts, the lowest byte first, whatever the host's byte order: 10 27 00 00
    // gives 0x2710, which is 10000.
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

QString TCardReader::readShortString()
{
    // A single length byte allows 0 to 255 bytes. Length 0 also serves as the end mark of property
    // lists and sets.
    const int length = readByte();
    return os::fromCp1251(readBytes(length));
}

TValueType TCardReader::ReadValueType()
{
    const qsizetype at = m_pos;
    const unsigned char tag = readByte();
    // Checked before the cast, so the switches on the result see no tag above vaDouble. The error
    // names the tag's own offset.
    if (tag > static_cast<unsigned char>(TValueType::vaDouble))
        Malformed(at);
    return static_cast<TValueType>(tag);
}

// Looks at the next byte without moving on and without a range check, as that byte may also be the
// length of a name. The zero that ends a list of names is compared with vaNull, so that value has
// to stay 0.
TValueType TCardReader::NextValue() const
{
    need(1);
    return static_cast<TValueType>(static_cast<unsigned char>(m_data[m_pos]));
}

qint64 TCardReader::ReadInteger()
{
    const qsizetype at = m_pos;
    const auto little = [this](int size) {
        need(size);
        quint64 v = 0;
        // Goes from the highest byte down: 2C 01 gives 1, then 1 * 256 + 44 = 300.
        for (int i = size - 1; i >= 0; --i)
            v = v << 8 | static_cast<unsigned char>(m_data[m_pos + i]);
        m_pos += size;
        return v;
    };
    switch (ReadValueType()) {
    case TValueType::vaInt8:
        // The cast to the signed type of the stored size restores the sign: the byte FF is 255 in
        // v and becomes -1.
        return qint8(little(1));
    case TValueType::vaInt16:
        return qint16(little(2));
    case TValueType::vaInt32:
        return qint32(little(4));
    case TValueType::vaInt64:
        return qint64(little(8));
    default:
        Malformed(at);
    }
}

QString TCardReader::ReadString()
{
    const qsizetype at = m_pos;
    switch (ReadValueType()) {
    case TValueType::vaString:
        return readShortString();
    case TValueType::vaLString:
        return os::fromCp1251(readBytes(readUInt32()));
    case TValueType::vaUTF8String:
        return QString::fromUtf8(readBytes(readUInt32()));
    case TValueType::vaWString: {
        const quint32 units = readUInt32();
        // Compared in units, before the doubling: with 10 bytes left, 5 units pass and 6 are
        // malformed.
        if (units > quint32((m_data.size() - m_pos) / 2))
            Malformed(m_pos);
        const QByteArray bytes = readBytes(qsizetype(units) * 2);
        QString text(qsizetype(units), Qt::Uninitialized);
        for (qsizetype i = 0; i < qsizetype(units); ++i)
            text[i] = QChar(char16_t(static_cast<unsigned char>(bytes[2 * i])
                                     | static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
        return text;
    }
    default:
        Malformed(at);
    }
}

QString TCardReader::ReadIdent()
{
    const qsizetype at = m_pos;
    switch (ReadValueType()) {
    case TValueType::vaIdent:
        return readShortString();
    // These constants have tags of their own and no text, so their names are supplied here. The
    // first two are the counterpart of WriteIdent, which stores False and True as bare tags.
    case TValueType::vaFalse:
        return QStringLiteral("False");
    case TValueType::vaTrue:
        return QStringLiteral("True");
    case TValueType::vaNil:
        return QStringLiteral("nil");
    case TValueType::vaNull:
        return QStringLiteral("Null");
    default:
        Malformed(at);
    }
}

bool TCardReader::ReadBoolean()
{
    const qsizetype at = m_pos;
    switch (ReadValueType()) {
    case TValueType::vaFalse:
        return false;
    case TValueType::vaTrue:
        return true;
    default:
        Malformed(at);
    }
}

double TCardReader::ReadFloat()
{
    const qsizetype at = m_pos;
    switch (ReadValueType()) {
    case TValueType::vaSingle: {
        const quint32 bits = readUInt32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    case TValueType::vaDouble:
    case TValueType::vaDate: {
        const QByteArray b = readBytes(8);
        double d;
        std::memcpy(&d, b.constData(), 8);
        return d;
    }
    case TValueType::vaCurrency: {
        const QByteArray b = readBytes(8);
        qint64 v;
        std::memcpy(&v, b.constData(), 8);
        // A currency is an integer count of ten-thousandths: 12500 gives 1.25.
        return double(v) / 10000.0;
    }
    case TValueType::vaExtended:
        readBytes(10); // no card property is one; its value is passed over
        return 0;
    default:
        // Steps back to the tag so that ReadInteger can read it again. Whole numbers are accepted
        // as floats this way, and any other type is reported as malformed there.
        m_pos = at;
        return double(ReadInteger());
    }
}

QStringList TCardReader::ReadSet()
{
    const qsizetype at = m_pos;
    if (ReadValueType() != TValueType::vaSet)
        Malformed(at);
    QStringList members;
    for (;;) {
        const QString member = readShortString();
        // The empty name closes the set, which is why WriteSet leaves empty members out.
        if (member.isEmpty())
            return members;
        members << member;
    }
}

QStringList TCardReader::ReadStringList()
{
    const qsizetype at = m_pos;
    if (ReadValueType() != TValueType::vaList)
        Malformed(at);
    QStringList lines;
    // A list without its end mark runs into the check in NextValue and fails there, so the loop
    // cannot go past the data.
    while (NextValue() != TValueType::vaNull)
        lines << ReadString();
    ++m_pos;
    return lines;
}

void TCardReader::enter()
{
    // SkipValue and readComponentBody share this depth, so nesting in the stream cannot exhaust
    // the stack, whichever of the two recurses.
    if (++m_depth > xmlimpexp::MaxDepth)
        Malformed(m_pos);
}

// Moves past one value of any type by its tag alone. Each branch checks the remaining bytes before
// it advances, and lists and collections call this method again for their contents.
void TCardReader::SkipValue()
{
    enter();
    switch (ReadValueType()) {
    case TValueType::vaNull:
    case TValueType::vaFalse:
    case TValueType::vaTrue:
    case TValueType::vaNil:
        break;
    case TValueType::vaList:
        while (NextValue() != TValueType::vaNull)
            SkipValue();
        ++m_pos;
        break;
    case TValueType::vaInt8:
        need(1), m_pos += 1;
        break;
    case TValueType::vaInt16:
        need(2), m_pos += 2;
        break;
    case TValueType::vaInt32:
    case TValueType::vaSingle:
        need(4), m_pos += 4;
        break;
    case TValueType::vaInt64:
    case TValueType::vaCurrency:
    case TValueType::vaDate:
    case TValueType::vaDouble:
        need(8), m_pos += 8;
        break;
    case TValueType::vaExtended:
        need(10), m_pos += 10;
        break;
    case TValueType::vaString:
    case TValueType::vaIdent: {
        const int length = readByte();
        need(length), m_pos += length;
        break;
    }
    case TValueType::vaLString:
    case TValueType::vaUTF8String:
    case TValueType::vaBinary: {
        const quint32 length = readUInt32();
        need(qsizetype(length)), m_pos += qsizetype(length);
        break;
    }
    case TValueType::vaWString: {
        const quint32 units = readUInt32();
        if (units > quint32((m_data.size() - m_pos) / 2))
            Malformed(m_pos);
        m_pos += qsizetype(units) * 2;
        break;
    }
    case TValueType::vaSet:
        while (!readShortString().isEmpty()) {
        }
        break;
    case TValueType::vaCollection:
        // Each item may begin with an integer, then has a vaList byte, then pairs of name and
        // value up to an empty name. The outer vaNull ends the collection.
        while (NextValue() != TValueType::vaNull) {
            const TValueType t = NextValue();
            if (t == TValueType::vaInt8 || t == TValueType::vaInt16 || t == TValueType::vaInt32)
                ReadInteger(); // the item's order
            if (readByte() != static_cast<unsigned char>(TValueType::vaList))
                Malformed(m_pos - 1);
            while (!readShortString().isEmpty())
                SkipValue();
        }
        ++m_pos;
        break;
    }
    leave();
}

void TCardReader::readProperty(TXComponent* component)
{
    const QString name = readShortString();
    // The order matters: plain properties first, then those the component defines through a filer,
    // and last the skip. Just one of the three may consume the value, or the next name would be
    // read from the wrong place.
    if (component->ReadProperty(name, *this))
        return;
    TXReaderWrap wrap(*this, *component, name);
    component->DefineXProperties(wrap);
    if (wrap.handled())
        return;
    // A property of a newer edition: its value is tagged, so it is passed over.
    SkipValue();
}

void TCardReader::readComponentBody(TXComponent* component)
{
    enter();
    while (NextValue() != TValueType::vaNull)
        readProperty(component);
    ++m_pos;
    // Children: the card classes have none of their own; whatever a stream
    // holds here is read whole and dropped.
    while (NextValue() != TValueType::vaNull) {
        // The child is deleted at the end of this pass, so it must not be noted for Loaded. The
        // catch keeps Begin and End paired when reading fails.
        BeginDiscard();
        std::unique_ptr<TXComponent> child;
        try {
            child.reset(readComponent(nullptr));
        } catch (...) {
            EndDiscard();
            throw;
        }
        EndDiscard();
    }
    ++m_pos;
    leave();
}

TXComponent* TCardReader::readComponent(TXComponent* owner)
{
    unsigned char prefix = static_cast<unsigned char>(NextValue());
    // A first byte of F0 or above holds flags; a lower one is already the length of the class
    // name. F2 has bit 02 set, so an integer follows it, while 05 starts a name of five
    // characters.
    if ((prefix & 0xF0) == 0xF0) {
        ++m_pos;
        if (prefix & 0x02)
            ReadInteger(); // the child position
    }
    const qsizetype at = m_pos;
    const QString className = readShortString();
    if (className.isEmpty())
        Malformed(at);
    const QString name = readShortString();
    TXComponent* component = CreateXComponent(className, owner);
    if (!component)
        throw ECardReadError(xmlimpexp::UnknownClassText.arg(className));
    // Without an owner nothing else frees it on a failure.
    std::unique_ptr<TXComponent> guard(owner ? nullptr : component);
    component->Name = name;
    // Noted before its body is read, so a component's Loaded runs ahead of those of the components
    // in its lists.
    if (m_discard == 0)
        m_loaded.push_back(component);
    readComponentBody(component);
    // The body is complete, so the caller or the owner now holds the component.
    guard.release();
    return component;
}

QList<TXComponent*> TCardReader::ReadComponentList(TXComponent* owner)
{
    const qsizetype at = m_pos;
    const qint64 count = ReadInteger();
    // A component takes at least five bytes.
    if (count < 0 || count > (m_data.size() - m_pos) / 5)
        Malformed(at);
    QList<TXComponent*> list;
    for (qint64 i = 0; i < count; ++i)
        list << readComponent(owner);
    return list;
}

void TCardReader::runLoaded()
{
    // Loaded may free objects (Forget keeps the list right), so go by index.
    for (std::size_t i = 0; i < m_loaded.size(); ++i)
        m_loaded[i]->Loaded();
    m_loaded.clear();
}

TXComponent* TCardReader::ReadRoot(TXComponent* owner)
{
    // The reader joins the chain here and leaves it in its destructor, so one reader serves one
    // read.
    m_previous = activeReader;
    activeReader = this;
    if (m_data.size() < 4 || QByteArrayView(m_data.data(), 4) != xmlimpexp::Signature)
        Malformed(0);
    m_pos = 4;
    TXComponent* root = nullptr;
    try {
        // Read without an owner, so a failed read frees the root and leaves the caller's owner
        // unchanged.
        root = readComponent(nullptr);
    } catch (...) {
        m_loaded.clear();
        throw;
    }
    // Attached before runLoaded, so that Loaded already finds the owner in place.
    if (owner)
        owner->InsertComponent(root);
    runLoaded();
    return root;
}

// Fills an existing component instead of creating one. The stream must name the same class, apart
// from case, and may not begin with a flags byte. After a failure the properties read so far stay
// set, since the object belongs to the caller.
void TCardReader::ReadRootInto(TXComponent* root)
{
    m_previous = activeReader;
    activeReader = this;
    if (m_data.size() < 4 || QByteArrayView(m_data.data(), 4) != xmlimpexp::Signature)
        Malformed(0);
    m_pos = 4;
    if ((static_cast<unsigned char>(NextValue()) & 0xF0) == 0xF0)
        Malformed(m_pos);
    const qsizetype at = m_pos;
    const QString className = readShortString();
    if (className.compare(root->ClassName(), Qt::CaseInsensitive) != 0)
        Malformed(at);
    root->Name = readShortString();
    m_loaded.push_back(root);
    try {
        readComponentBody(root);
    } catch (...) {
        m_loaded.clear();
        throw;
    }
    runLoaded();
}

// --- writer ----------------------------------------------------------------

TCardWriter::TCardWriter() = default;

void TCardWriter::writeShortString(const QString& text)
{
    QByteArray bytes = os::toCp1251(text);
    // The length has to fit in one byte. Cp1251 uses one byte per character, so the cut cannot
    // split one.
    bytes.truncate(255);
    writeByte(static_cast<unsigned char>(bytes.size()));
    m_bytes.append(bytes);
}

void TCardWriter::writeUInt32(quint32 v)
{
    for (int i = 0; i < 4; ++i)
        writeByte(static_cast<unsigned char>(v >> (8 * i)));
}

void TCardWriter::WriteRoot(const TXComponent& root)
{
    m_bytes.append(xmlimpexp::Signature);
    WriteComponent(root);
}

void TCardWriter::WriteComponent(const TXComponent& component)
{
    writeShortString(component.ClassName());
    writeShortString(component.Name);
    component.WriteProperties(*this);
    TXWriterWrap wrap(*this);
    // DefineXProperties serves reading and writing alike and is therefore not const. The wrapper
    // given here calls only the write procedures.
    const_cast<TXComponent&>(component).DefineXProperties(wrap);
    writeByte(0); // end of the properties
    writeByte(0); // no children
}

void TCardWriter::WritePropName(const QString& name)
{
    writeShortString(name);
}

void TCardWriter::WriteInteger(qint64 value)
{
    const auto bytes = [this, value](TValueType tag, int size) {
        writeByte(static_cast<unsigned char>(tag));
        for (int i = 0; i < size; ++i)
            writeByte(static_cast<unsigned char>(quint64(value) >> (8 * i)));
    };
    // The smallest fitting type is chosen: 100 takes one byte, while 200 is beyond 127 and is
    // stored as vaInt16 with the bytes C8 00.
    if (value >= -128 && value <= 127)
        bytes(TValueType::vaInt8, 1);
    else if (value >= -32768 && value <= 32767)
        bytes(TValueType::vaInt16, 2);
    else if (value >= INT32_MIN && value <= INT32_MAX)
        bytes(TValueType::vaInt32, 4);
    else
        bytes(TValueType::vaInt64, 8);
}

void TCardWriter::WriteString(const QString& value)
{
    // Text that cp1251 cannot hold goes out as UTF-8, so no character is lost. Other text takes
    // the short form up to 255 bytes and the long form from 256.
    if (!os::isCp1251Encodable(value)) {
        const QByteArray utf8 = value.toUtf8();
        writeByte(static_cast<unsigned char>(TValueType::vaUTF8String));
        writeUInt32(quint32(utf8.size()));
        m_bytes.append(utf8);
        return;
    }
    const QByteArray bytes = os::toCp1251(value);
    if (bytes.size() <= 255) {
        writeByte(static_cast<unsigned char>(TValueType::vaString));
        writeByte(static_cast<unsigned char>(bytes.size()));
    } else {
        writeByte(static_cast<unsigned char>(TValueType::vaLString));
        writeUInt32(quint32(bytes.size()));
    }
    m_bytes.append(bytes);
}

void TCardWriter::WriteIdent(const QString& ident)
{
    // ReadIdent returns these two as "False" and "True", whatever case was written.
    if (ident.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return WriteBoolean(false);
    if (ident.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return WriteBoolean(true);
    writeByte(static_cast<unsigned char>(TValueType::vaIdent));
    writeShortString(ident);
}

void TCardWriter::WriteBoolean(bool value)
{
    writeByte(static_cast<unsigned char>(value ? TValueType::vaTrue : TValueType::vaFalse));
}

void TCardWriter::WriteSet(const QStringList& members)
{
    writeByte(static_cast<unsigned char>(TValueType::vaSet));
    for (const QString& m : members)
        if (!m.isEmpty())
            writeShortString(m);
    writeByte(0);
}

void TCardWriter::WriteStringList(const QStringList& lines)
{
    writeByte(static_cast<unsigned char>(TValueType::vaList));
    for (const QString& line : lines)
        WriteString(line);
    writeByte(static_cast<unsigned char>(TValueType::vaNull));
}

void TCardWriter::WriteComponentList(const QList<TXComponent*>& list)
{
    // Null entries are left out of the count as well as of the output, because the reader expects
    // exactly that many components.
    const auto count = std::count_if(list.begin(), list.end(), [](TXComponent* c) { return c != nullptr; });
    WriteInteger(count);
    for (TXComponent* c : list)
        if (c)
            WriteComponent(*c);
}

QByteArray WriteXComponent(const TXComponent& root)
{
    TCardWriter writer;
    writer.WriteRoot(root);
    return writer.bytes();
}
