/*
 * Asks for a report's parameters in a modal dialog of fixed width whose height follows its
 * content. Each parameter record added may bring one editor, and the editors hold the input until
 * the values are collected into the caller's array. While the dialog is visible a timer polls the
 * editors, enables OK once all of them report data, and otherwise shows what the first incomplete
 * one lacks. Collecting reads the live editors, so it must happen before the form is destroyed.
 */
#include "ReportParamsFormUnit.h"

#include "VelmorParamEditor.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/datamodule/TesseranUtilsUnit.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/exchange/editors/EditDateTimeFormEditUnit.h"
#include "halvex/exchange/editors/NullableDateEdit.h"
#include "halvex/base/MessageBoxForm.h"
#include "platform/os/Application.h"

#include <cmath>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

namespace velmor {

namespace {

// The dialog's width in pixels, and what the hint leaves of it: 479 - 44 gives a hint 435 wide.
constexpr int kWidth = 479;
constexpr int kHintMargin = 44;

// A missing key and a null or empty value both come back as an empty string, so callers need no
// check of their own.
QString textOf(const TAssociativeArray& r, const QString& key)
{
    if (!r.HasKey(key))
        return {};
    const QVariant v = r.GetValue(key);
    return VarIsNullOrEmpty(v) ? QString() : v.toString();
}

} // namespace

// Without a connector the short date format of a default-constructed TFormatSettings applies, so
// the form also works before one exists.
QString ReportDateFormat()
{
    return VelmorDMConnector ? VelmorDMConnector->FormatSettings.ShortDateFormat : TFormatSettings().ShortDateFormat;
}

QString ReportDateToText(const QDate& date)
{
    return VelmorDMConnector ? VelmorDMConnector->DateToText(date) : date.toString(ReportDateFormat());
}

TReportParamsForm::TReportParamsForm(QWidget* owner, TChildDM* dm) : QDialog(owner), m_dm(dm)
{
    setObjectName(QStringLiteral("TReportParamsForm"));
    setWindowTitle(QStringLiteral("Параметры отчета"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("Tahoma"), 8));

    auto* layout = new QVBoxLayout(this);
    // The layout must not impose its own size limits on the dialog, because UpdateLayout fixes the
    // size itself.
    layout->setSizeConstraint(QLayout::SetNoConstraint);

    HintMemo = new QPlainTextEdit(this);
    HintMemo->setObjectName(QStringLiteral("HintMemo"));
    HintMemo->setReadOnly(true);
    HintMemo->setFrameShape(QFrame::NoFrame);
    HintMemo->setTabChangesFocus(true);
    // Scroll bars can stay off because UpdateLayout makes the memo tall enough for its whole
    // wrapped text.
    HintMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    HintMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette hintPalette = HintMemo->palette();
    hintPalette.setColor(QPalette::Base, QColor(255, 255, 204));
    HintMemo->setPalette(hintPalette);
    layout->addWidget(HintMemo);

    lcgParams = new QWidget(this);
    lcgParams->setObjectName(QStringLiteral("lcgParams"));
    lcgParams->setAccessibleName(QStringLiteral("Укажите параметры отчета:"));
    m_paramsLayout = new QVBoxLayout(lcgParams);
    m_paramsLayout->setContentsMargins(0, 0, 0, 0);
    m_paramsLayout->setAlignment(Qt::AlignTop);
    layout->addWidget(lcgParams);

    lblRefusal = CreateRefusalLine(this);
    layout->addWidget(lblRefusal);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    // OK starts disabled and is enabled only by EventTimerTimer, so a form just shown can't be
    // accepted before the first check.
    btnOK->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    // The values are checked again at the press: the timer's last look may
    // be a third of a second old.
    connect(btnOK, &QPushButton::clicked, this, [this] {
        EventTimerTimer();
        if (btnOK->isEnabled())
            accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    EventTimer = new QTimer(this);
    EventTimer->setInterval(333);
    connect(EventTimer, &QTimer::timeout, this, &TReportParamsForm::EventTimerTimer);

    if (UserSettingsForm) {
        UserSettingsForm->ApplySkin(this);
        UserSettingsForm->ApplyCellHints(this);
    }
    resize(kWidth, 368);
    // UpdateLayout reads the hint, the parameter panel and the refusal line, so it can run only
    // after all three are made.
    UpdateLayout();
}

TReportParamsForm::~TReportParamsForm()
{
    // The timer's handler walks m_editors, so it is stopped before the editors are deleted.
    EventTimer->stop();
    // The editors unregister from the user settings as they go.
    for (IVelmorParamEditor* editor : m_editors)
        delete editor->Control();
    m_editors.clear();
}

std::unique_ptr<TReportParamsForm> TReportParamsForm::CreateWithDM(QWidget* owner, TChildDM& dm)
{
    return std::make_unique<TReportParamsForm>(owner, &dm);
}

void TReportParamsForm::AddParamEditor(const TAssociativeArray& param)
{
    // The record is kept whether or not its type has an editor below, and HasParams counts these
    // records, not the editors.
    m_params.Add()->Assign(&param);
    IVelmorParamEditor* editor = nullptr;
    // A record without a readable PARAM_TYPE counts as type 0, which has no case and so gets no
    // editor.
    switch (KeyInt(param, QStringLiteral("PARAM_TYPE")).value_or(0)) {
    case 13:
    case 6:
    case 7: editor = new TVelmorListParamEditor(lcgParams); break;
    case 8: editor = new TVelmorTextParamEditor(lcgParams); break;
    case 1: editor = new TVelmorIntParamEditor(lcgParams); break;
    case 2: editor = new TVelmorFloatParamEditor(lcgParams); break;
    case 4: editor = new TVelmorDateEditor(lcgParams); break;
    default: break;
    }
    if (editor) {
        editor->SetParam(param);
        m_editors.push_back(editor);
        // m_captions runs parallel to m_editors: EventTimerTimer looks up the caption by the
        // editor's index, so both must grow together.
        m_captions.append(textOf(param, QStringLiteral("PARAM_CAPTION")));
        auto* caption = new QLabel(textOf(param, QStringLiteral("PARAM_CAPTION")) + QStringLiteral(":"), lcgParams);
        caption->setBuddy(editor->Control());
        m_paramsLayout->addWidget(caption);
        m_paramsLayout->addWidget(editor->Control());
    }
    UpdateLayout();
}

bool TReportParamsForm::HasParams()
{
    return m_params.GetCount() > 0;
}

void TReportParamsForm::SetHintText(const QString& text)
{
    HintMemo->setPlainText(text);
    UpdateLayout();
}

void TReportParamsForm::CollectValues(TAssociativeArray& values)
{
    for (IVelmorParamEditor* editor : m_editors) {
        const TAssociativeArray& rec = editor->GetParam();
        const QString name = textOf(rec, QStringLiteral("PARAM_NAME"));
        const qint64 kind = KeyInt(rec, QStringLiteral("PARAM_TYPE")).value_or(0);
        const QVariant val = rec.GetValue(QStringLiteral("VAL"));
        // A list parameter named with the suffix gives two values: for "DEPT_ID", DEPT_ID takes
        // LISTVAL_ID and DEPT takes VAL. The length test keeps a bare "_ID" from producing an
        // empty name.
        if ((kind == 13 || kind == 6) && name.size() > 3 && name.endsWith(QStringLiteral("_ID"))) {
            m_values.SetValue(name, rec.GetValue(QStringLiteral("LISTVAL_ID")));
            m_values.SetValue(name.left(name.size() - 3), val);
        } else if (kind == 4) {
            // The date is read with the same format ReportDateFormat reports, and a text that
            // gives no valid date ends the collection with an exception.
            const QDate date = NullableDateEdit::readDate(VarIsNullOrEmpty(val) ? QString() : val.toString(),
                                                          ReportDateFormat());
            if (!date.isValid())
                throw EReportParamValue(QStringLiteral("«%1» не является правильной датой.").arg(val.toString()));
            m_values.SetValue(name, date);
        } else if (kind == 3) {
            const QDateTime dateTime =
                TEditDateTimeFormEdit::ReadDateTime(VarIsNullOrEmpty(val) ? QString() : val.toString());
            if (!dateTime.isValid())
                throw EReportParamValue(
                    QStringLiteral("«%1» не является правильной датой и временем.").arg(val.toString()));
            m_values.SetValue(name, dateTime);
        } else {
            m_values.SetValue(name, val);
        }
    }
    // The caller's array is touched only here, after every editor has been read, so an exception
    // above leaves it unchanged.
    values.AddFrom(&m_values);
}

void TReportParamsForm::SetCaption(const QString& caption)
{
    setWindowTitle(caption);
}

int TReportParamsForm::ShowModal()
{
    // Centres the dialog on the owner's top-level window: with that centre at (800, 500) and a
    // dialog of 479 by 368, whose own centre is (239, 183), the corner goes to (561, 317).
    if (parentWidget())
        move(parentWidget()->window()->geometry().center() - rect().center());
    return os::execModal(*this) == QDialog::Accepted ? mrOk : mrCancel;
}

// Stops at the first editor without data, so the user is told about one field at a time, in the
// order the fields were added.
void TReportParamsForm::EventTimerTimer()
{
    bool all = true;
    QString why;
    for (std::size_t i = 0; i < m_editors.size(); ++i) {
        IVelmorParamEditor* editor = m_editors[i];
        if (editor->IsDataIntered())
            continue;
        all = false;
        const QString caption = m_captions.value(qsizetype(i));
        // A control without a "text" property yields an empty string here and so gets the "fill
        // in" wording.
        const QString text = editor->Control()->property("text").toString();
        if (qobject_cast<const NullableDateEdit*>(editor->Control()))
            why = NullableDateEdit::noDateMessage(caption, text);
        else if (text.trimmed().isEmpty())
            why = QStringLiteral("Заполните поле \"%1\".").arg(caption);
        else
            why = QStringLiteral("Значение \"%1\" не подходит для поля \"%2\". Исправьте его.")
                      .arg(text.trimmed().left(64), caption);
        break;
    }
    btnOK->setEnabled(all);
    btnOK->setToolTip(why);
    // The height is recomputed only when the call returns true, which spares a new layout on the
    // other ticks.
    if (SetRefusalLine(*lblRefusal, why))
        UpdateLayout();
}

void TReportParamsForm::UpdateLayout()
{
    // The hint shows every line of its text at its width.
    const int memoWidth = std::max(1, width() - kHintMargin);
    const int margin = int(std::ceil(HintMemo->document()->documentMargin()));
    const QFontMetrics metrics(HintMemo->font());
    // Measures the text at the memo's inner width: with a document margin of 4, 435 - 8 - 4 = 423
    // pixels. The huge height leaves room for any number of wrapped lines.
    const QRect wrapped = metrics.boundingRect(QRect(0, 0, std::max(1, memoWidth - 2 * margin - 4), 1'000'000),
                                               Qt::TextWordWrap, HintMemo->toPlainText());
    // An empty hint still keeps the height of one text line.
    HintMemo->setFixedSize(memoWidth, std::max(wrapped.height(), metrics.lineSpacing()) + 2 * margin +
                                          2 * HintMemo->frameWidth());
    // The refusal's words wrap at the content's width and show whole.
    lblRefusal->setMinimumHeight(lblRefusal->text().isEmpty() ? 0 : lblRefusal->heightForWidth(memoWidth));
    // Exactly as tall as the content.
    lcgParams->updateGeometry();
    // The cached size hints are dropped first, so that the total below reflects the heights just
    // set.
    layout()->invalidate();
    layout()->activate();
    setFixedSize(kWidth, layout()->totalSizeHint().height() + 10);
}

void TReportParamsForm::showEvent(QShowEvent* event)
{
    UpdateLayout();
    // The first check comes one interval later, about a third of a second after showing.
    EventTimer->start();
    QDialog::showEvent(event);
    // The first field takes what the user types first.
    if (!event->spontaneous() && !m_editors.empty()) {
        // An editor that takes no focus itself and has no proxy passes it to its first child
        // reachable by Tab. A spontaneous show, such as restoring a minimized window, leaves the
        // focus where it was.
        QWidget* first = m_editors.front()->Control();
        if (first->focusPolicy() == Qt::NoFocus && !first->focusProxy())
            for (QWidget* child : first->findChildren<QWidget*>())
                if (child->focusPolicy() & Qt::TabFocus) {
                    first = child;
                    break;
                }
        first->setFocus(Qt::TabFocusReason);
    }
}

void TReportParamsForm::hideEvent(QHideEvent* event)
{
    // Polling ends with visibility, and showEvent starts it again if the form is shown once more.
    EventTimer->stop();
    QDialog::hideEvent(event);
}

} // namespace velmor
