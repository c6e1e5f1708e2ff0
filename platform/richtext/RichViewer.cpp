#include "RichViewer.h"

#include "RichDocument.h"
#include "RtfReader.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFocusEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QWheelEvent>

namespace richtext {

namespace {

constexpr int kControlObject = QTextFormat::UserObject + 7;
constexpr int kControlIdProperty = QTextFormat::UserProperty + 7;

// Keeps the controls of a document and moves each onto the place the
// layout gives its character when the text is painted.
class ControlHandler : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    explicit ControlHandler(QObject *parent) : QObject(parent) {}

    int add(QWidget *w)
    {
        m_controls.insert(++m_seq, w);
        return m_seq;
    }
    QWidget *control(int id) const { return m_controls.value(id); }
    QList<QWidget *> all() const
    {
        QList<QWidget *> out;
        for (const auto &p : m_controls)
            if (p)
                out << p;
        return out;
    }
    void clear()
    {
        for (const auto &p : m_controls)
            if (p)
                p->deleteLater();
        m_controls.clear();
    }

    QSizeF intrinsicSize(QTextDocument *, int, const QTextFormat &format) override
    {
        QWidget *w = control(format.intProperty(kControlIdProperty));
        return w ? QSizeF(w->size()) : QSizeF(0, 0);
    }
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int, const QTextFormat &format) override
    {
        QWidget *w = control(format.intProperty(kControlIdProperty));
        if (!w)
            return;
        const QPoint at = painter->transform().map(rect.topLeft()).toPoint();
        if (w->pos() != at)
            w->move(at);
        if (!w->isVisible())
            w->show();
    }

private:
    QHash<int, QPointer<QWidget>> m_controls;
    int m_seq = 0;
};

ControlHandler *handlerOf(const QTextEdit *edit)
{
    return edit->findChild<ControlHandler *>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

QByteArray controlToRtf(const QWidget *control)
{
    if (!control)
        return {};
    if (auto *src = dynamic_cast<const RtfPictureSource *>(control))
        return src->renderToRtfPicture();
    const QImage image = const_cast<QWidget *>(control)->grab().toImage();
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, "PNG");
    return pictureToRtf(png, control->size());
}

RichViewer::RichViewer(QWidget *parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setFrameShape(QFrame::NoFrame);
    // Nothing is undone in a viewer: building a document keeps no history.
    document()->setUndoRedoEnabled(false);
    auto *handler = new ControlHandler(this);
    document()->documentLayout()->registerHandler(kControlObject, handler);
    applyMargins();
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        const QString href = url.toString();
        emit jump(href);
        if (m_onJump)
            m_onJump(this, href);
    });
}

RichViewer::~RichViewer() = default;

void RichViewer::setStyles(RichStyles *styles)
{
    m_styles = styles;
    setStylesOf(document(), styles);
}

void RichViewer::setMargins(const QMargins &m)
{
    m_margins = m;
    applyMargins();
}

void RichViewer::applyMargins()
{
    const QTextFrameFormat old = document()->rootFrame()->frameFormat();
    QTextFrameFormat f = old;
    f.setMargin(0);
    f.setLeftMargin(m_margins.left());
    f.setTopMargin(m_margins.top());
    f.setRightMargin(m_margins.right());
    f.setBottomMargin(m_margins.bottom());
    // A new frame format lays the whole document out again: only on a change.
    if (f != old)
        document()->rootFrame()->setFrameFormat(f);
}

void RichViewer::format()
{
    applyMargins();
    // Setting the width lays the whole document out again, even the same
    // width: a document that grows by appending would be laid out anew each
    // time.
    if (document()->textWidth() != viewport()->width())
        document()->setTextWidth(viewport()->width());
    document()->documentLayout()->documentSize();
    viewport()->update();
}

int RichViewer::documentHeight() const
{
    return qCeil(document()->documentLayout()->documentSize().height());
}

void RichViewer::insertControl(QTextCursor &cursor, QWidget *control)
{
    auto *handler = handlerOf(this);
    control->setParent(viewport());
    const int id = handler->add(control);
    QTextCharFormat f;
    f.setObjectType(kControlObject);
    f.setProperty(kControlIdProperty, id);
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), f);
    control->show();
}

QList<QWidget *> RichViewer::controls() const
{
    return handlerOf(this)->all();
}

QByteArray RichViewer::toRtf() const
{
    RtfWriteOptions options;
    auto *handler = handlerOf(this);
    options.objectWriter = [handler](const QTextFormat &f) -> QByteArray {
        if (f.objectType() != kControlObject)
            return {};
        return controlToRtf(handler->control(f.intProperty(kControlIdProperty)));
    };
    return writeRtf(document(), options);
}

void RichViewer::clearDocument()
{
    handlerOf(this)->clear();
    document()->clear();
    applyMargins();
}

void RichViewer::wheelEvent(QWheelEvent *event)
{
    if (m_wheelStep == 0) {
        event->ignore(); // the window around scrolls instead
        return;
    }
    QTextBrowser::wheelEvent(event);
}

void RichViewer::focusInEvent(QFocusEvent *event)
{
    QTextBrowser::focusInEvent(event);
    const bool forward = event->reason() == Qt::TabFocusReason;
    if (!m_tabStopsAtLinks || (!forward && event->reason() != Qt::BacktabFocusReason))
        return;
    // Viewers passing the focus on in a row stop where the round began, when
    // the window has nothing else to stop at.
    static QPointer<RichViewer> passing;
    const bool first = !passing;
    if (!first && passing == this)
        return;
    if (first)
        passing = this;
    // From the text's start (or end) whatever link was marked before; its
    // first link, else the next control of the window.
    QTextCursor cursor = textCursor();
    cursor.movePosition(forward ? QTextCursor::Start : QTextCursor::End);
    setTextCursor(cursor);
    focusNextPrevChild(forward);
    if (first)
        passing = nullptr;
}

RichEditor::RichEditor(QWidget *parent) : QTextEdit(parent)
{
    setAcceptRichText(true);
}

RichEditor::~RichEditor() = default;

void RichEditor::setRtf(const QByteArray &rtf)
{
    document()->clear();
    appendRtf(document(), rtf);
}

QByteArray RichEditor::rtf() const
{
    return writeRtf(document());
}

} // namespace richtext

#include "RichViewer.moc"
