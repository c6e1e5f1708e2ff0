/*
 * Fills a table with the points a finished run earned and shows it in a modal window.
 * ShowUserResult keeps the form on the stack, loads it from the question list and runs it until it
 * is closed. The constructor builds the widgets once; Load replaces the rows and both sums and
 * only reads the questions. The captions are header items of the model rather than a column, which
 * is why the table's corner button is repainted as their heading.
 */
#include "UserResult.h"

#include "testing/client/attempt/QuestInfo.h"

#include "platform/os/Application.h"
#include "platform/os/TitleFit.h"
#include "testing/db/Global.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyleOptionHeader>
#include <QStylePainter>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString CaptionHeading = QStringLiteral("Задание");

// Draws the table's corner button as a column heading with its text: the
// captions below it are a column of their own.
class CornerHeading : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        // Events other than painting go on to the button. The paint event is swallowed with true,
        // or the button would draw itself over the heading.
        if (Event->type() != QEvent::Paint)
            return false;
        // The cast is unchecked, so the filter may be installed only on a QAbstractButton.
        auto* corner = static_cast<QAbstractButton*>(Watched);
        QStylePainter painter(corner);
        QStyleOptionHeader option;
        option.initFrom(corner);
        option.rect = corner->rect();
        option.text = corner->text();
        option.textAlignment = Qt::AlignCenter;
        option.position = QStyleOptionHeader::OnlyOneSection;
        option.orientation = Qt::Horizontal;
        painter.drawControl(QStyle::CE_Header, option);
        return true;
    }
};

} // namespace

TUserResultForm::TUserResultForm(QWidget* Parent) : TPlacedForm(QStringLiteral("UserResultForm"), Parent)
{
    setObjectName(QStringLiteral("UserResultForm"));
    setWindowTitle(QStringLiteral("Результаты выполнения теста"));
    resize(360, 400);
    auto* layout = new QVBoxLayout(this);

    Model = new QStandardItemModel(0, 2, this);
    Model->setHorizontalHeaderLabels({QStringLiteral("Баллы"), QStringLiteral("Максимум")});
    Grid = new QTableView(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setModel(Model);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A list of rows: Tab goes on to the next part of the window.
    Grid->setTabKeyNavigation(false);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The captions are the vertical header: they stay in place and never take the focus.
    Grid->verticalHeader()->setVisible(true);
    Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Qt offers no accessor for the corner button, so it is searched for among the table's
    // children and may come back null.
    Corner = Grid->findChild<QAbstractButton*>();
    if (Corner) {
        Corner->setText(CaptionHeading);
        // The corner owns its filter, and both go with the table.
        Corner->installEventFilter(new CornerHeading(Corner));
    }
    // The captions' column is at least as wide as its heading.
    const int margin = Grid->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, Grid);
    // A minimum, so longer captions can still widen the column. With a heading 50 pixels wide and
    // a header margin of 4 it is 50 + 16 = 66.
    Grid->verticalHeader()->setMinimumWidth(Grid->horizontalHeader()->fontMetrics().horizontalAdvance(CaptionHeading) +
                                            4 * margin);
    layout->addWidget(Grid, 1);

    auto* footer = new QHBoxLayout;
    footer->addWidget(new QLabel(QStringLiteral("Итого:"), this));
    lSumPoints = new QLabel(this);
    lSumPoints->setObjectName(QStringLiteral("lSumPoints"));
    lSumMax = new QLabel(this);
    lSumMax->setObjectName(QStringLiteral("lSumMax"));
    footer->addWidget(lSumPoints, 1, Qt::AlignRight);
    footer->addWidget(lSumMax, 1, Qt::AlignRight);
    layout->addLayout(footer);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bClose = new QPushButton(QStringLiteral("Закрыть"), this);
    bClose->setObjectName(QStringLiteral("bClose"));
    connect(bClose, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(bClose);
    layout->addLayout(bottom);
    // At a large desktop font the caption needs more than the table.
    os::fitToTitle(this);
}

void TUserResultForm::Load(const TQuestList& Questions)
{
    // Removing the rows keeps the column headings, which clearing the model would drop. An empty
    // list leaves no rows and both sums at zero.
    Model->setRowCount(0);
    double points = 0;
    int max = 0;
    for (int i = 0; i < Questions.Count(); ++i) {
        const TQuest* q = Questions.Items(i);
        auto* caption = new QStandardItem(q->QuestionCaption().left(10));
        caption->setData(i, Qt::UserRole); // the question's index
        // Correct is tested first, so blue is left for partial success: 1 point of 2 without
        // Correct is blue, 0 points is red.
        caption->setForeground(q->Correct ? QColor(0, 128, 0) : q->Points > 0 ? QColor(0, 0, 255) : QColor(255, 0, 0));
        auto* earned = new QStandardItem(FormatScore(q->Points));
        earned->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* level = new QStandardItem(QString::number(q->Level));
        level->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Model->appendRow({earned, level});
        // The row has to be appended first, because the model ignores a header item for a row it
        // does not have. The model was emptied above, so the new row's number is i.
        Model->setVerticalHeaderItem(i, caption);
        points += q->Points;
        max += q->Level;
    }
    lSumPoints->setText(FormatScore(points));
    lSumMax->setText(QString::number(max));
}

void ShowUserResult(const TQuestList& Questions, QWidget* Parent)
{
    TUserResultForm form(Parent);
    form.Load(Questions);
    os::execModal(form);
}
