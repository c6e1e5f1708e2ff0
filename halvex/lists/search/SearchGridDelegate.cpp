#include "SearchGridDelegate.h"

#include "halvex/base/ColumnFit.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QStyle>
#include <QTreeView>

namespace velmor {

TSearchGridDelegate::TSearchGridDelegate(Hooks hooks, QObject* parent)
    : QStyledItemDelegate(parent), m_hooks(std::move(hooks))
{
}

TSearchGridDelegate::~TSearchGridDelegate() = default;

QWidget* TSearchGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                           const QModelIndex& index) const
{
    if (m_hooks.isEllipsis && m_hooks.isEllipsis(index)) {
        auto* box = new QLineEdit(parent);
        box->setObjectName(QStringLiteral("edValue"));
        box->setReadOnly(true);
        auto* button = new QAction(box->style()->standardIcon(QStyle::SP_FileDialogDetailedView), QStringLiteral("…"),
                                   box);
        button->setObjectName(QStringLiteral("actEditValue"));
        box->addAction(button, QLineEdit::TrailingPosition);
        const QPersistentModelIndex cell(index);
        connect(button, &QAction::triggered, box, [this, box, cell] {
            // The value editor runs an event loop of its own, in which the
            // view drops this box when it loses the focus. So the box is
            // closed first, and the value is entered once the click is over;
            // the cell then shows the model's value.
            auto* self = const_cast<TSearchGridDelegate*>(this);
            emit self->closeEditor(box);
            QMetaObject::invokeMethod(
                self,
                [self, cell] {
                    if (cell.isValid() && self->m_hooks.ellipsis)
                        self->m_hooks.ellipsis(cell);
                },
                Qt::QueuedConnection);
        });
        return box;
    }
    if (!m_hooks.choices)
        return nullptr;
    int current = -1;
    const QStringList items = m_hooks.choices(index, current);
    if (items.isEmpty())
        return nullptr;
    auto* list = new QComboBox(parent);
    list->setObjectName(QStringLiteral("cbChoice"));
    list->addItems(items);
    list->setCurrentIndex(current);
    connect(list, &QComboBox::activated, this, [this, list] {
        auto* self = const_cast<TSearchGridDelegate*>(this);
        emit self->commitData(list);
        emit self->closeEditor(list);
    });
    return list;
}

void TSearchGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* box = qobject_cast<QLineEdit*>(editor))
        box->setText(index.data().toString());
    // A list keeps the item preselected when it was filled.
}

void TSearchGridDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const
{
    auto* list = qobject_cast<QComboBox*>(editor);
    if (!list || !m_hooks.chosen || list->currentIndex() < 0)
        return;
    m_hooks.chosen(index, list->currentIndex(), list->currentText());
}

QSize TSearchGridDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QSize line = QStyledItemDelegate::sizeHint(option, index);
    const auto* tree = qobject_cast<const QTreeView*>(option.widget);
    // A cell measured at a width of its own (as painted) is the style's.
    if (!tree || !tree->wordWrap() || option.rect.isValid())
        return line;
    QStyleOptionViewItem wrapped(option);
    initStyleOption(&wrapped, index);
    return {line.width(), WrappedCellHeight(wrapped, TreeCellTextWidth(*tree, index), line.height())};
}

} // namespace velmor
