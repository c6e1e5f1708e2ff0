#include "ImportRules.h"

#include "halvex/exchange/threads/XmlDocumentText.h"

#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QStringList>
#include <QXmlStreamReader>

#include <algorithm>
#include <optional>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace velmor {

namespace {

const QString kTypeId = QStringLiteral("TYPE_ID");
const QString kParentTypeId = QStringLiteral("PARENT_TYPE_ID");

int intOf(const TAssociativeArray& r, const char* key)
{
    return r.GetValue(QString::fromLatin1(key)).toInt();
}

bool sameId(const QVariant& a, const QVariant& b)
{
    try {
        return VarEquals(a, b);
    } catch (const EVariantTypeCastError&) {
        return false;
    }
}

} // namespace


std::vector<int> OfferedImportTypes(const TAssociativeArrayList& levelTypes, const QVariant& currentTypeId,
                                    const QString& currentTag)
{
    std::vector<int> out;
    for (int i = 0; i < levelTypes.GetCount(); ++i) {
        const TAssociativeArray& t = *levelTypes.GetItem(i);
        const QVariant tab = t.GetValue(QStringLiteral("TAB_ID"));
        const bool noTab = VarIsNullOrEmpty(tab) || (VarIsText(tab) && tab.toString().isEmpty());
        if (!sameId(t.GetValue(kParentTypeId), currentTypeId) || !noTab)
            continue;
        const int editType = intOf(t, "EDIT_TYPE");
        if (editType == 1 || (editType == 0 && intOf(t, "IS_ADD") == 1 && currentTag == QLatin1String("LKR_IN"))
            || intOf(t, "IS_SELECT") == 1)
            out.push_back(i);
    }
    return out;
}

bool MayAddImportedType(const TAssociativeArrayList& levelTypes, const QVariant& parentTypeId,
                        const QVariant& typeId)
{
    for (int i = 0; i < levelTypes.GetCount(); ++i) {
        const TAssociativeArray& t = *levelTypes.GetItem(i);
        if (!sameId(t.GetValue(kParentTypeId), parentTypeId) || !sameId(t.GetValue(kTypeId), typeId))
            continue;
        const bool addable = intOf(t, "IS_ADD") == 1 || intOf(t, "IS_INTERNAL_ADD") == 1;
        const bool editable = intOf(t, "EDIT_TYPE") == 1
            || t.GetValue(QStringLiteral("TAG")).toString().startsWith(QLatin1String("LKR"));
        if (addable && editable)
            return true;
    }
    return false;
}

namespace {

// The cell's text, trimmed, is not empty; numbers and booleans always have
// a text, and a text is looked at without a copy.
bool sheetCellFilled(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr: return false;
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double: return true;
    case QMetaType::QString: {
        const QString& text = *static_cast<const QString*>(v.constData());
        return std::any_of(text.cbegin(), text.cend(), [](QChar ch) { return !ch.isSpace(); });
    }
    default: return !v.toString().trimmed().isEmpty();
    }
}

} // namespace

TSheetScan DetectDataRange(const TCellReader& cell, const TFilledCell& filled, const TRowWidth& width)
{
    // A run of more empty cells than this ends a row.
    constexpr int kEmptyRun = 40;
    TSheetScan scan;
    int emptyRows = 0;
    for (int r = 1; r <= kImportMaxRows; ++r) {
        int emptyRun = 0;
        bool rowFilled = false;
        const int readable = width ? std::clamp(width(r), 0, kImportMaxColumns) : kImportMaxColumns;
        int c = 1;
        for (; c <= kImportMaxColumns; ++c) {
            if (c > readable) {
                // The rest of the row is empty: the row ends where the run
                // of empty cells would end it, or at the last column.
                c = std::min(c + kEmptyRun - emptyRun, kImportMaxColumns + 1);
                break;
            }
            const QVariant v = cell(c, r);
            if (sheetCellFilled(v)) {
                emptyRun = 0;
                rowFilled = true;
                if (scan.FirstCol < 0 || c < scan.FirstCol)
                    scan.FirstCol = c;
                if (c > scan.LastCol)
                    scan.LastCol = c;
                if (scan.FirstRow < 0)
                    scan.FirstRow = r;
                scan.LastRow = r;
                if (filled)
                    filled(c, r, v);
            } else if (++emptyRun > kEmptyRun) {
                break;
            }
        }
        scan.LastColumnRead.push_back(std::min(c, kImportMaxColumns));
        if (!rowFilled && ++emptyRows > 10)
            break;
    }
    return scan;
}

void TrimFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

namespace {

// The pieces an object XML file is read in.
constexpr qint64 kImportPiece = 64 * 1024;

// The tokens of an XML file as its device gives the pieces.
class ImportXmlTokens
{
public:
    ImportXmlTokens(QIODevice& device, const QString& source)
        : m_device(device)
        , m_source(source)
    {
        // Prefixes are part of the names: the files declare no namespaces.
        m_reader.setNamespaceProcessing(false);
        const QByteArray first = m_device.read(kImportPiece);
        m_decoder.emplace(first, m_device.size(), source);
        m_reader.addData((*m_decoder)(first));
    }

    // The next token; EXmlError for a file that is no well-formed XML.
    QXmlStreamReader::TokenType Next()
    {
        for (;;) {
            const QXmlStreamReader::TokenType token = m_reader.readNext();
            if (token == QXmlStreamReader::StartElement) {
                m_elementSeen = true;
                ++m_depth;
            } else if (token == QXmlStreamReader::EndElement) {
                --m_depth;
            }
            if (token != QXmlStreamReader::Invalid && token != QXmlStreamReader::EndDocument)
                return token;
            if (token == QXmlStreamReader::Invalid
                && m_reader.error() == QXmlStreamReader::PrematureEndOfDocumentError) {
                const QByteArray piece = m_device.read(kImportPiece);
                if (!piece.isEmpty()) {
                    // Given as text, a piece is read in the decoder's
                    // encoding, whatever the declaration names.
                    m_reader.addData((*m_decoder)(piece));
                    continue;
                }
            }
            // The position of the last character read.
            throw EXmlError(
                XmlErrorText(m_source, m_reader.lineNumber(), std::max<qint64>(1, m_reader.columnNumber()), problem()));
        }
    }

    // Reads on to the end of the root element.
    void SkipToRootEnd()
    {
        while (m_depth > 0)
            Next();
    }

    // Passes over the rest of the current element, its end included.
    void SkipElement()
    {
        for (int open = 1; open > 0;) {
            const QXmlStreamReader::TokenType token = Next();
            if (token == QXmlStreamReader::StartElement)
                ++open;
            else if (token == QXmlStreamReader::EndElement)
                --open;
        }
    }

    // The current element's name is the given one in any case.
    bool IsNamed(const char* name) const
    {
        return m_reader.name().compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    }
    const QXmlStreamReader& Reader() const { return m_reader; }

private:
    QString problem() const
    {
        switch (m_reader.error()) {
        case QXmlStreamReader::PrematureEndOfDocumentError:
        case QXmlStreamReader::NoError: // the document ended before its root element did
            return m_elementSeen ? QStringLiteral("документ обрывается") : QStringLiteral("нет корневого элемента");
        case QXmlStreamReader::NotWellFormedError:
            return QStringLiteral("нарушена разметка XML");
        default:
            return QStringLiteral("документ не прочитан");
        }
    }

    QIODevice& m_device;
    QString m_source;
    std::optional<TXmlPieceDecoder> m_decoder;
    QXmlStreamReader m_reader;
    bool m_elementSeen = false;
    int m_depth = 0; // of the elements open
};

std::optional<qint64> int64Of(QStringView text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

// An address's parts and a file's or picture's content, as the export
// writes them, by their value record keys.
const std::pair<const char*, const char*> kImportExtraParts[] = {
    {"reg", "REGION"},  {"dst", "DISTRICT"}, {"town", "TOWN"}, {"setl", "SETTLEMENT"}, {"street", "STREET"},
    {"house", "HOUSE"}, {"liter", "LITER"},  {"corp", "CORP"}, {"flat", "FLAT"},       {"idx", "POST_INDEX"}};

// The objects of the elements the tokens come to, as trees of the lists.
class ImportObjectReader
{
public:
    ImportObjectReader(ImportXmlTokens& tokens, const TImportTypeRule& mayAdd,
                       const std::function<QString(const QString& name)>& refusal)
        : m_tokens(tokens)
        , m_mayAdd(mayAdd)
        , m_refusal(refusal)
        , m_params(size_t(kImportMaxNesting))
    {
    }

    // The content of the current element up to its end: its `object`
    // children become trees of the list, its `param` children parameters
    // (when the element is an object).
    void ReadContent(TXMLImportObjectTreeList& list, const QVariant& parentTypeId, int depth,
                     std::vector<TXMLImportParam>* params)
    {
        for (;;) {
            const QXmlStreamReader::TokenType token = m_tokens.Next();
            if (token == QXmlStreamReader::EndElement)
                return;
            if (token != QXmlStreamReader::StartElement)
                continue;
            if (m_tokens.IsNamed("object"))
                readObject(list, parentTypeId, depth);
            else if (params && m_tokens.IsNamed("param"))
                readParam(*params);
            else
                m_tokens.SkipElement();
        }
    }

private:
    void readObject(TXMLImportObjectTreeList& list, const QVariant& parentTypeId, int depth)
    {
        if (depth > kImportMaxNesting)
            throw EImportFileError(
                QStringLiteral("Объекты в файле вложены глубже %1 уровней: файл не загружается.").arg(kImportMaxNesting));
        const QXmlStreamAttributes attributes = m_tokens.Reader().attributes();
        const std::optional<qint64> type = int64Of(attributes.value(QLatin1String("type_id")));
        const QString name = sharedText(attributes.value(QLatin1String("name")));
        if (!type && depth == 1)
            throw EImportFileError(
                QStringLiteral("У объекта «%1» в файле нет числового кода типа (type_id): файл не загружается.")
                    .arg(name));
        if (!type || !m_mayAdd(parentTypeId, QVariant(*type))) {
            if (depth == 1)
                throw EImportFileError(m_refusal(name));
            m_tokens.SkipElement();
            return;
        }
        TXMLImportObjectTree* tree = list.AddTree(QVariant(*type), name);
        // The parameters gather in a vector kept for the depth and move to
        // the object in one block of their exact size.
        std::vector<TXMLImportParam>& params = m_params[size_t(depth - 1)];
        params.clear();
        ReadContent(tree->Children, QVariant(*type), depth + 1, &params);
        tree->Params.assign(std::make_move_iterator(params.begin()), std::make_move_iterator(params.end()));
    }

    void readParam(std::vector<TXMLImportParam>& params)
    {
        const QXmlStreamAttributes attributes = m_tokens.Reader().attributes();
        const std::optional<qint64> paramId = int64Of(attributes.value(QLatin1String("param_id")));
        if (!paramId) {
            m_tokens.SkipElement();
            return;
        }
        TXMLImportParam param;
        param.ParamId = *paramId;
        param.Name = sharedText(attributes.value(QLatin1String("name")));
        param.Val = attributes.value(QLatin1String("val")).toString();
        param.ListId = int64Of(attributes.value(QLatin1String("list_id")));
        for (const auto& [attribute, key] : kImportExtraParts)
            if (attributes.hasAttribute(QLatin1String(attribute)))
                param.Extra.insert(QString::fromLatin1(key), attributes.value(QLatin1String(attribute)).toString());
        // The content is the parameter's first run of text.
        QString text;
        bool textEnded = false;
        for (;;) {
            const QXmlStreamReader::TokenType token = m_tokens.Next();
            if (token == QXmlStreamReader::EndElement)
                break;
            if (token == QXmlStreamReader::StartElement)
                m_tokens.SkipElement();
            if (token == QXmlStreamReader::Characters && !textEnded) {
                if (!m_tokens.Reader().isWhitespace())
                    text += m_tokens.Reader().text();
            } else if (!text.isEmpty()) {
                textEnded = true;
            }
        }
        if (!text.isEmpty())
            param.Extra.insert(QStringLiteral("BLOB_CONTENT"), QByteArray::fromBase64(text.toLatin1()));
        params.push_back(std::move(param));
    }

    // The captions repeat in every object of a file: each distinct one is
    // kept once and shared.
    QString sharedText(QStringView text)
    {
        const QString key = text.toString();
        auto it = m_texts.constFind(key);
        if (it == m_texts.constEnd())
            it = m_texts.insert(key, key);
        return it.value();
    }

    ImportXmlTokens& m_tokens;
    const TImportTypeRule& m_mayAdd;
    const std::function<QString(const QString& name)>& m_refusal;
    QHash<QString, QString> m_texts;
    std::vector<std::vector<TXMLImportParam>> m_params; // by depth, made once: the frames keep references
};

} // namespace

TImportPacket ReadImportFile(QIODevice& device, const QString& source, TXMLImportObjectTreeList& list,
                             const QVariant& parentTypeId, const TImportTypeRule& mayAdd,
                             const std::function<QString(const QString& name)>& refusal)
{
    const QString shortName = QFileInfo(source).fileName();
    ImportXmlTokens tokens(device, source);
    while (tokens.Next() != QXmlStreamReader::StartElement) {
    }
    try {
        const QXmlStreamAttributes attributes = tokens.Reader().attributes();
        if (!tokens.IsNamed("datapacket") || attributes.value(QLatin1String("packet_type")) != QLatin1String("export"))
            throw EImportFileError(QStringLiteral("Файл «%1» не является выгрузкой объектов: в нём нет элемента "
                                                  "datapacket с packet_type=\"export\".")
                                       .arg(shortName));
        TImportPacket packet{attributes.value(QLatin1String("organization_full_name")).toString(),
                             attributes.value(QLatin1String("packet_date")).toString(),
                             attributes.value(QLatin1String("created_by")).toString()};
        const int before = list.Count();
        ImportObjectReader(tokens, mayAdd, refusal).ReadContent(list, parentTypeId, 1, nullptr);
        // An object at the top is read or refuses the file.
        if (list.Count() == before)
            throw EImportFileError(QStringLiteral("В файле «%1» нет объектов для импорта.").arg(shortName));
        return packet;
    } catch (const EImportFileError&) {
        // A file that is no well-formed XML says so first, wherever its
        // fault lies.
        tokens.SkipToRootEnd();
        throw;
    }
}

} // namespace velmor
