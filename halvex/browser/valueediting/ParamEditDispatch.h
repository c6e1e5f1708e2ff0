#pragma once

// The one way every window edits a parameter value: the decision over the
// parameter record is a pure function, EditObjectParam carries it out with
// the windows of the installed FrameworkDialogs.

#include "halvex/browser/seams/FrameworkDialogs.h"
#include "halvex/browser/seams/FrameworkWindows.h"
#include "halvex/base/VelmorUtils.h"

namespace velmor {

class TChildDM;

enum class TParamEditAction {
    Nothing,     // result 2 at once
    OpenFile,    // a read-only file: opened, result 2
    ShowPicture, // a read-only picture: shown, result 2
    Edit,        // the client function, then the editor
};

struct TParamEditDecision
{
    TParamEditAction Action = TParamEditAction::Nothing;
    TParamEditorKind Editor = TParamEditorKind::None;
    bool OpenFileFirst = false; // the file editor only when no stored file opened
    bool PictureFirst = false;  // the file editor only when the picture was not shown
    bool FilterMode = false;    // the address editor takes a partial address
    bool KindCost = false;      // the subtype editor gets the COST of parameter 10
};

// What editing the record does; none of the data module's or the windows'
// state is read.
TParamEditDecision DecideParamEdit(const TAssociativeArray* record, bool forceEditor);

// A client function's result lets the editor open: none, or RC 5.
bool ClientFunctionAllowsEditor(const TAssociativeArray* result);
// A client function's result says that the function put a new value into
// the record for the caller to store, as an editor's OK does: RC 1.
bool ClientFunctionEditedValue(const TAssociativeArray* result);

// Opens, shows or edits the value. 1 when an editor answered OK or a client
// function edited the value (the record then holds the edited value, storing
// it is the caller's), 2 otherwise;
// without a data module nothing happens. Errors propagate; every window made
// here is freed on the way out.
int EditObjectParam(TChildDM* dm, TAssociativeArray* record, bool forceEditor);
// As above, and the edited value is stored through `store` before the
// editor closes: a store that fails keeps the editor open with the user's
// input for another OK. 1 only when the value was stored.
int EditObjectParam(TChildDM* dm, TAssociativeArray* record, bool forceEditor,
                    const std::function<TParamCommit(TAssociativeArray& record)>& store);

} // namespace velmor
