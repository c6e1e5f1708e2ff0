#include "ImportRules.h"

#include <QHash>
#include <QStringList>

#include <cstring>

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

bool sameName(const pugi::xml_node& node, const char* name)
{
    return node.type() == pugi::node_element
        && QString::fromUtf8(node.name()).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

std::optional<qint64> int64Of(const pugi::xml_attribute& a)
{
    if (!a)
        return std::nullopt;
    bool ok = false;
    const qint64 v = QString::fromUtf8(a.value()).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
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

TSheetScan DetectDataRange(const TCellReader& cell, const TFilledCell& filled)
{
    TSheetScan scan;
    int emptyRows = 0;
    for (int r = 1; r <= kImportMaxRows; ++r) {
        int emptyRun = 0;
        bool rowFilled = false;
        int c = 1;
        for (; c <= kImportMaxColumns; ++c) {
            const QVariant v = cell(c, r);
            if (!v.toString().trimmed().isEmpty()) {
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
            } else if (++emptyRun > 40) {
                break;
            }
        }
        scan.LastColumnRead.push_back(std::min(c, kImportMaxColumns));
        if (!rowFilled && ++emptyRows > 10)
            break;
    }
    return scan;
}

bool HasImportObjects(const pugi::xml_node& element)
{
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
        if (sameName(child, "object"))
            return true;
    return false;
}

void TrimFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

namespace {

// The captions of parameters repeat in every object of a file: each
// distinct one is kept once and shared.
QString sharedText(QHash<QByteArray, QString>& texts, const char* utf8)
{
    const QByteArray key = QByteArray::fromRawData(utf8, qsizetype(std::strlen(utf8)));
    auto it = texts.find(key);
    if (it == texts.end())
        it = texts.insert(QByteArray(utf8), QString::fromUtf8(utf8));
    return it.value();
}

void readObjects(const pugi::xml_node& element, TXMLImportObjectTreeList& list, const QVariant& parentTypeId,
                 const TImportTypeRule& mayAdd, const std::function<QString(const QString& name)>& refusal, int depth,
                 QHash<QByteArray, QString>& names)
{
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (!sameName(child, "object"))
            continue;
        if (depth > kImportMaxNesting)
            throw EImportFileError(
                QStringLiteral("Объекты в файле вложены глубже %1 уровней: файл не загружается.").arg(kImportMaxNesting));
        const std::optional<qint64> type = int64Of(child.attribute("type_id"));
        const QString name = sharedText(names, child.attribute("name").value());
        if (!type && depth == 1)
            throw EImportFileError(
                QStringLiteral("У объекта «%1» в файле нет числового кода типа (type_id): файл не загружается.")
                    .arg(name));
        if (!type || !mayAdd(parentTypeId, QVariant(*type))) {
            if (depth == 1)
                throw EImportFileError(refusal(name));
            continue;
        }
        TXMLImportObjectTree* tree = list.AddTree(QVariant(*type), name);
        for (pugi::xml_node p = child.first_child(); p; p = p.next_sibling()) {
            if (!sameName(p, "param"))
                continue;
            const std::optional<qint64> paramId = int64Of(p.attribute("param_id"));
            if (!paramId)
                continue;
            TAssociativeArray record;
            record.SetValue(QStringLiteral("VAL"), QString::fromUtf8(p.attribute("val").value()));
            record.SetValue(QStringLiteral("NAME"), sharedText(names, p.attribute("name").value()));
            record.SetValue(QStringLiteral("PARAM_ID"), QVariant(*paramId));
            const std::optional<qint64> listId = int64Of(p.attribute("list_id"));
            record.SetValue(QStringLiteral("LIST_ID"), listId ? QVariant(*listId) : VarNull());
            // An address's parts and a file's or picture's content, as the
            // export writes them.
            static const std::pair<const char*, const char*> kParts[] = {
                {"reg", "REGION"}, {"dst", "DISTRICT"}, {"town", "TOWN"},  {"setl", "SETTLEMENT"}, {"street", "STREET"},
                {"house", "HOUSE"}, {"corp", "CORP"},   {"flat", "FLAT"}, {"idx", "POST_INDEX"}};
            for (const auto& [attribute, key] : kParts)
                if (const pugi::xml_attribute a = p.attribute(attribute))
                    record.SetValue(QString::fromLatin1(key), QString::fromUtf8(a.value()));
            const char* const text = p.text().get();
            if (*text)
                record.SetValue(QStringLiteral("BLOB_CONTENT"), QByteArray::fromBase64(QByteArray(text)));
            tree->AddParam(record);
        }
        readObjects(child, *tree->Children, QVariant(*type), mayAdd, refusal, depth + 1, names);
    }
}

} // namespace

void ReadImportObjects(const pugi::xml_node& element, TXMLImportObjectTreeList& list, const QVariant& parentTypeId,
                       const TImportTypeRule& mayAdd, const std::function<QString(const QString& name)>& refusal,
                       int depth)
{
    QHash<QByteArray, QString> names;
    readObjects(element, list, parentTypeId, mayAdd, refusal, depth, names);
}

} // namespace velmor
