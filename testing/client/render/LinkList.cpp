/*
 * Shows a column of text links and turns a click or Enter on one into a callback with its index.
 * TFocusingLabel paints one line of text, fits its size to it and passes mouse, key and focus
 * events to callbacks. TLinkList owns the labels as child widgets, stacks them in LayoutLinks and
 * sends both kinds of activation through DoLink. TZunsLinkList fills the list from the database
 * and keeps m_zuns in the order of the links, so an index leads back to a ZID.
 */
#include "LinkList.h"

#include "platform/fb/Database.h"
#include "platform/fb/Transaction.h"
#include "platform/os/Exceptions.h"

#include <QFocusEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

TFocusingLabel::TFocusingLabel(QWidget* Parent) : QWidget(Parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    AdjustSize();
}

TFocusingLabel::~TFocusingLabel() = default;

void TFocusingLabel::SetCaption(const QString& Value)
{
    if (m_caption == Value)
        return;
    m_caption = Value;
    AdjustSize();
    update();
}

// Switching it off keeps the present size, because AdjustSize then returns at once.
void TFocusingLabel::SetAutoSize(bool Value)
{
    m_autoSize = Value;
    AdjustSize();
}

void TFocusingLabel::SetMargin(int Value)
{
    m_margin = Value;
    AdjustSize();
    update();
}

// Needs only a repaint: this margin moves the focus frame inside the label and has no part in its
// size.
void TFocusingLabel::SetFocusMargin(int Value)
{
    m_focusMargin = Value;
    update();
}

void TFocusingLabel::SetBgColor(const QColor& Value)
{
    m_bgColor = Value;
    update();
}

void TFocusingLabel::SetTransparent(bool Value)
{
    m_transparent = Value;
    // Tells Qt not to fill the background. paintEvent skips its own fill in the same case, so what
    // lies behind the label shows through.
    setAttribute(Qt::WA_NoSystemBackground, Value);
    update();
}

void TFocusingLabel::SetAlignment(Qt::Alignment Value)
{
    m_alignment = Value;
    update();
}

void TFocusingLabel::SetFont(const QFont& Value)
{
    setFont(Value);
    AdjustSize();
}

void TFocusingLabel::AdjustSize()
{
    if (!m_autoSize)
        return;
    const QFontMetrics fm(font());
    const QRect text = fm.boundingRect(QRect(), Qt::TextSingleLine | int(m_alignment), m_caption);
    // Taking at least the font's line height keeps an empty caption from collapsing. A text 80
    // wide and 20 high with a margin of 2 gives 84 by 24.
    const QSize wanted(fm.horizontalAdvance(m_caption) + 2 * m_margin, qMax(text.height(), fm.height()) + 2 * m_margin);
    // paintEvent calls this method too, so a size that already fits must not set off another
    // resize.
    if (size() != wanted)
        resize(wanted);
}

void TFocusingLabel::paintEvent(QPaintEvent*)
{
    AdjustSize();
    QPainter painter(this);
    if (!m_transparent)
        painter.fillRect(rect(), m_bgColor);
    const QRect textRect = rect().adjusted(m_margin, m_margin, -m_margin, -m_margin);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(textRect, Qt::TextSingleLine | int(m_alignment) | Qt::AlignVCenter, m_caption);
    if (hasFocus()) {
        // The frame lies m_focusMargin pixels outside the text area: with a margin of 4 and a
        // focus margin of 1 it is inset by 3.
        const int inset = m_margin - m_focusMargin;
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect().adjusted(inset, inset, -inset, -inset);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void TFocusingLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        if (m_autoFocusOnClick && focusPolicy() != Qt::NoFocus && isEnabled())
            setFocus(Qt::MouseFocusReason);
    }
    QWidget::mousePressEvent(event);
}

void TFocusingLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // A click needs the left button pressed and released on the label. Dragging off before the
    // release cancels it.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click && OnClick)
        OnClick(this);
}

// Both callbacks may get the same event. Once either is set the base class is left out, so the
// event counts as handled unless a callback ignores it.
void TFocusingLabel::keyPressEvent(QKeyEvent* event)
{
    if (OnKeyDown)
        OnKeyDown(this, event);
    // Keys that produce no text, such as the arrows, reach OnKeyDown only.
    if (OnKeyPress && !event->text().isEmpty())
        OnKeyPress(this, event);
    if (!OnKeyDown && !OnKeyPress)
        QWidget::keyPressEvent(event);
}

void TFocusingLabel::keyReleaseEvent(QKeyEvent* event)
{
    if (OnKeyUp)
        OnKeyUp(this, event);
    else
        QWidget::keyReleaseEvent(event);
}

void TFocusingLabel::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The focus frame is drawn only while the label has focus, so gaining or losing it needs a
    // repaint.
    update();
    if (OnEnter)
        OnEnter(this);
}

void TFocusingLabel::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
    if (OnExit)
        OnExit(this);
}

void TFocusingLabel::changeEvent(QEvent* event)
{
    // Catches font changes that do not come through SetFont, such as one inherited from the
    // parent.
    if (event->type() == QEvent::FontChange)
        AdjustSize();
    QWidget::changeEvent(event);
}

TLinkList::TLinkList(QWidget* Parent) : QWidget(Parent)
{
    QFont font(QStringLiteral("Times New Roman"));
    font.setPointSize(14);
    font.setUnderline(true);
    // Font and palette are set before the first AddLink, which copies both into the new label.
    setFont(font);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::blue);
    setPalette(pal);
    setAutoFillBackground(true);
    resize(100, 50);
    AddLink(QStringLiteral("LinkList"));
}

TLinkList::~TLinkList() = default;

QStringList TLinkList::Links() const
{
    QStringList texts;
    for (const TFocusingLabel* link : m_links)
        texts << link->Caption();
    return texts;
}

void TLinkList::SetLinks(const QStringList& Texts)
{
    // m_bulk is a counter because ClearLinks raises it again inside. Layout requests return early
    // until it is back at 0, so the whole exchange costs one layout.
    ++m_bulk;
    ClearLinks();
    for (const QString& text : Texts)
        AddLink(text);
    --m_bulk;
    LayoutLinks();
}

void TLinkList::SetVerticalLinkDistance(int Value)
{
    m_verticalLinkDistance = Value;
    LayoutLinks();
}

void TLinkList::SetAutoSize(bool Value)
{
    m_autoSize = Value;
    LayoutLinks();
}

void TLinkList::SetFont(const QFont& Value)
{
    setFont(Value);
    // Each label was given a font of its own in AddLink, so the new one is handed to them one by
    // one.
    for (TFocusingLabel* link : m_links)
        link->SetFont(Value);
    LayoutLinks();
}

void TLinkList::DoLink(QObject* Sender, int Index)
{
    if (OnLink)
        OnLink(Sender, Index);
}

void TLinkList::AddLink(const QString& Text)
{
    auto* link = new TFocusingLabel(this);
    link->SetFont(font());
    link->SetBgColor(palette().color(QPalette::Window));
    link->setPalette(palette());
    link->SetCaption(Text);
    link->setCursor(Qt::PointingHandCursor);
    // The index is looked up at the moment of the click, so it stays right after deletions: with
    // the first of three links gone, the last one reports 1.
    link->OnClick = [this](TFocusingLabel* l) { DoLink(l, static_cast<int>(m_links.indexOf(l))); };
    // Enter works like a click. Other keys are ignored explicitly so that Qt offers them to the
    // parent widget.
    link->OnKeyDown = [this](TFocusingLabel* l, QKeyEvent* e) {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
            DoLink(l, static_cast<int>(m_links.indexOf(l)));
        else
            e->ignore();
    };
    m_links << link;
    // A child added to a widget that is already visible stays hidden until it is shown.
    if (isVisible())
        link->show();
    setFocusProxy(m_links.first());
    LayoutLinks();
}

void TLinkList::DeleteLink(int Index)
{
    if (Index < 0 || Index >= m_links.size())
        throw os::Exception(QStringLiteral("No such link"));
    // The link leaves the list and the focus proxy moves on before the label is deleted, so
    // neither points to a dead widget. The last deletion leaves no proxy.
    TFocusingLabel* link = m_links.takeAt(Index);
    setFocusProxy(m_links.isEmpty() ? nullptr : m_links.first());
    delete link;
    LayoutLinks();
}

void TLinkList::ClearLinks()
{
    ++m_bulk;
    while (!m_links.isEmpty())
        DeleteLink(0);
    --m_bulk;
    LayoutLinks();
}

void TLinkList::LayoutLinks()
{
    if (m_bulk > 0)
        return;
    const int step = QFontInfo(font()).pixelSize() + m_verticalLinkDistance;
    int width = 0;
    for (int i = 0; i < m_links.size(); ++i) {
        TFocusingLabel* link = m_links[i];
        link->AdjustSize();
        link->move(0, i * step);
        width = qMax(width, link->width());
    }
    if (!m_autoSize)
        return;
    if (m_links.isEmpty()) {
        // Without links the width is 0, and a fixed height stands in for the missing first label.
        resize(width, 20);
        return;
    }
    const int count = static_cast<int>(m_links.size());
    // Takes the first label's height for all of them, with gaps only between links: three labels
    // 22 high and a distance of 5 give 76.
    resize(width, count * m_links.first()->height() + (count - 1) * m_verticalLinkDistance);
}

void TLinkList::showEvent(QShowEvent* event)
{
    LayoutLinks();
    QWidget::showEvent(event);
}

TZunsLinkList::TZunsLinkList(QWidget* Parent) : TLinkList(Parent)
{
    // The sample link has no entry in m_zuns, so activating it reaches OnLink but not OnZunLink.
    SetLinks({QStringLiteral("ZunsLinkList")});
}

TZunsLinkList::~TZunsLinkList() = default;

void TZunsLinkList::Load(fb::Database& Database, int ZunID)
{
    fb::TransactionOptions options = fb::TransactionOptions::readCommitted();
    options.readOnly = true;
    // Both queries run in one read-only transaction, which ends before the widgets are touched.
    fb::Transaction tr(Database, options);
    tr.start();
    const auto unit = tr.queryOptionalRow(QStringLiteral("SELECT ISSUM, ZTOPICID FROM ZUNDICT WHERE ZID = :ZID"),
                                          {{QStringLiteral("ZID"), ZunID}});
    if (!unit) {
        // Ends the transaction before throwing. The links and m_zuns still hold the previous load.
        tr.rollbackQuietly();
        throw os::Exception(QStringLiteral("No such zun"));
    }
    m_isSum = (*unit)[0].toInt() == 1;
    QList<fb::Row> rows;
    if (m_isSum) {
        // A sum unit lists the units of its own topic that have theory and are not sums
        // themselves.
        rows = tr.queryRows(QStringLiteral("SELECT ZID, ZNAME FROM ZUNDICT WHERE ZTOPICID = :TID AND THEORY IS NOT NULL "
                                           "AND ISSUM <> 1 ORDER BY ZUNDICT.JX_ORDER"),
                            {{QStringLiteral("TID"), (*unit)[1]}});
    } else {
        // Any other unit lists the parents it is linked to, if they have theory, ordered by topic
        // first and then within the topic.
        rows = tr.queryRows(QStringLiteral("SELECT Z.ZID, Z.ZNAME FROM JX_ZUNLINK L "
                                           "JOIN ZUNDICT Z ON Z.ZID = L.PARENTID "
                                           "JOIN TOPICDICT T ON T.TID = Z.ZTOPICID "
                                           "WHERE L.ZUNID = :ZID AND Z.THEORY IS NOT NULL "
                                           "ORDER BY T.JX_ORDER, Z.JX_ORDER"),
                            {{QStringLiteral("ZID"), ZunID}});
    }
    tr.commit();
    m_zuns.clear();
    QStringList names;
    for (const fb::Row& row : rows) {
        // The id and the caption are added in the same pass, which keeps m_zuns and the links
        // index for index.
        m_zuns.append({row[0].toInt(), row[1].toString()});
        names << row[1].toString();
    }
    SetLinks(names);
}

void TZunsLinkList::DoLink(QObject* Sender, int Index)
{
    TLinkList::DoLink(Sender, Index);
    // OnLink has already run by now. The range check also stops the -1 that a failed lookup of a
    // label gives.
    if (Index >= 0 && Index < m_zuns.size() && OnZunLink)
        OnZunLink(Sender, Index, m_zuns[Index].first);
}
