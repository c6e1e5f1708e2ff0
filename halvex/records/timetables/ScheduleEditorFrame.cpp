/*
 * Supplies the parts a timetable editor window is put together from: its title, a read-only lesson
 * grid, the look of the grid's cells, a guarded way to run an edit, and the command buttons with
 * their menu. The window hands one TScheduleEditControls to MakeScheduleEditControls, which fills
 * it with widgets parented to that window, so Qt destroys them along with it. Cell looks read
 * their styles from the global MainDM, which may be null, so each use tests it first.
 */
#include "ScheduleEditorFrame.h"

#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/lists/grid/GridCellPainter.h"
#include "halvex/records/RecordDialog.h"
#include "halvex/base/VelmorVariants.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

namespace velmor {

QString ScheduleEditorTitle(const QVariant& caption)
{
    return QStringLiteral("Редактирование шаблона расписания") + QStringLiteral(" [") +
           (VarIsNull(caption) ? QString() : caption.toString()) + QStringLiteral("]");
}

void SetUpLessonGrid(QTableView& grid)
{
    grid.verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    grid.setSortingEnabled(false);
    grid.setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid.setSelectionMode(QAbstractItemView::SingleSelection);
    grid.setSelectionBehavior(QAbstractItemView::SelectItems);
    grid.setWordWrap(true);
    grid.setTextElideMode(Qt::ElideRight);
    grid.setContextMenuPolicy(Qt::CustomContextMenu);
}

int FocusedLessonColumn(const QTableView& grid)
{
    const QModelIndex current = grid.currentIndex();
    return current.isValid() ? current.column() : -1;
}

int FocusedLessonRow(const QTableView& grid)
{
    const QModelIndex current = grid.currentIndex();
    return current.isValid() ? current.row() : -1;
}

bool CaptionColumnLook(const QModelIndex& index, TCellLook& look)
{
    if (index.column() != 0)
        return false;
    if (MainDM)
        look = LookOf(MainDM->GridGrayStyle);
    // Covers both a missing MainDM and a gray style without a background. It has to come after
    // LookOf, which replaces the whole look.
    if (!look.Background.isValid())
        look.Background = QColor(Qt::lightGray);
    return true;
}

void LessonCellLook(bool focused, TCellLook& look)
{
    // Without a valid style colour the frame colour that came in with the look stays as it is.
    if (focused && MainDM && MainDM->LoadingSelectionFrameStyle.Color.isValid())
        look.FrameColor = MainDM->LoadingSelectionFrameStyle.Color;
    look.Alignment = Qt::AlignLeft | Qt::AlignTop;
}

bool RunCellEdit(QWidget* owner, const std::function<bool()>& edit)
{
    try {
        // The catch below takes exceptions of any type, so a failed statement or editor ends here
        // as a message and does not travel on into Qt's event handling, which does not support
        // exceptions passing through it.
        return edit();
    } catch (...) {
        ShowDialogError(owner, std::current_exception());
        return false;
    }
}

QHBoxLayout* MakeScheduleEditControls(QWidget* parent, TScheduleEditControls& c, QPushButton** extra,
                                      const QString& extraCaption, const QString& extraName)
{
    const auto button = [parent](const QString& caption, const QString& name) {
        auto* b = new QPushButton(caption, parent);
        b->setObjectName(name);
        return b;
    };
    c.btnInput = button(QStringLiteral("Ввести данные"), QStringLiteral("btnInput"));
    c.btnClear = button(QStringLiteral("Очистить данные"), QStringLiteral("btnClear"));
    c.btnStore = button(QStringLiteral("Запомнить ячейку"), QStringLiteral("btnStore"));
    c.btnExchange = button(QStringLiteral("Поменять местами"), QStringLiteral("btnExchange"));
    // Made before "Закрыть" because Qt's default tab order follows the order of creation, and this
    // button also stands before it on screen.
    if (extra)
        *extra = button(extraCaption, extraName);
    c.btnClose = button(QStringLiteral("Закрыть"), QStringLiteral("btnClose"));
    auto* edit = new QHBoxLayout;
    int width = 0;
    // The size hints are summed as the buttons are placed; the total decides below between one row
    // and two.
    for (QPushButton* b : {c.btnInput, c.btnClear, c.btnStore, c.btnExchange}) {
        edit->addWidget(b);
        width += b->sizeHint().width();
    }
    auto* rest = new QHBoxLayout;
    rest->addStretch(1);
    if (extra) {
        rest->addWidget(*extra);
        width += (*extra)->sizeHint().width();
    }
    rest->addWidget(c.btnClose);
    width += c.btnClose->sizeHint().width();
    // One row of buttons, or the editing ones over the others on a screen
    // too narrow for one (its frame, margins and spacing counted too).
    auto* buttons = new QHBoxLayout;
    const QScreen* screen = parent->screen();
    // For example, buttons 900 wide need 1020 with the allowance: they get one row on a screen
    // 1280 wide and two on one 1000 wide.
    if (screen && width + 120 > screen->availableGeometry().width()) {
        auto* rows = new QVBoxLayout;
        rows->addLayout(edit);
        rows->addLayout(rest);
        buttons->addLayout(rows, 1);
    } else {
        buttons->addLayout(edit);
        // The stretch factor gives this part all the spare width, and the stretch inside it pushes
        // its buttons to the right edge.
        buttons->addLayout(rest, 1);
    }

    c.mnuEditSchedule = new QMenu(parent);
    c.mnuEditSchedule->setObjectName(QStringLiteral("mnuEditSchedule"));
    c.miInputData = c.mnuEditSchedule->addAction(QStringLiteral("Ввести данные"));
    c.miClearData = c.mnuEditSchedule->addAction(QStringLiteral("Очистить данные"));
    c.miStoreCell = c.mnuEditSchedule->addAction(QStringLiteral("Запомнить ячейку"));
    c.miExchangeCell = c.mnuEditSchedule->addAction(QStringLiteral("Поменять местами"));
    c.miRestoreCell = c.mnuEditSchedule->addAction(QStringLiteral("Восстановить"));
    return buttons;
}

} // namespace velmor
