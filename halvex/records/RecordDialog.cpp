/*
 * Gives record dialogs their common frame: captioned items in a scrolling page, a refusal line and
 * the OK and Cancel buttons below it. A timer started on showing calls Validate repeatedly; Check
 * marks the captions, and the refusal texts are built from those marks. Rows flow over several
 * lines and FitHeight sizes the window whenever the content changes, both within the limits of the
 * screen. The free functions at the end store an object and its values, either step by step with
 * progress kept for a retry or inside one transaction of the caller, where a failure has to be
 * thrown.
 */
#include "RecordDialog.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/exchange/editors/ListPopupFormUnit.h"
#include "halvex/exchange/editors/NullableDateEdit.h"
#include "halvex/base/MessageBoxForm.h"
#include "halvex/base/VelmorResources.h"
#include "platform/fb/Error.h"
#include "platform/fb/UserText.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/os/Application.h"
#include "platform/os/FirstField.h"
#include "platform/os/TitleFit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace velmor {

namespace {

constexpr int kErrorIcon = 2;
constexpr int kInfoIcon = 3;
constexpr int kOkButton = 0;
// The margin around the content: the client height is the content's plus 10.
constexpr int kMargin = 5;

} // namespace

// ---- TLayoutItem ----

TLayoutItem::TLayoutItem(const QString& name, const QString& caption, QWidget* control,
                         QWidget* parent)
    : QWidget(parent), m_caption(new QLabel(caption, this)), m_control(control)
{
    setObjectName(name);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_caption);
    layout->addWidget(control);
    m_caption->setBuddy(control);
}

TLayoutItem::~TLayoutItem() = default;

void TLayoutItem::SetMandatoryLook(bool on)
{
    // The timer makes Check repeat this call with the same value on every tick, so an unchanged
    // state returns before the palette is touched.
    if (on == m_mandatory)
        return;
    m_mandatory = on;
    QPalette palette = m_caption->palette();
    if (on) {
        // Without MainDM, or with no valid colour set there, the caption turns red.
        QColor color = MainDM ? MainDM->MandatoryLookAndFeel.CaptionColor : QColor();
        if (!color.isValid())
            color = Qt::red;
        palette.setColor(QPalette::WindowText, color);
        m_caption->setPalette(palette);
    } else {
        // An empty palette drops the item's own colour, so the caption follows its parent again
        // instead of a colour remembered from earlier.
        m_caption->setPalette(QPalette());
    }
}

QString TLayoutItem::CaptionText() const
{
    // Makes a caption fit for use inside a sentence: "Дата приказа:" gives "Дата приказа". The
    // second trim removes a space that stood before the colon.
    QString caption = m_caption->text().trimmed();
    while (caption.endsWith(u':'))
        caption.chop(1);
    return caption.trimmed();
}

// ---- TRecordDialog ----

TRecordDialog::TRecordDialog(QWidget* owner, TChildDM& dm, const QString& formName)
    : QDialog(owner), m_dm(dm), m_formName(formName), m_browser(CreateBrowserCalls(dm))
{
    setObjectName(formName);
    setSizeGripEnabled(false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Keeps the layout from imposing its own minimum or maximum size on the window; FitHeight
    // alone decides the size from the content and the screen.
    outer->setSizeConstraint(QLayout::SetNoConstraint);
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("LayoutControl"));
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(kMargin, kMargin, kMargin, 0);
    // The items scroll where the screen is too low for them all; the
    // buttons stay below them in sight.
    auto* items = new QWidget;
    items->setObjectName(QStringLiteral("ItemsPage"));
    m_items = new QVBoxLayout(items);
    m_items->setContentsMargins(0, 0, 0, 0);
    m_itemsArea = os::scrolling(items);
    content->addWidget(m_itemsArea, 1);
    // Both this page and m_content are watched, because their layout requests are the sign that a
    // value or an item now needs other room.
    items->installEventFilter(this);
    lblRefusal = CreateRefusalLine(m_content);
    content->addWidget(lblRefusal);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("ОК"), m_content);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), m_content);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    content->addLayout(buttons);
    outer->addWidget(m_content);
    // Takes up the spare height below the content, so that the content is not stretched.
    outer->addStretch(1);
    m_content->installEventFilter(this);

    ValidationTimer = new QTimer(this);
    ValidationTimer->setObjectName(QStringLiteral("ValidationTimer"));
    ValidationTimer->setInterval(kValidationInterval);
    connect(ValidationTimer, &QTimer::timeout, this, &TRecordDialog::ValidationTimerTimer);
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(btnOK, &QPushButton::clicked, this, &TRecordDialog::OkClicked);

    if (UserSettingsForm) {
        UserSettingsForm->ApplySkin(this);
        UserSettingsForm->ApplyCellHints(this);
    }
}

TRecordDialog::~TRecordDialog()
{
    // The registered controls must still exist here, and children do: Qt deletes them later, in
    // the base class destructor.
    if (UserSettingsForm)
        for (QWidget* control : std::as_const(m_registered))
            UserSettingsForm->UnregisterControl(control);
}

int TRecordDialog::ShowModal()
{
    // Every result but mrOk is folded into mrCancel, so callers deal with two values.
    return os::execModal(*this) == mrOk ? mrOk : mrCancel;
}

TLayoutItem* TRecordDialog::AddItem(const QString& name, const QString& caption, QWidget* control,
                                    QBoxLayout* row)
{
    // The item starts as a child of m_content, but adding it to the layout moves it to the page
    // that layout serves. With no row given it takes a line of its own.
    auto* item = new TLayoutItem(name, caption, control, m_content);
    (row ? static_cast<QBoxLayout*>(row) : m_items)->addWidget(item);
    return item;
}

QHBoxLayout* TRecordDialog::AddRow()
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    m_items->addLayout(row);
    // A row is kept as the list of its lines, one at first. flowRows may append more but never
    // removes the first, so the pointer returned here remains the row's first line.
    m_rows.append({row});
    return row;
}

int TRecordDialog::ItemRoom() const
{
    const QScreen* screen = this->screen();
    if (!screen)
        return QWIDGETSIZE_MAX;
    // Before the window has a native frame its margins are unknown, and 4, 30, 4, 4 stand in for
    // them. On a screen 1920 wide with a scroll bar of 16 that leaves 1920 - 8 - 10 - 16 = 1886.
    const QWindow* handle = windowHandle();
    const QMargins frame =
        handle && !handle->frameMargins().isNull() ? handle->frameMargins() : QMargins(4, 30, 4, 4);
    // Less the scroll bar the items have where the screen is too low.
    return screen->availableGeometry().width() - frame.left() - frame.right() - 2 * kMargin
           - m_itemsArea->verticalScrollBar()->sizeHint().width();
}

// The largest client size the screen allows, frame taken off. Unlike ItemRoom it keeps the margins
// and the scroll bar in, since it limits the whole window: 1920 by 1040 with the assumed frame
// gives 1912 by 1006.
QSize TRecordDialog::ScreenRoom() const
{
    const QScreen* screen = this->screen();
    if (!screen)
        return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    const QWindow* handle = windowHandle();
    const QMargins frame =
        handle && !handle->frameMargins().isNull() ? handle->frameMargins() : QMargins(4, 30, 4, 4);
    return screen->availableGeometry().size().shrunkBy(frame);
}

// Spreads the items of each row over as many lines as the width needs, and joins the lines again
// when there is room. It works out the wanted line of every item first and rebuilds the layouts
// only where that differs from the present state.
void TRecordDialog::flowRows()
{
    const int room = ItemRoom();
    // No item asks for more than the room: a value longer than the screen
    // shows what the screen holds (and whole in its field's tip).
    for (int i = 0; i < m_items->count(); ++i)
        if (QWidget* item = m_items->itemAt(i)->widget(); item && item->maximumWidth() > room)
            item->setMaximumWidth(room);
    for (QList<QHBoxLayout*>& lines : m_rows) {
        struct Piece
        {
            QLayoutItem* item;
            int stretch;
            int line;
        };
        // Collects the items of all the row's lines in reading order, with the line each is on now
        // and its stretch, since both are lost once the layouts are emptied.
        QList<Piece> pieces;
        for (int l = 0; l < lines.size(); ++l)
            for (int i = 0; i < lines[l]->count(); ++i) {
                QLayoutItem* item = lines[l]->itemAt(i);
                if (QWidget* widget = item->widget(); widget && widget->maximumWidth() > room)
                    widget->setMaximumWidth(room);
                pieces.append({item, lines[l]->stretch(i), l});
            }
        // As many items on a line as the room holds beside each other.
        const int spacing = std::max(0, lines.first()->spacing());
        QList<int> wanted;
        int line = 0;
        int used = 0;
        bool any = false;
        for (const Piece& piece : std::as_const(pieces)) {
            // A hidden item takes no width, but still gets the current line, because wanted must
            // have an entry for every piece.
            if (!piece.item->isEmpty()) {
                const int width = piece.item->sizeHint().width();
                if (any && used + spacing + width > room) {
                    ++line;
                    used = 0;
                    any = false;
                }
                used += (any ? spacing : 0) + width;
                any = true;
            }
            wanted.append(line);
        }
        bool same = true;
        for (int i = 0; i < pieces.size(); ++i)
            same = same && pieces[i].line == wanted[i];
        // Rebuilding asks Qt for a new layout, so a row that already stands as wanted is left
        // alone.
        if (same && lines.size() == line + 1)
            continue;
        // takeAt hands the items over without deleting them. The pointers in pieces are all that
        // holds them until addItem gives them to a line again.
        for (QHBoxLayout* l : std::as_const(lines))
            while (l->count() > 0)
                l->takeAt(0);
        while (lines.size() < line + 1) {
            auto* next = new QHBoxLayout;
            next->setContentsMargins(0, 0, 0, 0);
            // Inserted right after the row's last line, so that the row stays together between the
            // items above and below it.
            m_items->insertLayout(m_items->indexOf(lines.last()) + 1, next);
            lines.append(next);
        }
        // All the lines were emptied above, so deleting a spare one takes no item with it. At
        // least one line is left, as line starts at 0.
        while (lines.size() > line + 1) {
            QHBoxLayout* spare = lines.takeLast();
            m_items->removeItem(spare);
            delete spare;
        }
        for (int i = 0; i < pieces.size(); ++i) {
            QHBoxLayout* target = lines[wanted[i]];
            target->addItem(pieces[i].item);
            // Stretch belongs to a position in a layout, not to the item, so it has to be set
            // again at the new place.
            target->setStretch(target->count() - 1, pieces[i].stretch);
        }
    }
}

bool TRecordDialog::Check(TLayoutItem* item, bool passed, const QString& why)
{
    // The mark and the reason change together: a pass clears both, so no reason from an earlier
    // refusal is left behind. The value is returned as it came, which lets Validate test and mark
    // in one condition.
    item->SetMandatoryLook(!passed);
    item->SetRefusal(passed ? QString() : why);
    return passed;
}

// Builds the sentence for one refused item, from the most specific cause to the least: the
// dialog's own reason, then the date cases, then text that cannot be accepted, then an empty
// field. A reason without the quoted caption gets it in front, as in: Поле "Дата": and the reason.
QString TRecordDialog::RefusalOf(const TLayoutItem& item)
{
    const QString caption = item.CaptionText();
    // A reason of the dialog's own names the box unless it does so itself.
    if (!item.Refusal().isEmpty())
        return item.Refusal().contains(u'"' + caption + u'"')
                   ? item.Refusal()
                   : QStringLiteral("Поле \"%1\": %2").arg(caption, item.Refusal());
    QWidget* control = item.Control();
    // The text is read as a Qt property, so different kinds of controls work alike. One that has
    // no such property gives an invalid value and is reported as not filled.
    const QVariant text = control ? control->property("text") : QVariant();
    const QString typed = text.toString().trimmed();
    if (const auto* date = qobject_cast<const NullableDateEdit*>(control)) {
        if (typed.isEmpty())
            return QStringLiteral("Поле \"%1\" не заполнено. Введите дату в виде ДД.ММ.ГГГГ.")
                .arg(caption);
        // Separates a text that is no date at all from a real date that the dialog refused for
        // some other cause.
        if (!NullableDateEdit::readDate(date->text(), date->displayFormat()).isValid())
            return NullableDateEdit::noDateMessage(caption, date->text());
        return QStringLiteral("Дата в поле \"%1\" не подходит. Исправьте её.").arg(caption);
    }
    if (text.isValid() && !typed.isEmpty())
        return QStringLiteral("В поле \"%1\" значение, которое нельзя сохранить. Исправьте его.")
            .arg(caption);
    return QStringLiteral("Поле \"%1\" не заполнено. Заполните его.").arg(caption);
}

// Speaks only of marked fields that already hold text, so the line above the buttons does not
// complain about boxes the user has not come to yet. Empty when there is none.
QString TRecordDialog::TypedRefusalText() const
{
    for (const TLayoutItem* item : findChildren<TLayoutItem*>()) {
        if (!item->HasMandatoryLook() || !item->isVisibleTo(this))
            continue;
        const QWidget* control = item->Control();
        if (control && !control->property("text").toString().trimmed().isEmpty())
            return RefusalOf(*item);
    }
    return {};
}

QString TRecordDialog::RefusalText() const
{
    const QList<TLayoutItem*> items = findChildren<TLayoutItem*>();
    // isVisibleTo asks whether the item would show if the dialog did, so hidden items are passed
    // over even before the dialog itself is on screen.
    for (const TLayoutItem* item : items)
        if (item->HasMandatoryLook() && item->isVisibleTo(this))
            return RefusalOf(*item);
    return {};
}

void TRecordDialog::OkClicked()
{
    // Keeps validation from entering itself, should an event be handled while Validate is still
    // running; the timer handler tests the same flag.
    if (m_validating)
        return;
    m_validating = true;
    bool valid = false;
    try {
        valid = Validate();
    } catch (...) {
        // Released before the box opens, so that the flag does not stay set while the user reads
        // it.
        m_validating = false;
        ShowDialogError(this, std::current_exception());
        return;
    }
    m_validating = false;
    if (valid) {
        emit OkConfirmed();
        return;
    }
    QString text = RefusalText();
    // Validate can refuse without leaving a mark on a visible item; the user still gets a message
    // then.
    if (text.isEmpty())
        text = QStringLiteral(
            "Не все поля заполнены верно. Проверьте поля, названия которых выделены.");
    // The same test as in RefusalText, so the focus goes to the field the message spoke of. It is
    // looked up before the box because the timer may change the marks while the box is open.
    TLayoutItem* marked = nullptr;
    for (TLayoutItem* item : findChildren<TLayoutItem*>())
        if (item->HasMandatoryLook() && item->isVisibleTo(this)) {
            marked = item;
            break;
        }
    ShowMessageBox(this, text, QStringLiteral("Ошибка"), kErrorIcon, kOkButton);
    if (marked && marked->Control() && marked->Control()->isEnabled()) {
        marked->Control()->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(marked->Control()))
            edit->selectAll();
    }
}

void TRecordDialog::SetParamKeys(TAssociativeArray& record, int paramId, int paramType, const QVariant& listId)
{
    record.SetValue(QStringLiteral("PARAM_ID"), paramId);
    record.SetValue(QStringLiteral("PARAM_TYPE"), paramType);
    // An invalid variant leaves LIST_ID out of the record altogether, while a 0 is a valid one and
    // is stored.
    if (listId.isValid())
        record.SetValue(QStringLiteral("LIST_ID"), listId);
}

void TRecordDialog::ValidationTimerTimer()
{
    if (m_validating)
        return;
    m_validating = true;
    try {
        Validate();
    } catch (...) {
        // The flag has to be released before the exception goes on, or no later tick and no press
        // of OK would validate again.
        m_validating = false;
        throw;
    }
    m_validating = false;
    // The line may have appeared, changed or gone, which alters the height needed; a hidden dialog
    // is fitted when it is shown.
    if (SetRefusalLine(*lblRefusal, TypedRefusalText()) && isVisible())
        FitHeight();
}

// Order matters here: the rows flow first, then the page and the content recompute their layouts,
// and only then are the size hints read.
void TRecordDialog::FitHeight()
{
    flowRows();
    // The items ask no more width than the screen has (a row too wide for
    // it has just gone on over more lines): what the window may not be
    // narrower than follows them.
    QWidget* page = m_itemsArea->widget();
    // Activating the layout makes it work out its sizes now, so the hint below reflects the rows
    // as they have just flowed.
    page->layout()->activate();
    // The scroll bar's width is always reserved, so the items are not cut when the bar appears.
    // ItemRoom has already taken it off the screen's width, so the sum still fits.
    m_itemsArea->setMinimumWidth(std::min(page->minimumSizeHint().width(), ItemRoom())
                                 + m_itemsArea->verticalScrollBar()->sizeHint().width());
    m_content->layout()->activate();
    const QSize hint = m_content->sizeHint();
    // Never narrower than the content asks: a dialog nobody sized opens
    // 100 pixels wide, its captions and boxes cut. Nor wider than its
    // screen, whatever a value filled in before it is shown asks.
    // Nor higher: the items scroll above the buttons.
    const QSize most = ScreenRoom();
    // With a window 100 wide, a hint of 420 by 300 and room for 1912 by 1006, the result is 420 by
    // 310. A hint 1200 high is held at 1006. The width never shrinks below the present one unless
    // the screen demands it.
    resize(std::min(std::max(width(), hint.width()), most.width()), std::min(hint.height() + 10, most.height()));
    // Nor narrower than its caption beside the title bar's buttons.
    os::fitToTitle(this);
}

void TRecordDialog::SetItemVisible(TLayoutItem* item, bool visible)
{
    item->setVisible(visible);
    // The height follows the items in sight, so it is refitted at once and a hidden item leaves no
    // gap.
    FitHeight();
}

TGeometryKeys TRecordDialog::GeometryKeys() const
{
    TGeometryKeys keys;
    // The size is not kept between showings: it follows from the content, and a stored one would
    // work against FitHeight.
    keys.size = TGeometryKeys::Size::None;
    return keys;
}

void TRecordDialog::RestorePosition()
{
    RestoreWindowGeometry(*this, m_formName, GeometryKeys());
}

void TRecordDialog::SavePosition()
{
    SaveWindowGeometry(*this, m_formName, GeometryKeys());
}

// On an exception the error is shown and the dialog stays open with its values, so the user can
// try again. done stands outside the try, so it is reached only after the work went through.
void TRecordDialog::RunOk(const std::function<void()>& work)
{
    try {
        work();
    } catch (...) {
        ShowDialogError(this, std::current_exception());
        return;
    }
    done(mrOk);
}

// Runs one statement in a transaction of its own, with values bound by name. An exception from
// setParam or execute skips the commit and goes to the caller, which RunOk shows to the user.
void TRecordDialog::ExecuteStatement(const QString& sql,
                                     const QList<std::pair<QString, QVariant>>& params)
{
    fb::Transaction tr(m_dm.Connector().dbBase);
    fb::TransactionGuard guard(tr);
    fb::Query q(tr, sql);
    for (const auto& [name, value] : params)
        q.setParam(name, fb::Value::fromVariant(value));
    q.execute();
    q.close();
    guard.commit();
}

TListPopupForm* TRecordDialog::ListPopup()
{
    // Made at the first request and then shared by the list fields of this dialog, which owns it
    // as its parent.
    if (!m_listPopup) {
        m_listPopup = new TListPopupForm(this);
        m_listPopup->hide();
    }
    return m_listPopup;
}

void TRecordDialog::RegisterControl(QWidget* control)
{
    // Without a settings form nothing is remembered either, so the destructor has only real
    // registrations to undo.
    if (!UserSettingsForm)
        return;
    UserSettingsForm->RegisterControl(control);
    m_registered.append(control);
}

// Sized to its content before Qt centres it on its owner: grown after, it
// would stand off the centre by half its growth.
void TRecordDialog::setVisible(bool visible)
{
    // Only the step from hidden to shown fits the size; showing a dialog already in sight leaves
    // it as it is.
    if (visible && !isVisible())
        FitHeight();
    QDialog::setVisible(visible);
}

void TRecordDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window returns.
    // They must not move the focus away from where the user was typing.
    if (event->spontaneous())
        return;
    // Fitted a second time because the native window exists by now and its real frame margins may
    // replace the assumed ones.
    FitHeight();
    ValidationTimer->start();
    // What the user types first goes into the first field.
    os::focusFirstField(*this);
}

bool TRecordDialog::eventFilter(QObject* watched, QEvent* event)
{
    // A value chosen that asks more width gets it, as far as the screen
    // lets the dialog grow.
    // The items' page asks its scroll area again.
    if (watched == m_itemsArea->widget() && event->type() == QEvent::LayoutRequest)
        m_itemsArea->updateGeometry();
    // Only growth is handled, and the wanted size is cut to the screen before comparing. Content
    // 1200 high on a screen with room for 1006 thus asks for 1006, which is not more than a window
    // of 1006, and no endless refitting starts.
    if (watched == m_content && event->type() == QEvent::LayoutRequest && isVisible()
        && (std::min(m_content->sizeHint().height() + 10, ScreenRoom().height()) > height()
            || std::min(m_content->sizeHint().width(), ScreenRoom().width()) > width()))
        FitHeight();
    return QDialog::eventFilter(watched, event);
}

// The position is saved while the window is still in sight, and the timer stops before any box
// opens, so Validate does not run behind it.
void TRecordDialog::done(int result)
{
    if (isVisible())
        SavePosition();
    ValidationTimer->stop();
    if (result != mrOk) {
        // Leaving without mrOk may still have stored something. The user is told so, and the
        // browser is refreshed to show what is there.
        if (const QString kept = PartlySavedText(); !kept.isEmpty()) {
            ShowMessageBox(this, kept, GetResourceText(QStringLiteral("RES#INFOCAPTION")), kInfoIcon, kOkButton);
            m_browser->RefreshBranch(VarNull());
        }
    }
    QDialog::done(result);
}

NullableDateEdit* CreateDialogDateEdit(const QString& name, QWidget* parent)
{
    auto* edit = new NullableDateEdit(parent);
    edit->setObjectName(name);
    edit->setMinimumDate(QDate(1900, 1, 1));
    return edit;
}

QDate DialogDate(const NullableDateEdit& edit)
{
    return edit.strictDate();
}

QString LaterThanLastMovementText(const QString& what, const QDate& date, const QDate& last)
{
    // The three values go in by a single arg call, which fills both places of %3 and does not take
    // a percent sign inside an inserted text for a marker.
    return QStringLiteral(
               "В поле \"Дата %1\" дата %2 не позже последнего движения учащегося (%3). Введите "
               "дату после %3.")
        .arg(what, date.toString(QStringLiteral("dd.MM.yyyy")),
             last.toString(QStringLiteral("dd.MM.yyyy")));
}

// Rethrows the stored exception to find its kind. The user's text and the engine's details are
// kept apart: the first is the message, the second goes along as extra details.
void ShowDialogError(QWidget* owner, std::exception_ptr error, const QString& notDone)
{
    QString text;
    QString details;
    try {
        std::rethrow_exception(error);
    } catch (const os::EAbort&) {
        return;
    } catch (const std::exception& e) {
        text = fb::userText(e, {notDone, {}});
        details = fb::engineText(e);
    } catch (...) {
        text = QStringLiteral("Неизвестная ошибка");
    }
    ShowMessageBox(owner, text, GetResourceText(QStringLiteral("RES#ERRORCAPTION")), kErrorIcon,
                   kOkButton, details);
}

void SetPersonNameMask(QLineEdit& edit)
{
    // A capital first, then small letters, then up to three more parts after a space, apostrophe
    // or hyphen, and one closing space at most. "Анна-Мария" passes, "анна" does not; later parts
    // may begin with a small letter.
    static const QRegularExpression mask(
        QStringLiteral("[А-ЯЁ][а-яё]*(?:[ '’-][А-ЯЁа-яё][а-яё]*){0,3} ?"));
    edit.setInputMask({});
    // setValidator does not delete the validator it replaces, so the old one is removed here and
    // the new one belongs to the edit.
    delete edit.validator();
    edit.setValidator(new QRegularExpressionValidator(mask, &edit));
    QObject::connect(&edit, &QLineEdit::inputRejected, &edit, [&edit] {
        QToolTip::showText(edit.mapToGlobal(QPoint(0, edit.height())), RefusedNameCharText(), &edit);
    });
}

QString RefusedNameCharText()
{
    return QStringLiteral("Символ не принят: допустимы русские буквы, первая заглавная, "
                          "а между частями пробел, дефис или апостроф.");
}

QString PartlySavedPersonText(const QString& kind, std::initializer_list<const QLineEdit*> nameBoxes)
{
    QStringList parts;
    for (const QLineEdit* box : nameBoxes)
        parts << box->text();
    // An empty box leaves a double space in the joined name, and simplified removes it: "Иванова",
    // "" and "Анна" give "Иванова Анна".
    return QStringLiteral("%1 «%2» создан, но сохранён не полностью. Теперь он показан в дереве: "
                          "дополните недостающие данные в окне объекта, а не повторным приёмом.")
        .arg(kind, parts.join(QLatin1Char(' ')).simplified());
}

namespace {

// Hands each record that holds a value to `store`, with the object's id set;
// an empty value is not stored.
template <typename Store>
void ForEachFilledRecord(TAssociativeArrayList& records, const QVariant& objId, Store store)
{
    for (int i = 0; i < records.GetCount(); ++i) {
        TAssociativeArray& record = *records.GetItem(i);
        // Null, an empty text and a text of blanks all count as no value. Such a record is passed
        // over before OBJ_ID is set, so it stays as it was.
        const QVariant val = record.GetValue(QStringLiteral("VAL"));
        if (VarIsNull(val) || val.toString().trimmed().isEmpty())
            continue;
        record.SetValue(QStringLiteral("OBJ_ID"), objId);
        store(record);
    }
}

} // namespace

// A failure does not stop the loop: the remaining records are still tried, and false means that at
// least one was not stored. A list with nothing filled gives true.
bool StoreParamRecords(TChildDM& dm, const QVariant& objId, TAssociativeArrayList& records)
{
    bool all = true;
    ForEachFilledRecord(records, objId, [&](TAssociativeArray& record) {
        if (!dm.SaveParamValue(record))
            all = false;
    });
    return all;
}

// The progress is kept in the object, so a call can be repeated after a failure. If the first call
// creates the object but a value fails, Id is set and Done stays false; the second call skips the
// creation and stores the filled values again. Once Done is true the call does nothing, so no
// second object appears.
bool CreateObjectWithValues(TChildDM& dm, TCreatedObject& object, const QVariant& parentId, qint64 typeId,
                            TAssociativeArrayList& records, const QDateTime& dateIns)
{
    if (object.Done)
        return true;
    if (VarIsNullOrEmpty(object.Id)) {
        // The object alone: its values go through the storing below, whose
        // failures count.
        TAssociativeArrayList none;
        TAssociativeArray* record = nullptr;
        QVariant id = VarNull();
        // A call that reports success but gives no id counts as a failure, since the values would
        // have no object to belong to.
        if (!dm.SaveNewObject(record, id, parentId, typeId, none, dateIns) || VarIsNullOrEmpty(id))
            return false;
        object.Id = id;
    }
    object.Done = StoreParamRecords(dm, object.Id, records);
    return object.Done;
}

// The work has to throw in order to refuse: any normal return leads to the commits. An exception
// skips the commits still ahead, is shown to the user and becomes false.
bool SaveInOneTransaction(QWidget* owner, TChildDM& dm, const std::function<void(fb::Transaction&)>& work)
{
    try {
        fb::Transaction tr(dm.Connector().dbBase);
        fb::TransactionGuard guard(tr);
        // The pictures' bytes are committed only when every call went
        // through: a failed save leaves none behind, and its records keep
        // the bytes for the retry.
        TChildDM::TBlobBatch blobs(dm);
        work(tr);
        blobs.Commit();
        guard.commit();
        return true;
    } catch (...) {
        ShowDialogError(owner, std::current_exception(), QStringLiteral("Данные не сохранены"));
        return false;
    }
}

// Works inside the caller's transaction and commits nothing itself. A failure to create the object
// is thrown instead of returned, so that it reaches SaveInOneTransaction before the commits.
QVariant CreateObjectWithValues(TChildDM& dm, fb::Transaction& tr, const QVariant& parentId, qint64 typeId,
                                TAssociativeArrayList& records, const QDateTime& dateIns)
{
    TAssociativeArray parent, type, row;
    parent.SetValue(QStringLiteral("OBJ_ID"), parentId);
    type.SetValue(QStringLiteral("TYPE_ID"), typeId);
    // An invalid date leaves DATE_INS out of the record instead of passing an empty value on.
    if (dateIns.isValid())
        type.SetValue(QStringLiteral("DATE_INS"), dateIns);
    if (!dm.AddObject(tr, &parent, type, row) || VarIsNullOrEmpty(row.GetValue(QStringLiteral("OBJ_ID"))))
        throw os::Exception(GetResourceText(QStringLiteral("RES#SAVEOBJERROR")));
    const QVariant id = row.GetValue(QStringLiteral("OBJ_ID"));
    StoreParamRecords(dm, tr, id, records);
    return id;
}

// The form for a transaction that is already open: the values are written through it and become
// permanent only when its owner commits.
void StoreParamRecords(TChildDM& dm, fb::Transaction& tr, const QVariant& objId, TAssociativeArrayList& records)
{
    ForEachFilledRecord(records, objId, [&](TAssociativeArray& record) { dm.SaveParamValue(tr, record); });
}

} // namespace velmor
