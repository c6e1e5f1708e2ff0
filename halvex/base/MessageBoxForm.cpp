/*
 * Shows modal message boxes and translates between the numeric icon and button kinds of the
 * callers and the request types of the os prompts. ShowMessageBox packs its arguments into a
 * request for os::prompts(); FrameworkPrompts::message turns such a request back into numbers and
 * runs ExecMessageBox, which builds the form, calls Setup and waits in exec(). The constructor
 * creates every widget, and Setup then chooses what shows and has fitMessage size it. Each choice
 * leaves through press(), which sets the flag closeEvent looks for, so the result is the code of
 * the button pressed.
 */
#include "MessageBoxForm.h"

#include "VelmorResources.h"
#include "platform/os/TitleFit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace velmor {

namespace {

constexpr int kWrapWidth = 275;

// The pixmap type has no value for "no icon", so that case is told through none; the pixmap
// returned with it is only a filler, and the caller has to test none first.
QStyle::StandardPixmap iconOf(int kind, bool& none)
{
    none = false;
    switch (kind) {
    case 0: return QStyle::SP_MessageBoxWarning;
    case 1: return QStyle::SP_MessageBoxQuestion;
    case 2: return QStyle::SP_MessageBoxCritical;
    case 3: return QStyle::SP_MessageBoxInformation;
    default: none = true; return QStyle::SP_MessageBoxInformation;
    }
}

// Custom gives -1, which iconOf answers with no icon.
int iconKindOf(os::MsgType type)
{
    switch (type) {
    case os::MsgType::Warning: return 0;
    case os::MsgType::Confirmation: return 1;
    case os::MsgType::Error: return 2;
    case os::MsgType::Information: return 3;
    case os::MsgType::Custom: break;
    }
    return -1;
}

// Kinds 0 to 3 survive the way through a request and back by iconKindOf; any other, say 7, becomes
// Custom and returns as -1, which shows no icon just the same.
os::MsgType typeOf(int iconKind)
{
    switch (iconKind) {
    case 0: return os::MsgType::Warning;
    case 1: return os::MsgType::Confirmation;
    case 2: return os::MsgType::Error;
    case 3: return os::MsgType::Information;
    default: return os::MsgType::Custom;
    }
}

const os::Buttons kAllFour = os::Button::OK | os::Button::Cancel | os::Button::Yes | os::Button::No;

os::Buttons buttonsOf(int buttonKind)
{
    switch (buttonKind) {
    case 0: return os::Button::OK;
    case 1: return os::Button::OK | os::Button::Cancel;
    case 2: return os::Button::Yes | os::Button::No;
    default: return kAllFour;
    }
}

// Only the exact sets match: a request for Yes alone gives 3, and Setup then shows all four
// buttons.
int buttonKindOf(os::Buttons buttons)
{
    if (buttons == os::Buttons(os::Button::OK))
        return 0;
    if (buttons == (os::Button::OK | os::Button::Cancel))
        return 1;
    if (buttons == (os::Button::Yes | os::Button::No))
        return 2;
    return 3;
}

} // namespace

// Leaves every button hidden and the message empty, so Setup has to run before exec().
TMessageBoxForm::TMessageBoxForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                         | Qt::WindowCloseButtonHint)
    , m_icon(new QLabel(this))
    , m_message(new QLabel(this))
    , m_buttonRow(new QWidget(this))
    , m_detailsButton(new QPushButton(QStringLiteral("Подробности…"), m_buttonRow))
    , m_details(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("MessageBoxForm"));
    setWindowTitle(QStringLiteral("Заголовок"));
    m_icon->setObjectName(QStringLiteral("Image"));
    m_message->setObjectName(QStringLiteral("lblMessage"));
    // Plain text keeps a message with "<b>" in it from being taken for rich text and losing its
    // tags.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // A message taller than the screen scrolls.
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("MessageScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->setWidget(m_message);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_message->setAutoFillBackground(false);

    auto* content = new QHBoxLayout;
    content->addWidget(m_icon);
    content->addWidget(m_scroll, 1);
    auto* row = new QHBoxLayout(m_buttonRow);
    row->setContentsMargins(0, 0, 0, 0);
    m_detailsButton->setObjectName(QStringLiteral("btnDetails"));
    // Without autoDefault a button does not become the default by getting the focus, so Enter
    // stays with the one Setup presets.
    m_detailsButton->setAutoDefault(false);
    m_detailsButton->setCheckable(true);
    m_detailsButton->hide();
    row->addWidget(m_detailsButton);
    row->addStretch(1);
    // The order here is the order on screen; Setup only shows or hides the buttons and does not
    // rearrange them.
    const struct
    {
        int result;
        const char* text;
        const char* name;
    } kButtons[] = {{mrOk, "OK", "btnOK"}, {mrCancel, "Отмена", "btnCancel"}, {mrYes, "Да", "btnYes"},
                    {mrNo, "Нет", "btnNo"}};
    for (const auto& b : kButtons) {
        auto* button = new QPushButton(QString::fromUtf8(b.text), m_buttonRow);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setAutoDefault(false);
        button->hide();
        // The handler needs its own copy, since the table is gone by the time a button is clicked.
        const int result = b.result;
        connect(button, &QPushButton::clicked, this, [this, result] { press(result); });
        row->addWidget(button);
        m_buttons.insert(b.result, button);
    }
    // With the stretch before the buttons this one centres them in the room the details button
    // leaves.
    row->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(content);
    layout->addWidget(m_buttonRow);
    m_details->setObjectName(QStringLiteral("DetailsText"));
    m_details->setReadOnly(true);
    // Eight lines of text at most; longer details scroll inside the field.
    m_details->setFixedHeight(fontMetrics().height() * 8);
    m_details->hide();
    layout->addWidget(m_details);
    // The layout holds the window at its size hint, so it follows the details field as it opens
    // and closes, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(m_detailsButton, &QPushButton::toggled, this, [this](bool shown) {
        m_details->setVisible(shown);
        m_detailsButton->setText(shown ? QStringLiteral("Скрыть подробности") : QStringLiteral("Подробности…"));
        adjustSize();
    });

    // the owner takes the focus back when the box has gone
    connect(this, &QDialog::finished, this, [this] {
        // The call is queued so that it runs after the box has finished closing; the owner may be
        // deleted in between, hence the QPointer tested again inside.
        if (QPointer<QWidget> owner = parentWidget())
            QMetaObject::invokeMethod(
                owner, [owner] { if (owner) owner->window()->activateWindow(); }, Qt::QueuedConnection);
    });
}

TMessageBoxForm::~TMessageBoxForm() = default;

void TMessageBoxForm::Setup(const QString& text, const QString& caption, int iconKind, int buttonKind,
                            const QString& details)
{
    m_details->setPlainText(details.trimmed());
    m_detailsButton->setChecked(false);
    // Details of nothing but white space count as none and get no button.
    m_detailsButton->setVisible(!details.trimmed().isEmpty());
    setWindowTitle(caption);
    // The framework's texts break their lines with "\r" as well as "\r\n"
    // and "\n"; a label would show a lone "\r" as nothing.
    QString lines = text;
    // The pair has to go first: replacing "\r" alone before it would turn "\r\n" into two line
    // breaks.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    m_message->setText(lines);
    bool none = false;
    const QStyle::StandardPixmap pixmap = iconOf(iconKind, none);
    if (none) {
        m_icon->clear();
        m_icon->hide();
    } else {
        m_icon->setPixmap(style()->standardIcon(pixmap, nullptr, this).pixmap(32, 32));
        m_icon->show();
    }

    // m_cancel is the button Escape stands for: OK when it is alone, No beside Yes, otherwise
    // Cancel. With all four shown, preset stays 0 and Setup makes no button the default.
    QList<int> shown;
    int preset = 0;
    switch (buttonKind) {
    case 0: shown = {mrOk}; preset = mrOk; m_cancel = m_buttons[mrOk]; break;
    case 1: shown = {mrOk, mrCancel}; preset = mrOk; m_cancel = m_buttons[mrCancel]; break;
    case 2: shown = {mrYes, mrNo}; preset = mrYes; m_cancel = m_buttons[mrNo]; break;
    default: shown = {mrOk, mrCancel, mrYes, mrNo}; m_cancel = m_buttons[mrCancel]; break;
    }
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it) {
        it.value()->setVisible(shown.contains(it.key()));
        it.value()->setDefault(it.key() == preset);
    }
    if (preset)
        m_buttons[preset]->setFocus();

    // wrap a message wider than 275 pixels; the window grows in height instead
    m_message->setWordWrap(false);
    // Lifts the limits a fixed width from an earlier call would leave, so that the hint measures
    // the text unwrapped. A text 400 pixels wide then wraps at 275; one of 200 keeps its width.
    m_message->setMinimumWidth(0);
    m_message->setMaximumWidth(QWIDGETSIZE_MAX);
    if (m_message->sizeHint().width() > kWrapWidth) {
        m_message->setWordWrap(true);
        m_message->setFixedWidth(kWrapWidth);
    }
    // Twenty pixels stand for a single line, which is centred beside the icon; a line in a font
    // taller than that is aligned to the top like a longer text.
    const bool oneLine = m_message->heightForWidth(m_message->width()) <= 20 && !m_message->wordWrap();
    m_message->setAlignment(Qt::AlignLeft | (oneLine ? Qt::AlignVCenter : Qt::AlignTop));
    // Relies on the constructor adding the icon and message row first; with another item in its
    // place the cast gives null and the alignment is skipped.
    if (auto* content = qobject_cast<QHBoxLayout*>(layout()->itemAt(0)->layout())) {
        content->setAlignment(m_icon, oneLine ? Qt::AlignVCenter : Qt::AlignTop);
        content->setAlignment(m_scroll, oneLine ? Qt::AlignVCenter : Qt::AlignTop);
    }
    ApplySkin(this);
    // Has to follow the steps above, as it reads the wrap flag, whether the icon is hidden and the
    // button row's hint; adjustSize then takes up the sizes it fixes.
    fitMessage();
    adjustSize();
}

// The message shows whole where the screen has room, and scrolls where it
// has not; the box is as wide as its caption needs.
void TMessageBoxForm::fitMessage()
{
    const QScreen* screen = this->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QSize text = m_message->wordWrap()
        ? QSize(m_message->width(), m_message->heightForWidth(m_message->width()))
        : m_message->sizeHint();
    // What a window manager's frame, the margins, the icon and the button
    // row keep of the screen.
    constexpr int kFrame = 60;
    const QMargins margins = layout()->contentsMargins();
    const int restHeight = kFrame + margins.top() + margins.bottom() + layout()->spacing()
        + m_buttonRow->sizeHint().height();
    // isHidden() is asked because the box is not on screen yet, when isVisible() would be false
    // even for an icon that will show.
    const int restWidth = kFrame + margins.left() + margins.right()
        + (m_icon->isHidden() ? 0 : m_icon->sizeHint().width() + layout()->spacing());
    // With 768 pixels of screen and 108 taken by the rest, a text of 900 gets 660 and a bar, while
    // one of 300 keeps its 300. On a very low screen a long text still gets three lines.
    const int height = std::min(text.height(), std::max(fontMetrics().height() * 3, area.height() - restHeight));
    const int bar = text.height() > height ? m_scroll->verticalScrollBar()->sizeHint().width() : 0;
    // The bar's width is added to the text's, so that the bar does not narrow the text and make it
    // wrap anew.
    m_scroll->setFixedSize(std::min(text.width() + bar, area.width() - restWidth), height);
    // The scroll area gives its message the room once shown; the message has
    // it from now on.
    m_message->resize(m_scroll->width() - bar, std::max(text.height(), height));

    const int title = std::min(os::titleBarWidth(this), area.width());
    // The window follows its layout, so a wide button row is what widens the box for its caption:
    // a title of 400 pixels with side margins of 9 asks 382 of the row.
    m_buttonRow->setMinimumWidth(std::max(0, title - margins.left() - margins.right()));
}

// Null both for a result without a button and for a button Setup left out; isHidden() lets it
// answer before the box shows.
QPushButton* TMessageBoxForm::button(int result) const
{
    QPushButton* b = m_buttons.value(result);
    return b && !b->isHidden() ? b : nullptr;
}

void TMessageBoxForm::press(int result)
{
    // Set before done(), because closeEvent turns away any close that comes without it.
    m_pressed = true;
    done(result);
}

void TMessageBoxForm::closeEvent(QCloseEvent* event)
{
    // The title bar's close button therefore does nothing until a choice is made.
    if (!m_pressed) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape arrives here. Clicking the button instead of calling the base method sends it through
// press(), so the caller gets that button's code: a box with OK alone returns mrOk.
void TMessageBoxForm::reject()
{
    if (m_cancel && !m_cancel->isHidden())
        m_cancel->click();
}

// Opens the form directly, without asking os::prompts(), and blocks until a button is pressed.
int ExecMessageBox(QWidget* owner, const QString& text, const QString& caption, int iconKind, int buttonKind,
                   const QString& details)
{
    if (!owner)
        owner = MessageBoxFallbackOwner();
    TMessageBoxForm box(owner);
    box.Setup(text, caption, iconKind, buttonKind, details);
    return box.exec();
}

int ShowMessageBox(QWidget* owner, const QString& text, const QString& caption, int iconKind, int buttonKind,
                   const QString& details)
{
    os::MessageRequest request;
    request.text = text;
    request.details = details;
    request.caption = caption;
    request.type = typeOf(iconKind);
    request.buttons = buttonsOf(buttonKind);
    // Nothing is asked for here: the form presets its button from the button kind.
    request.focus = os::Button::None;
    request.owner = owner ? owner : MessageBoxFallbackOwner();
    return int(os::prompts().message(request));
}

os::ModalResult FrameworkPrompts::message(const os::MessageRequest& request)
{
    // Calls ExecMessageBox and not ShowMessageBox, which would hand the request to os::prompts()
    // again and, with this object installed there, never end.
    return os::ModalResult(ExecMessageBox(request.owner, request.text, request.caption, iconKindOf(request.type),
                                          buttonKindOf(request.buttons), request.details));
}

} // namespace velmor
