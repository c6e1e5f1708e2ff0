/*
 * Keeps what the main window shares: colours and styles, tool-bar pictures, cached database icons,
 * the list of running threads and the display of uncaught errors. The constructor fills the styles
 * and image lists once. LoadIcon writes positions in IconStreams into a record, and GetIconStream
 * turns such a position back into the picture's bytes; the database is asked only for icons that
 * neither index knows. An uncaught error first leads to an offer to reconnect if the connection is
 * gone, and to a message box otherwise.
 */
#include "MainDMUnit.h"

#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/base/MessageBoxForm.h"
#include "halvex/base/RecordRows.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace velmor {

// Red is in the lowest byte and blue in the highest. For example 13434879 is 0xCCFFFF, which gives
// red 255, green 255, blue 204, a light yellow. A value outside 0 to 0xFFFFFF gives an invalid
// colour.
QColor ColorFromBGR(qint64 value)
{
    if (value < 0 || value > 0xFFFFFF)
        return {};
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

// Null, empty and non-numeric values give an invalid colour, which isValid() tells apart from 0, a
// real black.
QColor ColorFromVariant(const QVariant& value)
{
    if (VarIsNullOrEmpty(value))
        return {};
    bool ok = false;
    const qint64 v = value.toLongLong(&ok);
    return ok ? ColorFromBGR(v) : QColor();
}

namespace syscolor {
// These are fixed values, so the look does not follow the desktop's palette.
QColor BtnFace() { return QColor(240, 240, 240); }
QColor GrayText() { return QColor(109, 109, 109); }
QColor WindowText() { return QColor(0, 0, 0); }
QColor CaptionText() { return QColor(0, 0, 0); }
QColor GradientActiveCaption() { return QColor(185, 209, 234); }
} // namespace syscolor

// An index outside the list, -1 included, gives an empty icon.
QIcon TImageList::Icon(int index) const
{
    if (index < 0 || index >= m_icons.size())
        return {};
    return m_icons.at(index);
}

namespace {

// The pictures of the tool-bar lists by index: a theme icon where the desktop
// has one, else a glyph drawn here.
enum class Glyph { Plus, Minus, Cross, Copy, Store, Move, Edit, Erase, List, Link, Find, Back, Doc, Sheet,
                   Paste, Info, Up, Blank };

// The index is the picture's position in the finished list. toolBarList writes to that position
// directly, so it must stay below the 36 places made there.
struct ToolImage
{
    int index;
    const char* theme;
    Glyph glyph;
    QColor color;
};

// The numbers have gaps, such as 9 to 12; those places keep the blank picture. Entries 1 and 29
// show the same one.
const QList<ToolImage>& toolImages()
{
    static const QList<ToolImage> images{
        {0, "list-add", Glyph::Plus, QColor(32, 128, 32)},
        {1, "edit-copy", Glyph::Copy, QColor(40, 80, 160)},
        {2, "edit-delete", Glyph::Cross, QColor(192, 32, 32)},
        {3, "document-save", Glyph::Store, QColor(40, 80, 160)},
        {4, "edit-cut", Glyph::Move, QColor(160, 96, 16)},
        {5, "document-edit", Glyph::Edit, QColor(40, 80, 160)},
        {6, "edit-clear", Glyph::Erase, QColor(192, 32, 32)},
        {7, "view-list-details", Glyph::List, QColor(40, 80, 160)},
        {8, "insert-link", Glyph::Link, QColor(96, 64, 160)},
        {13, "edit-find", Glyph::Find, QColor(40, 80, 160)},
        {16, "x-office-document", Glyph::Doc, QColor(40, 80, 200)},
        {20, "go-previous", Glyph::Back, QColor(32, 128, 32)},
        {21, "x-office-spreadsheet", Glyph::Sheet, QColor(32, 128, 32)},
        {29, "edit-copy", Glyph::Copy, QColor(40, 80, 160)},
        {30, "edit-paste", Glyph::Paste, QColor(40, 80, 160)},
        {31, "dialog-information", Glyph::Info, QColor(40, 80, 200)},
    };
    return images;
}

QPixmap drawGlyph(Glyph glyph, const QColor& color, int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    if (glyph == Glyph::Blank)
        return pm;
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // All glyphs are drawn in a 16 by 16 grid and scaled from there. At size 32 the factor is 2,
    // so the pen of width 2 comes out 4 pixels wide.
    p.scale(size / 16.0, size / 16.0);
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    switch (glyph) {
    case Glyph::Plus:
        p.drawLine(QPointF(8, 3), QPointF(8, 13));
        p.drawLine(QPointF(3, 8), QPointF(13, 8));
        break;
    case Glyph::Minus:
        p.drawLine(QPointF(3, 8), QPointF(13, 8));
        break;
    case Glyph::Cross:
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    case Glyph::Copy:
        p.drawRect(QRectF(2, 2, 8, 9));
        p.drawRect(QRectF(6, 5, 8, 9));
        break;
    case Glyph::Paste:
        p.drawRect(QRectF(3, 3, 10, 11));
        p.drawLine(QPointF(6, 2), QPointF(10, 2));
        break;
    case Glyph::Store:
        p.drawRect(QRectF(2, 2, 12, 12));
        p.drawRect(QRectF(5, 2, 6, 4));
        break;
    case Glyph::Move:
        p.drawLine(QPointF(2, 8), QPointF(13, 8));
        p.drawLine(QPointF(9, 4), QPointF(13, 8));
        p.drawLine(QPointF(9, 12), QPointF(13, 8));
        break;
    case Glyph::Edit:
        p.drawLine(QPointF(3, 13), QPointF(13, 3));
        p.drawLine(QPointF(3, 13), QPointF(6, 13));
        break;
    case Glyph::Erase:
        p.drawRect(QRectF(3, 6, 10, 5));
        p.drawLine(QPointF(7, 6), QPointF(7, 11));
        break;
    case Glyph::List:
        for (int y : {4, 8, 12})
            p.drawLine(QPointF(3, y), QPointF(13, y));
        break;
    case Glyph::Link:
        p.drawEllipse(QRectF(2, 5, 7, 6));
        p.drawEllipse(QRectF(7, 5, 7, 6));
        break;
    case Glyph::Find:
        p.drawEllipse(QRectF(2, 2, 8, 8));
        p.drawLine(QPointF(9, 9), QPointF(14, 14));
        break;
    case Glyph::Back:
    case Glyph::Up: {
        // The up arrow is the back arrow turned: a point (x, y) lands on (16 - y, x), so the tip
        // at (3, 8) moves to (8, 3) at the top. The transform has to be set before the lines are
        // drawn.
        if (glyph == Glyph::Up) {
            p.translate(16, 0);
            p.rotate(90);
        }
        p.drawLine(QPointF(3, 8), QPointF(14, 8));
        p.drawLine(QPointF(7, 4), QPointF(3, 8));
        p.drawLine(QPointF(7, 12), QPointF(3, 8));
        break;
    }
    case Glyph::Doc:
    case Glyph::Sheet:
        p.drawRect(QRectF(3, 2, 10, 12));
        if (glyph == Glyph::Doc) {
            for (int y : {6, 9, 12})
                p.drawLine(QPointF(5, y), QPointF(11, y));
        } else {
            p.drawLine(QPointF(8, 2), QPointF(8, 14));
            p.drawLine(QPointF(3, 8), QPointF(13, 8));
        }
        break;
    case Glyph::Info:
        p.drawEllipse(QRectF(2, 2, 12, 12));
        p.drawLine(QPointF(8, 7), QPointF(8, 11));
        p.drawPoint(QPointF(8, 5));
        break;
    case Glyph::Blank:
        break;
    }
    return pm;
}

TImageList toolBarList(int size)
{
    QList<QIcon> icons;
    // Every place is filled with a transparent picture first, so that an index without an image
    // still has an icon of the right size and the others keep their positions.
    for (int i = 0; i < 36; ++i)
        icons.append(QIcon(drawGlyph(Glyph::Blank, {}, size)));
    for (const ToolImage& image : toolImages()) {
        const QIcon own(drawGlyph(image.glyph, image.color, size));
        // The drawn picture is the fallback that fromTheme returns when the theme has no icon of
        // that name.
        icons[image.index] = QIcon::fromTheme(QString::fromLatin1(image.theme), own);
    }
    return TImageList(QSize(size, size), icons);
}

// [+] and [-] in a box, and the go-up arrow of the band header.
TImageList objListList()
{
    const auto boxed = [](Glyph glyph) {
        QPixmap pm = drawGlyph(glyph, QColor(64, 64, 64), 16);
        QPainter p(&pm);
        p.setPen(QPen(QColor(128, 128, 128), 1));
        p.drawRect(QRect(1, 1, 13, 13));
        return QIcon(pm);
    };
    // The order is the index: 0 is plus, 1 the arrow without a box, 2 minus.
    return TImageList(QSize(16, 16),
                      {boxed(Glyph::Plus), QIcon(drawGlyph(Glyph::Up, QColor(32, 96, 160), 16)), boxed(Glyph::Minus)});
}

// Sets only the borders and offsets; the other fields keep the defaults of TLayoutLook.
TLayoutLook look(bool flat, QList<int> offsets)
{
    TLayoutLook l;
    l.FlatBorders = flat;
    l.Offsets = std::move(offsets);
    return l;
}

} // namespace

TMainDM::TMainDM(TVelmorDMConnector& connector)
    : m_connector(connector)
{
    EditorsLookAndFeel = look(true, {});
    FormHintLookAndFeel = look(false, {4, 4, 3, 2, 1, 0, 0});
    // look() returns a whole new object, so extra settings have to follow the assignment or they
    // would be overwritten.
    FormHintLookAndFeel.WebStyle = true;
    FormHintLookAndFeel.GroupColor = ColorFromBGR(13434879);
    FormHintLookAndFeel.FrameColor = ColorFromBGR(8355711);
    ContainerLookAndFeel = look(true, {4, 3, 0});
    OffsetlessLookAndFeel = look(false, {0, 0, 0, 0, 0, 0, 0});
    FiltrLookAndFeel = look(false, {0, 0, 0, 0, 0, 0, 0});
    FiltrLookAndFeel.HotTrackGroupCaptions = true;
    FiltrLookAndFeel.GroupColor = syscolor::GrayText();
    FiltrCaptionLookAndFeel.GroupColor = syscolor::GrayText();
    MandatoryLookAndFeel = look(true, {});
    MandatoryLookAndFeel.CaptionColor = Qt::red;

    // 15794175 is 0xF0FFFF, that is red 255, green 255, blue 240: a pale ivory shared by the
    // content, selection and bold styles.
    const QColor content = ColorFromBGR(15794175);
    GridContent = {content, {}, false};
    GridSelection = {content, Qt::black, false};
    GridBandBkg = {syscolor::GradientActiveCaption(), syscolor::CaptionText(), true};
    GridGrayStyle = {syscolor::BtnFace(), {}, false};
    LoadingSelectionFrameStyle = {Qt::blue, {}, false};
    GridGrayStyleSelection = {syscolor::BtnFace(), Qt::black, false};
    // An empty {} leaves that colour invalid, which is not the same as black.
    GrayColumnHeaderText = {{}, Qt::gray, false};
    GridReadOnlyCaption = {{}, syscolor::GrayText(), false};
    GridSelectedBold = {content, syscolor::WindowText(), true};

    ToolBarImageList = toolBarList(16);
    ObjListImageList = objListList();
    ToolBarBigImageList = toolBarList(32);
}

TMainDM::~TMainDM() = default;

void TMainDM::AddThread(QThread* thread)
{
    RunningThreads.append(thread);
}

// Takes out one entry at most and does nothing for an unknown thread, so a thread added twice has
// to be removed twice. The thread itself is not deleted.
void TMainDM::RemoveThread(QThread* thread)
{
    RunningThreads.removeOne(thread);
}

// Returns null for an index outside the cache, including the -1 that LoadIcon writes for a missing
// picture.
const QByteArray* TMainDM::GetIconStream(int index) const
{
    if (index < 0 || index >= static_cast<int>(IconStreams.size()))
        return nullptr;
    return &IconStreams[static_cast<size_t>(index)];
}

void TMainDM::LoadIcon(TAssociativeArray& record)
{
    const QString icon32 = QStringLiteral("ICON32"), icon16 = QStringLiteral("ICON16");
    const QString iconIdKey = QStringLiteral("ICON_ID");
    // Both keys are set before anything can return or fail, so a record always leaves with each of
    // them, -1 meaning no picture.
    record.SetValue(icon32, -1);
    record.SetValue(icon16, -1);
    if (!record.HasKey(iconIdKey) || VarIsNull(record.GetValue(iconIdKey)))
        return;
    const QVariant iconId = record.GetValue(iconIdKey);
    const bool in32 = Icon32Index.HasKey(iconId), in16 = Icon16Index.HasKey(iconId);
    // Both sizes are read in one query, so if either index knows the icon, the database has been
    // asked already. A size missing here was Null in the row and stays at -1.
    if (in32 || in16) {
        if (in32)
            record.SetValue(icon32, Icon32Index.GetValue(iconId));
        if (in16)
            record.SetValue(icon16, Icon16Index.GetValue(iconId));
        return;
    }

    fb::Transaction& tr = m_connector.trBin;
    try {
        // The transaction belongs to the connector and may still be active from earlier work. That
        // work is committed first, so this read starts in a transaction of its own.
        if (tr.isActive())
            tr.commit();
        tr.start();
        fb::Query q(tr, QStringLiteral("SELECT * FROM ICONS WHERE ICON_ID=:ICON_ID"));
        q.setParam(QStringLiteral("ICON_ID"), fb::Value::fromVariant(iconId));
        q.execute();
        if (q.next()) {
            // Appends one picture and notes its position in both the index and the record. With
            // three streams cached, the 16 size gets position 3 and the 32 size position 4. A Null
            // column adds nothing.
            const auto take = [&](const QString& column, TAssociativeArray& index, const QString& key) {
                const fb::Field f = q.field(column);
                if (f.isNull())
                    return;
                IconStreams.push_back(f.toBytes());
                const int at = static_cast<int>(IconStreams.size()) - 1;
                index.SetValue(iconId, at);
                record.SetValue(key, at);
            };
            take(QStringLiteral("ICON_16"), Icon16Index, icon16);
            take(QStringLiteral("ICON_32"), Icon32Index, icon32);
        }
        q.close();
        tr.commit();
    } catch (...) {
        // The transaction is ended here before the original error goes on to the caller, so the
        // next use does not find it active.
        if (tr.isActive())
            tr.rollbackQuietly();
        throw;
    }
}

// Returns true only if the prompt was called, which tells the caller to show no message of its
// own. The pointers are tested before they are used, so an error before or after the life of
// MainDM or the connector simply gives false.
bool TMainDM::OfferReconnect()
{
    if (!MainDM || !MainDM->ReconnectPrompt || !VelmorDMConnector || VelmorDMConnector->IsConnected())
        return false;
    MainDM->ReconnectPrompt();
    return true;
}

void TMainDM::ApplicationEventsException(std::exception_ptr error)
{
    QString text;
    QString details;
    try {
        // Throwing the stored error again is the way to sort it by type. The pointer must not be
        // null.
        std::rethrow_exception(error);
    } catch (const os::EAbort&) {
        return;
    } catch (const std::exception& e) {
        // An action on connections that broke earlier: connecting again is
        // what helps, not the engine's "not connected".
        if (OfferReconnect())
            return;
        text = os::exceptionMessage(e);
        details = os::exceptionDetails(e);
    } catch (...) {
        text = QStringLiteral("Неизвестная ошибка");
    }
    // Known and unknown errors both arrive here; for an unknown one the details stay empty.
    ShowMessageBox(nullptr, text, GetResourceText(QStringLiteral("RES#ERRORCAPTION")), 2, 0, details);
}

} // namespace velmor
