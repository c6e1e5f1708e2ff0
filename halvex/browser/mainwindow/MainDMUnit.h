#pragma once

// The main data module: looks and grid styles as plain values, the three
// image lists, the running worker threads and the icon cache over dbBin.

#include "halvex/base/VelmorUtils.h"

#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QList>
#include <QSize>

#include <exception>
#include <functional>
#include <vector>

class QThread;

namespace velmor {

class TVelmorDMConnector;

// A colour as the framework stores it: a Windows BGR integer (15794175 is
// RGB 255, 255, 240). Values with the high byte set (system colours) give an
// invalid colour.
QColor ColorFromBGR(qint64 value);
// The same for a database value (Null or text that is no number: invalid).
QColor ColorFromVariant(const QVariant& value);

// The few system colours the looks name, with the standard desktop values.
namespace syscolor {
QColor BtnFace();
QColor GrayText();
QColor WindowText();
QColor CaptionText();
QColor GradientActiveCaption();
} // namespace syscolor

struct TGridStyle
{
    QColor Color;     // background (invalid: the view's own)
    QColor TextColor; // invalid: the view's own
    bool Bold = false;
};

struct TLayoutLook
{
    bool FlatBorders = false;
    bool WebStyle = false;
    bool HotTrackGroupCaptions = false;
    QColor GroupColor;
    QColor FrameColor;
    QColor CaptionColor;  // group and item captions
    QList<int> Offsets;   // the look's offsets in the Part's order
};

// An indexed list of pictures of one size.
class TImageList
{
public:
    TImageList() = default;
    TImageList(QSize size, QList<QIcon> icons) : m_size(size), m_icons(std::move(icons)) {}
    QSize Size() const { return m_size; }
    int Count() const { return static_cast<int>(m_icons.size()); }
    // An empty icon outside the list.
    QIcon Icon(int index) const;

private:
    QSize m_size;
    QList<QIcon> m_icons;
};

class TMainDM
{
public:
    explicit TMainDM(TVelmorDMConnector& connector);
    ~TMainDM();
    TMainDM(const TMainDM&) = delete;
    TMainDM& operator=(const TMainDM&) = delete;

    TLayoutLook EditorsLookAndFeel, FormHintLookAndFeel, ContainerLookAndFeel, OffsetlessLookAndFeel,
        FiltrLookAndFeel, FiltrCaptionLookAndFeel, MandatoryLookAndFeel;
    TGridStyle GridContent, GridSelection, GridBandBkg, cxStyle1, GridGrayStyle, LoadingSelectionFrameStyle,
        GridGrayStyleSelection, GrayColumnHeaderText, GridReadOnlyCaption, GridSelectedBold;
    TImageList ToolBarImageList;    // 36 of 16 by 16
    TImageList ObjListImageList;    // [+], go up, [-]
    TImageList ToolBarBigImageList; // 36 of 32 by 32

    // Not owned: the threads end themselves and leave through RemoveThread.
    QList<QThread*> RunningThreads;
    void AddThread(QThread* thread);
    void RemoveThread(QThread* thread);

    std::vector<QByteArray> IconStreams;
    TAssociativeArray Icon16Index;
    TAssociativeArray Icon32Index;
    // None when the index is outside IconStreams.
    const QByteArray* GetIconStream(int index) const;
    // Sets ICON16 and ICON32 of a record with ICON_ID (-1 when none).
    void LoadIcon(TAssociativeArray& record);

    // The framework's handler of an exception escaping an event handler:
    // a silent abort shows nothing; while the connection to the database is
    // gone the user is asked to connect again (ReconnectPrompt); anything
    // else shows the framework's error box.
    static void ApplicationEventsException(std::exception_ptr error);
    // Installed by the host: asks to connect again; true once connected.
    std::function<bool()> ReconnectPrompt;
    // While the host's connections are gone after a lost connection: asks to
    // connect again and returns true (the failed action is the user's to
    // repeat); false when they are there (or no host asks).
    static bool OfferReconnect();

private:
    TVelmorDMConnector& m_connector;
};

} // namespace velmor
