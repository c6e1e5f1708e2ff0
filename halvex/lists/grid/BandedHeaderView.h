#pragma once

// Bands over the column captions of a table or tree view. The bands are
// plain data (TGridBands) that the windows fill and their spreadsheet
// exports read: each band spans the next ColumnCount columns, in order. The
// header's height follows its text: one row for the highest band caption
// (or the bands' fixed height) and one for the highest column caption.

#include <QColor>
#include <QHeaderView>
#include <QList>
#include <QString>

namespace velmor {

struct TGridBand
{
    QString Caption;
    int ColumnCount = 0;
    bool Visible = true;
    bool Centered = true; // the caption centred, else left-aligned
    bool Grey = false;    // the caption written in grey
};

struct TGridBands
{
    QList<TGridBand> Bands;
    // The first band is the windows' caption band, kept at the left (the
    // windows do not let the user move it).
    bool FixedFirst = true;
    // The band row's least height in pixels; it is as high as its highest
    // caption in any case.
    int BandHeight = 0;

    // The first column of a band.
    int FirstColumn(int band) const;
    // The band a column belongs to; -1 past the last band.
    int BandOfColumn(int column) const;
    int ColumnCount() const;
};

class TBandedHeaderView : public QHeaderView
{
    Q_OBJECT

public:
    explicit TBandedHeaderView(QWidget* parent = nullptr);
    ~TBandedHeaderView() override;

    void SetBands(const TGridBands& bands);
    const TGridBands& Bands() const { return m_bands; }

    // Where a band's caption is drawn, in the header's coordinates (an
    // empty rectangle for a hidden band or one without visible columns).
    QRect BandRect(int band) const;
    // The height of the band row and of the caption row.
    int BandRowHeight() const;
    int CaptionRowHeight() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    int textHeight(const QString& text, int width) const;
    void updateHeight();
    // The left and right edge of a band's visible columns in viewport
    // coordinates; false when it shows none.
    bool bandSpan(int band, int& left, int& right) const;
    // The text in the button text colour, or in the given one.
    void paintPanel(QPainter& painter, const QRect& rect, const QString& text, Qt::Alignment alignment,
                    const QColor& textColor = {}) const;

    TGridBands m_bands;
};

} // namespace velmor
