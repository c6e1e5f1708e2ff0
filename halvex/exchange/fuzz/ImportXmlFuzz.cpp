// Reading any bytes as an object XML file of the import wizard, as the
// wizard streams it: the first byte sets which types may be added under
// which, the rest is the file.
// The objects read are copied, searched, key-marked and laid out on a
// recording preview grid; nothing may crash, hang or leak.
#include "halvex/exchange/import/ImportRules.h"
#include "halvex/exchange/threads/XmlDocumentText.h"
#include "halvex/exchange/import/tests/RecordingImportGrid.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

using namespace velmor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const unsigned rule = data[0];
    QBuffer file;
    file.setData(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    file.open(QIODevice::ReadOnly);
    TXMLImportObjectTreeList objects;
    try {
        ReadImportFile(
            file, QStringLiteral("fuzz.xml"), objects, qint64(121),
            [rule](const QVariant& parent, const QVariant& type) {
                return ((quint64(parent.toLongLong()) * 31 + quint64(type.toLongLong())) & 0xFF) <= rule;
            },
            [](const QString& name) { return name; });
    } catch (const EXmlError&) {
        return 0;
    } catch (const EImportFileError&) {
        return 0;
    }

    TXMLImportObjectTreeList copy;
    copy.Assign(objects);
    if (copy.GetTotalCount() != objects.GetTotalCount())
        __builtin_trap();
    TAssociativeArrayList matches;
    for (int i = 0; i < objects.Count(); ++i) {
        const TXMLImportObjectTree* node = objects.GetTree(i);
        if (objects.FindTree(node->TypeKey) == nullptr)
            __builtin_trap();
        for (size_t p = 0; p < node->Params.size(); ++p) {
            TAssociativeArray* m = matches.Add();
            m->SetValue(QStringLiteral("PARAM_ID"), node->Params[p].ParamId);
            m->SetValue(QStringLiteral("USE_AS_KEY"), int((p + rule) % 2));
            TAssociativeArray record;
            node->Params[p].FillRecord(record);
        }
        objects.MarkKeyParams(node->TypeKey, matches);
    }

    importtest::RecordingLevel levels;
    objects.BuildGridLevels(levels, 0, objects);
    importtest::RecordingView view(&levels);
    int steps = 0;
    objects.FillObjectsView(view, [&steps](double) { ++steps; });
    for (int i = 0; i < copy.Count(); ++i)
        copy.GetTree(i)->Load = (i + rule) % 3 != 0;
    importtest::RecordingLevel paramsRoot;
    paramsRoot.AddColumn({QStringLiteral("Тип")});
    paramsRoot.AddColumn({QStringLiteral("TYPE_ID"), 80, false});
    paramsRoot.AddLevel();
    importtest::RecordingView paramsView(&paramsRoot);
    copy.FillParamsView(
        [](const QVariant& typeId, TAssociativeArrayList& list) {
            TAssociativeArray* p = list.Add();
            p->SetValue(QStringLiteral("PARAM_ID"), typeId);
            p->SetValue(QStringLiteral("IS_TREEVIEW"), 1);
        },
        paramsView);
    return 0;
}
