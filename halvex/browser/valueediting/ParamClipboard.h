#pragma once

// A parameter value on the clipboard and the value menu's enabling, over the
// records of a parameter row or a grid cell; the parameter grid and the
// embedded grids share them.

#include "ParamPaste.h"
#include "halvex/base/VelmorUtils.h"

#include <functional>

class QWidget;

namespace velmor {

struct TFormatSettings;

// PARAM_TYPE|LIST_ID|LISTVAL_ID|VAL, each as text (Null empty); with the
// address parts asked for, an address (PARAM_TYPE 18) adds the nine parts.
// Empty when VAL is empty text: nothing is copied.
QString ParamClipboardText(const TAssociativeArray& record, bool withAddressParts);

// Pastes the clipboard text into the record: read in the variant, converted
// for the record's PARAM_TYPE and LIST_ID and, when given, accepted by the
// test of the value text. The record then holds VAL as text in the
// connector's formats, LISTVAL_ID and LIST_ID (Null when none came) and the
// address parts the reading hands over. False, record untouched, when
// refused.
bool ApplyPastedValue(TAssociativeArray& record, const QString& clipboardText, TPasteVariant variant,
                      const TFormatSettings& formats, const std::function<bool(const QString&)>& accept = {});

// Why the clipboard text cannot go into the record, in the user's words,
// naming the field by the record's PARAM_CAPTION (a date as a date box
// refuses it); empty when ApplyPastedValue takes it.
QString PasteRefusalText(const TAssociativeArray& record, const QString& clipboardText, TPasteVariant variant,
                         const TFormatSettings& formats, const std::function<bool(const QString&)>& accept = {});
// ApplyPastedValue that says a refusal in a box over the owner.
bool PasteValueAloud(QWidget* owner, TAssociativeArray& record, const QString& clipboardText, TPasteVariant variant,
                     const TFormatSettings& formats, const std::function<bool(const QString&)>& accept = {});

// The value menu of a row or cell.
struct TValueMenuState
{
    bool Edit = false, Reset = false, Paste = false, Info = false, Copy = false;
    bool EditList = false; // enabled and shown
    bool OpenDoc = false;  // shown
};
// For a row (none: no row, open document hidden and nothing else decided).
TValueMenuState ValueMenuState(const TAssociativeArray* record);

} // namespace velmor
