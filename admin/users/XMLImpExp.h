#pragma once

// The component streams of the additional cards: the class library's binary
// component format ("TPF0", per component its class and name, tagged
// property values, children), read and written as far as the card model uses
// it, and the small filer layer through which a model class streams its
// lists of owned objects.

#include "platform/os/Exceptions.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TXComponent;
class TCardReader;
class TCardWriter;

// A card stream that cannot be read: an unknown class or malformed bytes.
// Nothing half-built survives it.
class ECardReadError : public os::Exception
{
public:
    using os::Exception::Exception;
};

// The tags of property values.
enum class TValueType : unsigned char {
    vaNull = 0,
    vaList = 1,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaExtended = 5,
    vaString = 6,
    vaIdent = 7,
    vaFalse = 8,
    vaTrue = 9,
    vaBinary = 10,
    vaSet = 11,
    vaLString = 12,
    vaNil = 13,
    vaCollection = 14,
    vaSingle = 15,
    vaCurrency = 16,
    vaDate = 17,
    vaWString = 18,
    vaInt64 = 19,
    vaUTF8String = 20,
    vaDouble = 21,
};

// The filer a model class sees in DefineXProperties: it names its lists, and
// the reader or the writer calls back for the one it is at.
class TXReader;
class TXWriter;
class TXFiler
{
public:
    virtual ~TXFiler() = default;
    virtual void DefineProperty(const QString& name, const std::function<void(TXReader&)>& readProc,
                                const std::function<void(TXWriter&)>& writeProc, bool hasData) = 0;
};

class TXReader : public TXFiler
{
public:
    void DefineProperty(const QString&, const std::function<void(TXReader&)>&,
                        const std::function<void(TXWriter&)>&, bool) override
    {
    }
    // A count and that many whole components, owned by the object being read.
    virtual QList<TXComponent*> ReadList() = 0;
    // Passes over the list at hand: it is read and what it held is freed.
    virtual void SkipRest() = 0;
    // Fails the read: the list at hand holds what does not belong there.
    [[noreturn]] virtual void Malformed() = 0;
};

class TXWriter : public TXFiler
{
public:
    void DefineProperty(const QString&, const std::function<void(TXReader&)>&,
                        const std::function<void(TXWriter&)>&, bool) override
    {
    }
    // The count of the non-empty entries, then each component.
    virtual void WriteList(const QList<TXComponent*>& list) = 0;
};

// A component of the card model: a name, an owner that frees it, the
// objects it owns, and the streaming of its properties.
class TXComponent
{
public:
    explicit TXComponent(TXComponent* owner);
    virtual ~TXComponent();
    TXComponent(const TXComponent&) = delete;
    TXComponent& operator=(const TXComponent&) = delete;

    virtual QString ClassName() const = 0;

    QString Name;
    int Tag = 0;

    TXComponent* Owner() const { return m_owner; }
    const std::vector<TXComponent*>& Components() const { return m_components; }
    void InsertComponent(TXComponent* component);
    void RemoveComponent(TXComponent* component);

    // The published properties: write the ones that differ from their
    // defaults; read one by name (case-insensitive), False when the class
    // has no such property.
    virtual void WriteProperties(TCardWriter& writer) const;
    virtual bool ReadProperty(const QString& name, TCardReader& reader);
    // The lists streamed beside the published properties.
    virtual void DefineXProperties(TXFiler& filer);
    // After the whole stream has been read.
    virtual void Loaded() {}

private:
    TXComponent* m_owner = nullptr;
    std::vector<TXComponent*> m_components;
};

// Classes by name, registered by explicit calls.
using TXComponentFactory = std::function<TXComponent*(TXComponent* owner)>;
void RegisterXClass(const QString& className, TXComponentFactory factory);
bool IsXClassRegistered(const QString& className);
// A new object of a registered class; nullptr for an unknown name.
TXComponent* CreateXComponent(const QString& className, TXComponent* owner);

// Reads one stream. Every length and count is checked against the bytes
// left before anything is made of it.
class TCardReader
{
public:
    explicit TCardReader(QByteArrayView data);
    ~TCardReader();

    // "TPF0" and one component with the owner; Loaded runs on every object
    // read, in reading order. The result belongs to the owner, or to the
    // caller without one.
    TXComponent* ReadRoot(TXComponent* owner);
    // The same into an existing object; its class must be the stream's.
    void ReadRootInto(TXComponent* root);

    qsizetype position() const { return m_pos; }
    bool atEnd() const { return m_pos >= m_data.size(); }

    [[noreturn]] void Malformed(qsizetype offset) const;

    TValueType ReadValueType();
    TValueType NextValue() const;
    qint64 ReadInteger();
    QString ReadString();
    // An identifier, or the words of false, true, nil and null.
    QString ReadIdent();
    bool ReadBoolean();
    double ReadFloat();
    QStringList ReadSet();
    // A list of strings (the "Strings" of a string list).
    QStringList ReadStringList();
    void SkipValue();

    // The list of a filer property: a count, then whole components owned
    // by the owner.
    QList<TXComponent*> ReadComponentList(TXComponent* owner);
    // Components read from here on until the matching end are freed again
    // and never loaded.
    void BeginDiscard() { ++m_discard; }
    void EndDiscard() { --m_discard; }

    // An object freed while its stream is being read leaves the loaded list.
    static void Forget(TXComponent* component);

private:
    unsigned char readByte();
    void need(qsizetype count) const;
    QByteArray readBytes(qsizetype count);
    QString readShortString();
    quint32 readUInt32();
    void readComponentBody(TXComponent* component);
    TXComponent* readComponent(TXComponent* owner);
    void readProperty(TXComponent* component);
    void runLoaded();
    void enter();
    void leave() { --m_depth; }

    QByteArrayView m_data;
    qsizetype m_pos = 0;
    int m_depth = 0;
    int m_discard = 0;
    std::vector<TXComponent*> m_loaded;
    TCardReader* m_previous = nullptr;
};

// Writes one stream.
class TCardWriter
{
public:
    TCardWriter();
    const QByteArray& bytes() const { return m_bytes; }

    void WriteRoot(const TXComponent& root);
    void WriteComponent(const TXComponent& component);

    // A property: its name, then one value.
    void WritePropName(const QString& name);
    void WriteInteger(qint64 value);
    // Windows-1251 when the text fits it, else UTF-8.
    void WriteString(const QString& value);
    void WriteIdent(const QString& ident);
    void WriteBoolean(bool value);
    void WriteSet(const QStringList& members);
    void WriteStringList(const QStringList& lines);
    void WriteComponentList(const QList<TXComponent*>& list);

private:
    void writeByte(unsigned char b) { m_bytes.append(char(b)); }
    void writeShortString(const QString& text);
    void writeUInt32(quint32 v);

    QByteArray m_bytes;
};

// The stream of an object (its class and all that it streams).
QByteArray WriteXComponent(const TXComponent& root);

namespace xmlimpexp {
inline const QByteArray Signature = QByteArrayLiteral("TPF0");
inline const QString UnknownClassText = QStringLiteral("Ошибка чтения карточки: класс \"%1\" не найден.");
inline const QString MalformedText = QStringLiteral("Ошибка чтения карточки: неверные данные (смещение %1).");
// Lists within lists deeper than this are taken for damage, not for a card.
constexpr int MaxDepth = 32;
} // namespace xmlimpexp
