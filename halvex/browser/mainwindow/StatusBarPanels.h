#pragma once

// The framework's status bar: indexed panels of fixed width side by side, a
// text panel or a container panel that holds a widget (a progress bar).
// QStatusBar has neither indexes nor fixed widths.

#include <QFrame>
#include <QList>

class QHBoxLayout;
class QLabel;

namespace velmor {

class TStatusPanel : public QFrame
{
    Q_OBJECT

public:
    enum class Style { Text, Container };

    TStatusPanel(Style style, int width, QWidget* parent);
    ~TStatusPanel() override;

    Style PanelStyle() const { return m_style; }
    int Width() const { return m_width; }
    void SetWidth(int width);
    QString Text() const;
    void SetText(const QString& text);
    // A path of names joined by `separator`: whole where the panel has the
    // room, else the last name kept and the names before it shortened in
    // their middle, the whole path in the panel's hint.
    void SetPathText(const QString& path, const QString& separator);
    // The container panel's holder of widgets; none for a text panel.
    QWidget* Container() const { return m_container; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showPath();
    Style m_style;
    int m_width;
    QString m_path, m_separator;
    QLabel* m_label = nullptr;
    QWidget* m_container = nullptr;
};

class TStatusBar : public QFrame
{
    Q_OBJECT

public:
    explicit TStatusBar(QWidget* parent = nullptr);
    ~TStatusBar() override;

    int PanelCount() const { return static_cast<int>(m_panels.size()); }
    TStatusPanel* Panel(int index) const; // none outside the list
    TStatusPanel* AddPanel(TStatusPanel::Style style, int width);
    TStatusPanel* InsertPanel(int index, TStatusPanel::Style style, int width);
    void RemovePanel(TStatusPanel* panel);

signals:
    void Resized();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QHBoxLayout* m_layout;
    QList<TStatusPanel*> m_panels;
};

} // namespace velmor
