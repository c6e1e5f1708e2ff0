#include "RecordListField.h"

#include "ChildDMUnit.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

namespace velmor {

namespace {

const QString kVal = QStringLiteral("VAL");
const QString kListvalId = QStringLiteral("LISTVAL_ID");
const QString kRunSql = QStringLiteral("RUN_SQL");
const QString kParamType = QStringLiteral("PARAM_TYPE");

bool sameValue(const QVariant& a, const QVariant& b)
{
    try {
        return VarEquals(a, b);
    } catch (...) {
        return false;
    }
}

} // namespace

TRecordListField::TRecordListField(TChildDM& dm, TAssociativeArray& record, QWidget* parent)
    : QLineEdit(parent), m_dm(dm), m_record(record)
{
    setReadOnly(true);
    const QVariant val = record.GetValue(kVal);
    setText(VarIsNull(val) ? QString() : val.toString());
}

TRecordListField::~TRecordListField() = default;

void TRecordListField::SetExtraColumns(const QString& textCaption, const QStringList& captions,
                                       const QStringList& names)
{
    m_textCaption = textCaption;
    m_extraCaptions = captions;
    m_extraNames = names;
}

void TRecordListField::ClearExtraColumns()
{
    m_textCaption.clear();
    m_extraCaptions.clear();
    m_extraNames.clear();
}

bool TRecordListField::isQuery() const
{
    return m_record.GetValue(kParamType).toInt() == 13;
}

void TRecordListField::LoadRows(TAssociativeArrayList& rows) const
{
    const QString runSql = m_record.GetValue(kRunSql).toString();
    if (isQuery() || !runSql.isEmpty()) {
        // The query comes from the database or from the dialog (ids pasted as
        // integers); running it is the field's job.
        m_dm.ReadRows(runSql, {}, rows, TDiscipline::ReadAndCommit);
        return;
    }
    m_dm.ReadRows(QStringLiteral("SELECT * FROM OBJECT_LISTVALS_LIST(:LIST_ID,:USER_ID)"),
                  {{QStringLiteral("LIST_ID"), m_record.GetValue(QStringLiteral("LIST_ID"))},
                   {QStringLiteral("USER_ID"), m_dm.UserID}},
                  rows, TDiscipline::ReadAndCommit);
}

QString TRecordListField::RowText(const TAssociativeArray& row) const
{
    QString text =
        row.GetValue(row.HasKey(QStringLiteral("OBJ_CAPTION")) ? QStringLiteral("OBJ_CAPTION")
                                                               : kVal)
            .toString();
    for (int i = 0; i < m_extraNames.size(); ++i) {
        const QString caption = i < m_extraCaptions.size() ? m_extraCaptions[i] : QString();
        text += QStringLiteral("  |  ") +
                (caption.isEmpty() ? QString() : caption + QStringLiteral(": ")) +
                row.GetValue(m_extraNames[i]).toString();
    }
    return text;
}

QVariant TRecordListField::RowId(const TAssociativeArray& row) const
{
    if (row.HasKey(QStringLiteral("ID")))
        return row.GetValue(QStringLiteral("ID"));
    return row.GetValue(row.HasKey(QStringLiteral("OBJ_ID")) ? QStringLiteral("OBJ_ID")
                                                             : kListvalId);
}

void TRecordListField::Choose(const QVariant& id, const QString& text)
{
    m_record.SetValue(kVal, text);
    m_record.SetValue(kListvalId, id);
    setText(text);
}

void TRecordListField::Erase()
{
    m_record.SetValue(kVal, VarNull());
    m_record.SetValue(kListvalId, VarNull());
    clear();
}

void TRecordListField::ShowPopup()
{
    emit InitPopup();
    TAssociativeArrayList rows;
    LoadRows(rows);
    QMenu menu(this);
    menu.setMinimumWidth(width());
    if (!m_textCaption.isEmpty()) {
        QStringList head{m_textCaption};
        head += m_extraCaptions;
        menu.addSection(head.join(QStringLiteral("  |  ")));
    }
    for (int i = 0; i < rows.GetCount(); ++i) {
        const TAssociativeArray& row = *rows.GetItem(i);
        QAction* action = menu.addAction(RowText(row));
        action->setData(i);
    }
    if (rows.GetCount() == 0)
        menu.addAction(QStringLiteral("Нет данных"))->setEnabled(false);
    const QAction* chosen = menu.exec(mapToGlobal(QPoint(0, height())));
    bool isChosen = false;
    if (chosen && chosen->data().isValid()) {
        const TAssociativeArray& row = *rows.GetItem(chosen->data().toInt());
        const QString text =
            row.GetValue(row.HasKey(QStringLiteral("OBJ_CAPTION")) ? QStringLiteral("OBJ_CAPTION")
                                                                   : kVal)
                .toString();
        const QVariant id = RowId(row);
        // A choice counts only when it differs from the current one.
        if (!sameValue(id, m_record.GetValue(kListvalId)) || text != this->text()) {
            Choose(id, text);
            isChosen = true;
        }
    }
    emit CloseUp(isChosen);
}

void TRecordListField::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Down && event->modifiers() == Qt::NoModifier) {
        ShowPopup();
        return;
    }
    if (m_erasable && (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)) {
        Erase();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TRecordListField::mousePressEvent(QMouseEvent* event)
{
    QLineEdit::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        ShowPopup();
}

} // namespace velmor
