#pragma once

#include "RichStyles.h"
#include "RtfWriter.h"

#include <QMargins>
#include <QPointer>
#include <QTextBrowser>

#include <functional>

class QTextCursor;

namespace richtext {

// A control placed in the text that knows its own picture for rich text
// (a Windows metafile of its look, say). Others are written as a screen copy.
class RtfPictureSource
{
public:
    virtual ~RtfPictureSource() = default;
    virtual QByteArray renderToRtfPicture() const = 0;
};

// What a viewer does with styles of a loaded document.
struct RtfReadSettings
{
    bool addStyles = true;             // styles of loaded text join the style sheet
    bool unicodeMixed = true;
    bool extractMetafileBitmaps = false;
};

// The read-only rich-text viewer of questions, hints, theory and terms.
class RichViewer : public QTextBrowser
{
    Q_OBJECT
public:
    explicit RichViewer(QWidget *parent = nullptr);
    ~RichViewer() override;

    RichStyles *styles() const { return m_styles; }
    void setStyles(RichStyles *styles);

    QString wordDelimiters() const { return m_delimiters; }
    void setWordDelimiters(const QString &d) { m_delimiters = d; }

    RtfReadSettings &rtfReadSettings() { return m_readSettings; }

    // Left, top, right and bottom margins around the text, in pixels.
    void setMargins(const QMargins &m);
    QMargins margins() const { return m_margins; }

    // 0: the wheel scrolls the window around the viewer, not the viewer.
    void setWheelStep(int step) { m_wheelStep = step; }
    int wheelStep() const { return m_wheelStep; }

    // Tab stops at the viewer's links only: entered by Tab it marks its first
    // link at once (by Backtab its last), and a viewer with no link passes
    // the focus on, so that Tab never rests where nothing shows the focus.
    void setTabStopsAtLinks(bool on) { m_tabStopsAtLinks = on; }

    // Lays the document out to the viewer's width; the height it needs.
    void format();
    int documentHeight() const;

    // Places a control in the text at the cursor; the viewer shows it there
    // and takes ownership.
    void insertControl(QTextCursor &cursor, QWidget *control);
    QList<QWidget *> controls() const;

    QByteArray toRtf() const;
    void clearDocument();

    // The one handler of link activations, after the jump signal. Whoever
    // replaces it keeps the old one and calls it for links that are not
    // theirs, so handlers chain.
    using JumpHandler = std::function<void(RichViewer *viewer, const QString &href)>;
    JumpHandler onJump() const { return m_onJump; }
    void setOnJump(JumpHandler handler) { m_onJump = std::move(handler); }

signals:
    void jump(const QString &href);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void applyMargins();

    QPointer<RichStyles> m_styles;
    QString m_delimiters = QStringLiteral(" .;,:(){}\"/\\<>!?[]\u2026-+*=\t");
    RtfReadSettings m_readSettings;
    QMargins m_margins{5, 5, 5, 5};
    int m_wheelStep = 3;
    bool m_tabStopsAtLinks = false;
    JumpHandler m_onJump;
};

// The editable rich text of definitions and toolbar targets.
class RichEditor : public QTextEdit
{
    Q_OBJECT
public:
    explicit RichEditor(QWidget *parent = nullptr);
    ~RichEditor() override;

    void setRtf(const QByteArray &rtf);
    QByteArray rtf() const;
};

// Writes a viewer's controls: their own picture, else a copy of their look.
QByteArray controlToRtf(const QWidget *control);

} // namespace richtext
