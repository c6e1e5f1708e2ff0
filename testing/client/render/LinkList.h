#pragma once

// Lists of links drawn as labels that take the keyboard focus: the theory
// window lists the learning units related to the one it shows, and a click
// or Enter on a link opens that unit's theory.

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <utility>

namespace fb {
class Database;
}

// A one-line label that takes part in the tab order and shows when it has
// the focus.
class TFocusingLabel : public QWidget
{
    Q_OBJECT
public:
    explicit TFocusingLabel(QWidget* Parent = nullptr);
    ~TFocusingLabel() override;

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& Value);
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool Value);
    int Margin() const { return m_margin; }
    void SetMargin(int Value);
    int FocusMargin() const { return m_focusMargin; }
    void SetFocusMargin(int Value);
    QColor BgColor() const { return m_bgColor; }
    void SetBgColor(const QColor& Value);
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool Value);
    Qt::Alignment Alignment() const { return m_alignment; }
    void SetAlignment(Qt::Alignment Value);
    bool AutoFocusOnClick() const { return m_autoFocusOnClick; }
    void SetAutoFocusOnClick(bool Value) { m_autoFocusOnClick = Value; }
    void SetFont(const QFont& Value);

    // Text size plus twice the margin.
    void AdjustSize();

    std::function<void(TFocusingLabel*)> OnClick;
    std::function<void(TFocusingLabel*)> OnEnter;
    std::function<void(TFocusingLabel*)> OnExit;
    std::function<void(TFocusingLabel*, QKeyEvent*)> OnKeyPress;
    std::function<void(TFocusingLabel*, QKeyEvent*)> OnKeyDown;
    std::function<void(TFocusingLabel*, QKeyEvent*)> OnKeyUp;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_caption = QStringLiteral("FocusingLabel");
    bool m_autoSize = true;
    int m_margin = 0;
    int m_focusMargin = 0;
    QColor m_bgColor{Qt::white};
    bool m_transparent = true;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    bool m_autoFocusOnClick = true;
    bool m_pressed = false;
};

class TLinkList : public QWidget
{
    Q_OBJECT
public:
    explicit TLinkList(QWidget* Parent = nullptr);
    ~TLinkList() override;

    int LinkCount() const { return static_cast<int>(m_links.size()); }
    TFocusingLabel* Link(int Index) const { return m_links.at(Index); }
    QStringList Links() const;
    void SetLinks(const QStringList& Texts);
    int VerticalLinkDistance() const { return m_verticalLinkDistance; }
    void SetVerticalLinkDistance(int Value);
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool Value);
    void SetFont(const QFont& Value);

    virtual void DoLink(QObject* Sender, int Index);
    virtual void AddLink(const QString& Text);
    // Raises "No such link" for an index outside the list.
    virtual void DeleteLink(int Index);
    virtual void ClearLinks();

    // Places the links one below another and, with AutoSize, sizes the list.
    void LayoutLinks();

    std::function<void(QObject*, int)> OnLink;

protected:
    void showEvent(QShowEvent* event) override;
    // Bulk changes lay out once, at their end.
    int m_bulk = 0;

private:
    QList<TFocusingLabel*> m_links;
    int m_verticalLinkDistance = 2;
    bool m_autoSize = true;
};

class TZunsLinkList : public TLinkList
{
    Q_OBJECT
public:
    explicit TZunsLinkList(QWidget* Parent = nullptr);
    ~TZunsLinkList() override;

    // The units to link to from the unit: for a summary unit the other units
    // of its topic that have theory, else the units it rests on that have
    // theory. Raises "No such zun" for a unit that does not exist.
    void Load(fb::Database& Database, int ZunID);
    bool IsSum() const { return m_isSum; }
    const QList<std::pair<int, QString>>& Zuns() const { return m_zuns; }

    void DoLink(QObject* Sender, int Index) override;

    std::function<void(QObject*, int, int)> OnZunLink;

private:
    QList<std::pair<int, QString>> m_zuns;
    bool m_isSum = false;
};
