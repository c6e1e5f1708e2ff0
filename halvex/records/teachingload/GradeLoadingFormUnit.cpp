/*
 * Shows, for each curriculum of a grade, its subjects with their hours and the teacher of each
 * class or subgroup, and saves a teacher as soon as one is chosen. Teachers, groups and curricula
 * are loaded once; ShowCurriculum then combines the current tab's subjects and loading lines with
 * the shared groups through FillGradeLoading and puts the result into the tree. The ids behind a
 * row sit in hidden columns, from which lineOf finds the loading line again. DropDownTeacher opens
 * the selector and remembers the row and line, and TeacherSelectorClosed applies the answer and
 * calls saveLine, undoing the change if the server refuses it.
 */
#include "GradeLoadingFormUnit.h"

#include "TeacherSelectorFormUnit.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/base/ColumnFit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/datamodule/TesseranUtilsUnit.h"
#include "halvex/exchange/editors/EditorValueText.h"
#include "halvex/lists/grid/BandedHeaderView.h"
#include "halvex/lists/grid/GridCellPainter.h"
#include "halvex/records/RecordDialog.h"
#include "halvex/records/RecordValues.h"
#include "halvex/records/RecordsRoutines.h"
#include "halvex/base/VelmorResources.h"
#include "platform/os/Application.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace velmor {

namespace {

const QString kFormName = QStringLiteral("GradeLoadingForm");
const QString kObjId = QStringLiteral("OBJ_ID");
const QString kCurriculumId = QStringLiteral("CURRICULUM_ID");
const QString kSubjectId = QStringLiteral("SUBJECT_ID");
const QString kSubjectCaption = QStringLiteral("SUBJECT_CAPTION");
const QString kGroupId = QStringLiteral("GROUP_ID");
const QString kGroupCaption = QStringLiteral("GROUP_CAPTION");
const QString kGroupSubjectId = QStringLiteral("GROUP_SUBJECT_ID");
const QString kSubgroupId = QStringLiteral("SUBGROUP_ID");
const QString kSubgroupCaption = QStringLiteral("SUBGROUP_CAPTION");
const QString kStageId = QStringLiteral("STAGE_ID");
const QString kStageLoadingId = QStringLiteral("STAGE_LOADING_ID");
const QString kStageLoadingPeriod = QStringLiteral("STAGE_LOADING_PERIOD");
const QString kCurriculumSubjectId = QStringLiteral("CURRICULUM_SUBJECT_ID");
const QString kLoadingId = QStringLiteral("LOADING_ID");
const QString kTeacherId = QStringLiteral("TEACHER_ID");
const QString kTeacherCaption = QStringLiteral("TEACHER_CAPTION");
const QString kVal = QStringLiteral("VAL");
// A cell's own value (ids, numbers), Null included.
constexpr int kValueRole = Qt::UserRole + 1;
// The subgroup level's first band is narrower by this much.
constexpr int kSubgroupIndent = 30;
constexpr int kMinimumWidth = 912;

// Separates a missing field or Null from a real value.
bool isSet(const QVariant& value)
{
    return value.isValid() && !VarIsNull(value);
}

// Unset values are not filtered out here, so a caller that must not match on them tests isSet
// first.
bool same(const QVariant& a, const QVariant& b)
{
    try {
        return VarEquals(a, b);
    } catch (const EVariantTypeCastError&) {
        return false;
    }
}

// Unset and unreadable values count as 0, which FillGradeLoading treats like a missing period.
double numberOf(const QVariant& value)
{
    if (!isSet(value))
        return 0;
    try {
        return VarToDouble(value);
    } catch (const EVariantTypeCastError&) {
        return 0;
    }
}

QStandardItem* cell(const QString& caption, const QVariant& value = {})
{
    auto* item = new QStandardItem(caption);
    item->setEditable(false);
    // An item given no value keeps kValueRole empty, so reading that role yields an invalid
    // variant.
    if (value.isValid())
        item->setData(value, kValueRole);
    return item;
}

} // namespace

// ---- the fill ----

TAssociativeArray& FindOrAddLoadingLine(TAssociativeArrayList& lines, const QVariant& curriculumSubjectId,
                                        const QVariant& subjectId, const QVariant& subgroupId,
                                        const QVariant& stageId)
{
    // A line is identified by subject, subgroup and curriculum subject, and the first match wins.
    // The stage is not compared; it is only written into a line added below.
    for (int i = 0; i < lines.GetCount(); ++i) {
        TAssociativeArray& line = *lines.GetItem(i);
        if (same(ValueOrNull(line, kSubjectId), subjectId) && same(ValueOrNull(line, kSubgroupId), subgroupId) &&
            same(ValueOrNull(line, kCurriculumSubjectId), curriculumSubjectId))
            return line;
    }
    // A new line has neither LOADING_ID nor teacher; the id arrives with the first save.
    TAssociativeArray& line = *lines.Add();
    line.SetValue(kStageId, stageId);
    line.SetValue(kSubjectId, subjectId);
    line.SetValue(kSubgroupId, subgroupId);
    line.SetValue(kCurriculumSubjectId, curriculumSubjectId);
    line.SetValue(kLoadingId, VarNull());
    line.SetValue(kTeacherId, VarNull());
    return line;
}

// Builds one row a subject, with subgroup rows below it where the class is divided. Three cases
// are tried in order: a division made for this very subject, a division in which some subgroup
// studies it, and otherwise the whole class. Each teacher cell that can be edited gets a line in
// the loading list, added when missing, so the call changes that list as well as reading it.
QList<TGradeLoadingRow> FillGradeLoading(const TAssociativeArrayList& subjects,
                                         const TAssociativeArrayList& divisions, TAssociativeArrayList& lines)
{
    QList<TGradeLoadingRow> rows;
    // The first division row stands for the whole class: its group gives the caption and the id
    // used when a subject is not divided.
    const TAssociativeArray* first = divisions.GetCount() > 0 ? divisions.GetItem(0) : nullptr;
    // Looks the teacher up by way of the loading line, which creates the line as a side effect.
    const auto teacherOf = [&lines](const QVariant& c, const QVariant& t, const QVariant& g, const QVariant& e) {
        return TextOf(FindOrAddLoadingLine(lines, c, t, g, e), kTeacherCaption);
    };
    for (int i = 0; i < subjects.GetCount(); ++i) {
        const TAssociativeArray& s = *subjects.GetItem(i);
        const QVariant subjectId = ValueOrNull(s, kSubjectId);
        const QVariant stageId = ValueOrNull(s, kStageId);
        TGradeLoadingRow row;
        row.SubjectCaption = TextOf(s, kSubjectCaption);
        row.DivisionCaption = first ? TextOf(*first, kGroupCaption) : QString();
        row.Plan = ValueOrNull(s, kVal);
        row.Week = VarNull();
        // On a subject row both ids are the same; they part only in the subgroups of a division
        // made for the subject.
        row.CurriculumSubjectID = subjectId;
        row.SubjectID = subjectId;
        row.SubgroupID = first ? ValueOrNull(*first, kGroupId) : VarNull();
        row.StageID = stageId;
        // A plan of 68 over a period of 34 gives 2 a week. With a period that is 0, unset or
        // unreadable the plan shows 0 and the week stays empty, and nothing is divided.
        const double period = numberOf(ValueOrNull(s, kStageLoadingPeriod));
        if (period > 0)
            row.Week = RoundHalfEvenToInt(numberOf(row.Plan) / period);
        else
            row.Plan = 0;

        // The division made for the subject: its rows from the first on.
        int made = -1;
        // Stops at the first division row that names the subject as its GROUP_SUBJECT_ID.
        for (int d = 0; d < divisions.GetCount() && made < 0; ++d) {
            const QVariant groupSubject = ValueOrNull(*divisions.GetItem(d), kGroupSubjectId);
            // Without the test for a set value, a row that names no subject could be compared with
            // a subject lacking an id.
            if (isSet(groupSubject) && same(groupSubject, subjectId))
                made = d;
        }
        if (made >= 0) {
            const TAssociativeArray& d = *divisions.GetItem(made);
            for (int k = made; k < divisions.GetCount(); ++k) {
                const TAssociativeArray& r = *divisions.GetItem(k);
                // Rows of other groups in between are skipped, so a group's rows need not be
                // adjacent. With GROUP_ID 1, 2, 2, 3 and the match at the second row, two
                // subgroups are added.
                if (!same(ValueOrNull(r, kGroupId), ValueOrNull(d, kGroupId)))
                    continue;
                TGradeLoadingRow sub;
                sub.SubjectCaption = TextOf(r, kSubjectCaption);
                sub.DivisionCaption = TextOf(r, kSubgroupCaption);
                sub.Plan = VarNull();
                sub.Week = VarNull();
                sub.CurriculumSubjectID = subjectId;
                // A subgroup here may study a subject of its own. The curriculum's subject stays
                // in CurriculumSubjectID, and for that reason a loading line is keyed by both.
                sub.SubjectID = ValueOrNull(r, kSubjectId);
                sub.SubgroupID = ValueOrNull(r, kSubgroupId);
                sub.StageID = stageId;
                sub.TeacherCaption = teacherOf(sub.CurriculumSubjectID, sub.SubjectID, sub.SubgroupID, stageId);
                sub.TeacherEditable = true;
                row.Subgroups.append(sub);
            }
            // The subject row now describes the division found instead of the whole class.
            row.SubgroupID = ValueOrNull(d, kGroupId);
            row.DivisionCaption = TextOf(d, kGroupCaption);
        } else {
            // The division by subject: a subgroup of it studies the subject.
            int bySubject = -1;
            for (int d = 0; d < divisions.GetCount() && bySubject < 0; ++d) {
                const QVariant studied = ValueOrNull(*divisions.GetItem(d), kSubjectId);
                // This compares SUBJECT_ID, the subject a subgroup studies, where the search above
                // compared GROUP_SUBJECT_ID.
                if (isSet(studied) && same(studied, subjectId))
                    bySubject = d;
            }
            if (bySubject >= 0) {
                const TAssociativeArray& d = *divisions.GetItem(bySubject);
                QVariant previous;
                // Starts from the top, not from the match, because the group's other subgroups may
                // be listed before the one that studies the subject.
                for (int k = 0; k < divisions.GetCount(); ++k) {
                    const TAssociativeArray& r = *divisions.GetItem(k);
                    if (!same(ValueOrNull(r, kGroupId), ValueOrNull(d, kGroupId)))
                        continue;
                    const QVariant subgroup = ValueOrNull(r, kSubgroupId);
                    // A subgroup that studies several subjects has several rows but is wanted
                    // once: A, A, B, B gives two rows. Only the last one kept is compared, so this
                    // counts on a subgroup's rows following each other. The first is taken without
                    // comparing, as there is no previous one yet.
                    if (!row.Subgroups.isEmpty() && same(subgroup, previous))
                        continue;
                    previous = subgroup;
                    TGradeLoadingRow sub;
                    sub.SubjectCaption = row.SubjectCaption;
                    sub.DivisionCaption = TextOf(r, kSubgroupCaption);
                    sub.Plan = VarNull();
                    sub.Week = VarNull();
                    sub.CurriculumSubjectID = subjectId;
                    sub.SubjectID = subjectId;
                    sub.SubgroupID = subgroup;
                    sub.StageID = stageId;
                    sub.TeacherCaption = teacherOf(subjectId, subjectId, subgroup, stageId);
                    sub.TeacherEditable = true;
                    row.Subgroups.append(sub);
                }
                row.SubgroupID = ValueOrNull(d, kGroupId);
                row.DivisionCaption = TextOf(d, kGroupCaption);
            }
        }

        // Taught to the whole class.
        if (row.Subgroups.isEmpty() && first) {
            // The class's group id takes the place of the subgroup in the line's key. A subject
            // with subgroups does not come here, so its own row has no teacher to edit; without
            // any division no row has one.
            row.TeacherCaption = teacherOf(subjectId, subjectId, ValueOrNull(*first, kGroupId), stageId);
            row.TeacherEditable = true;
        }
        rows.append(row);
    }
    return rows;
}

// ---- the window ----

TGradeLoadingForm::TGradeLoadingForm(QWidget* owner, TChildDM& dm) : TEditorWindow(owner, kFormName), m_dm(dm)
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setMinimumWidth(kMinimumWidth);
    resize(kMinimumWidth, 480);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    tbCurriculums = new QTabBar(this);
    tbCurriculums->setObjectName(QStringLiteral("tbCurriculums"));
    tbCurriculums->setExpanding(false);
    layout->addWidget(tbCurriculums);

    // The order of the columns has to agree with the items addRow builds and with the col
    // constants.
    Model = new QStandardItemModel(0, colCount, this);
    Model->setHorizontalHeaderLabels({QString(), QString(), QStringLiteral("план"), QStringLiteral("нед."), QString(),
                                      QString(), QString(), QString(), QString()});
    grGradeLoading = new QTreeView(this);
    grGradeLoading->setObjectName(QStringLiteral("grGradeLoading"));
    grGradeLoading->setModel(Model);
    Header = new TBandedHeaderView(grGradeLoading);
    grGradeLoading->setHeader(Header);
    // The bands follow the columns from left to right and together span all of them: four titled
    // ones over the visible columns, where the lessons band covers plan and week, and one for the
    // id columns.
    TGridBands bands;
    bands.Bands = {{QStringLiteral("Предметы"), 1, true, true},
                   {QStringLiteral("Деление"), 1, true, true},
                   {QStringLiteral("Уроков"), 2, true, true},
                   {QStringLiteral("Преподаватель"), 1, true, true},
                   {QString(), colCount - colCurriculumSubjectID, false, true}};
    Header->SetBands(bands);
    Header->setSectionsMovable(false);
    Header->setSectionResizeMode(QHeaderView::Interactive);
    Header->setStretchLastSection(false);
    // The ids are hidden but stay in the model, since lineOf reads them back from there.
    for (int c = colCurriculumSubjectID; c < colCount; ++c)
        grGradeLoading->setColumnHidden(c, true);
    // The subgroup level is indented by the narrower first band; the other
    // bands are shared by both levels.
    grGradeLoading->setIndentation(kSubgroupIndent);
    grGradeLoading->setColumnWidth(colSubject, 300);
    grGradeLoading->setColumnWidth(colDivision, 220);
    grGradeLoading->setColumnWidth(colPlan, 60);
    grGradeLoading->setColumnWidth(colWeek, 60);
    grGradeLoading->setColumnWidth(colTeacher, 220);
    grGradeLoading->setSortingEnabled(false);
    // The tree opens no editor of its own; a teacher is changed only through the selector window.
    grGradeLoading->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grGradeLoading->setSelectionBehavior(QAbstractItemView::SelectItems);
    grGradeLoading->setSelectionMode(QAbstractItemView::SingleSelection);
    grGradeLoading->setItemsExpandable(true);
    // The look is decided anew at each painting from the row's place in the tree: a top-level row
    // is a subject, one with a parent a subgroup.
    grGradeLoading->setItemDelegate(new TGridCellDelegate(
        [this](const QModelIndex& index, bool, bool focused, TCellLook& look) {
            const bool subjectRow = !index.parent().isValid();
            if (subjectRow) {
                // Subjects with subgroups are greyed, as their teachers are set in the rows below.
                // Children hang on column 0, so that cell is the one asked.
                if (Model->hasChildren(index.siblingAtColumn(0)) && MainDM) {
                    const TCellLook gray = LookOf(MainDM->GridGrayStyle);
                    // A colour the style does not define leaves the cell's own in place.
                    if (gray.Background.isValid())
                        look.Background = gray.Background;
                    if (gray.TextColor.isValid())
                        look.TextColor = gray.TextColor;
                }
                if (index.column() == colPlan || index.column() == colWeek)
                    look.Alignment = Qt::AlignCenter;
            } else if (focused && grGradeLoading->hasFocus() && MainDM) {
                // Only the focused subgroup cell is marked, and only while the tree itself has the
                // keyboard focus.
                const TCellLook content = LookOf(MainDM->GridContent);
                if (content.Background.isValid())
                    look.Background = content.Background;
                look.Alignment = Qt::AlignLeft | Qt::AlignVCenter;
                look.FrameColor = QColor(Qt::black);
            }
        },
        grGradeLoading));
    // Lets eventFilter see the keys that open the selector before the tree handles them.
    grGradeLoading->installEventFilter(this);
    layout->addWidget(grGradeLoading, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    // One selector serves all rows. Its answer comes through the Closed signal and not as a return
    // value, so the row being edited has to be remembered meanwhile.
    TeacherSelector = new TTeacherSelectorForm(this);
    TeacherSelector->hide();
    connect(TeacherSelector, &TTeacherSelectorForm::Closed, this, &TGradeLoadingForm::TeacherSelectorClosed);
    connect(btnClose, &QPushButton::clicked, this, [this] { done(TRecordDialog::mrCancel); });
    connect(tbCurriculums, &QTabBar::currentChanged, this, [this] { ShowCurriculum(); });
    connect(grGradeLoading, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        // A double click in another column does nothing here; DropDownTeacher checks the rest.
        if (index.column() == colTeacher)
            DropDownTeacher();
    });

    FinishSetup({tbCurriculums, grGradeLoading});
}

TGradeLoadingForm::~TGradeLoadingForm() = default;

// Loads everything in the order the display needs: the groups and the tabs have to be there before
// ShowCurriculum combines them. It is called explicitly because LoadCurriculums keeps the tab
// bar's signals blocked.
std::unique_ptr<TGradeLoadingForm> TGradeLoadingForm::CreateWithDM(QWidget* owner, TChildDM& dm)
{
    auto form = std::make_unique<TGradeLoadingForm>(owner, dm);
    form->setWindowTitle(FormatResource(GetResourceText(QStringLiteral("RES#GRADE_LOADING_EDITOR_CAPTION")),
                                        EditorValueText(dm.FocusedCaption)));
    form->LoadTeachers();
    form->LoadGroups();
    form->LoadCurriculums();
    form->ShowCurriculum();
    return form;
}

void TGradeLoadingForm::done(int result)
{
    // Hidden first, so that the selector does not stay on the screen without its window.
    if (TeacherSelector->isVisible())
        TeacherSelector->hide();
    TEditorWindow::done(result);
}

void TGradeLoadingForm::LoadTeachers()
{
    // Read once and handed to the selector at each opening.
    ReadRowsOrShowError(this, m_dm,
                        QStringLiteral("SELECT * FROM TESSERAN_GRADE_TEACHERS_LIST(:OBJ_ID) ORDER BY TEACHER_CAPTION"),
                        {{kObjId, m_dm.FocusedObjID}}, FTeachers);
}

void TGradeLoadingForm::LoadGroups()
{
    // The groups belong to the grade and are shared by all tabs, so they are asked for without a
    // curriculum.
    ReadRowsOrShowError(this, m_dm, QStringLiteral("SELECT * FROM TESSERAN_GRADE_GROUPS_LIST(:OBJ_ID)"),
                        {{kObjId, m_dm.FocusedObjID}}, FGroups);
}

void TGradeLoadingForm::LoadCurriculums()
{
    // Adding the first tab makes it current and would call ShowCurriculum in the middle of
    // loading.
    const QSignalBlocker blocker(tbCurriculums);
    while (tbCurriculums->count() > 0)
        tbCurriculums->removeTab(0);
    // Emptied together with the tabs, because CurrentLists uses the tab's number as the index into
    // it.
    FTabLists.clear();
    ReadRowsOrShowError(this, m_dm, QStringLiteral("SELECT * FROM TESSERAN_GRADE_CURRICULUM_LIST(:OBJ_ID)"),
                        {{kObjId, m_dm.FocusedObjID}}, FCurriculums);
    for (int i = 0; i < FCurriculums.GetCount(); ++i) {
        const TAssociativeArray& curriculum = *FCurriculums.GetItem(i);
        const QList<std::pair<QString, QVariant>> params{{kObjId, m_dm.FocusedObjID},
                                                         {kCurriculumId, ValueOrNull(curriculum, kCurriculumId)}};
        // Both lists must be read before either the lists or the tab are added.
        auto lists = std::make_unique<TCurriculumLists>();
        try {
            m_dm.ReadRows(QStringLiteral("SELECT * FROM TESSERAN_GRADE_SUBJECTS_LIST2(:OBJ_ID,:CURRICULUM_ID) "
                                         "ORDER BY SORT_ORDER"),
                          params, lists->Subjects, TDiscipline::WriteAfterRollback);
            m_dm.ReadRows(QStringLiteral("SELECT * FROM TESSERAN_GRADE_LOADING_LIST(:OBJ_ID,:CURRICULUM_ID)"), params,
                          lists->Loading, TDiscipline::WriteAfterRollback);
        } catch (...) {
            // That curriculum is left out, without a message.
            continue;
        }
        // Lists and tab are added as a pair to keep their numbers equal. If the second of three
        // curricula fails, tabs 0 and 1 show the first and the third, so a tab's number is not a
        // position in FCurriculums.
        FTabLists.push_back(std::move(lists));
        tbCurriculums->addTab(TextOf(curriculum, QStringLiteral("CURRICULUM_CAPTION")));
    }
}

// Null when there is no tab, for instance when the grade has no curriculum or none could be read;
// callers have to test for it.
TGradeLoadingForm::TCurriculumLists* TGradeLoadingForm::CurrentLists() const
{
    const int tab = tbCurriculums->currentIndex();
    return tab >= 0 && tab < int(FTabLists.size()) ? FTabLists[size_t(tab)].get() : nullptr;
}

void TGradeLoadingForm::addRow(QStandardItem* parent, const TGradeLoadingRow& row)
{
    // Plan, week and the ids carry the value beside its text, so they can be read back without
    // parsing.
    QList<QStandardItem*> items{cell(row.SubjectCaption),
                                cell(row.DivisionCaption),
                                cell(EditorValueText(row.Plan), row.Plan),
                                cell(EditorValueText(row.Week), row.Week),
                                cell(row.TeacherCaption),
                                cell(EditorValueText(row.CurriculumSubjectID), row.CurriculumSubjectID),
                                cell(EditorValueText(row.SubjectID), row.SubjectID),
                                cell(EditorValueText(row.SubgroupID), row.SubgroupID),
                                cell(EditorValueText(row.StageID), row.StageID)};
    // In the teacher column the value role holds whether the cell may be edited, not a teacher's
    // id; CanEditTeacher reads it.
    items[colTeacher]->setData(row.TeacherEditable, kValueRole);
    // Subgroups are appended to the item of column 0, the one a tree view takes children from.
    for (const TGradeLoadingRow& sub : row.Subgroups)
        addRow(items[0], sub);
    if (parent)
        parent->appendRow(items);
    else
        Model->appendRow(items);
}

// Rebuilds the tree from the lists in memory without asking the server. A teacher chosen earlier
// therefore survives a change of tab, because it was written into the tab's loading line.
void TGradeLoadingForm::ShowCurriculum()
{
    TCurriculumLists* lists = CurrentLists();
    // The selector belongs to a row that is about to be removed.
    if (TeacherSelector->isVisible())
        TeacherSelector->hide();
    // Holds back painting until the rows are complete, expanded and widened; it has to be switched
    // on again at the end on both paths.
    grGradeLoading->setUpdatesEnabled(false);
    Model->removeRows(0, Model->rowCount());
    if (lists) {
        for (const TGradeLoadingRow& row : FillGradeLoading(lists->Subjects, FGroups, lists->Loading))
            addRow(nullptr, row);
        grGradeLoading->expandAll();
        WidenColumnsToTexts(*grGradeLoading);
        if (Model->rowCount() > 0)
            grGradeLoading->setCurrentIndex(Model->index(0, 0));
    }
    grGradeLoading->setUpdatesEnabled(true);
}

QModelIndex TGradeLoadingForm::RowIndex(int subjectRow, int subgroupRow) const
{
    const QModelIndex subject = Model->index(subjectRow, 0);
    // A negative subgroup row asks for the subject's own row.
    return subgroupRow < 0 ? subject : Model->index(subgroupRow, 0, subject);
}

void TGradeLoadingForm::FocusTeacherCell(const QModelIndex& row)
{
    grGradeLoading->setCurrentIndex(row.siblingAtColumn(colTeacher));
}

bool TGradeLoadingForm::CanEditTeacher(const QModelIndex& index) const
{
    if (!index.isValid())
        return false;
    const QModelIndex teacher = index.siblingAtColumn(colTeacher);
    // Two conditions: the row was marked editable when it was filled, and it has no subgroups,
    // whose teachers are set one by one.
    return teacher.data(kValueRole).toBool() && !Model->hasChildren(index.siblingAtColumn(0));
}

// Finds the loading line behind a tree row through the ids in its hidden columns and completes it
// with the STAGE_LOADING_ID that saveLine has to send.
TAssociativeArray& TGradeLoadingForm::lineOf(const QModelIndex& row, TCurriculumLists& lists)
{
    const auto id = [&row](int column) { return row.siblingAtColumn(column).data(kValueRole); };
    const QVariant c = id(colCurriculumSubjectID);
    // The key has the same parts FillGradeLoading used, so this normally finds the line it made.
    TAssociativeArray& line = FindOrAddLoadingLine(lists.Loading, c, id(colSubjectID), id(colSubgroupID),
                                                   id(colStageID));
    // The stage load of the curriculum's subject (the last row of it).
    for (int i = 0; i < lists.Subjects.GetCount(); ++i) {
        const TAssociativeArray& s = *lists.Subjects.GetItem(i);
        // Compared with the curriculum's subject, not the subgroup's own, because the stage load
        // belongs to the former.
        if (same(ValueOrNull(s, kSubjectId), c))
            line.SetValue(kStageLoadingId, ValueOrNull(s, kStageLoadingId));
    }
    return line;
}

void TGradeLoadingForm::DropDownTeacher()
{
    const QModelIndex current = grGradeLoading->currentIndex();
    TCurriculumLists* lists = CurrentLists();
    // A selector already open is left alone; opening it again would replace the remembered row
    // before its answer arrives.
    if (!lists || current.column() != colTeacher || !CanEditTeacher(current) || TeacherSelector->isVisible())
        return;
    TAssociativeArray& line = lineOf(current, *lists);
    // Kept as a persistent index, which turns invalid if the row is removed while the selector is
    // open.
    m_editedRow = current.siblingAtColumn(0);
    // The line is remembered by its position and looked up again later, with a range check,
    // instead of holding a reference.
    m_editedLine = line.GetIndex();
    TeacherSelector->Fill(m_dm, ValueOrNull(line, kTeacherId), FTeachers);
    const QRect rect = grGradeLoading->visualRect(current);
    // At least 360 wide: a cell of 220 gets a selector of 360, one of 500 gets 500.
    TeacherSelector->resize(std::max(rect.width(), 360), TeacherSelector->height());
    // visualRect is relative to the viewport, not to the tree with its header, so the viewport
    // does the mapping to the screen.
    TeacherSelector->Popup(QRect(grGradeLoading->viewport()->mapToGlobal(rect.topLeft()), rect.size()));
}

void TGradeLoadingForm::TeacherSelectorClosed(int result)
{
    // The remembered row and line are taken over and reset before anything can return, so a
    // further Closed signal finds nothing to change.
    const QPersistentModelIndex row = m_editedRow;
    const int lineIndex = m_editedLine;
    m_editedRow = QPersistentModelIndex();
    m_editedLine = -1;
    TCurriculumLists* lists = CurrentLists();
    if (!lists || !row.isValid() || lineIndex < 0 || lineIndex >= lists->Loading.GetCount())
        return;
    // mrOk takes the selected teacher and mrIgnore removes the present one; any other result
    // leaves the line as it was.
    if (result != TTeacherSelectorForm::mrOk && result != TTeacherSelectorForm::mrIgnore)
        return;
    const TAssociativeArray* teacher = TeacherSelector->GetSelected();
    // OK without a selected teacher changes nothing.
    if (result == TTeacherSelectorForm::mrOk && !teacher)
        return;

    TAssociativeArray& line = *lists->Loading.GetItem(lineIndex);
    // Kept for the case that the save fails.
    const QVariant oldId = ValueOrNull(line, kTeacherId);
    const QVariant oldCaption = ValueOrNull(line, kTeacherCaption);
    if (result == TTeacherSelectorForm::mrOk) {
        // Copies the chosen teacher's record into the line, from which the caption is shown and
        // TEACHER_ID is saved.
        line.AddFrom(teacher);
    } else {
        line.SetValue(kTeacherCaption, VarNull());
        line.SetValue(kTeacherId, VarNull());
    }
    // The remembered index points to column 0, so the teacher's item is fetched from the same row.
    QStandardItem* item = Model->itemFromIndex(row.sibling(row.row(), colTeacher));
    item->setText(TextOf(line, kTeacherCaption));
    try {
        // Runs after the line has been changed, because saveLine takes its parameters from the
        // line.
        saveLine(line);
    } catch (...) {
        // The server kept the teacher it had: so do the line and the cell.
        line.SetValue(kTeacherId, oldId);
        line.SetValue(kTeacherCaption, oldCaption);
        item->setText(EditorValueText(oldCaption));
        ShowDialogError(this, std::current_exception());
    }
}

// Sends the line's ids to the server and keeps the LOADING_ID it returns. A new line goes out with
// Null there; once the id is stored, the next save names the same loading. Errors are left to the
// caller, which restores the teacher.
void TGradeLoadingForm::saveLine(TAssociativeArray& line)
{
    TAssociativeArrayList rows;
    m_dm.ReadRows(QStringLiteral("SELECT LOADING_ID FROM TESSERAN_GRADE_LOADING_ADD(:LOADING_ID,:STAGE_LOADING_ID,"
                                 ":SUBJECT_ID,:SUBGROUP_ID,:TEACHER_ID)"),
                  {{kLoadingId, ValueOrNull(line, kLoadingId)},
                   {kStageLoadingId, ValueOrNull(line, kStageLoadingId)},
                   {kSubjectId, ValueOrNull(line, kSubjectId)},
                   {kSubgroupId, ValueOrNull(line, kSubgroupId)},
                   {kTeacherId, ValueOrNull(line, kTeacherId)}},
                  rows, TDiscipline::WriteAfterRollback);
    // An answer without rows leaves the id the line already had.
    if (rows.GetCount() > 0)
        line.SetValue(kLoadingId, ValueOrNull(*rows.GetItem(0), kLoadingId));
}

bool TGradeLoadingForm::eventFilter(QObject* watched, QEvent* event)
{
    // Outside the teacher column the tree keeps its usual keys.
    if (watched == grGradeLoading && event->type() == QEvent::KeyPress &&
        grGradeLoading->currentIndex().column() == colTeacher) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The modifiers are tested as a bit mask, so Alt+Down also counts with further modifiers
        // held, while Down alone still moves the focus.
        const bool altDown = key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier);
        if (altDown || key->key() == Qt::Key_F2 || key->key() == Qt::Key_F4 || key->key() == Qt::Key_Return ||
            key->key() == Qt::Key_Enter) {
            DropDownTeacher();
            // The key is consumed even if DropDownTeacher found nothing to edit. Passed on, Return
            // or Enter could reach the dialog and press its default button.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace velmor
