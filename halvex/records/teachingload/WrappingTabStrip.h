#pragma once

// Tabs in as many rows as the width needs: a strip of exclusive buttons
// that wrap onto the next row, the strip's height following its rows so
// that every tab stays visible. Qt's tab bar scrolls instead of wrapping.

#include <QList>
#include <QWidget>

class QButtonGroup;
class QToolButton;

namespace velmor {

class TWrappingTabStrip : public QWidget
{
    Q_OBJECT

public:
    explicit TWrappingTabStrip(QWidget* parent = nullptr);
    ~TWrappingTabStrip() override;

    int addTab(const QString& text);
    int count() const { return int(m_tabs.size()); }
    QString tabText(int index) const;
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    // The rows the tabs take at the current width.
    int rowCount() const { return m_rows; }
    QToolButton* tabButton(int index) const { return m_tabs.value(index); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void currentChanged(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Places the tabs within the width; the height they take.
    int layoutTabs(int width, bool place, int* rows = nullptr) const;

    QList<QToolButton*> m_tabs;
    QButtonGroup* m_group = nullptr;
    int m_current = -1;
    int m_rows = 0;
};

} // namespace velmor
