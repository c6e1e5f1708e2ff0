/*
 * Decides from a parameter record how its value is opened or edited, then carries that out.
 * Read-only files and pictures are just shown; for an editable value the client function runs
 * first and may settle the edit, and only if it lets the editor open does the stored file, the
 * picture or the editor window follow. The value can be stored by the client function, by the
 * editor's commit while its window is open, or by the caller's `store` afterwards, and the code
 * keeps track of which one did it so that it is not stored twice.
 */
#include "ParamEditDispatch.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/seams/FrameworkWindows.h"
#include "halvex/browser/datamodule/TesseranUtilsUnit.h"

#include <QScopeGuard>

#include <utility>

namespace velmor {

namespace {

// Accepts a flag as a boolean, as any nonzero number, or as the text "true" in any case or "1"; a
// missing or empty value is false.
bool isTrue(const TAssociativeArray& record, const QString& key)
{
    if (!record.HasKey(key))
        return false;
    const QVariant v = record.GetValue(key);
    if (VarIsNullOrEmpty(v))
        return false;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (VarIsNumber(v))
        return v.toDouble() != 0;
    const QString text = v.toString().trimmed();
    return text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0 || text == QStringLiteral("1");
}

TParamEditorKind editorOfType(qint64 type)
{
    switch (type) {
    case 1: case 2: return TParamEditorKind::Int;
    case 3: case 4: case 5: return TParamEditorKind::DateTime;
    case 6: case 7: case 8: case 9: case 13: return TParamEditorKind::List;
    case 11: case 12: return TParamEditorKind::File;
    case 18: return TParamEditorKind::Address;
    default: return TParamEditorKind::None;
    }
}

} // namespace

TParamEditDecision DecideParamEdit(const TAssociativeArray* record, bool forceEditor)
{
    TParamEditDecision d;
    if (!record)
        return d;
    const auto editType = KeyInt(*record, QStringLiteral("EDIT_TYPE"));
    const auto type = KeyInt(*record, QStringLiteral("PARAM_TYPE"));
    // A Null EDIT_TYPE equals neither 0 nor 1, so it falls through both tests and leaves the
    // action at Nothing.
    if (editType == 0) {
        if (type == 11)
            d.Action = TParamEditAction::OpenFile;
        else if (type == 12)
            d.Action = TParamEditAction::ShowPicture;
        return d;
    }
    if (editType != 1)
        return d;

    d.Action = TParamEditAction::Edit;
    const QString tag = record->HasKey(QStringLiteral("TAG")) ? VarKeyText(record->GetValue(QStringLiteral("TAG")))
                                                               : QString();
    // The tag wins over PARAM_TYPE, so a tagged record gets its special editor whatever its type,
    // even with none.
    if (tag == QStringLiteral("OU_PODVID")) {
        d.Editor = TParamEditorKind::OUSubtype;
        d.KindCost = true;
    } else if (tag == QStringLiteral("OU_SHORTNAME")) {
        d.Editor = TParamEditorKind::OUList;
    } else if (type) {
        d.Editor = editorOfType(*type);
        // forceEditor skips the showing step, so a stored file or picture can be replaced instead
        // of merely opened.
        d.OpenFileFirst = *type == 11 && !forceEditor;
        d.PictureFirst = *type == 12 && !forceEditor;
        d.FilterMode = *type == 18 && isTrue(*record, QStringLiteral("FILTER"));
    }
    return d;
}

bool ClientFunctionAllowsEditor(const TAssociativeArray* result)
{
    if (!result)
        return true;
    const auto rc = KeyInt(*result, QStringLiteral("RC"));
    // A result without RC counts as 2 and keeps the editor shut; only a missing result or RC 5
    // opens it.
    return rc.value_or(2) == 5;
}

bool ClientFunctionEditedValue(const TAssociativeArray* result)
{
    return result && KeyInt(*result, QStringLiteral("RC")) == 1;
}

int EditObjectParam(TChildDM* dm, TAssociativeArray* record, bool forceEditor)
{
    return EditObjectParam(dm, record, forceEditor, {});
}

int EditObjectParam(TChildDM* dm, TAssociativeArray* record, bool forceEditor,
                    const std::function<TParamCommit(TAssociativeArray& record)>& store)
{
    // The same number reports a cancel, a read-only view and a failed store, so callers can rely
    // only on 1 meaning success.
    constexpr int kCancel = 2;
    if (!dm || !record)
        return kCancel;
    const TParamEditDecision d = DecideParamEdit(record, forceEditor);
    FrameworkDialogs& dialogs = GetFrameworkDialogs();
    switch (d.Action) {
    case TParamEditAction::Nothing:
        return kCancel;
    case TParamEditAction::OpenFile:
        dm->OpenFileParam(*record);
        return kCancel;
    case TParamEditAction::ShowPicture:
        dialogs.ShowPicture(*dm, *record);
        return kCancel;
    case TParamEditAction::Edit:
        break;
    }

    // A value put into the record by a client function, or by an editor
    // that leaves the storing to its caller, is stored after it.
    const auto storedAfter = [&](bool edited) {
        if (!edited)
            return kCancel;
        // Without a store the edit alone counts as success, and the caller stores the record.
        return !store || store(*record) == TParamCommit::Stored ? 1 : kCancel;
    };
    std::unique_ptr<TAssociativeArray> result;
    {
        // The data module carries the store only while the client function runs. The guard puts
        // the previous one back even on an exception, so an edit started inside another does not
        // lose the outer store.
        const auto previous = std::exchange(dm->ValueStore, store);
        const auto restore = qScopeGuard([&] { dm->ValueStore = previous; });
        result = dialogs.ExecuteVelmorFunction(*record, *dm);
    }
    if (!ClientFunctionAllowsEditor(result.get())) {
        // A function whose editor stored the value through the store.
        if (store && result && KeyInt(*result, QStringLiteral("STORED")) == 1)
            return ClientFunctionEditedValue(result.get()) ? 1 : kCancel;
        return storedAfter(ClientFunctionEditedValue(result.get()));
    }
    // Tested only after the client function, which therefore runs even for types that have no
    // editor.
    if (d.Editor == TParamEditorKind::None)
        return kCancel;
    // The file is opened only when OpenFileFirst is set; if none opened, control goes on to the
    // editor.
    if (d.OpenFileFirst && dm->OpenFileParam(*record))
        return kCancel;
    if (d.PictureFirst && dialogs.ShowPicture(*dm, *record))
        return kCancel;

    TParamEditorOptions options;
    options.FilterMode = d.FilterMode;
    if (d.KindCost)
        options.KindCost = dm->FindParamRecord(qlonglong(10))->GetValue(QStringLiteral("COST"));
    const std::unique_ptr<QObject> editor = dialogs.CreateParamEditor(d.Editor, options);
    // Done before SetParameter, so that the editor is given the record as this call leaves it.
    dm->LoadDeletedValue(*record);
    auto& paramEditor = WindowAs<IParamEditor>(editor.get());
    paramEditor.SetParameter(*record);
    // The commit callback refers to these locals, so the editor may call it only while ShowModal
    // runs.
    bool committed = false;
    TParamCommit outcome = TParamCommit::Dropped;
    const bool takesCommit = store && paramEditor.SetCommit([&] {
        committed = true;
        outcome = store(*record);
        return outcome;
    });
    const bool ok = WindowAs<IModalWindow>(editor.get()).ShowModal() == 1;
    // An editor whose OK closed it without the commit leaves the storing
    // to this caller, as one that takes none.
    if (!takesCommit || (ok && !committed))
        return storedAfter(ok);
    // The last commit decides: a failed store followed by a successful OK gives 1, a failed store
    // followed by a cancel gives 2.
    return ok && outcome == TParamCommit::Stored ? 1 : kCancel;
}

} // namespace velmor
