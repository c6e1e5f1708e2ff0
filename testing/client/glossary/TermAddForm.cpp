/*
 * Runs the window where a term, or a further form of one, is entered, with a single editor serving
 * many definitions in turn. Definitions are held by term id, 0 being the new term; moveDefinition
 * saves the row being left and loads the next, and postDefinition writes an edited text back.
 * Setup has to run before the window is used, since it fills the lists and connects the toolbar.
 * After acceptance the caller reads the radio buttons, the name field, GetDefinition and
 * ChosenTermName.
 */
#include "TermAddForm.h"

#include "testing/client/PlacedForm.h"
#include "RichEditCommands.h"
#include "TermList.h"
#include "testing/client/render/Viewers.h"

#include "common/mDialogs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

TTermAddForm::TTermAddForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("TermAddForm"));
    setWindowTitle(QStringLiteral("Добавление термина"));
    setSizeGripEnabled(true);
    setMinimumSize(647, 400);
    resize(minimumSize());
    CentreOnScreen(this);
    SetRussianCharset(this);

    RadioButtonTerm = new QRadioButton(QStringLiteral("Новый термин: "), this);
    RadioButtonTerm->setObjectName(QStringLiteral("RadioButtonTerm"));
    RadioButtonSyn = new QRadioButton(QStringLiteral("Форма термина:"), this);
    RadioButtonSyn->setObjectName(QStringLiteral("RadioButtonSyn"));
    EditTerm = new QLineEdit(this);
    EditTerm->setObjectName(QStringLiteral("EditTerm"));
    EditTerm->setMaxLength(50);
    DBLookupComboboxEhTerms = new QComboBox(this);
    DBLookupComboboxEhTerms->setObjectName(QStringLiteral("DBLookupComboboxEhTerms"));
    DBLookupComboboxEhTerms->setMaxVisibleItems(20);
    DBLookupComboboxEhTerms->installEventFilter(this);
    fRichEditCommands = new TfRichEditCommands(this);
    RxDBRichEdit = new TRxRichEdit(this);
    RxDBRichEdit->setObjectName(QStringLiteral("RxDBRichEdit"));
    RxDBRichEdit->installEventFilter(this);
    SetRichEditDefaultFont(RxDBRichEdit);
    ButtonOK = new QPushButton(QStringLiteral("OK"), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));

    auto* choice = new QGridLayout;
    choice->addWidget(RadioButtonTerm, 0, 0);
    choice->addWidget(EditTerm, 0, 1);
    choice->addWidget(RadioButtonSyn, 1, 0);
    choice->addWidget(DBLookupComboboxEhTerms, 1, 1);
    choice->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choice);
    layout->addWidget(fRichEditCommands);
    layout->addWidget(RxDBRichEdit, 1);
    layout->addLayout(buttons);

    connect(RadioButtonTerm, &QRadioButton::clicked, this, [this] { UpdateStates(); });
    connect(RadioButtonSyn, &QRadioButton::clicked, this, [this] { UpdateStates(); });
    connect(DBLookupComboboxEhTerms, &QComboBox::currentIndexChanged, this, [this] {
        if (RadioButtonSyn->isChecked())
            moveDefinition(DBLookupComboboxEhTerms->currentData().toInt());
    });
    // Loading a row with setRtf changes the text too, so m_loading keeps a mere change of row from
    // counting as an edit.
    connect(RxDBRichEdit, &QTextEdit::textChanged, this, [this] {
        if (!m_loading)
            m_editing = true;
    });
    connect(ButtonOK, &QPushButton::clicked, this, &TTermAddForm::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &TTermAddForm::reject);
    // A change through the toolbar edits the row shown.
    fRichEditCommands->OnBeginEdit = [this] { m_editing = true; };
}

TTermAddForm::~TTermAddForm() = default;

// Rebuilds the rows from scratch, so stale ones can't remain. A definition not yet in memory is
// read from the database and kept in the term; a failing read leaves by exception.
void TTermAddForm::Setup(TTermList* List, const QString& Text, bool FromClipboard)
{
    RadioButtonTerm->setText(QStringLiteral("Новый термин: "));
    EditTerm->setText(Text.left(50));
    m_terms.clear();
    m_definitions.clear();
    for (int i = 0; i < List->Count(); ++i) {
        TTerm* term = List->Items(i);
        m_terms.push_back({i, term->Name, term->TermID});
        if (term->Definition.isEmpty())
            term->Definition = LoadTermDefinition(*List, term->TermID);
        m_definitions[term->TermID] = term->Definition;
    }
    // Sorted for the eye in the drop-down. List keeps its own order, because matching depends on
    // it.
    std::stable_sort(m_terms.begin(), m_terms.end(),
                     [](const TermRow& a, const TermRow& b) { return a.Term.localeAwareCompare(b.Term) < 0; });
    m_definitions[0] = QByteArray();
    DBLookupComboboxEhTerms->blockSignals(true);
    DBLookupComboboxEhTerms->clear();
    for (const TermRow& row : m_terms)
        DBLookupComboboxEhTerms->addItem(row.Term, row.TermId);
    DBLookupComboboxEhTerms->setCurrentIndex(m_terms.empty() ? -1 : 0);
    DBLookupComboboxEhTerms->blockSignals(false);
    // Marks that no row is current. Left at 0, moveDefinition(0) in UpdateStates would see no
    // change and return without loading the editor; -1 also keeps postDefinition from storing old
    // text in the new rows.
    m_definitionRow = -1;
    RadioButtonTerm->setChecked(true);
    UpdateStates();
    fRichEditCommands->Init();
    fRichEditCommands->SetTarget(RxDBRichEdit);
    if (FromClipboard) {
        RxDBRichEdit->paste();
        m_editing = true;
        postDefinition();
    }
}

QString TTermAddForm::ChosenTermName() const
{
    return DBLookupComboboxEhTerms->currentText();
}

// Returns row 0 whichever row is on screen, so it is the draft of the new term and not the
// definition of the chosen one.
QByteArray TTermAddForm::GetDefinition()
{
    postDefinition();
    return m_definitions[0];
}

// RadioButtonSyn is enabled or disabled before ButtonOK looks at it, so the order of these lines
// counts. With an empty list box currentData gives 0, which leads to the new term's row.
void TTermAddForm::UpdateStates()
{
    const bool syn = RadioButtonSyn->isChecked();
    DBLookupComboboxEhTerms->setEnabled(syn);
    EditTerm->setEnabled(RadioButtonTerm->isChecked());
    RadioButtonSyn->setEnabled(!m_terms.empty());
    ButtonOK->setEnabled(RadioButtonTerm->isChecked() || RadioButtonSyn->isEnabled());
    RxDBRichEdit->setReadOnly(syn);
    moveDefinition(syn ? DBLookupComboboxEhTerms->currentData().toInt() : 0);
}

// The old row is posted before m_definitionRow changes, or its text would be filed under the new
// id. Going from row 0 to row 7 stores the draft in row 0, then loads row 7 and clears m_editing,
// as the text now matches its row.
void TTermAddForm::moveDefinition(int TermId)
{
    if (TermId == m_definitionRow)
        return;
    postDefinition();
    m_definitionRow = TermId;
    m_loading = true;
    RxDBRichEdit->setRtf(m_definitions[TermId]);
    m_loading = false;
    m_editing = false;
}

// An empty editor is stored as an empty array rather than as the output of rtf(). Unedited text is
// left alone.
void TTermAddForm::postDefinition()
{
    if (m_editing && m_definitionRow >= 0)
        m_definitions[m_definitionRow] = RxDBRichEdit->document()->isEmpty() ? QByteArray() : RxDBRichEdit->rtf();
    m_editing = false;
}

// A failed check returns before QDialog::accept, so the window stays open with the input intact.
void TTermAddForm::accept()
{
    postDefinition();
    if (EditTerm->text().trimmed().isEmpty()) {
        Warning(QStringLiteral("Не могу добавить пустой термин."));
        return;
    }
    if (RxDBRichEdit->document()->isEmpty()) {
        Warning(QStringLiteral("Определение термина пусто."));
        return;
    }
    QDialog::accept();
}

bool TTermAddForm::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == DBLookupComboboxEhTerms && Event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Delete)
        return true;
    if (Watched == RxDBRichEdit && Event->type() == QEvent::FocusOut)
        postDefinition();
    return QDialog::eventFilter(Watched, Event);
}
