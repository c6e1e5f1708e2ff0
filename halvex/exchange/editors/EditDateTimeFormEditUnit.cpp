/*
 * Edits a date with time, a date or a time, chosen by the record's PARAM_TYPE as 3, 4 or 5, and
 * stores it as text in VAL. LoadValue reads the stored text into two nullable fields and shows
 * those the kind needs; StoreValue turns them back into text. IsValueValid asks for little more
 * than filled fields, so a typed date that does not exist is caught later, by dateRefusal, which
 * both the line under the fields and the OK handler use. Reading and writing take their formats
 * from the same place, the connector or else the user's locale.
 */
#include "EditDateTimeFormEditUnit.h"

#include "EditorValueText.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/datamodule/TesseranUtilsUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/base/MessageBoxForm.h"
#include "halvex/base/VelmorResources.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>

namespace velmor {

namespace {

const QString kVal = QStringLiteral("VAL");
const QString kDelVal = QStringLiteral("DEL_VAL");

constexpr int kErrorIcon = 2;
constexpr int kOkButton = 0;

// The first day the editor takes.
const QDate kFirstDate(1900, 1, 1);

// The connector's formats; the user's regional ones without a host.
QString shortDateFormat()
{
    return VelmorDMConnector ? VelmorDMConnector->FormatSettings.ShortDateFormat
                             : QLocale().dateFormat(QLocale::ShortFormat);
}

QString longTimeFormat()
{
    return VelmorDMConnector ? VelmorDMConnector->FormatSettings.LongTimeFormat
                             : QLocale().timeFormat(QLocale::LongFormat);
}

// Without a connector this writes the very format that ReadDateTime and DateEdit use, so a stored
// date can be read back.
QString dateToText(const QDate& date)
{
    return VelmorDMConnector ? VelmorDMConnector->DateToText(date) : date.toString(shortDateFormat());
}

QString timeToText(const QTime& time)
{
    return VelmorDMConnector ? VelmorDMConnector->TimeToText(time) : time.toString(longTimeFormat());
}

} // namespace

TEditDateTimeFormEdit::TEditDateTimeFormEdit(QWidget* owner) : TObjectParamEditorForm(owner)
{
    setObjectName(QStringLiteral("TEditDateTimeFormEdit"));
    auto* row = new QWidget(ControlsGroup);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);

    lciDate = new QWidget(row);
    lciDate->setObjectName(QStringLiteral("lciDate"));
    auto* dateLayout = new QHBoxLayout(lciDate);
    dateLayout->setContentsMargins(0, 0, 0, 0);
    DateEdit = new NullableDateEdit(lciDate);
    DateEdit->setObjectName(QStringLiteral("DateEdit"));
    DateEdit->setDisplayFormat(shortDateFormat());
    DateEdit->setMinimumDate(kFirstDate);
    dateLayout->addWidget(DateEdit);

    lciTime = new QWidget(row);
    lciTime->setObjectName(QStringLiteral("lciTime"));
    auto* timeLayout = new QHBoxLayout(lciTime);
    timeLayout->setContentsMargins(0, 0, 0, 0);
    TimeEdit = new NullableTimeEdit(lciTime);
    TimeEdit->setObjectName(QStringLiteral("TimeEdit"));
    timeLayout->addWidget(TimeEdit);

    rowLayout->addWidget(lciDate, 1);
    rowLayout->addWidget(lciTime, 1);
    ControlsLayout->addWidget(row);
    // Created before the connection below, because showDateRefusal uses the label unchecked.
    lblRefusal = CreateRefusalLine(ControlsGroup);
    ControlsLayout->addWidget(lblRefusal);
    connect(DateEdit, &NullableDateEdit::dateEntered, this, &TEditDateTimeFormEdit::showDateRefusal);

    RegisterControl(DateEdit);
    RegisterControl(TimeEdit);
}

TEditDateTimeFormEdit::~TEditDateTimeFormEdit() = default;

// Gives 0 without a record or without a usable PARAM_TYPE. No case matches 0, so the editor then
// counts as invalid and stores nothing.
qint64 TEditDateTimeFormEdit::kind() const
{
    return Param() ? KeyInt(*Param(), QStringLiteral("PARAM_TYPE")).value_or(0) : 0;
}

// Tries date with time, then a date alone, then a time alone, and gives an invalid QDateTime if
// none fits. With dd.MM.yyyy and HH:mm:ss, "05.03.2024 14:30" fails the first format and fits the
// second, "05.03.2024" becomes midnight of that day, and "14:30" gets a placeholder day. Callers
// must look at the text to tell a stored midnight from a missing time.
QDateTime TEditDateTimeFormEdit::ReadDateTime(const QString& text)
{
    const QString trimmed = text.trimmed();
    const QString dateFormat = shortDateFormat();
    QString timeFormat = longTimeFormat();
    // Cuts the seconds with the separator before them: "HH:mm:ss" becomes "HH:mm", and "h:mm:ss
    // AP" becomes "h:mm AP". The class leaves out h, H and m, so the match cannot reach back into
    // hours or minutes.
    const QString shortTime = QString(timeFormat).remove(QRegularExpression(QStringLiteral("[^hHm]*s+")));
    for (const QString& format : {dateFormat + u' ' + timeFormat, dateFormat + u' ' + shortTime}) {
        const QDateTime read = QDateTime::fromString(trimmed, format);
        if (read.isValid())
            return read;
    }
    if (const QDate date = NullableDateEdit::readDate(trimmed, dateFormat); date.isValid())
        return QDateTime(date, QTime(0, 0));
    for (const QString& format : {timeFormat, shortTime}) {
        const QTime time = QTime::fromString(trimmed, format);
        // A QDateTime needs some day to be valid; a caller after a bare time, such as kind 5,
        // takes just the time() of it.
        if (time.isValid())
            return QDateTime(QDate(1899, 12, 30), time);
    }
    return {};
}

void TEditDateTimeFormEdit::LoadValue()
{
    const TAssociativeArray& record = *Param();
    setWindowTitle(GetResourceText(QStringLiteral("RES#10")));
    const QString caption = EditorValueText(record.GetValue(QStringLiteral("PARAM_CAPTION")));
    const auto captionWith = [&](const char* key) {
        return caption + QStringLiteral(" (") + GetResourceText(QString::fromLatin1(key)) + QStringLiteral("):");
    };
    switch (kind()) {
    case 3: {
        resize(274, height());
        SetCaptionText(captionWith("RES#6"));
        // Both parts are shown or hidden explicitly for each kind, so the result does not depend
        // on a record loaded before.
        lciDate->show();
        lciTime->show();
        // DEL_VAL goes before VAL when the record has the key, even if its value is empty.
        const QString value =
            EditorValueText(record.HasKey(kDelVal) ? record.GetValue(kDelVal) : record.GetValue(kVal));
        if (const QDateTime read = ReadDateTime(value); read.isValid()) {
            DateEdit->setDate(read.date());
            // A date stored alone has no time, not midnight.
            if (value.contains(u':'))
                TimeEdit->setTime(read.time());
        }
        break;
    }
    case 4: {
        resize(240, height());
        SetCaptionText(captionWith("RES#5"));
        lciDate->show();
        lciTime->hide();
        // The display format was set from shortDateFormat in the constructor, so the text is read
        // in the format the field shows.
        DateEdit->setDate(
            NullableDateEdit::readDate(EditorValueText(record.GetValue(kVal)), DateEdit->displayFormat()));
        break;
    }
    case 5: {
        resize(240, height());
        SetCaptionText(captionWith("RES#4"));
        lciDate->hide();
        lciTime->show();
        const QString value = EditorValueText(record.GetValue(kVal));
        // The colon test turns away a stored date without a time, which ReadDateTime would report
        // as a valid midnight.
        if (const QDateTime read = ReadDateTime(value); read.isValid() && value.contains(u':'))
            TimeEdit->setTime(read.time());
        break;
    }
    default:
        break;
    }
}

// Focus goes to the first field the kind shows; for kind 5 the date field is hidden and could not
// take it.
void TEditDateTimeFormEdit::FormShow()
{
    if (!isVisible())
        return;
    if (kind() == 5)
        TimeEdit->setFocus();
    else if (kind() == 3 || kind() == 4)
        DateEdit->setFocus();
}

// Judges the date by its text and the time by its value. For kind 4 "31.02.2024" passes here, and
// btnOkClick then names the problem.
bool TEditDateTimeFormEdit::IsValueValid()
{
    switch (kind()) {
    // A typed date that is none leaves OK on: OK then says what is wrong.
    case 3: return !DateEdit->text().trimmed().isEmpty() && TimeEdit->hasTime();
    case 4: return !DateEdit->text().trimmed().isEmpty();
    case 5: return TimeEdit->hasTime();
    default: return false;
    }
}

// The result is false in each case, so StoreValue can return the call itself. A field that is not
// a QLineEdit gets the focus without the selection.
bool TEditDateTimeFormEdit::refuse(QWidget* field)
{
    if (auto* edit = qobject_cast<QLineEdit*>(field))
        edit->selectAll();
    field->setFocus();
    ShowMessageBox(this, GetResourceText(QStringLiteral("RES#7")), GetResourceText(QStringLiteral("RES#8")), kErrorIcon,
                   kOkButton);
    return false;
}

bool TEditDateTimeFormEdit::StoreValue()
{
    const qint64 k = kind();
    // Just the fields the kind shows are required: kind 4 ignores the time, kind 5 the date.
    if ((k == 3 || k == 4) && !DateEdit->hasDate())
        return refuse(DateEdit);
    // No time is no value: never midnight.
    if ((k == 3 || k == 5) && !TimeEdit->hasTime())
        return refuse(TimeEdit);
    const QTime time = TimeEdit->time();
    switch (k) {
    // One space joins the two, as in the combined formats that ReadDateTime tries first.
    case 3: Param()->SetValue(kVal, dateToText(DateEdit->date()) + u' ' + timeToText(time)); break;
    case 4: Param()->SetValue(kVal, dateToText(DateEdit->date())); break;
    case 5: Param()->SetValue(kVal, timeToText(time)); break;
    default: return false;
    }
    return true;
}

// The reason why the typed date cannot be taken, or an empty string if it is fine or the kind has
// no date. An empty field is not let off here; showDateRefusal makes that exception itself.
QString TEditDateTimeFormEdit::dateRefusal() const
{
    const qint64 k = kind();
    if ((k != 3 && k != 4) || DateEdit->strictDate().isValid())
        return {};
    return NullableDateEdit::noDateMessage(EditorValueText(Param()->GetValue(QStringLiteral("PARAM_CAPTION"))),
                                           DateEdit->text());
}

void TEditDateTimeFormEdit::showDateRefusal()
{
    if (!Param())
        return;
    // An emptied field is said at OK: while it is empty, OK is off anyway.
    const QString why = DateEdit->text().trimmed().isEmpty() ? QString() : dateRefusal();
    // The form is laid out again just when SetRefusalLine returns true and the form is on screen.
    if (SetRefusalLine(*lblRefusal, why) && isVisible())
        Relayout();
}

// Checks the date before handing over to the base class, so a wrong date is answered with a
// message made from the caption and the typed text. Missing times are left to StoreValue.
void TEditDateTimeFormEdit::btnOkClick()
{
    if (!Param())
        return;
    // The editor stays open on what was typed, to be put right.
    if (const QString why = dateRefusal(); !why.isEmpty()) {
        if (SetRefusalLine(*lblRefusal, why) && isVisible())
            Relayout();
        ShowMessageBox(this, why, QStringLiteral("Ошибка"), kErrorIcon, kOkButton);
        // Done after the message box, so the field has the focus with its text selected and the
        // next key replaces the wrong date.
        DateEdit->setFocus();
        DateEdit->selectAll();
        return;
    }
    TObjectParamEditorForm::btnOkClick();
}

} // namespace velmor
