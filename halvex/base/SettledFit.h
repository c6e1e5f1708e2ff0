#pragma once

// A height fitted to a widget's width that follows the widget's resizes,
// inside a pane that shows its scroll bar as needed: a height that brings in
// the bar narrows the widget, and should the height fitted to the narrower
// width take the bar away again, the widget widens, and so on without end.

#include <algorithm>

namespace velmor {

class TSettledFit
{
public:
    // The height to give the widget at `width` for a fit that found
    // `height`. A width that comes straight back after another, with the
    // height it had then, the narrower of the two the shorter, is the flip
    // above: the taller height is kept while the width stays one of the two,
    // so that the bar stays and the widget keeps the narrower width.
    int Settle(int width, int height)
    {
        if (m_held > 0 && (width == m_flip[0] || width == m_flip[1]))
            return std::max(height, m_held);
        m_held = 0;
        // Back and forth between two widths is the user's own doing while
        // the narrower width has the taller height: only the other way
        // round does the bar come and go by itself.
        const Seen& other = m_seen[1];
        const bool narrowerIsShorter = width < other.width ? height < other.height : other.height < height;
        if (m_count == 2 && m_seen[0].width == width && m_seen[0].height == height && other.width != width
            && narrowerIsShorter) {
            m_held = std::max(height, m_seen[1].height);
            m_flip[0] = width;
            m_flip[1] = m_seen[1].width;
            return m_held;
        }
        m_seen[0] = m_seen[1];
        m_seen[1] = {width, height};
        m_count = std::min(m_count + 1, 2);
        return height;
    }

    // The rows changed: the next fit is a fit of its own.
    void Forget()
    {
        m_count = 0;
        m_held = 0;
    }

private:
    struct Seen
    {
        int width = 0;
        int height = 0;
    };
    Seen m_seen[2];
    int m_count = 0;
    int m_held = 0;
    int m_flip[2] = {0, 0};
};

} // namespace velmor
