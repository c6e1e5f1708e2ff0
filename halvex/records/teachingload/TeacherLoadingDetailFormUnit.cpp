/*
 * Reads one teacher's lessons by class and subject, shows a row for each line and puts the sum in
 * a footer. Load goes first: it fills FLoading, rebuilds the model from it and sets the footer;
 * ShowModal then only places and runs the window. The footer labels belong to no layout, so
 * placeFooter takes their position from the grid's header, after a load and whenever the header's
 * sections change.
 */
#include "TeacherLoadingDetailFormUnit.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainUnit.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/records/EditorWindow.h"
#include "halvex/records/RecordDialog.h"
#include "halvex/records/RecordValues.h"
#include "halvex/records/RecordsRoutines.h"
#include "halvex/base/VelmorResources.h"
#include "platform/os/Application.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

namespace velmor {

namespace {

// Null, invalid and unreadable values count as 0 instead of stopping the load. Parsing follows the
// C locale whatever the user's settings: "2.5" gives 2.5, while "2,5" gives 0.
double number(const QVariant& value)
{
    if (VarIsNull(value) || !value.isValid())
        return 0;
    bool ok = false;
    const double d = value.toString().trimmed().toDouble(&ok);
    return ok ? d : 0;
}

} // namespace

// Works on the text, not the number: 12 goes "12.00", "12.", "12"; 0.5 goes "0.50", "0.5", ".5".
QString FormatOptionalDigits(double value)
{
    // Rounding comes before formatting, so two decimals are all that is left to print: 1.239
    // becomes 123.9, then 124, then "1.24".
    QString s = QString::number(RoundHalfEven(value * 100) / 100, 'f', 2);
    // The fixed format always has a point, and the loop stops there at the latest, so the zero of
    // "10.00" before the point survives.
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.'))
        s.chop(1);
    // Tested after the trimming, since a zero arrives here as "0.00".
    if (s == QStringLiteral("0") || s == QStringLiteral("-0"))
        return {};
    // A negative value loses the zero behind its sign: "-0.25" becomes "-.25".
    if (s.startsWith(QStringLiteral("0.")))
        s.remove(0, 1);
    else if (s.startsWith(QStringLiteral("-0.")))
        s.remove(1, 1);
    return s;
}

TTeacherLoadingDetailForm::TTeacherLoadingDetailForm(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("TeacherLoadingDetailForm"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(480, 320);

    auto* layout = new QVBoxLayout(this);
    // The three columns stand in the order of colGroup, colSubject and colLoading, which index
    // both the rows and the header sections.
    Model = new QStandardItemModel(0, 3, this);
    Model->setHorizontalHeaderLabels(
        {QStringLiteral("Учебный коллектив"), QStringLiteral("Предмет"), QStringLiteral("Уроков в неделю")});
    grLoading = new QTreeView(this);
    grLoading->setObjectName(QStringLiteral("grLoading"));
    grLoading->setModel(Model);
    grLoading->setRootIsDecorated(false);
    grLoading->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grLoading->setSelectionBehavior(QAbstractItemView::SelectRows);
    grLoading->setWordWrap(true);
    grLoading->setUniformRowHeights(false);
    // Stretched sections change width with the window, which is why the footer has to listen to
    // the header.
    grLoading->header()->setSectionResizeMode(QHeaderView::Stretch);
    grLoading->header()->setSectionsMovable(false);
    grLoading->header()->setDefaultAlignment(Qt::AlignCenter);
    layout->addWidget(grLoading, 1);

    // The footer under the grid's columns: the caption under "Предмет", the
    // sum under "Уроков в неделю".
    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("Footer"));
    lbFooterCaption = new QLabel(footer);
    lbFooterCaption->setObjectName(QStringLiteral("lbFooterCaption"));
    lbFooterSum = new QLabel(footer);
    lbFooterSum->setObjectName(QStringLiteral("lbFooterSum"));
    // Without a layout the labels give the footer no height of its own; 4 leaves the 2 pixels
    // above them that placeFooter uses, and 2 below.
    footer->setFixedHeight(lbFooterCaption->sizeHint().height() + 4);
    layout->addWidget(footer);
    connect(grLoading->header(), &QHeaderView::sectionResized, this, &TTeacherLoadingDetailForm::placeFooter);
    connect(grLoading->header(), &QHeaderView::geometriesChanged, this, &TTeacherLoadingDetailForm::placeFooter);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    connect(btnClose, &QPushButton::clicked, this, [this] { done(TRecordDialog::mrCancel); });

    // The settings form may be absent; the destructor makes the same test before it unregisters
    // the grid.
    if (UserSettingsForm)
        UserSettingsForm->RegisterControl(grLoading);
}

TTeacherLoadingDetailForm::~TTeacherLoadingDetailForm()
{
    if (UserSettingsForm)
        UserSettingsForm->UnregisterControl(grLoading);
}

void TTeacherLoadingDetailForm::placeFooter()
{
    const QHeaderView* header = grLoading->header();
    const int left = grLoading->viewport()->x() + grLoading->x();
    lbFooterCaption->setGeometry(left + header->sectionViewportPosition(colSubject), 2,
                                 header->sectionSize(colSubject), lbFooterCaption->sizeHint().height());
    lbFooterSum->setGeometry(left + header->sectionViewportPosition(colLoading), 2, header->sectionSize(colLoading),
                             lbFooterSum->sizeHint().height());
}

void TTeacherLoadingDetailForm::Load(TChildDM& dm, const QVariant& teacherId, const QString& caption)
{
    setWindowTitle(caption);
    ReadRowsOrShowError(this, dm,
                        QStringLiteral("SELECT * FROM TESSERAN_GRADE_TEACHER_L_LIST(:TEACHER_ID) "
                                       "ORDER BY GROUP_CAPTION, SUBJECT_CAPTION"),
                        {{QStringLiteral("TEACHER_ID"), teacherId}}, FLoading);
    // Old rows go before the new ones are added, so a second Load replaces the list instead of
    // extending it.
    Model->removeRows(0, Model->rowCount());
    qint64 sum = 0;
    for (int i = 0; i < FLoading.GetCount(); ++i) {
        const TAssociativeArray& line = *FLoading.GetItem(i);
        // Each line is rounded before it is added, so the footer matches the numbers on screen:
        // two lines of 1.4 show 1 and 1 and sum to 2, not 3.
        const qint64 lessons = RoundHalfEvenToInt(number(line.GetValue(QStringLiteral("SUBJECT_LOADING"))));
        sum += lessons;
        QList<QStandardItem*> row{new QStandardItem(TextOf(line, QStringLiteral("GROUP_CAPTION"))),
                                  new QStandardItem(TextOf(line, QStringLiteral("SUBJECT_CAPTION"))),
                                  new QStandardItem(QString::number(lessons))};
        row[colLoading]->setData(int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
        Model->appendRow(row);
    }
    grLoading->setCurrentIndex({});
    grLoading->clearSelection();
    lbFooterCaption->setText(GetResourceText(QStringLiteral("RES#SUMMARY_3")));
    // A sum of 0 leaves the footer's number blank, although a row of 0 lessons still shows "0".
    lbFooterSum->setText(FormatOptionalDigits(double(sum)));
    placeFooter();
}

int TTeacherLoadingDetailForm::ShowModal()
{
    // Centred on the main window.
    if (MainMDIForm) {
        const QRect main = MainMDIForm->frameGeometry();
        // Subtracting half the dialog from the main window's centre gives the top left corner: a
        // main window of 800 by 600 at (100, 100) has its centre at (499, 399), and a dialog of
        // 480 by 320 goes to (260, 240).
        move(main.center() - rect().center());
    }
    // Whatever else the modal loop returns is reported as Cancel, so callers see two results only.
    return os::execModal(*this) == TRecordDialog::mrOk ? TRecordDialog::mrOk : TRecordDialog::mrCancel;
}

} // namespace velmor
