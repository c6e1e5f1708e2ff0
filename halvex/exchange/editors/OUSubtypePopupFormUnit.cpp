/*
 * Turns an institution's kind code into a drop-down list of subtypes and the chosen rows back into
 * text. A rule table maps the code to a choice mode and a list of wordings; FillForKind() builds
 * the rows from it, marks those found in the edit's text, measures them and attaches the popup.
 * Keys and clicks arrive through the event filter and end in a changed mark or in Accept(), which
 * collects the marked rows and then closes. The check states in the model record what is marked,
 * and m_filling keeps changes made during filling from counting as the user's.
 */
#include "OUSubtypePopupFormUnit.h"

#include "ListPopupFormUnit.h"
#include "PopupEdit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QResizeEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>

namespace velmor {

namespace {

// Marks and texts are separate columns so that the marks can be hidden for single choice while the
// model still keeps them.
constexpr int colMark = 0;
constexpr int colText = 1;

// Splitting and joining share this separator. No wording in the lists below contains a comma
// followed by a space, and a new one must not, or it would come back as two pieces that match no
// row.
const QString kSeparator = QStringLiteral(", ");

// The kinds' subtypes, in the order they are shown.
const QStringList& listA()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The same holds for the lists that follow.
    static const QStringList l = {
        QStringLiteral(
            "с приоритетным осуществлением интеллектуального развития воспитанников и обучающихся"),
        QStringLiteral(
            "с приоритетным осуществлением художественно-эстетического развития воспитанников и "
            "обучающихся"),
        QStringLiteral(
            "с приоритетным осуществлением физического развития воспитанников и обучающихся"),
    };
    return l;
}

const QStringList& listB()
{
    // Stored values are matched against these strings exactly. Changing one leaves values saved
    // with the old wording without a marked row, and changing the order changes the order in which
    // several chosen subtypes are joined.
    static const QStringList l = {
        QStringLiteral("для глухих детей"),
        QStringLiteral("слабослышащих и позднооглохших детей"),
        QStringLiteral("для слепых детей"),
        QStringLiteral("для слабовидящих и поздноослепших детей"),
        QStringLiteral("для детей с тяжелыми нарушениями речи"),
        QStringLiteral("для детей с нарушением опорно-двигательного аппарата"),
        QStringLiteral("для детей с задержкой психического развития"),
        QStringLiteral("для умственно отсталых детей"),
    };
    return l;
}

const QStringList& listC()
{
    static const QStringList l = {QStringLiteral("открытого типа"),
                                  QStringLiteral("закрытого типа")};
    return l;
}

const QStringList& listD()
{
    static const QStringList l = {
        QStringLiteral("дополнительного образования детей"),
        QStringLiteral("развития творчества детей и юношества"),
        QStringLiteral("творческого развития и гуманитарного образования"),
        QStringLiteral("детского творчества"),
        QStringLiteral("внешкольной работы"),
        QStringLiteral("детского (юношеского) технического творчества"),
        QStringLiteral("научно-технического творчества"),
        QStringLiteral("юных техников"),
        QStringLiteral("детского и юношеского туризма и экскурсий"),
        QStringLiteral("юных туристов"),
        QStringLiteral("эстетического воспитания детей"),
        QStringLiteral("культуры"),
        QStringLiteral("искусств"),
        QStringLiteral("детско-юношеский"),
        QStringLiteral("детский (подростковый)"),
        QStringLiteral("детский экологический"),
        QStringLiteral("детский оздоровительно-экологический"),
        QStringLiteral("детский эколого-биологический"),
        QStringLiteral("детский морской"),
        QStringLiteral("детский (юношеский)"),
        QStringLiteral("детский оздоровительно-образовательный (профильный)"),
    };
    return l;
}

const QStringList& listE()
{
    static const QStringList l = {
        QStringLiteral("детского (юношеского) творчества"),
        QStringLiteral("творчества детей и молодежи"),
        QStringLiteral("учащейся молодежи"),
        QStringLiteral("пионеров и школьников"),
        QStringLiteral("юных натуралистов"),
        QStringLiteral("спорта для детей и юношества"),
        QStringLiteral("художественного творчества (воспитания) детей"),
        QStringLiteral("детской культуры (искусств)"),
    };
    return l;
}

const QStringList& listF()
{
    static const QStringList l = {
        QStringLiteral("детского творчества"),
        QStringLiteral("детства и юношества"),
        QStringLiteral("учащейся молодежи"),
        QStringLiteral("пионеров и школьников"),
        QStringLiteral("юных натуралистов"),
        QStringLiteral("детского (юношеского) технического творчества"),
        QStringLiteral("юных техников"),
        QStringLiteral("детского и юношеского туризма и экскурсий"),
        QStringLiteral("юных туристов"),
        QStringLiteral("художественного творчества"),
    };
    return l;
}

const QStringList& listG()
{
    static const QStringList l = {
        QStringLiteral("юных натуралистов"),
        QStringLiteral("детского (юношеского) технического творчества"),
        QStringLiteral("научно-технического творчества"),
        QStringLiteral("юных техников"),
        QStringLiteral("детского и юношеского туризма и экскурсий"),
        QStringLiteral("юных туристов"),
        QStringLiteral("детская экологическая"),
        QStringLiteral("детская эколого-биологическая"),
    };
    return l;
}

const QStringList& listH()
{
    static const QStringList l = {
        QStringLiteral("повышения квалификации"),
        QStringLiteral("школа повышения квалификации"),
        QStringLiteral("центр повышения квалификации"),
        QStringLiteral("учебный центр службы занятости"),
    };
    return l;
}

bool inRange(int kind, int from, int to)
{
    // Both ends belong to the range, so neighbouring ranges must not share a bound: 600 to 699
    // takes 699 and leaves 700 to the next one.
    return kind >= from && kind <= to;
}

// The list view that shows a text of its own while it has no rows. The
// text column takes the width the mark column leaves, so nothing scrolls
// sideways, and the rows grow with their wrapped texts.
class SubtypeTable : public QTableView
{
public:
    // The text is kept by reference, so the form can change it later without telling the table.
    // The string passed in must outlive the table; a temporary would leave the reference dangling.
    SubtypeTable(const QString& emptyText, QWidget* parent)
        : QTableView(parent), m_emptyText(emptyText)
    {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWordWrap(true);
        setTextElideMode(Qt::ElideNone);
        horizontalHeader()->setStretchLastSection(false);
        // Without a minimum of zero the style's own minimum section size could widen the narrow
        // mark column.
        horizontalHeader()->setMinimumSectionSize(0);
    }

    void fitTextColumn(int viewportWidth)
    {
        // A hidden mark column takes no room: a viewport of 300 with marks 26 wide leaves 274 for
        // the text, and 300 when they are hidden.
        const int mark = isColumnHidden(colMark) ? 0 : columnWidth(colMark);
        // A width smaller than the mark column gives zero instead of a negative width.
        setColumnWidth(colText, std::max(0, viewportWidth - mark));
        // Row heights depend on where the text wraps, so they are measured only after the column
        // has its new width.
        resizeRowsToContents();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QTableView::resizeEvent(event);
        // The base class has handled the resize by now, and the viewport, not the widget, gives
        // the width the cells really have.
        fitTextColumn(viewport()->width());
    }

    void paintEvent(QPaintEvent* event) override
    {
        // The base class paints first, so the text lands on top of the cleared background. With at
        // least one row nothing is added.
        QTableView::paintEvent(event);
        if (model() && model()->rowCount() > 0)
            return;
        QPainter painter(viewport());
        // Grey as a placeholder, the look of every empty list's text.
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(viewport()->rect().adjusted(4, 4, -4, -4),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_emptyText);
    }

private:
    const QString& m_emptyText;
};

} // namespace

QString OUSubtypeNotExpectedText()
{
    return QStringLiteral("Для ОУ указанного вида подвид не предполагается");
}

TOUSubtypeRule OUSubtypeRule(int kind)
{
    // These two only word the hint. Nothing in the rule itself enforces that a subtype is given.
    const QString required = QStringLiteral("Подвид обязателен");
    const QString optional = QStringLiteral("Подвид необязателен");
    TOUSubtypeRule rule;
    // Fills all four fields for a kind with one subtype. Only 203 and 1603 pass true for typed
    // text; the other single kinds can take a value from the list alone.
    auto single = [&](const QStringList& subtypes, const QString& hint, bool typed) {
        rule.Choice = TOUSubtypeChoice::Single;
        rule.Subtypes = subtypes;
        rule.Hint = hint;
        rule.Typed = typed;
    };
    // These kinds keep an empty subtype list, so the popup shows its empty text. The ranges leave
    // gaps on purpose of the branches below: 203 and 1101 to 1104 are handled there, while 204 to
    // 299 and 1100 match no branch at all.
    if (inRange(kind, 100, 202) || inRange(kind, 300, 599) || inRange(kind, 700, 799) ||
        inRange(kind, 900, 1099) || inRange(kind, 1105, 1602)) {
        rule.Choice = TOUSubtypeChoice::None;
        rule.Hint = OUSubtypeNotExpectedText();
    } else if (kind == 203) {
        single(listA(), required, true);
    } else if (inRange(kind, 600, 699)) {
        rule.Choice = TOUSubtypeChoice::Multiple;
        rule.Subtypes = listB();
        rule.Hint = optional;
    } else if (inRange(kind, 800, 899)) {
        single(listC(), required, false);
    } else if (kind == 1101) {
        single(listD(), optional, false);
    } else if (kind == 1102) {
        single(listE(), optional, false);
    } else if (kind == 1103) {
        single(listF(), optional, false);
    } else if (kind == 1104) {
        single(listG(), optional, false);
    } else if (kind == 1603) {
        single(listH(), required, true);
    }
    // A code no branch took, such as 0, 250 or 1100, returns the default rule: NoTable, no
    // subtypes, an empty hint and no typing.
    return rule;
}

int OUSubtypeKindCode(const QVariant& cost)
{
    // Zero lies outside the ranges of OUSubtypeRule(), so a missing or unreadable cost ends up as
    // NoTable.
    if (VarIsNullOrEmpty(cost))
        return 0;
    bool ok = false;
    // Going through text and double lets integers, floating values and strings take one path:
    // "650.0" is read as 650.0 and rounded to 650.
    const double value = VarKeyText(cost).trimmed().toDouble(&ok);
    return ok ? int(std::lround(value)) : 0;
}

QStringList SplitOUSubtypes(const QString& text)
{
    // Splitting an empty text gives one empty piece, which the next step removes, so no text means
    // no subtypes. "a, b, " gives a, b and an empty piece, and ends as a and b. Empty pieces in
    // the middle stay.
    QStringList pieces = text.split(kSeparator);
    if (!pieces.isEmpty() && pieces.last().isEmpty())
        pieces.removeLast();
    return pieces;
}

QString JoinOUSubtypes(const QStringList& subtypes)
{
    return subtypes.join(kSeparator);
}

TOUSubtypePopupForm::TOUSubtypePopupForm(QWidget* owner) : QFrame(owner)
{
    setObjectName(QStringLiteral("TOUSubtypePopupForm"));
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setFrameShape(QFrame::Box);
    // The form's background (the system's colour 15794175).
    QPalette pal = palette();
    // The number in the comment above holds blue in its high byte: 15794175 is 0xF0FFFF, which
    // gives red FF, green FF and blue F0.
    pal.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xF0));
    setPalette(pal);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 0, 0, 0);
    layout->setSpacing(0);

    m_emptyText = QStringLiteral("Нет данных");
    m_model = new QStandardItemModel(0, 2, this);
    // The table refers to m_emptyText itself, so a text set later by FillForKind() shows at the
    // next repaint.
    grListVals = new SubtypeTable(m_emptyText, this);
    grListVals->setObjectName(QStringLiteral("grListValsTableView1"));
    // Setting the model gives the view a new selection model and its columns, so the column width
    // and the connection to currentChanged have to come after it.
    grListVals->setModel(m_model);
    grListVals->horizontalHeader()->hide();
    grListVals->verticalHeader()->hide();
    grListVals->setShowGrid(false);
    grListVals->setWordWrap(true);
    grListVals->setSortingEnabled(false);
    grListVals->setSelectionBehavior(QAbstractItemView::SelectRows);
    grListVals->setSelectionMode(QAbstractItemView::SingleSelection);
    grListVals->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grListVals->horizontalHeader()->setSectionsMovable(false);
    grListVals->setColumnWidth(colMark, 26);
    // Both are watched because keys go to the table, while mouse events go to its viewport.
    grListVals->installEventFilter(this);
    grListVals->viewport()->installEventFilter(this);
    connect(grListVals->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TOUSubtypePopupForm::grListValsTableView1FocusedRecordChanged);
    connect(m_model, &QStandardItemModel::itemChanged, this,
            &TOUSubtypePopupForm::grListValsTableView1DataControllerRecordChanged);
    layout->addWidget(grListVals);

    ButtonPanel = new QWidget(this);
    ButtonPanel->setObjectName(QStringLiteral("ButtonPanel"));
    auto* buttons = new QHBoxLayout(ButtonPanel);
    buttons->addStretch(1);
    btnAccept = new QPushButton(QStringLiteral("Выбрать"), ButtonPanel);
    btnAccept->setObjectName(QStringLiteral("btnAccept"));
    btnAccept->setDefault(true);
    buttons->addWidget(btnAccept);
    // Never shown: Accept() clicks it from code, so accepting closes through the same slot as this
    // button.
    btnClose = new QPushButton(ButtonPanel);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->hide();
    layout->addWidget(ButtonPanel);
    // Only the multiple mode needs the panel, and FillForKind() shows it there.
    ButtonPanel->hide();
    connect(btnAccept, &QPushButton::clicked, this, &TOUSubtypePopupForm::btnAcceptClick);
    connect(btnClose, &QPushButton::clicked, this, &TOUSubtypePopupForm::closePopup);

    if (UserSettingsForm) {
        UserSettingsForm->RegisterControl(grListVals);
        UserSettingsForm->ApplySkin(this);
        UserSettingsForm->ApplyCellHints(this);
    }
}

TOUSubtypePopupForm::~TOUSubtypePopupForm()
{
    // The table still exists here, since child widgets are deleted later by the base class
    // destructor. The settings form may already be gone.
    if (UserSettingsForm)
        UserSettingsForm->UnregisterControl(grListVals);
}

void TOUSubtypePopupForm::FillForKind(const TAssociativeArray* record, int kind, PopupEdit* edit)
{
    if (record)
        m_record.Assign(record);
    else
        m_record.Clear();
    // The pieces of the current text become the chosen subtypes until Accept() replaces them,
    // including pieces the list does not hold. Without an edit nothing is chosen.
    m_chosen = SplitOUSubtypes(edit ? edit->text() : QString());

    ButtonPanel->hide();
    // Removing rows, moving the focus and setting marks below all raise the same signals as the
    // user's actions. Until the flag is cleared the handlers ignore them, so filling neither
    // counts as a change nor moves a mark.
    m_filling = true;
    m_model->removeRows(0, m_model->rowCount());
    const TOUSubtypeRule rule = OUSubtypeRule(kind);
    for (const QString& subtype : rule.Subtypes) {
        auto* mark = new QStandardItem;
        mark->setEditable(false);
        // Setting the state makes the view draw a box, but the item is not made user-checkable, so
        // the view does not toggle it by itself; that is left to setMarked().
        mark->setData(Qt::Unchecked, Qt::CheckStateRole);
        auto* text = new QStandardItem(subtype);
        text->setEditable(false);
        m_model->appendRow({mark, text});
    }
    switch (rule.Choice) {
    case TOUSubtypeChoice::Multiple:
        m_multiple = true;
        grListVals->setColumnHidden(colMark, false);
        ButtonPanel->show();
        break;
    case TOUSubtypeChoice::Single:
        m_multiple = false;
        grListVals->setColumnHidden(colMark, true);
        break;
    case TOUSubtypeChoice::None:
        m_multiple = false;
        // None of these kinds has rows, so the table paints this text instead.
        m_emptyText = OUSubtypeNotExpectedText();
        grListVals->setColumnHidden(colMark, true);
        break;
    case TOUSubtypeChoice::NoTable:
        break;
    }
    grListVals->setColumnWidth(colMark, 26);
    // The width the rows wrap at: the edit's, less the frames and the margin
    // (the list's own width until the drop-down is sized).
    const QMargins margins = layout()->contentsMargins();
    // With both frames one pixel wide and the left margin of 15, this is 2 * 2 + 15 = 19, so an
    // edit 300 wide leaves 281 for the two columns.
    const int around = 2 * (frameWidth() + grListVals->frameWidth()) + margins.left() + margins.right();
    // The constructor makes grListVals a SubtypeTable, which the cast relies on. The columns are
    // fitted here because the row heights are needed below, before the popup has its final size.
    static_cast<SubtypeTable*>(grListVals)->fitTextColumn(edit ? edit->width() - around
                                                               : grListVals->viewport()->width());

    // With no current row FocusedRow() gives -1, which lets the first match below take the focus.
    grListVals->setCurrentIndex({});
    for (const QString& chosen : std::as_const(m_chosen)) {
        for (int row = 0; row < m_model->rowCount(); ++row) {
            if (RowText(row) != chosen)
                continue;
            // Each match is marked, but the focus stays on the first in the text's order: for "для
            // слепых детей, для глухих детей" in kind 650, rows 2 and 0 are marked and row 2 is
            // focused.
            setMarked(row, true);
            if (FocusedRow() < 0)
                focusRow(row);
            break;
        }
    }
    // A text that matches nothing still gets a starting row for the keyboard. It stays unmarked,
    // as the focus handler is switched off while filling.
    if (m_model->rowCount() > 0 && FocusedRow() < 0)
        focusRow(0);
    m_previousRow = FocusedRow();
    m_filling = false;
    // A changed empty text alone causes no repaint.
    grListVals->viewport()->update();

    if (!edit)
        return;
    // The height calculation takes one height for all rows, so the tallest wrapped row is used and
    // no text is cut.
    int rowHeight = 0;
    for (int row = 0; row < m_model->rowCount(); ++row)
        rowHeight = std::max(rowHeight, grListVals->rowHeight(row));
    int height = ListPopupHeight(
        rowHeight, QFontMetrics(edit->font()).boundingRect(QStringLiteral("W")).height(),
        m_model->rowCount(), true, false, 0);
    // "Выбрать" sits below the rows, not over them.
    if (!ButtonPanel->isHidden())
        height += ButtonPanel->sizeHint().height();
    m_popupHeight = height;
    // Attached last, when the height is known, and as wide as the edit, the width the rows were
    // wrapped for.
    edit->AttachSizedPopup(this, QSize(edit->width(), height));
}

int TOUSubtypePopupForm::RowCount() const
{
    return m_model->rowCount();
}

QString TOUSubtypePopupForm::RowText(int row) const
{
    const QStandardItem* item = m_model->item(row, colText);
    // A row outside the model has no item and reads as an empty text.
    return item ? item->text() : QString();
}

bool TOUSubtypePopupForm::IsMarked(int row) const
{
    const QStandardItem* item = m_model->item(row, colMark);
    return item && item->data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

int TOUSubtypePopupForm::FocusedRow() const
{
    const QModelIndex current = grListVals->currentIndex();
    // -1 stands for no focused row; Accept() and the key handler rely on it to do nothing.
    return current.isValid() ? current.row() : -1;
}

void TOUSubtypePopupForm::setMarked(int row, bool marked)
{
    QStandardItem* item = m_model->item(row, colMark);
    // Writes only a real change, because each write raises itemChanged and would set m_changed.
    // Marking a row that is already marked therefore leaves IsValueChosen() as it was.
    if (item && IsMarked(row) != marked)
        item->setData(marked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

void TOUSubtypePopupForm::focusRow(int row)
{
    // The text column is used because the mark column may be hidden. Outside filling, a
    // single-choice list also moves its mark here, through the focus handler.
    const QModelIndex index = m_model->index(row, colText);
    grListVals->setCurrentIndex(index);
    grListVals->scrollTo(index);
}

void TOUSubtypePopupForm::Accept(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // One subtype: the row accepted is the one chosen (also the first row
    // focused for a text the list does not hold).
    if (!m_multiple) {
        // Clears the other rows as well, since a text with several pieces may have marked more
        // than one. In multiple mode the marks are taken as they stand and the row only has to
        // exist.
        for (int r = 0; r < m_model->rowCount(); ++r)
            setMarked(r, r == row);
    }
    m_accepted = true;
    m_chosen.clear();
    // Walking the rows gives list order, whatever order the text or the clicks had. If no row is
    // marked in multiple mode, the chosen text becomes empty.
    for (int r = 0; r < m_model->rowCount(); ++r)
        if (IsMarked(r))
            m_chosen.append(RowText(r));
    // Comes last because the click runs closePopup() at once, and whoever reacts to the closing
    // must find the new texts in place.
    btnClose->click();
}

void TOUSubtypePopupForm::btnAcceptClick()
{
    Accept(FocusedRow());
}

void TOUSubtypePopupForm::closePopup()
{
    // Hides only a top-level popup; placed inside another widget, the form stays visible.
    if (isWindow())
        hide();
}

void TOUSubtypePopupForm::grListValsTableView1FocusedRecordChanged(const QModelIndex& current,
                                                                   const QModelIndex& previous)
{
    // In multiple mode the focus moves freely and marks change only by Enter or a click.
    if (m_filling || m_multiple)
        return;
    // One subtype: the mark follows the focus.
    m_previousRow = previous.isValid() ? previous.row() : -1;
    // The old mark goes before the new one is set, so a move within one row still ends with that
    // row marked.
    if (m_previousRow >= 0)
        setMarked(m_previousRow, false);
    if (current.isValid())
        setMarked(current.row(), true);
    // Moving the focus is enough for IsValueChosen() to become true, but m_chosen keeps its
    // earlier texts until Accept() runs.
    m_accepted = true;
    m_changed = true;
}

void TOUSubtypePopupForm::grListValsTableView1DataControllerRecordChanged(QStandardItem* item)
{
    // Catches every mark changed after filling, whether by key, click, focus or Accept(), as they
    // all go through setMarked().
    if (!m_filling && item && item->column() == colMark)
        m_changed = true;
}

void TOUSubtypePopupForm::grListValsTableView1KeyDown(QKeyEvent* event)
{
    // Key events start out accepted, so the event is refused first and only the keys handled below
    // accept it. Arrows and other keys leave here refused.
    event->ignore();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_multiple) {
            // Enter flips the focused row's mark and leaves the list open; the choice is finished
            // with the button.
            if (const int row = FocusedRow(); row >= 0)
                setMarked(row, !IsMarked(row));
        } else {
            Accept(FocusedRow());
        }
        event->accept();
        return;
    case Qt::Key_Escape:
        closePopup();
        event->accept();
        return;
    default:
        return;
    }
}

void TOUSubtypePopupForm::grListValsTableView1MouseDown(QMouseEvent* event, bool doubleClick)
{
    event->ignore();
    if (event->button() != Qt::LeftButton)
        return;
    // indexAt() expects viewport coordinates. A click below the last row gives an invalid index
    // and changes nothing.
    const QModelIndex index = grListVals->indexAt(event->position().toPoint());
    if (!index.isValid())
        return;
    const int row = index.row();
    if (m_multiple) {
        // A click marks or unmarks the row it lands on.
        if (row != FocusedRow())
            focusRow(row);
        // doubleClick is not looked at in this mode, so each call flips the mark once.
        setMarked(row, !IsMarked(row));
        event->accept();
        return;
    }
    // A click on the focused row accepts it; a click elsewhere only moves
    // the focus, unless it is a double click.
    if (doubleClick || row == FocusedRow()) {
        // The focus moves first, which carries the mark along through the focus handler; Accept()
        // then finds the row marked and collects it.
        if (row != FocusedRow())
            focusRow(row);
        Accept(row);
        event->accept();
    }
}

bool TOUSubtypePopupForm::eventFilter(QObject* watched, QEvent* event)
{
    // The base class sees an event only if the routing did not take it. The two callbacks report
    // back through the event's accepted state.
    return RoutePopupListInput(
               grListVals, watched, event,
               [this](QKeyEvent* key) { grListValsTableView1KeyDown(key); },
               [this](QMouseEvent* mouse, bool doubleClick) {
                   grListValsTableView1MouseDown(mouse, doubleClick);
               }) ||
           QFrame::eventFilter(watched, event);
}

} // namespace velmor
