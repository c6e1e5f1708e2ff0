/*
 * Shows a report parameter in a date, list or text control and writes what the user enters back
 * into the editor's own copy of the record. SetParam has to come first, since it fills the copy
 * whose PARAM_TYPE steers the date and list editors; GetParam then validates, updates that copy
 * and returns a reference to it. Input that fails validation leaves the copy as it was, and only
 * the date editor reports it. The number editors are the text editor started with a digit mask.
 */
#include "VelmorParamEditor.h"

#include "ReportParamsFormUnit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/datamodule/TesseranUtilsUnit.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/exchange/editors/EditDateTimeFormEditUnit.h"
#include "halvex/exchange/editors/ListPopupFormUnit.h"
#include "halvex/base/MessageBoxForm.h"
#include "halvex/base/VelmorResources.h"

#include <QKeyEvent>
#include <QPalette>

namespace velmor {

namespace {

const QString kVal = QStringLiteral("VAL");
const QString kListValId = QStringLiteral("LISTVAL_ID");
const QString kDelVal = QStringLiteral("DEL_VAL");
const QString kDelListValId = QStringLiteral("DEL_LISTVAL_ID");
const QString kDeleteMe = QStringLiteral("DELETE_ME");
const QString kRunSql = QStringLiteral("RUN_SQL");

constexpr int kErrorIcon = 2;
constexpr int kOkButton = 0;

// A missing key and a null value both come back as an empty string, so a caller that must tell
// them apart has to ask HasKey itself.
QString textOf(const TAssociativeArray& r, const QString& key)
{
    if (!r.HasKey(key))
        return {};
    const QVariant v = r.GetValue(key);
    return VarIsNullOrEmpty(v) ? QString() : v.toString();
}

// A record without PARAM_TYPE gets kind 0, which matches none of the kinds tested below.
qint64 kindOf(const TAssociativeArray& r)
{
    return KeyInt(r, QStringLiteral("PARAM_TYPE")).value_or(0);
}

// The look and the font every editor shares; the font follows the user's
// from now on.
void prepare(QWidget& editor)
{
    QPalette palette = editor.palette();
    palette.setColor(QPalette::Base, ParamEditorColor());
    editor.setPalette(palette);
    editor.setAutoFillBackground(true);
    if (UserSettingsForm)
        UserSettingsForm->RegisterControl(&editor);
}

// Undoes the registration made by prepare; each editor's destructor calls it so that the settings
// form is not left with a control that is gone.
void release(QWidget& editor)
{
    if (UserSettingsForm)
        UserSettingsForm->UnregisterControl(&editor);
}

} // namespace

QString IntParamMask()
{
    // One to ten digits with no sign: "42" fits, "-42" does not.
    return QStringLiteral("\\d{1,10}");
}

QString FloatParamMask()
{
    // Ten digits, optionally a full stop and up to six decimals.
    return QStringLiteral("(\\d{1,10}\\.{1}\\d{0,6}|\\d{1,10})");
}

// ---- date ----

TVelmorDateEditor::TVelmorDateEditor(QWidget* parent) : NullableDateEdit(parent)
{
    setObjectName(QStringLiteral("TVelmorDateEditor"));
    setDisplayFormat(ReportDateFormat());
    prepare(*this);
}

TVelmorDateEditor::~TVelmorDateEditor()
{
    release(*this);
}

void TVelmorDateEditor::SetParam(const TAssociativeArray& param)
{
    m_param.Assign(&param);
    // For another kind the record is still copied, but the date on show stays as it was.
    if (kindOf(m_param) == 4) {
        // A value that does not read leaves the editor empty.
        const QDateTime read = TEditDateTimeFormEdit::ReadDateTime(textOf(m_param, kVal));
        setDate(read.isValid() ? read.date() : QDate());
    }
}

void TVelmorDateEditor::ValidateDate() const
{
    if (!text().trimmed().isEmpty() && !hasDate())
        throw os::Exception(GetResourceText(QStringLiteral("RES#INVALIDDATE")));
}

TAssociativeArray& TVelmorDateEditor::GetParam()
{
    if (text().trimmed().isEmpty()) {
        m_param.SetValue(kDeleteMe, 1);
        return m_param;
    }
    try {
        // The check throws before VAL is written, so an unreadable date leaves the former VAL in
        // place.
        ValidateDate();
        m_param.SetValue(kVal, ReportDateToText(date()));
    } catch (const os::Exception&) {
        selectAll();
        setFocus();
        ShowMessageBox(this, GetResourceText(QStringLiteral("RES#7")), GetResourceText(QStringLiteral("RES#8")),
                       kErrorIcon, kOkButton);
    }
    return m_param;
}

bool TVelmorDateEditor::IsDataIntered()
{
    return hasDate();
}

// ---- list ----

TVelmorListParamEditor::TVelmorListParamEditor(QWidget* parent) : PopupEdit(parent)
{
    setObjectName(QStringLiteral("TVelmorListParamEditor"));
    m_id = VarNull();
    // Made once and reused: SetParam may detach it for an empty list and attach it again for a
    // later record.
    m_popup = new TListPopupForm(this);
    connect(this, &PopupEdit::initPopup, this, &TVelmorListParamEditor::PreparePopup);
    connect(this, &PopupEdit::closeUp, this, &TVelmorListParamEditor::TakePopupValue);
    prepare(*this);
}

TVelmorListParamEditor::~TVelmorListParamEditor()
{
    DetachPopup();
    release(*this);
}

qint64 TVelmorListParamEditor::kind() const
{
    return kindOf(m_param);
}

void TVelmorListParamEditor::SetParam(const TAssociativeArray& param)
{
    m_param.Assign(&param);
    QString text;
    // The presence of DEL_VAL decides, even when it is null: with DEL_VAL "A" and VAL "B" the
    // editor shows "A". The id comes from the matching key, never from the other pair.
    if (m_param.HasKey(kDelVal)) {
        text = textOf(m_param, kDelVal);
        m_id = m_param.HasKey(kDelListValId) ? m_param.GetValue(kDelListValId) : VarNull();
    } else {
        text = textOf(m_param, kVal);
        m_id = m_param.HasKey(kListValId) ? m_param.GetValue(kListValId) : VarNull();
    }
    // Has to precede the reads of ValueText, ValueID and IsListEmpty, which depend on this
    // record's list.
    m_popup->InitPopup(text, m_id, nullptr, VarNull(), &m_param);
    const qint64 k = kind();
    // These kinds show the popup's own text and id in place of the record's; the others keep the
    // record's.
    if (k == 6 || k == 13) {
        text = m_popup->ValueText;
        m_id = m_popup->ValueID;
    }
    if (m_popup->IsListEmpty())
        DetachPopup();
    else
        AttachPopup(m_popup);
    SetButtonsVisible(HasPopup());
    // Only kind 7 takes typed text.
    setReadOnly(k == 6 || k == 9 || k == 13);
    setText(text);
}

void TVelmorListParamEditor::PreparePopup()
{
    // Passes the current text and id, not the record's, so that reopening starts from the latest
    // entry.
    m_popup->InitPopup(text(), m_id, this, VarNull(), &m_param);
}

void TVelmorListParamEditor::TakePopupValue()
{
    setText(m_popup->ValueText);
    m_id = m_popup->ValueID;
}

bool TVelmorListParamEditor::ValidateText() const
{
    const qint64 k = kind();
    if ((k == 6 || k == 13) && !text().isEmpty())
        return !VarIsNullOrEmpty(m_id);
    return true;
}

TAssociativeArray& TVelmorListParamEditor::GetParam()
{
    // A text without its id is not written: the record goes back unchanged and without a message.
    if (!ValidateText())
        return m_param;
    const QString value = text();
    switch (kind()) {
    case 6:
    case 13:
        if (value.isEmpty()) {
            m_param.SetValue(kDeleteMe, 1);
        } else {
            m_param.SetValue(kVal, value);
            m_param.SetValue(kListValId, m_id);
        }
        break;
    case 7:
    // Only the text is written for these kinds; a LISTVAL_ID that came with the record stays.
    case 9:
        if (value.isEmpty())
            m_param.SetValue(kDeleteMe, 1);
        else
            m_param.SetValue(kVal, value);
        break;
    default:
        break;
    }
    return m_param;
}

bool TVelmorListParamEditor::IsDataIntered()
{
    // The text, not VAL: an emptied editor leaves the old VAL in the record.
    // A text GetParam would not take is no value.
    return !text().isEmpty() && ValidateText();
}

// ---- text and numbers ----

TVelmorTextParamEditor::TVelmorTextParamEditor(QWidget* parent) : TVelmorTextParamEditor(QString(), parent) {}

TVelmorTextParamEditor::TVelmorTextParamEditor(const QString& builtInMask, QWidget* parent) : PopupEdit(parent)
{
    setObjectName(QStringLiteral("TVelmorTextParamEditor"));
    SetButtonsVisible(false);
    if (!builtInMask.isEmpty()) {
        m_mask = InputMask(InputMask::Kind::RegExprEx, builtInMask);
        m_mask.applyTo(*this);
    }
    prepare(*this);
}

TVelmorTextParamEditor::~TVelmorTextParamEditor()
{
    release(*this);
}

void TVelmorTextParamEditor::SetParam(const TAssociativeArray& param)
{
    m_param.Assign(&param);
    const QString runSql = textOf(m_param, kRunSql);
    // RUN_SQL is used here as a regular expression, set before the text so that the value appears
    // under its own mask. Without one, the mask already in force stays.
    if (!runSql.isEmpty()) {
        m_mask = InputMask(InputMask::Kind::RegExprEx, runSql);
        m_mask.applyTo(*this);
    }
    setText(textOf(m_param, kVal));
}

bool TVelmorTextParamEditor::ValidateText() const
{
    // Empty text has to pass before the mask is asked: "\d{1,10}" needs a digit, and a refusal
    // would keep GetParam from setting DELETE_ME.
    return text().isEmpty() || m_mask.accepts(text());
}

TAssociativeArray& TVelmorTextParamEditor::GetParam()
{
    if (!ValidateText())
        return m_param;
    if (text().isEmpty())
        m_param.SetValue(kDeleteMe, 1);
    else
        m_param.SetValue(kVal, text());
    return m_param;
}

bool TVelmorTextParamEditor::IsDataIntered()
{
    // A text the mask only starts ("12." for a fraction) is no value yet:
    // GetParam would not take it.
    return !text().isEmpty() && ValidateText();
}

TVelmorIntParamEditor::TVelmorIntParamEditor(QWidget* parent) : TVelmorTextParamEditor(IntParamMask(), parent)
{
    // Replaces the name the base constructor has just set.
    setObjectName(QStringLiteral("TVelmorIntParamEditor"));
}

TVelmorFloatParamEditor::TVelmorFloatParamEditor(QWidget* parent) : TVelmorTextParamEditor(FloatParamMask(), parent)
{
    setObjectName(QStringLiteral("TVelmorFloatParamEditor"));
}

} // namespace velmor
