#pragma once

// The reports of a browser window: which report rows the reports menu
// offers, and what a click on one does (the parameter record, the report's
// parameters asked in the parameter window, the progress panel and the
// report thread).

#include "halvex/base/VelmorUtils.h"
#include "platform/os/Exceptions.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class QFontMetrics;
class QWidget;

namespace velmor {

class TChildDM;

struct TReportMenuItem
{
    const TAssociativeArray* Report = nullptr; // the row, owned by the list
    QString Caption;
    bool BeginsGroup = false;
    int ImageIndex = -1; // into the main data module's small images; -1 none
};

// The image of a template extension: "xlt"/"xls" 21, "dot"/"doc" 16, else -1.
int ReportImageIndex(const QVariant& templExt);

// The menu's items from the report rows in order. The values of parameters
// 6 and 89 narrow the offer only for the tags that read them
// ("BUILD_AUCTION", "BUILD_LOT", "BUILD_PRETENDER"); separator rows make
// the next offered item begin a group; rows without a template are never
// offered.
QList<TReportMenuItem> FilterReports(const QString& tag, const QVariant& value6, const QVariant& value89,
                                     const TAssociativeArrayList& reports);

// The values of parameters 6 and 89 that the focused object's tag selects
// (Null for other tags): the object's own for an auction, its auction's
// (BUILD_REP_PARENT_VAL for type 6) for a lot or a pretender.
void ReportSelectorValues(TChildDM& dm, const QString& tag, const QVariant& objId, QVariant& value6,
                          QVariant& value89);

// The text of a cancelled parameter window.
QString ReportCancelledText();

// A cancelled parameter window ends the click silently after its box.
class EReportCancelled : public os::EAbort
{
public:
    EReportCancelled();
};

// The record a report thread receives: a copy of the report row with the
// CURRENT_* keys of the moment and the module's object, type, level and user.
std::unique_ptr<TAssociativeArray> ReportParams(TChildDM& dm, const TAssociativeArray& report,
                                                const QDateTime& now);

// A click on a report: asks the parameters when the report has any and
// starts the report thread. Returns the parameter window, which the object
// window keeps; every failure frees it and both records and propagates
// (EReportCancelled after the box of a cancelled window).
std::unique_ptr<QObject> BuildReport(TChildDM& dm, QWidget* window, const TAssociativeArray& report,
                                     const QString& itemCaption, const QString& nodePath);

// The button panel: two columns of buttons in rows of 40 pixels.
namespace buttonpanel {
constexpr int kRowHeight = 40;
constexpr int kColumns = 2;
// The panel's height after buttons were added one by one to an emptied
// panel (one row of 40 to begin with; a full panel grows by a row).
int HeightFor(int buttonCount);
// A button's width: half the panel's width, rounded.
int ButtonWidth(int panelWidth);
// The caption shows while the button is at least as wide as its caption
// and glyph need; else the hint takes its place.
bool ShowsCaption(int buttonWidth, int naturalWidth);
// The caption broken at the blank that gives the narrowest two lines; the
// caption itself when it has no blank.
QString WrapCaption(const QString& caption, const QFontMetrics& metrics);
} // namespace buttonpanel

} // namespace velmor
