#pragma once

// The object window's tab bar. On top, where its tabs do not fit beside each
// other they go on over as many rows as they need, each in its reading
// order, so that every caption is in sight and reached by a click; on the
// left it is Qt's bar as it stands.

#include <QList>
#include <QRect>
#include <QTabBar>

namespace velmor {

class TRowTabBar : public QTabBar
{
    Q_OBJECT

public:
    explicit TRowTabBar(QWidget* parent = nullptr);
    ~TRowTabBar() override;

    // Where tab index is shown: on its row when the bar wraps, else where
    // Qt's bar puts it.
    Q_INVOKABLE QRect shownTabRect(int index) const;
    // How many rows the tabs take at the bar's width (1 on the left).
    int RowCount() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void tabInserted(int index) override;
    void tabRemoved(int index) override;
    void tabLayoutChange() override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool wraps() const;
    // The tabs' places at a width; the rows they take.
    int layOut(int width, QList<QRect>* rects) const;
    void relayOut();
    int tabAtShown(const QPoint& at) const;

    QList<QRect> m_rects;
    int m_rows = 1;
    int m_hover = -1;
};

} // namespace velmor
