// Every window of the production factory, the host's main window and the
// windows it opens outside the factory (the user settings, the import
// wizard's pages, the message boxes), opened on a copy of the demo school at
// its opening size, fits the screen it opens on and shows its texts whole:
// labels, buttons and tool buttons, group titles, column captions and bands,
// the entries of its lists and popups and the value a popup puts in its
// field, its caption beside a title bar's buttons, and line edits wide
// enough for what is typed into them. The walk runs on a 1024x768 and an
// 800x600 screen (ctest names it "<screen>:HostWindowsWalk.…"; by hand, give
// QT_QPA_PLATFORM=offscreen:configfile=testsupport/screens/<screen>.json),
// each with the desktop font at 9 and at 11 points.

#include "FactoryWindows.h"
#include "platform/fb/Database.h"
#include "platform/fb/Transaction.h"
#include "HostOnDemoSchool.h"
#include "HostWindowSteps.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/exchange/editors/ListPopupFormUnit.h"
#include "halvex/exchange/editors/PopupEdit.h"
#include "halvex/exchange/import/ExcelImportFormUnit.h"
#include "halvex/exchange/import/ExcelImportInitFormUnit.h"
#include "halvex/base/MessageBoxForm.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/host/ProductionDialogs.h"
#include "halvex/lists/filters/FilterFormUnit.h"
#include "halvex/lists/filters/SelectParamPopupFormUnit.h"
#include "halvex/lists/search/SearchDefinition.h"
#include "halvex/lists/search/SearchFieldsFormUnit.h"
#include "halvex/lists/search/VerifierWindow.h"
#include "halvex/lists/grid/BandedHeaderView.h"
#include "halvex/lists/users/UserAccountForm.h"
#include "halvex/records/RecordDialog.h"
#include "halvex/records/RecordListField.h"
#include "halvex/records/staff/EmployeeAcceptFormUnit.h"
#include "halvex/records/teachingload/GradeLoadingFormUnit.h"
#include "halvex/records/teachingload/TeacherSelectorFormUnit.h"
#include "halvex/records/staff/EmployeeSeniorityAddFormUnit.h"
#include "halvex/lists/users/UserActivitiesUnit.h"
#include "halvex/lists/users/UserFreelanceAdministrUnit.h"
#include "halvex/records/timetables/ScheduleTaskEditorForm2Unit.h"
#include "halvex/records/timetables/ScheduleTaskEditorFormUnit.h"
#include "halvex/records/timetables/SchedulerWeekGradeTaskEditorFormUnit.h"
#include "testsupport/ModalDriver.h"
#include "testsupport/ScriptedPrompts.h"
#include "testsupport/TextFit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QMouseEvent>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTabBar>
#include <QTableWidget>
#include <QHeaderView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QElapsedTimer>
#include <QHash>
#include <QHeaderView>
#include <QLayout>
#include <QScreen>
#include <QTableView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QTreeView>

#include <algorithm>
#include <functional>
#include <iostream>

using namespace testsupport::school;
using hosttest::HostOnDemoSchool;

namespace {

// What the checker cannot reach by itself: the bands over column captions
// (each word within its band, the wrapped caption within the band row) and
// the entries of the framework's list popups.
QStringList cutBands(QWidget& window)
{
    QStringList cut;
    for (auto* header : window.findChildren<velmor::TBandedHeaderView*>()) {
        if (!header->isVisible())
            continue;
        const QFontMetrics fm(header->font());
        const velmor::TGridBands& bands = header->Bands();
        for (int b = 0; b < bands.Bands.size(); ++b) {
            const QString caption = bands.Bands[b].Caption;
            const QRect rect = header->BandRect(b);
            if (caption.trimmed().isEmpty() || rect.isEmpty())
                continue;
            // The caption's margins of four pixels on either side.
            const QRect text = rect.adjusted(4, 4, -4, -4);
            for (const QString& word : caption.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
                if (fm.horizontalAdvance(word) > text.width())
                    cut << QStringLiteral("band '%1': word '%2' needs %3 px, has %4")
                               .arg(caption, word)
                               .arg(fm.horizontalAdvance(word))
                               .arg(text.width());
            const int height =
                fm.boundingRect(QRect(0, 0, std::max(1, text.width()), 1 << 20), Qt::TextWordWrap, caption).height();
            if (height > text.height() + 2)
                cut << QStringLiteral("band '%1' needs %2 px high, has %3").arg(caption).arg(height).arg(text.height());
        }
    }
    return cut;
}

// Whether a text is longer than the whole screen of the widget is wide: no
// window has room for it, and its tip must show it whole.
bool longerThanScreen(const QWidget& widget, int needs)
{
    return needs > widget.screen()->availableGeometry().width();
}

// The entries of a list popup whole in their columns, a long one wrapped at
// its blanks within its row, or one longer than the screen is wide whole in
// its tip.
QStringList cutPopupEntries(velmor::TListPopupForm& popup)
{
    QStringList cut;
    QTreeView& tree = *popup.trListVal;
    const QFontMetrics fm(tree.font());
    const int margin = 2 * (tree.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &tree) + 1);
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int r = 0; r < tree.model()->rowCount(parent); ++r)
            for (int c = 0; c < tree.model()->columnCount(parent); ++c) {
                const QModelIndex index = tree.model()->index(r, c, parent);
                const QString text = index.data().toString();
                if (tree.isColumnHidden(c) || text.isEmpty())
                    continue;
                const QRect rect = tree.visualRect(index);
                const int has = rect.width();
                const int high = fm.boundingRect(QRect(0, 0, std::max(1, has - margin), 1 << 20), Qt::TextWordWrap, text)
                                     .height();
                if (tree.wordWrap() && high <= rect.height() + 2 && high > fm.height())
                    continue; // wrapped whole
                if (longerThanScreen(tree, fm.horizontalAdvance(text) + margin)
                    && index.data(Qt::ToolTipRole).toString().contains(text))
                    continue;
                if (fm.horizontalAdvance(text) + margin > has)
                    cut << QStringLiteral("popup entry '%1' needs %2 px, has %3 (wrapped %4 px high, has %5)")
                               .arg(text)
                               .arg(fm.horizontalAdvance(text) + margin)
                               .arg(has)
                               .arg(high)
                               .arg(rect.height());
                if (c == 0)
                    walk(index);
            }
    };
    tree.expandAll();
    walk({});
    return cut;
}

// The longest entry of a popup's text column.
QModelIndex longestEntry(QTreeView& tree)
{
    QModelIndex longest;
    int width = -1;
    const QFontMetrics fm(tree.font());
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int r = 0; r < tree.model()->rowCount(parent); ++r) {
            const QModelIndex index = tree.model()->index(r, 0, parent);
            if (tree.model()->hasChildren(index))
                walk(index);
            else if (const int w = fm.horizontalAdvance(index.data().toString()); w > width) {
                width = w;
                longest = index;
            }
        }
    };
    walk({});
    return longest;
}

// Drops each list field of the window down, looks at its entries and
// chooses the longest, as a user may: the window widens for it, and the
// field shows it whole up to its button (its neighbours going below it where
// the screen is too narrow for them beside it), or one longer than the
// screen is wide whole in its tip; the window stays on the screen.
QStringList cutPopupFields(QWidget& window)
{
    QStringList cut;
    bool chosen = false;
    for (auto* field : window.findChildren<velmor::TRecordListField*>()) {
        if (!field->isVisible() || !field->isEnabled())
            continue;
        field->DropDown();
        QCoreApplication::processEvents();
        if (field->IsDroppedDown()) {
            velmor::TListPopupForm& popup = *field->ListPopup();
            for (const QString& entry : cutPopupEntries(popup))
                cut << field->objectName() + u' ' + entry;
            if (const QModelIndex longest = longestEntry(*popup.trListVal); longest.isValid()) {
                popup.ChooseNode(longest);
                chosen = true;
            }
            if (field->IsDroppedDown())
                field->PopupEdit::CloseUp();
            QCoreApplication::processEvents();
        }
    }
    if (chosen) {
        textfit::Options values;
        values.openPopups = false;
        values.checkTitle = false;
        values.lineEditChars = 0;
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        for (const QString& line : textfit::findCutTexts(&window, values) + textfit::findOffScreen(&window))
            if (!cut.contains(line))
                cut << QStringLiteral("after choosing: ") + line;
    }
    return cut;
}

// The characters a window's line edits are made for, by their names; the
// others hold ten.
textfit::Options fitOptions()
{
    textfit::Options options;
    options.lineEditCharsByName = {
        {QStringLiteral("edLogin"), 12},      {QStringLiteral("edPassword"), 10},
        {QStringLiteral("edLastName"), 12},   {QStringLiteral("edName"), 10},
        {QStringLiteral("edMiddleName"), 12}, {QStringLiteral("edF"), 12},
        {QStringLiteral("edI"), 10},          {QStringLiteral("edO"), 12},
        {QStringLiteral("cbUserType"), 12},   {QStringLiteral("cbClass"), 4},
    };
    return options;
}

// A window manager's caption: bold, a tenth larger than the program's font
// (openbox draws it so), beside the icon, three buttons and margins.
QStringList cutTitle(QWidget& window)
{
    QString title = window.windowTitle();
    title.remove(QStringLiteral("[*]"));
    if (!window.isWindow() || title.trimmed().isEmpty())
        return {};
    QFont font = QApplication::font().pointSizeF() > window.font().pointSizeF() ? QApplication::font() : window.font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.1);
    const int needs = QFontMetrics(font).horizontalAdvance(title) + 116;
    // A record dialog opens at its content's width under a window manager
    // (640 px on the offscreen platform): its minimum width must hold it.
    // A window as wide as the screen lets it be is all a longer caption
    // can have.
    const int has = qobject_cast<velmor::TRecordDialog*>(&window) ? window.minimumWidth() : window.width();
    if (needs <= has || has >= window.screen()->availableGeometry().width() - 16)
        return {};
    return {QStringLiteral("title bar '%1' needs %2 px, window %3").arg(title).arg(needs).arg(window.width())};
}

QStringList cutTexts(QWidget& window, const textfit::Options& options = fitOptions())
{
    QStringList cut = textfit::findCutTexts(&window, options);
    cut += cutTitle(window);
    cut += cutBands(window);
    cut += cutPopupFields(window);
    return cut;
}

// With WALK_SHOTS naming a folder, the walk keeps a picture of what it
// looked at there, named by screen, font and what was shown.
void saveShot(QWidget& window, const QString& what)
{
    const QString folder = qEnvironmentVariable("WALK_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    window.grab().save(QDir(folder).filePath(QStringLiteral("%1-%2pt-%3.png")
                                                 .arg(textfit::screenName())
                                                 .arg(QApplication::font().pointSize())
                                                 .arg(what)));
}

std::string shownCut(const QStringList& cut)
{
    return cut.join(QLatin1Char('\n')).toStdString();
}

// The value as long as a list value can be, which the walk puts into every
// reference list: its beginning.
const QString kLongListValue = QStringLiteral("Гражданство иностранного государства по двойному договору о подданстве ");

// Shows the window as it opens, checks it and hides it again; a line of the
// walk's table goes to the output.
void expectWhole(QWidget& window, const textfit::Options& options = fitOptions())
{
    SCOPED_TRACE(window.metaObject()->className());
    if (!window.isVisible())
        window.show();
    QCoreApplication::processEvents();
    QStringList cut = cutTexts(window, options) + textfit::findOffScreen(&window);
    // Every page of its tabs, as the user turns them.
    for (QTabWidget* tabs : window.findChildren<QTabWidget*>()) {
        if (!tabs->isVisible())
            continue;
        const int shown = tabs->currentIndex();
        for (int page = 0; page < tabs->count(); ++page) {
            if (page == shown || !tabs->isTabEnabled(page) || !tabs->isTabVisible(page))
                continue;
            tabs->setCurrentIndex(page);
            QCoreApplication::processEvents();
            for (const QString& line : cutTexts(window, options))
                if (!cut.contains(line))
                    cut << QStringLiteral("tab '%1': ").arg(tabs->tabText(page)) + line;
        }
        tabs->setCurrentIndex(shown);
    }
    // A tab bar of its own (the window changes what it shows as it turns).
    for (QTabBar* bar : window.findChildren<QTabBar*>()) {
        if (!bar->isVisible() || qobject_cast<QTabWidget*>(bar->parentWidget()))
            continue;
        const int shown = bar->currentIndex();
        for (int page = 0; page < bar->count(); ++page) {
            if (page == shown || !bar->isTabEnabled(page) || !bar->isTabVisible(page))
                continue;
            bar->setCurrentIndex(page);
            QCoreApplication::processEvents();
            for (const QString& line : cutTexts(window, options) + textfit::findOffScreen(&window))
                if (!cut.contains(line))
                    cut << QStringLiteral("tab '%1': ").arg(bar->tabText(page)) + line;
        }
        bar->setCurrentIndex(shown);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(cut.isEmpty()) << shownCut(cut);
    textfit::printWalkLine(&window, cut.isEmpty());
    window.hide();
}

} // namespace

// The account dialogs give their fields the pane's width and the role popup
// the width of its longest role.
TEST_F(HostOnDemoSchool, TheAccountDialogsShowTheirFieldsAndRolesWhole)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    hosttest::focusObject(*w, {kSchool, kStaff, kWorker1}, {});
    halvexhost::ProductionDialogs dialogs;
    const auto employee = dialogs.CreateModalDialog(velmor::TModalDialog::UserAdministration, nullptr, w->Module());
    auto* form = dynamic_cast<velmor::TUserAccountForm*>(employee.get());
    ASSERT_NE(form, nullptr);
    form->show();
    QCoreApplication::processEvents();
    const QStringList cut = cutTexts(*form);
    EXPECT_TRUE(cut.isEmpty()) << shownCut(cut);
    // The longest role on the popup.
    form->cbUserType->DropDown();
    ASSERT_TRUE(form->cbUserType->IsDroppedDown());
    const QStringList roles = cutPopupEntries(*form->Popup());
    EXPECT_TRUE(roles.isEmpty()) << shownCut(roles);
    form->cbUserType->CloseUp();
}

// Hiring's and "Принять на должность"'s post popup shows each post's name
// whole beside its rates and availability.
TEST_F(HostOnDemoSchool, ThePostPopupShowsThePostsWhole)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    halvexhost::ProductionDialogs dialogs;
    hosttest::focusObject(*w, {kSchool, kStaff}, {});
    auto hire = velmor::TEmployeeAcceptForm::CreateForHire(nullptr, *w->Module());
    hosttest::focusObject(*w, {kSchool, kStaff, kWorker1}, {});
    auto post = velmor::TEmployeeAcceptForm::CreateForAddPost(nullptr, *w->Module(), qlonglong(kSchool), qlonglong(kWorker1));
    for (velmor::TEmployeeAcceptForm* form : {hire.get(), post.get()}) {
        SCOPED_TRACE(form->windowTitle().toStdString());
        form->show();
        QCoreApplication::processEvents();
        form->cbVacancy->DropDown();
        ASSERT_TRUE(form->cbVacancy->IsDroppedDown());
        velmor::TListPopupForm& popup = *form->cbVacancy->ListPopup();
        ASSERT_TRUE(popup.HeadersShown());
        ASSERT_GT(popup.VisibleRowCount(), 0);
        const QStringList cut = cutPopupEntries(popup);
        EXPECT_TRUE(cut.isEmpty()) << shownCut(cut);
        // The popup stays within the screen.
        EXPECT_LE(popup.width(), form->screen()->availableGeometry().width());
        form->cbVacancy->PopupEdit::CloseUp();
        form->hide();
    }
}

// A pupil's parameters at 11 pt, on every tab: in a pane as narrow as an
// object window at 800x600 gives them, every caption and value shows whole,
// wrapped at its words in a taller row where it must; in a wide pane every
// value stands on one line unless it is longer than the pane, and the
// captions take no more than theirs need.
TEST_F(HostOnDemoSchool, APupilsParameterValuesShowWholeInANarrowPaneAndOnOneLineInAWideOne)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    const textfit::DesktopFont font(11);
    ASSERT_NE(velmor::UserSettingsForm, nullptr);
    velmor::TUserSettingsForm& settings = *velmor::UserSettingsForm;
    const QFont userFont = settings.UserFont;
    const auto applyUserFont = [&settings](const QFont& font) {
        settings.UserFont = font;
        for (int i = 0; i < settings.RegisteredCount(); ++i)
            settings.ApplyFont(i);
    };
    applyUserFont(QApplication::font());
    const auto restore = qScopeGuard([&] { applyUserFont(userFont); });
    hosttest::focusObject(*w, hosttest::DemoPath(kPupil1), {});
    QTableWidget& grid = *w->grObjectParams;
    QSplitter& split = *w->cxSplitter1;
    const auto settle = [] {
        for (int i = 0; i < 6; ++i)
            QCoreApplication::processEvents();
    };
    const int total = split.width();
    QTabBar& tabs = *w->ObjectTabControl;
    ASSERT_GT(tabs.count(), 1);
    for (const int pane : {230, 560}) {
        SCOPED_TRACE(testing::Message() << "pane " << pane << " px");
        ASSERT_GT(total, pane + 150);
        split.setSizes({total - pane, pane});
        // As the user's drag leaves it.
        emit split.splitterMoved(total - pane, 1);
        for (int tab = 0; tab < tabs.count(); ++tab) {
            SCOPED_TRACE(tabs.tabText(tab).toStdString());
            tabs.setCurrentIndex(tab);
            settle();
            if (grid.isHidden() || grid.rowCount() == 0)
                continue;
            EXPECT_TRUE(textfit::whole(textfit::findCutTexts(&grid, fitOptions())));
            // Within the pane: nothing to scroll to sideways, the captions
            // in sight.
            EXPECT_LE(grid.width(), w->ParamsContainer->viewport()->width());
            EXPECT_EQ(grid.horizontalScrollBar()->maximum(), 0);
            if (pane < 300)
                continue;
            const QHeaderView& header = *grid.horizontalHeader();
            const int captionsNeed = static_cast<QAbstractItemView&>(grid).sizeHintForColumn(0);
            const int valuesNeed = static_cast<QAbstractItemView&>(grid).sizeHintForColumn(1);
            EXPECT_LE(header.sectionSize(0), captionsNeed + 1) << "the captions take more than they need";
            // A value longer than the pane wraps only once the captions gave way.
            EXPECT_TRUE(header.sectionSize(1) >= valuesNeed || header.sectionSize(0) < captionsNeed)
                << "a value wraps beside captions with room to spare";
        }
    }
}

namespace {

// The splitter's handle dragged by the mouse, as the user does it, to a
// tree of `tree` pixels.
void dragSplitter(QSplitter& split, int tree)
{
    QSplitterHandle* handle = split.handle(1);
    const QPoint from = handle->rect().center();
    const QPoint to = from + QPoint(tree - split.sizes().value(0), 0);
    const auto send = [handle](QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, handle->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

} // namespace

// The tree keeps the width the user gives it beside a pupil whose e-mail
// address, one word of 85 characters, is wider than the pane: the address
// wraps within its cell and shows whole in its hint, the pane borrows no
// more of the tree than its captions spare and no more at each refit, a drag
// of the splitter holds on that pupil, and neither the next object nor a
// window narrowed and widened again take the user's width away.
TEST_F(HostOnDemoSchool, TheTreeKeepsItsWidthBesideAValueWiderThanThePane)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    const qint64 pupil = hosttest::DemoPupil(QStringLiteral("Воронцова-Вельяминова"));
    ASSERT_NE(pupil, 0);
    QSplitter& split = *w->cxSplitter1;
    QTableWidget& grid = *w->grObjectParams;
    const auto settle = [] {
        for (int i = 0; i < 8; ++i)
            QCoreApplication::processEvents();
    };
    const auto tree = [&split] { return split.sizes().value(0); };
    hosttest::focusObject(*w, hosttest::DemoPath(kPupil1), {});
    settle();
    const int before = tree();

    hosttest::focusObject(*w, hosttest::DemoPath(pupil), {});
    settle();
    const int during = tree();
    EXPECT_LE(during, before);
    EXPECT_GE(during, std::min(before, w->TreeCaptionsWidth())) << "the tree's captions cut for the pane";
    int row = -1;
    for (int r = 0; r < grid.rowCount(); ++r)
        if (grid.item(r, 1) && grid.item(r, 1)->text().contains(u'@'))
            row = r;
    ASSERT_GE(row, 0) << "no e-mail address on the pupil's first tab";
    const QString address = grid.item(row, 1)->text();
    ASSERT_EQ(address.size(), 85);
    EXPECT_GT(grid.rowHeight(row), 2 * grid.fontMetrics().lineSpacing()) << "the address is not wrapped";
    EXPECT_EQ(grid.rowHeight(row), static_cast<QAbstractItemView&>(grid).sizeHintForRow(row)) << "the address is cut";
    EXPECT_EQ(grid.horizontalScrollBar()->maximum(), 0) << "the grid scrolls sideways";
    // Refits take no more.
    for (int i = 0; i < 4; ++i) {
        w->FitParamsGrid();
        settle();
    }
    EXPECT_EQ(tree(), during);

    // The user's drag holds on the pupil, through refits and the next object.
    dragSplitter(split, before + 60);
    settle();
    const int dragged = tree();
    EXPECT_GT(dragged, during + 30);
    w->FitParamsGrid();
    settle();
    EXPECT_EQ(tree(), dragged);
    hosttest::focusObject(*w, hosttest::DemoPath(kPupil1), {});
    settle();
    EXPECT_EQ(tree(), dragged);

    // The window narrowed takes the tree down with it; widened again, it
    // gives the tree its width back.
    QWidget& frame = *w->parentWidget();
    const QSize size = frame.size();
    frame.resize(dragged + 150, size.height());
    settle();
    EXPECT_LT(tree(), dragged);
    frame.resize(size);
    settle();
    EXPECT_EQ(tree(), dragged);
}

namespace {
void walkFactoryWindows(velmor::TMDIChildForm& w);
} // namespace

// The walk, on each of the screens the windows are made for (see the top).
// Each reference list holds, besides the demo's values, one as long as a
// value can be (what a school may type into its lists), so that the walk
// sees the popups and the fields with it.
class HostWindowsWalk : public HostOnDemoSchool
{
protected:
    void SetUp() override
    {
        HostOnDemoSchool::SetUp();
        fb::ConnectParams params;
        params.databaseName = dir.filePath(QStringLiteral("BASE.FDB"));
        params.role = QStringLiteral("KESTROVA_ROLE");
        fb::Database base(params);
        base.connect();
        fb::Transaction tr(base);
        fb::TransactionGuard guard(tr);
        QString longest;
        while (longest.size() < kLongestListValue)
            longest += kLongListValue;
        longest = longest.left(kLongestListValue).trimmed();
        tr.execute(QStringLiteral("INSERT INTO LISTVALS (LISTVAL_ID, LIST_ID, LANG_CODE, VAL, VAL_LONG, TAG, SORT_ORDER) "
                                  "SELECT 990000000 + LIST_ID, LIST_ID, MAX(LANG_CODE), ?, ?, MAX(TAG), 999999 "
                                  "FROM LISTVALS GROUP BY LIST_ID"),
                   fb::Params::positional({longest, longest}));
        tr.commit();
    }

    // The length of LISTVALS.VAL.
    static constexpr int kLongestListValue = 255;

    // The demo's spreadsheet of pupils in a folder whose path is wider than
    // the windows that show it, whatever the temporary folder.
    QString deepPupilsFile()
    {
        const QString folder = dir.filePath(QStringLiteral(
            "the-files-the-secretary-keeps-for-the-import-of-pupils/from-the-district-office-for-the-years-2019-2026/"
            "as-they-came-by-e-mail"));
        const QString file = QDir(folder).filePath(QStringLiteral("pupils.ods"));
        if (!QFileInfo::exists(file)) {
            EXPECT_TRUE(QDir().mkpath(folder));
            EXPECT_TRUE(QFile::copy(QDir(hosttest::DemoSchoolTemplate()).filePath(QStringLiteral("import/pupils.ods")),
                                    file));
        }
        return file;
    }
};

TEST_F(HostWindowsWalk, EveryFactoryWindowFitsTheScreenAndShowsItsTextsWhole)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    for (const int points : textfit::kDesktopFontPoints) {
        SCOPED_TRACE(testing::Message() << textfit::screenName().toStdString() << ", font " << points << " pt");
        const textfit::DesktopFont font(points);
        walkFactoryWindows(*w);
    }
}

TEST_F(HostWindowsWalk, TheWindowsOutsideTheFactoryFitTheScreenAndShowTheirTextsWhole)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    for (const int points : textfit::kDesktopFontPoints) {
        SCOPED_TRACE(testing::Message() << textfit::screenName().toStdString() << ", font " << points << " pt");
        const textfit::DesktopFont font(points);
        {
            SCOPED_TRACE("the main window");
            QWidget& main = *w->window();
            QCoreApplication::processEvents();
            QStringList cut = cutTexts(main) + textfit::findOffScreen(&main);
            // The object windows within the main window's work area, none
            // under its status bar.
            for (QMdiArea* area : main.findChildren<QMdiArea*>())
                for (QMdiSubWindow* sub : area->subWindowList())
                    if (sub->isVisible() && !sub->isMinimized()
                        && !area->viewport()->rect().contains(sub->geometry()))
                        cut << QStringLiteral("object window '%1' at %2,%3 %4x%5 is past the work area's %6x%7")
                                   .arg(sub->windowTitle())
                                   .arg(sub->x())
                                   .arg(sub->y())
                                   .arg(sub->width())
                                   .arg(sub->height())
                                   .arg(area->viewport()->width())
                                   .arg(area->viewport()->height());
            EXPECT_TRUE(cut.isEmpty()) << shownCut(cut);
            textfit::printWalkLine(&main, cut.isEmpty());
        }
        velmor::TUserSettingsForm& settings = program->Host().UserSettings();
        for (int page = 0; page < settings.Pages->count(); ++page) {
            settings.Pages->setCurrentIndex(page);
            expectWhole(settings);
        }
        // The boxes the host shows, a long one among them.
        const QString caption = QStringLiteral("Отмена последнего движения");
        QStringList lines;
        for (int i = 1; i <= 40; ++i)
            lines << QStringLiteral("Строка %1 подробного сообщения сервера базы данных об ошибке").arg(i);
        const struct
        {
            QString text, caption;
            int icon, buttons;
        } boxes[] = {
            {QStringLiteral("Обучающийся возвращён в 5А."), caption, 3, 0},
            {QStringLiteral("Отмена последнего движения обучающегося невозможна. В предыдущей записи движения не "
                            "хватает данных."),
             caption, 3, 0},
            {QStringLiteral("Удалить выбранные объекты?"), QStringLiteral("Подтверждение"), 1, 2},
            {lines.join(u'\n'), QStringLiteral("Ошибка инициализации"), 2, 3},
        };
        for (const auto& box : boxes) {
            velmor::TMessageBoxForm form(w->window());
            form.Setup(box.text, box.caption, box.icon, box.buttons);
            expectWhole(form);
        }
        // The import wizard's three pages on the demo's spreadsheet.
        hosttest::focusObject(*w, {kSchool}, {});
        halvexhost::ProductionDialogs dialogs;
        const std::unique_ptr<QObject> object = dialogs.CreateExcelImportForm(nullptr, *w->Module());
        auto* wizard = dynamic_cast<velmor::TExcelImportForm*>(object.get());
        ASSERT_NE(wizard, nullptr);
        testsupport::ScriptedPrompts prompts;
        wizard->show();
        QCoreApplication::processEvents();
        expectWhole(*wizard);
        wizard->show();
        auto* first = dynamic_cast<velmor::TExcelImportInitForm*>(wizard->Page(1));
        ASSERT_NE(first, nullptr);
        prompts.answerOpenFile(deepPupilsFile());
        first->bedFileNameButton->click();
        first->chkFirstRowFieldName->setChecked(true);
        for (int page = 2; page <= 3; ++page) {
            SCOPED_TRACE(testing::Message() << "the wizard's page " << page);
            wizard->btnNext->click();
            QCoreApplication::processEvents();
            expectWhole(*wizard);
            wizard->show();
        }
        wizard->hide();
    }
}

// The object window on each kind of object, on every tab it offers, once
// the tree's footer has been read: its grids, tabs and footers whole within
// the main window.
TEST_F(HostWindowsWalk, TheObjectWindowShowsItsTextsWholeOnEveryTabOfEveryObject)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    const QList<QList<qint64>> objects = {
        {kSchool},
        {kSchool, kStaff},
        {kSchool, kStaff, kWorker1},
        {kSchool, kStage},
        hosttest::DemoPath(kClass5A),
        hosttest::DemoPath(kPupil1),
        {kSchool, kTimetable},
    };
    QWidget& main = *w->window();
    for (const int points : textfit::kDesktopFontPoints) {
        SCOPED_TRACE(testing::Message() << textfit::screenName().toStdString() << ", font " << points << " pt");
        const textfit::DesktopFont font(points);
        // The user's font (the tree, the lists, the grids) is the desktop's,
        // as when the program starts on it.
        ASSERT_NE(velmor::UserSettingsForm, nullptr);
        velmor::TUserSettingsForm& settings = *velmor::UserSettingsForm;
        const auto applyUserFont = [&settings](const QFont& font) {
            settings.UserFont = font;
            for (int i = 0; i < settings.RegisteredCount(); ++i)
                settings.ApplyFont(i);
        };
        const QFont userFont = settings.UserFont;
        applyUserFont(QApplication::font());
        const auto restore = qScopeGuard([&] { applyUserFont(userFont); });
        for (const QList<qint64>& path : objects) {
            SCOPED_TRACE(testing::Message() << "at object " << path.last());
            hosttest::focusObject(*w, path, {});
            // The footer says what the object holds once its branch is read.
            QElapsedTimer read;
            read.start();
            while (w->trObjectListFooter->text().isEmpty() && read.elapsed() < 15000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            EXPECT_FALSE(w->trObjectListFooter->text().isEmpty()) << "the tree's footer was never read";
            QTabBar& tabs = *w->ObjectTabControl;
            for (int tab = 0; tab < std::max(1, tabs.count()); ++tab) {
                if (tabs.count() > 0 && (!tabs.isTabVisible(tab) || !tabs.isTabEnabled(tab)))
                    continue;
                tabs.setCurrentIndex(tab);
                for (int i = 0; i < 3; ++i)
                    QCoreApplication::processEvents();
                const QStringList cut = cutTexts(main) + textfit::findOffScreen(&main);
                saveShot(main, QStringLiteral("object-%1-tab%2").arg(path.last()).arg(tab));
                EXPECT_TRUE(cut.isEmpty()) << "tab '" << tabs.tabText(tab).toStdString() << "':\n" << shownCut(cut);
                std::cout << "walk " << textfit::screenName().toStdString() << ' ' << points << "pt object "
                          << path.last() << " tab '" << tabs.tabText(tab).toStdString() << "' "
                          << (cut.isEmpty() ? "whole" : "CUT") << std::endl;
            }
            tabs.setCurrentIndex(0);
        }
    }
}

namespace {

// The demo's classes and pupils.
constexpr int kClassType = 8;
constexpr int kPupilType = 10;

// Drops the row's parameter picker down and chooses the parameter whose path
// is the longest, as a user picks it; its path.
QString chooseLongestParam(velmor::TFilterForm& filter, velmor::TFilterConditionRow& row)
{
    row.edParam->DropDown();
    QCoreApplication::processEvents();
    velmor::TSelectParamPopupForm& picker = *filter.Picker();
    int longest = -1;
    for (int r = 0; r < picker.Rows().GetCount(); ++r)
        if (longest < 0 || picker.GetNodePath(r).size() > picker.GetNodePath(longest).size())
            longest = r;
    if (longest < 0) {
        ADD_FAILURE() << "the picker offers no parameter";
        return {};
    }
    const QString path = picker.GetNodePath(longest);
    picker.ChooseNode(longest);
    if (row.edParam->IsDroppedDown())
        row.edParam->CloseUp();
    QCoreApplication::processEvents();
    EXPECT_EQ(row.edParam->text(), path);
    return path;
}

// Every window of the factory, by where it opens from.
void walkFactoryWindows(velmor::TMDIChildForm& w)
{
    halvexhost::ProductionDialogs dialogs;
    velmor::TChildDM& dm = *w.Module();
    hosttest::FactoryWindows factory(dialogs, dm, QVariant(10), kBrowserLevel);
    using velmor::TModalDialog;
    using Create = std::function<std::unique_ptr<QObject>()>;
    const auto modal = [&](TModalDialog kind) -> Create { return factory.modal(kind).create; };
    QList<Create> atSchool;
    for (const hosttest::FactoryWindow& window : factory.lists())
        atSchool.append(window.create);
    for (const TModalDialog kind : {TModalDialog::UserAdministrationList, TModalDialog::UserAdmLogs,
                                    TModalDialog::MassExport, TModalDialog::ImportTBL,
                                    TModalDialog::CurriculumSelector, TModalDialog::LoadingEditor,
                                    TModalDialog::UMKEditor})
        atSchool.append(modal(kind));
    // A new non-staff account, as the school's "Внештатные пользователи" adds it.
    atSchool.append([&] { return velmor::TUserFreelanceAdministrForm::CreateForUser(nullptr, -1, dm, {}); });
    velmor::TAssociativeArray lesson;
    lesson.SetValue(QStringLiteral("CLASS_ID"), kClass5A);
    lesson.SetValue(QStringLiteral("CLASS_CAPTION"), QStringLiteral("5А"));
    lesson.SetValue(QStringLiteral("DAY_ID"), kMonday);
    lesson.SetValue(QStringLiteral("DAY_CAPTION"), QStringLiteral("Понедельник"));
    lesson.SetValue(QStringLiteral("HOUR_ID"), kLesson1);
    lesson.SetValue(QStringLiteral("HOUR_NUMBER"), 1);
    lesson.SetValue(QStringLiteral("HOUR_START"), QTime(8, 30));
    lesson.SetValue(QStringLiteral("HOUR_END"), QTime(9, 15));
    lesson.SetValue(QStringLiteral("SCHEDULE_ELEMENT_ID"), velmor::VarNull());
    // The teacher's lesson, as the teachers' timetable opens it.
    velmor::TAssociativeArray teacherLesson;
    teacherLesson.SetValue(QStringLiteral("DAY_ID"), kMonday);
    teacherLesson.SetValue(QStringLiteral("DAY_CAPTION"), QStringLiteral("Понедельник"));
    teacherLesson.SetValue(QStringLiteral("HOUR_ID"), kLesson1);
    teacherLesson.SetValue(QStringLiteral("HOUR_NUMBER"), 1);
    teacherLesson.SetValue(QStringLiteral("TEACHER_ID"), kWorker1);
    teacherLesson.SetValue(QStringLiteral("TEACHER_CAPTION"), QStringLiteral("Белова О. Н."));
    for (const char* key : {"SCHEDULE_ELEMENT_ID", "SUBJECT_ID", "ROOM_ID"})
        teacherLesson.SetValue(QString::fromLatin1(key), velmor::VarNull());
    struct Place
    {
        QList<qint64> path; // held by the table: a brace list would not outlive it
        QList<Create> windows;
    };
    const QList<Place> places = {
        {{kSchool}, atSchool},
        {{kSchool, kStaff}, {modal(TModalDialog::EmployeeAccept)}},
        {{kSchool, kStaff, kWorker1},
         {
             factory.seniority().create,
             [&] {
                 static const velmor::TAssociativeArrayList noPeriods;
                 return velmor::TEmployeeSeniorityAddForm::CreateForAdd(nullptr, QString(), QVariant(), noPeriods, dm);
             },
             modal(TModalDialog::EmployeeVacancies),
             // "Редактировать должность" on the deputy's post, filled before it is shown.
             [&]() -> std::unique_ptr<QObject> {
                 return velmor::TEmployeeAcceptForm::CreateForEditPost(nullptr, dm, qlonglong(kSchool),
                                                                      qlonglong(kWorker1),
                                                                      qlonglong(kWorker1DeputyPost));
             },
             modal(TModalDialog::UserAdministration),
             // The account's log, opened by its "Показать лог".
             [&]() -> std::unique_ptr<QObject> {
                 const auto account = dialogs.CreateModalDialog(TModalDialog::UserAdministration, nullptr, &dm);
                 auto log = std::make_unique<velmor::TUserActivitiesForm>(nullptr);
                 log->LoadLog(dynamic_cast<velmor::TUserAccountForm&>(*account).Account().GetValue(
                     QStringLiteral("USER_ID")));
                 return log;
             },
             modal(TModalDialog::UserAdmCJAccess),
             modal(TModalDialog::EmployeeLeave),
             modal(TModalDialog::EmployeeLeaveVacancy),
         }},
        {hosttest::DemoPath(kClass5A),
         {modal(TModalDialog::GradeLoading), modal(TModalDialog::SubgroupCopy), modal(TModalDialog::PupilAccept)}},
        {hosttest::DemoPath(kPupil1),
         {
             [&] { return dialogs.CreatePupilTransferForm(nullptr, dm, false, false); },
             [&] { return dialogs.CreatePupilTransferForm(nullptr, dm, true, false); },
             modal(TModalDialog::PupilLeave),
         }},
        {{kSchool, kTimetable},
         {modal(TModalDialog::ScheduleEditor), modal(TModalDialog::ScheduleEditor2),
          modal(TModalDialog::ScheduleCopy), modal(TModalDialog::SchedulerWeekCoping),
          // The lesson cell editors of the class timetable, on 5А's first Monday lesson.
          [&] { return velmor::TSchedulerGradeTaskEditorForm::CreateForCell(nullptr, lesson, dm); },
          [&] { return velmor::TSchedulerWeekGradeTaskEditorForm::CreateForCell(nullptr, lesson, dm); },
          [&] { return velmor::TSchedulerGradeTaskEditorForm2::CreateForCell(nullptr, teacherLesson, dm); }}},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(testing::Message() << "at object " << place.path.last());
        hosttest::focusObject(w, place.path, {});
        for (const Create& create : place.windows) {
            testsupport::ScriptedPrompts prompts;
            const std::unique_ptr<QObject> object = create();
            auto* window = qobject_cast<QWidget*>(object.get());
            ASSERT_NE(window, nullptr);
            textfit::Options options = fitOptions();
            // The filter on the pupils with a criterion row in it, its
            // parameter the one with the longest path, chosen from the
            // row's picker: the window widens for it up to the screen's
            // width.
            if (auto* filter = dynamic_cast<velmor::TFilterForm*>(window)) {
                filter->show();
                QCoreApplication::processEvents();
                const int pupils = filter->ObjectTypes().IndexOfValue(QStringLiteral("TYPE_ID"), kPupilType);
                ASSERT_GE(pupils, 0) << "the filter offers no pupils";
                filter->cbFilterObject->setCurrentIndex(pupils);
                emit filter->cbFilterObject->activated(pupils);
                filter->btnAdd->click();
                ASSERT_FALSE(filter->Rows().empty());
                chooseLongestParam(*filter, *filter->Rows().back());
            }
            // The search with the pupils in its chain, as a user adds the
            // classes and then their pupils: the pupil's own kinds of
            // objects are offered.
            if (auto* search = dynamic_cast<velmor::TSearchFieldsForm*>(window)) {
                // Opened on the focused object as its command opens it.
                search->SetRootObject(dm.FocusedObjID);
                search->SetTypeID(dm.CurrentTypeID);
                search->show();
                QCoreApplication::processEvents();
                for (const int type : {kClassType, kPupilType}) {
                    const int offered =
                        search->Definition().OfferedTypes().IndexOfValue(QStringLiteral("TYPE_ID"), type);
                    ASSERT_GE(offered, 0) << "type " << type << " not offered";
                    search->cbSearchObjectType->setCurrentIndex(offered);
                    search->btnSearchObjectAdd->click();
                }
                // The longest of the pupil's kinds chosen in the list.
                QComboBox& kinds = *search->cbSearchObjectType;
                ASSERT_GT(kinds.count(), 0) << "no kinds offered under the pupils";
                int longest = 0;
                for (int i = 1; i < kinds.count(); ++i)
                    if (kinds.itemText(i).size() > kinds.itemText(longest).size())
                        longest = i;
                kinds.setCurrentIndex(longest);
            }
            expectWhole(*window, options);
        }
    }
    // The teaching load's teacher picker, dropped down under the teacher
    // cell at the window's right edge.
    {
        hosttest::focusObject(w, hosttest::DemoPath(kClass5A), {});
        testsupport::ScriptedPrompts prompts;
        const auto object = modal(TModalDialog::GradeLoading)();
        auto* load = dynamic_cast<velmor::TGradeLoadingForm*>(object.get());
        EXPECT_NE(load, nullptr);
        if (load) {
            load->show();
            QCoreApplication::processEvents();
            load->FocusTeacherCell(load->RowIndex(0));
            load->DropDownTeacher();
            velmor::TTeacherSelectorForm& picker = *load->TeacherSelector;
            EXPECT_TRUE(picker.IsOpen());
            QCoreApplication::processEvents();
            EXPECT_TRUE(textfit::whole(textfit::walkWindow(&picker, fitOptions())));
            picker.btnCancel->click();
            load->hide();
        }
    }
    for (const hosttest::FactoryWindow& editor : factory.paramEditors()) {
        const std::unique_ptr<QObject> object = editor.create();
        auto* window = qobject_cast<QWidget*>(object.get());
        ASSERT_NE(window, nullptr);
        expectWhole(*window);
    }
}

} // namespace

namespace {

// The window a modal command opens, looked at as it comes up, then closed.
void walkNextModal(const char* what)
{
    onNextModal([what](QWidget* modal) {
        SCOPED_TRACE(what);
        expectWhole(*modal);
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
    });
}

} // namespace

// The windows and lists that other windows open, as the user first sees
// them: a pupil's card on its first showing, the verifiers' «Настройка»,
// the search's and the filter's parameter pickers and the import wizard's
// preview of a spreadsheet of dates.
TEST_F(HostWindowsWalk, WhatTheWindowsOpenShowsItsTextsWhole)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    for (const int points : textfit::kDesktopFontPoints) {
        SCOPED_TRACE(testing::Message() << textfit::screenName().toStdString() << ", font " << points << " pt");
        const textfit::DesktopFont font(points);
        {
            SCOPED_TRACE("a pupil's card");
            hosttest::focusObject(*w, hosttest::DemoPath(kPupil1), {});
            QElapsedTimer read;
            read.start();
            while (!w->trObjectListFooter->text().startsWith(QStringLiteral("Учащийся")) && read.elapsed() < 15000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            // As the user sees it once the window has settled.
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
            const QStringList cut = textfit::findCutTexts(w->window(), fitOptions());
            EXPECT_TRUE(cut.isEmpty()) << shownCut(cut);
            std::cout << "walk " << textfit::screenName().toStdString() << ' ' << points << "pt pupil card "
                      << (cut.isEmpty() ? "whole" : "CUT") << std::endl;
        }
        hosttest::focusObject(*w, {kSchool}, {});
        halvexhost::ProductionDialogs dialogs;
        velmor::TChildDM& dm = *w->Module();
        testsupport::ScriptedPrompts prompts;
        // «Настройка» of the movement verifier and of the data verifier.
        for (const bool movement : {true, false}) {
            const std::unique_ptr<QObject> object =
                movement ? dialogs.CreateMovementVerifyForm(dm) : dialogs.CreateVerifyForm(dm);
            auto* verifier = dynamic_cast<velmor::TVerifierWindow*>(object.get());
            ASSERT_NE(verifier, nullptr);
            verifier->show();
            QCoreApplication::processEvents();
            walkNextModal("«Настройка»");
            verifier->btnSettingsClick();
            verifier->hide();
        }
        // The search's parameter picker under the pupils.
        {
            const std::unique_ptr<QObject> object = dialogs.CreateSearchFieldsForm(dm);
            auto* search = dynamic_cast<velmor::TSearchFieldsForm*>(object.get());
            ASSERT_NE(search, nullptr);
            search->SetRootObject(dm.FocusedObjID);
            search->SetTypeID(dm.CurrentTypeID);
            search->show();
            QCoreApplication::processEvents();
            for (const int type : {kClassType, kPupilType}) {
                const int offered = search->Definition().OfferedTypes().IndexOfValue(QStringLiteral("TYPE_ID"), type);
                ASSERT_GE(offered, 0) << "type " << type << " not offered";
                search->cbSearchObjectType->setCurrentIndex(offered);
                search->btnSearchObjectAdd->click();
            }
            QAbstractItemModel& conditions = *search->grSearchParams->model();
            ASSERT_GT(conditions.rowCount(), 0);
            search->grSearchParams->setCurrentIndex(conditions.index(conditions.rowCount() - 1, 0));
            walkNextModal("the search's parameter picker");
            search->btnSearchParamAddClick();
            search->hide();
        }
        // The filter's parameter picker on the pupils, dropped down.
        {
            const std::unique_ptr<QObject> object = dialogs.CreateFilterForm(dm, QVariant(), QString());
            auto* filter = dynamic_cast<velmor::TFilterForm*>(object.get());
            ASSERT_NE(filter, nullptr);
            filter->show();
            QCoreApplication::processEvents();
            const int pupils = filter->ObjectTypes().IndexOfValue(QStringLiteral("TYPE_ID"), kPupilType);
            ASSERT_GE(pupils, 0);
            filter->cbFilterObject->setCurrentIndex(pupils);
            emit filter->cbFilterObject->activated(pupils);
            filter->btnAdd->click();
            ASSERT_FALSE(filter->Rows().empty());
            velmor::TFilterConditionRow& row = *filter->Rows().back();
            row.edParam->DropDown();
            QCoreApplication::processEvents();
            velmor::TSelectParamPopupForm& picker = *filter->Picker();
            ASSERT_TRUE(picker.isVisible());
            picker.trParams->expandAll();
            textfit::Options options = fitOptions();
            options.checkTitle = false;
            EXPECT_TRUE(textfit::whole(textfit::walkWindow(&picker, options)));
            row.edParam->CloseUp();
            filter->hide();
        }
        // The import wizard's first page with the demo's spreadsheet of
        // pupils, their dates of birth among its columns.
        {
            const std::unique_ptr<QObject> object = dialogs.CreateExcelImportForm(nullptr, dm);
            auto* wizard = dynamic_cast<velmor::TExcelImportForm*>(object.get());
            ASSERT_NE(wizard, nullptr);
            wizard->show();
            QCoreApplication::processEvents();
            auto* first = dynamic_cast<velmor::TExcelImportInitForm*>(wizard->Page(1));
            ASSERT_NE(first, nullptr);
            prompts.answerOpenFile(deepPupilsFile());
            first->bedFileNameButton->click();
            expectWhole(*wizard);
        }
    }
}
