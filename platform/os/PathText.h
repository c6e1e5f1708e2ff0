#pragma once

// A file's or a folder's path in a window: whole where there is room, with
// its middle left out ("/home/…/base.fdb") and the whole in its hint where
// there is not. The window is never widened by a long path.

#include <QLabel>
#include <QLineEdit>

namespace os {

// A label that shows a path.
class PathLabel : public QLabel
{
    Q_OBJECT

public:
    explicit PathLabel(QWidget* parent = nullptr);
    void setPath(const QString& path);
    QString path() const { return m_path; }
    // Asks for the whole path's width (up to a line of text's); takes what
    // the layout can give.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showPath();
    QString m_path;
};

// A line edit that holds a path: once the user types or clicks into it, the
// path as it stands until the focus leaves; else the path shortened in its
// middle where it does not fit, and whole in its hint; reached by Tab, the
// shortened path shows selected, as it is. text() is always the whole path.
class PathEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit PathEdit(QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;
    // The text as the field shows it without the focus.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRect textArea() const;
    void showTip();
    bool m_editing = false;
};

// The path shortened in its middle to `width` pixels of `metrics`; the
// whole path when it fits.
QString elidedPath(const QString& path, const QFontMetrics& metrics, int width);

} // namespace os
