#include "ObjectParamEditorFormUnit.h"

#include "ParamEditorSteps.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/base/VelmorResources.h"
#include "platform/os/Application.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace velmor {

namespace {

const QString kVal = QStringLiteral("VAL");
const QString kHintCaption = QStringLiteral("HINT_CAPTION");

// The hint box's background (the system's colour 13434879).
const QColor kHintColor(0xFF, 0xFF, 0xCC);

TGeometryKeys widthKeys()
{
    TGeometryKeys keys;
    keys.position = false;
    keys.size = TGeometryKeys::Size::Width;
    return keys;
}

} // namespace

TObjectParamEditorForm::TObjectParamEditorForm(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("TObjectParamEditorForm"));
    setWindowTitle(QStringLiteral("Введите значение"));
    setMinimumWidth(200);
    resize(kDefaultWidth, 120);
    setSizeGripEnabled(false);

    MainLayoutControl = new QVBoxLayout(this);
    MainLayoutControl->setObjectName(QStringLiteral("MainLayoutControl"));

    HintGroup = new QWidget(this);
    HintGroup->setObjectName(QStringLiteral("HintGroup"));
    auto* hintLayout = new QVBoxLayout(HintGroup);
    hintLayout->setContentsMargins(0, 0, 0, 0);
    HintMemo = new QPlainTextEdit(HintGroup);
    HintMemo->setObjectName(QStringLiteral("HintMemo"));
    HintMemo->setReadOnly(true);
    HintMemo->setFrameShape(QFrame::NoFrame);
    HintMemo->setFocusPolicy(Qt::NoFocus);
    HintMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette hintPalette = HintMemo->palette();
    hintPalette.setColor(QPalette::Base, kHintColor);
    HintMemo->setPalette(hintPalette);
    hintLayout->addWidget(HintMemo);
    HintGroup->hide();
    MainLayoutControl->addWidget(HintGroup);

    ControlsGroup = new QWidget(this);
    ControlsGroup->setObjectName(QStringLiteral("ControlsGroup"));
    ControlsLayout = new QVBoxLayout(ControlsGroup);
    ControlsLayout->setContentsMargins(0, 0, 0, 0);
    lblCaption = new QLabel(ControlsGroup);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    lblCaption->setWordWrap(true);
    ControlsLayout->addWidget(lblCaption);
    MainLayoutControl->addWidget(ControlsGroup);
    MainLayoutControl->addStretch(1);

    ButtonsGroup = new QWidget(this);
    ButtonsGroup->setObjectName(QStringLiteral("ButtonsGroup"));
    auto* buttons = new QHBoxLayout(ButtonsGroup);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("ОК"), ButtonsGroup);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), ButtonsGroup);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    MainLayoutControl->addWidget(ButtonsGroup);

    EventTimer = new QTimer(this);
    EventTimer->setObjectName(QStringLiteral("EventTimer"));
    EventTimer->setInterval(100);

    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(EventTimer, &QTimer::timeout, this, &TObjectParamEditorForm::EventTimerTimer);

    if (UserSettingsForm) {
        UserSettingsForm->ApplySkin(this);
        UserSettingsForm->ApplyCellHints(this);
    }
    RegisterControl(HintMemo);
    RegisterControl(lblCaption);
    LoadPosition();
}

TObjectParamEditorForm::~TObjectParamEditorForm()
{
    if (UserSettingsForm)
        for (QWidget* control : std::as_const(m_registered))
            UserSettingsForm->UnregisterControl(control);
}

void TObjectParamEditorForm::RegisterControl(QWidget* control)
{
    if (!UserSettingsForm)
        return;
    UserSettingsForm->RegisterControl(control);
    m_registered.append(control);
}

QString TObjectParamEditorForm::PositionSection()
{
    return QStringLiteral("Params Editor");
}

void TObjectParamEditorForm::SetParameter(TAssociativeArray* record)
{
    m_param = record;
    if (!record) {
        EventTimer->stop();
        return;
    }
    btnOk->setText(GetResourceText(QStringLiteral("RES#12")));
    btnCancel->setText(GetResourceText(QStringLiteral("RES#13")));
    LoadValue();
    btnOk->setEnabled(IsValueValid());
    // LoadValue may have written the hint itself.
    const QString hint = record->HasKey(kHintCaption) && !VarIsNullOrEmpty(record->GetValue(kHintCaption))
        ? record->GetValue(kHintCaption).toString()
        : QString();
    HintMemo->setPlainText(hint);
    HintGroup->setVisible(!hint.isEmpty());
    Relayout();
    EventTimer->start();
}

void TObjectParamEditorForm::SetCaptionText(const QString& text)
{
    lblCaption->setText(text);
}

QString TObjectParamEditorForm::GetCaptionText() const
{
    return lblCaption->text();
}

int TObjectParamEditorForm::ShowModal()
{
    return os::execModal(*this) == mrOk ? mrOk : mrCancel;
}

void TObjectParamEditorForm::Relayout()
{
    if (!HintGroup->isHidden()) {
        // The memo shows all its wrapped lines.
        const QFontMetrics fm(HintMemo->font());
        const int textWidth = std::max(1, width() - 2 * MainLayoutControl->contentsMargins().left() - 8);
        const QRect wrapped = fm.boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWordWrap,
                                              HintMemo->toPlainText());
        HintMemo->setFixedHeight(wrapped.height() + 2 * int(HintMemo->document()->documentMargin()) + 2);
    }
    const int height = MainLayoutControl->hasHeightForWidth() ? MainLayoutControl->totalHeightForWidth(width())
                                                                : MainLayoutControl->totalSizeHint().height();
    resize(width(), std::max(height, MainLayoutControl->totalMinimumSize().height()));
}

void TObjectParamEditorForm::LoadPosition()
{
    const QString name = GetEditorName();
    if (!name.isEmpty()) {
        const int before = width();
        RestoreWindowGeometry(*this, PositionSection() + name, widthKeys());
        if (width() != before)
            Relayout();
    }
    RestoreWindowGeometry(*this, PositionSection(), TGeometryKeys::PositionOnly());
}

void TObjectParamEditorForm::SavePosition()
{
    SaveWindowGeometry(*this, PositionSection(), TGeometryKeys::PositionOnly());
    const QString name = GetEditorName();
    if (!name.isEmpty())
        SaveWindowGeometry(*this, PositionSection() + name, widthKeys());
}

void TObjectParamEditorForm::FormShow()
{
    LoadPosition();
    Relayout();
}

void TObjectParamEditorForm::FormClose()
{
    SavePosition();
}

void TObjectParamEditorForm::EventTimerTimer()
{
    if (m_param)
        btnOk->setEnabled(ParamEditorOkEnabled(*m_param, IsValueValid()));
}

void TObjectParamEditorForm::btnOkClick()
{
    if (!m_param)
        return;
    const QVariant oldValue = m_param->GetValue(kVal);
    TAssociativeArray before;
    before.Assign(m_param);
    bool accepted = false;
    try {
        accepted = StoreValue();
        // A character the database cannot hold is refused now, while the
        // user can still change it, not when the caller stores the value.
        if (accepted)
            CheckStorableTexts(before, *m_param);
    } catch (...) {
        // The dialog stays open; the error is the application's to show.
        // The record keeps what it held: a refused text written into it
        // would show in the caller's grid after Cancel, come back at the
        // next opening and pass the check there as an unchanged value.
        m_param->Assign(&before);
        os::showException(std::current_exception());
        return;
    }
    if (!accepted) {
        m_param->Assign(&before);
        return;
    }
    FinishEditedValue(*m_param, oldValue);
    if (m_commit) {
        TParamCommit outcome = TParamCommit::Failed;
        try {
            outcome = m_commit();
        } catch (...) {
            m_param->Assign(&before);
            done(mrCancel);
            throw;
        }
        if (outcome == TParamCommit::Failed) {
            // Nothing stored: the user's input stays for another OK, the
            // record keeps what is stored.
            m_param->Assign(&before);
            return;
        }
        if (outcome == TParamCommit::Dropped) {
            done(mrCancel);
            return;
        }
    }
    done(mrOk);
}

void TObjectParamEditorForm::done(int result)
{
    if (isVisible())
        FormClose();
    EventTimer->stop();
    QDialog::done(result);
}

void TObjectParamEditorForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // OK follows a value as it is typed, not a tick later: Enter typed
    // right after the value takes it.
    for (QLineEdit* field : findChildren<QLineEdit*>())
        connect(field, &QLineEdit::textChanged, this, &TObjectParamEditorForm::EventTimerTimer, Qt::UniqueConnection);
    FormShow();
    // A width kept from an earlier run or set as the default never cuts the
    // fields; the height follows the width again.
    const int before = width();
    FitWindowToContent(*this);
    if (width() != before)
        Relayout();
    FocusValue();
}

void TObjectParamEditorForm::FocusValue()
{
    // Left to Qt, the keys would go to the first button the form made, and
    // the user's Return would close the editor on the old value.
    if (const QWidget* focused = focusWidget())
        for (const QWidget* control : std::as_const(m_registered))
            if (control == focused || control->isAncestorOf(focused))
                return;
    for (QWidget* control : std::as_const(m_registered))
        if ((control->focusPolicy() & Qt::TabFocus) && control->isEnabled() && control->isVisibleTo(this)) {
            // As a Tab would: a line's text is selected, so typing replaces it.
            control->setFocus(Qt::TabFocusReason);
            return;
        }
}

} // namespace velmor
