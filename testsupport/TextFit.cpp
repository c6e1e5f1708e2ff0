/*
 * Finds text that a shown window cuts off, by comparing the room that fonts and styles ask for
 * with the room each widget has in view. findCutTexts() lets the layouts settle, then hands the
 * visible widgets of the window to the Walk check for their class; the checks collect into one
 * findings list, mostly through report(), which prints excused cases to the standard output
 * instead. findOffScreen() holds the window's frame and its buttons against the screen, and
 * walkWindow() joins both results and prints a summary line. A QApplication must exist and the
 * window must be shown first, since a hidden one is itself a finding.
 */
#include "TextFit.h"

#include "platform/os/PathText.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QPixmap>
#include <QItemSelectionModel>
#include <QTextLayout>
#include <QtMath>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTableView>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <functional>
#include <iostream>

namespace textfit {

namespace {

// The state of one pass over a window. The options are held by reference and must outlive the
// walk; the findings keep the order in which the widgets were visited.
struct Walk
{
    QWidget* top;
    const Options& options;
    QStringList findings;

    // An exception is keyed either by a widget's object name or by the text itself, and its value
    // is the reason that report() prints. A name excuses whatever is reported for that widget, a
    // text excuses it wherever it appears.
    bool excused(const QWidget* w, const QString& text) const
    {
        return (w && !w->objectName().isEmpty() && options.exceptions.contains(w->objectName()))
            || options.exceptions.contains(text);
    }

    // Takes a case that the caller has already found too small and decides whether it counts.
    // Checks that append to findings themselves go past the exceptions here, so a new check should
    // come through this method if a test must be able to excuse it.
    void report(const QWidget* w, const QString& what, const QString& text, int needs, int has, const char* unit = "px")
    {
        // What the walk lets pass is printed with why, so that it stays in
        // sight.
        if (excused(w, text) || longerThanScreen(w, text, needs)) {
            const QString name = w ? w->objectName() : QString();
            // The reason given for the name wins over the one for the text; with neither, it was
            // longerThanScreen() that let the case pass.
            const QString why = options.exceptions.contains(name) ? options.exceptions.value(name)
                                : options.exceptions.contains(text)
                                    ? options.exceptions.value(text)
                                    : QStringLiteral("longer than the screen, whole in its tip");
            std::cout << "excused " << screenName().toStdString() << ' ' << QApplication::font().pointSize() << "pt "
                      << describe(w).toStdString() << ' ' << what.toStdString() << " '" << shorten(text).toStdString()
                      << "' needs " << needs << ", has " << has << " (" << why.toStdString() << ')' << std::endl;
            return;
        }
        findings << QStringLiteral("%1 %2 '%3' needs %4 %5, has %6")
                        .arg(describe(w), what, shorten(text))
                        .arg(needs)
                        .arg(QString::fromLatin1(unit))
                        .arg(has);
    }

    // A value longer than its whole screen is wide can show whole nowhere
    // but in its widget's tip, which must then hold it.
    static bool longerThanScreen(const QWidget* w, const QString& text, int needs)
    {
        // On a screen with 1024 pixels available, a text needing 1100 passes if the tip holds it,
        // and is reported if the tip does not. A text needing 1000 is reported either way, since a
        // wider window could show it.
        const QScreen* screen = w ? w->screen() : nullptr;
        return screen && needs > screen->availableGeometry().width() && !text.isEmpty()
            && w->toolTip().contains(text);
    }

    // A field's value that would not show whole even in a field given a
    // row of its own in a window as wide as the screen: its tip must hold it.
    static bool tooLongForAnyWindow(const QLineEdit* e, int needs, int room)
    {
        const QScreen* screen = e->screen();
        if (!screen || !e->toolTip().contains(e->text()))
            return false;
        const QWidget* window = e->window();
        // What a full-width window loses beside the text: its frame, the field's own border and
        // buttons, and the layout's margins. With a frame of 10, a field that loses 12 and margins
        // of 9 on both sides that is 40, so on a screen 640 wide only a value needing more than
        // 600 passes.
        int beside = window->frameGeometry().width() - window->width() + (e->width() - room);
        if (const QLayout* layout = window->layout())
            beside += layout->contentsMargins().left() + layout->contentsMargins().right();
        return needs > screen->availableGeometry().width() - beside;
    }

    static QString shorten(const QString& text)
    {
        // Line breaks are made visible first and then count as two characters. A text of 80
        // characters stays as it is; one of 81 becomes 77 and three dots, so the result is never
        // longer than 80.
        QString t = text;
        t.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        return t.size() > 80 ? t.left(77) + QStringLiteral("...") : t;
    }

    // "QLabel 'lName'", or for a nameless widget its nearest named ancestor.
    static QString describe(const QWidget* w)
    {
        const QString cls = QString::fromLatin1(w->metaObject()->className());
        if (!w->objectName().isEmpty())
            return QStringLiteral("%1 '%2'").arg(cls, w->objectName());
        // Climbs to the nearest ancestor with a name, so that a nameless label can still be found
        // in the source; without one, the class name has to do.
        for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
            if (!p->objectName().isEmpty())
                return QStringLiteral("%1 (in '%2')").arg(cls, p->objectName());
        return cls;
    }

    // The part of w that its ancestors leave in view, in w's coordinates; a
    // scroll area's viewport does not cut what its scroll bars can reach.
    QRect visiblePart(QWidget* w) const
    {
        // Starts with the whole widget and cuts it by each ancestor in turn. `offset` is the place
        // of w inside the current ancestor, so the ancestor's own area begins at -offset in w's
        // coordinates. A label 100 wide at x = 5 in a parent 80 wide keeps the pixels 0 to 74,
        // which is 75 of them.
        QRect r = w->rect();
        QPoint offset(0, 0);
        for (QWidget* cur = w; cur != top && !cur->isWindow(); cur = cur->parentWidget()) {
            QWidget* parent = cur->parentWidget();
            if (!parent)
                break;
            offset += cur->pos();
            // The climb ends at the viewport before it is cut by it. Ancestors further out are not
            // looked at either, so a widget inside a scroll area is judged by its place in the
            // scrolled contents.
            if (auto* area = qobject_cast<QAbstractScrollArea*>(parent->parentWidget());
                area && area->viewport() == parent)
                break;
            r = r.intersected(QRect(-offset, parent->size()));
        }
        return r;
    }

    // Works out the room that QLabel leaves for its text, then the size the text needs, rich or
    // plain, and compares the two. Widths are checked word by word when the label wraps, and as a
    // whole when it does not.
    void label(QLabel* l)
    {
        const QString text = l->text();
        if (text.trimmed().isEmpty() || !l->pixmap().isNull())
            return;
        const QFontMetrics fm(l->font());
        QRect area = l->contentsRect().marginsRemoved(QMargins(l->margin(), l->margin(), l->margin(), l->margin()));
        int indent = l->indent();
        // A negative indent means that QLabel chooses it: half the width of an "x" for a framed
        // label, none otherwise.
        if (indent < 0)
            indent = l->frameWidth() > 0 ? fm.horizontalAdvance(QLatin1Char('x')) / 2 : 0;
        area.setWidth(area.width() - indent);
        area = area.intersected(visiblePart(l).adjusted(0, 0, 0, 0));
        const int width = qMax(0, area.width());
        const int height = qMax(0, area.height());

        // With AutoText the label guesses the format by the same Qt function, so the text is
        // measured in the form in which it is drawn.
        const bool rich = l->textFormat() == Qt::RichText
            || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
        QString plain = text;
        QSize needs;
        if (rich) {
            QTextDocument doc;
            doc.setDefaultFont(l->font());
            doc.setDocumentMargin(0);
            doc.setHtml(text);
            plain = doc.toPlainText();
            if (l->wordWrap()) {
                // Laid out at the label's own width, so that the height counts the wrapped lines.
                doc.setTextWidth(width);
                needs = QSize(qCeil(doc.idealWidth()), qCeil(doc.size().height()));
            } else {
                // A width of -1 sets no limit, so lines break only where the text itself breaks
                // them.
                doc.setTextWidth(-1);
                needs = QSize(qCeil(doc.idealWidth()), qCeil(doc.size().height()));
            }
        } else {
            // A "&" marks an access key just in a label that has a buddy; in others it is drawn
            // and has to be measured as a character.
            const int flags = (l->buddy() ? Qt::TextShowMnemonic : 0) | Qt::AlignLeft | Qt::AlignTop;
            // The box is far higher than any real label, so the measured height is that of the
            // text and not a limit. Its width is at least 1, because nothing may be left of a
            // label that is out of view.
            if (l->wordWrap())
                needs = fm.boundingRect(QRect(0, 0, qMax(1, width), 1 << 20), flags | Qt::TextWordWrap, text).size();
            else
                needs = fm.size(flags, text);
            // Drops a "&" that no other "&" follows: "&Name" becomes "Name", and "A && B" becomes
            // "A & B", as it is drawn.
            if (l->buddy())
                plain.remove(QRegularExpression(QStringLiteral("&(?!&)")));
        }
        if (l->wordWrap()) {
            // A word wider than the label is broken inside itself.
            for (const QString& word : plain.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
                // Word widths need a look of their own, because the wrapped height can fit even
                // when one long word is broken.
                const int w = fm.horizontalAdvance(word);
                if (w > width)
                    report(l, QStringLiteral("word"), word, w, width);
            }
        } else if (needs.width() > width) {
            report(l, QStringLiteral("text"), plain, needs.width(), width);
        }
        // A line's descent may sit on the frame, not more.
        if (needs.height() > height + 2)
            report(l, QStringLiteral("text (height)"), plain, needs.height(), height);
    }

    static int textWidth(const QFontMetrics& fm, const QString& text)
    {
        return fm.size(Qt::TextShowMnemonic, text).width();
    }

    // Compares the text, icon and menu arrow with the contents area that the style gives this kind
    // of button. The style option copies the button's state, since a flat or default button may
    // get another area. Tool buttons go to toolButton(), and other button classes are not checked.
    void button(QAbstractButton* b)
    {
        const QString text = b->text();
        if (text.trimmed().isEmpty())
            return;
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = text;
        opt.icon = b->icon();
        opt.iconSize = b->iconSize();
        const QFontMetrics fm(b->font());
        int needs = textWidth(fm, text) + (opt.icon.isNull() ? 0 : opt.iconSize.width() + 4);
        QStyle::SubElement contents;
        if (auto* push = qobject_cast<QPushButton*>(b)) {
            if (push->isFlat())
                opt.features |= QStyleOptionButton::Flat;
            if (push->isDefault())
                opt.features |= QStyleOptionButton::DefaultButton;
            if (push->autoDefault())
                opt.features |= QStyleOptionButton::AutoDefaultButton;
            if (push->menu()) {
                opt.features |= QStyleOptionButton::HasMenu;
                // The arrow stands beside the text within the same area, so its width adds to the
                // need.
                needs += b->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &opt, b);
            }
            contents = QStyle::SE_PushButtonContents;
        } else if (qobject_cast<QCheckBox*>(b)) {
            contents = QStyle::SE_CheckBoxContents;
        } else if (qobject_cast<QRadioButton*>(b)) {
            contents = QStyle::SE_RadioButtonContents;
        } else if (auto* tool = qobject_cast<QToolButton*>(b)) {
            toolButton(tool);
            return;
        } else {
            return;
        }
        const QRect area = b->style()->subElementRect(contents, &opt, b).intersected(visiblePart(b));
        if (needs > area.width())
            report(b, QStringLiteral("text"), text, needs, area.width());
    }

    // A tool button that shows its text: beside or under its icon, or alone
    // when it has none. Its size hint is what the style needs for both, and
    // a space either side of the text that the style draws into as well.
    void toolButton(QToolButton* b)
    {
        // Only an icon is drawn in this case, so there is no text to cut. An icon-only button
        // without an icon shows its text and is measured.
        if (b->toolButtonStyle() == Qt::ToolButtonIconOnly && !b->icon().isNull())
            return;
        // The two spaces are taken off because the text may run into them: with a hint of 80 and a
        // space of 4, the button is fine from 72 pixels on.
        const int needs = b->sizeHint().width() - 2 * QFontMetrics(b->font()).horizontalAdvance(QLatin1Char(' '));
        const int has = visiblePart(b).width();
        if (needs > has)
            report(b, QStringLiteral("text"), b->text(), needs, has);
    }

    void groupBox(QGroupBox* g)
    {
        const QString title = g->title();
        if (title.trimmed().isEmpty())
            return;
        QStyleOptionGroupBox opt;
        opt.initFrom(g);
        opt.text = title;
        opt.lineWidth = 1;
        opt.midLineWidth = 0;
        opt.textAlignment = g->alignment();
        opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        if (g->isCheckable())
            opt.subControls |= QStyle::SC_GroupBoxCheckBox;
        if (g->isFlat())
            opt.features |= QStyleOptionFrame::Flat;
        // The style places the title, depending on alignment and check box, so its real edges are
        // compared and not just its width. With a check box the two are joined, and a cut box
        // counts as a cut title.
        QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
        if (g->isCheckable())
            label = label.united(g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxCheckBox, g));
        const QRect shown = visiblePart(g);
        // QRect::right() is the last pixel inside, hence the + 1: a title ending at pixel 119 in a
        // box seen up to pixel 99 is reported as needing 120 and having 100.
        if (label.right() > shown.right() || label.left() < shown.left())
            report(g, QStringLiteral("title"), title, label.right() + 1, shown.right() + 1);
    }

    // A header draws in bold the caption of a section its view's selection
    // is in.
    static bool highlighted(const QHeaderView* h, int section)
    {
        // A header that stands outside an item view has no selection to follow and is measured in
        // its plain font.
        const auto* view = qobject_cast<const QAbstractItemView*>(h->parentWidget());
        const QItemSelectionModel* selection = view ? view->selectionModel() : nullptr;
        if (!h->highlightSections() || !selection)
            return false;
        return h->orientation() == Qt::Horizontal ? selection->columnIntersectsSelection(section, view->rootIndex())
                                                  : selection->rowIntersectsSelection(section, view->rootIndex());
    }

    static QFont boldened(QFont font)
    {
        font.setBold(true);
        return font;
    }

    // Measures each section with the style's own size for it, which covers the caption, icon, sort
    // arrow and margins. Captions that wrap are checked by word and by height, others by their
    // full width.
    void header(QHeaderView* h)
    {
        QAbstractItemModel* model = h->model();
        if (!model)
            return;
        const bool horizontal = h->orientation() == Qt::Horizontal;
        auto* view = qobject_cast<QAbstractScrollArea*>(h->parentWidget());
        // Only a view whose scroll bar is switched off for good can lose a section past its edge;
        // a header without such a view counts as one that scrolls.
        const bool scrolls = !view
            || (horizontal ? view->horizontalScrollBarPolicy() : view->verticalScrollBarPolicy()) != Qt::ScrollBarAlwaysOff;
        const int extent = horizontal ? h->viewport()->width() : h->viewport()->height();
        for (int i = 0; i < h->count(); ++i) {
            if (h->isSectionHidden(i))
                continue;
            const QString text = model->headerData(i, h->orientation(), Qt::DisplayRole).toString();
            if (text.trimmed().isEmpty())
                continue;
            QStyleOptionHeader opt;
            opt.initFrom(h);
            opt.section = i;
            opt.orientation = h->orientation();
            opt.text = text;
            opt.textAlignment = h->defaultAlignment();
            // A font from the model replaces the header's for this section, and the bold form
            // below is then made from that font, so that a selected column does not seem to fit
            // just because it was measured thin.
            const QVariant font = model->headerData(i, h->orientation(), Qt::FontRole);
            if (font.canConvert<QFont>())
                opt.fontMetrics = QFontMetrics(font.value<QFont>());
            if (highlighted(h, i))
                opt.fontMetrics = QFontMetrics(boldened(font.canConvert<QFont>() ? font.value<QFont>() : h->font()));
            const QVariant icon = model->headerData(i, h->orientation(), Qt::DecorationRole);
            if (icon.canConvert<QIcon>())
                opt.icon = icon.value<QIcon>();
            // The style adds room for the arrow when one is set, so a caption can fit in an
            // unsorted column and be cut in the sorted one.
            if (h->isSortIndicatorShown() && h->sortIndicatorSection() == i)
                opt.sortIndicator = h->sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown
                                                                                    : QStyleOptionHeader::SortUp;
            const QSize needs = h->style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), h);
            if (horizontal && (h->defaultAlignment().toInt() & Qt::TextWordWrap)) {
                // A caption that wraps: each word within its column, the
                // lines within the header's height.
                const QSize line = opt.fontMetrics.size(0, text);
                // What the style adds beside a single line is taken off the column to get the room
                // for words. With a section of 100, a full need of 130 and a line of 110, 20 go
                // beside the text and 80 are left; a word of 90 is then reported as needing 110
                // and having 100.
                const int room = h->sectionSize(i) - (needs.width() - line.width());
                for (const QString& word : text.split(u' ', Qt::SkipEmptyParts))
                    if (opt.fontMetrics.horizontalAdvance(word) > room)
                        report(h, QStringLiteral("column"), text,
                               opt.fontMetrics.horizontalAdvance(word) + needs.width() - line.width(),
                               h->sectionSize(i));
                // The same step for the height: the one line inside the style's size is exchanged
                // for the wrapped block, and two pixels over are let pass, as for a label.
                const int high = needs.height() - line.height()
                    + opt.fontMetrics.boundingRect(QRect(0, 0, std::max(1, room), 1 << 20), Qt::TextWordWrap, text).height();
                if (high > h->height() + 2)
                    report(h, QStringLiteral("column (height)"), text, high, h->height());
            } else if (horizontal) {
                if (needs.width() > h->sectionSize(i))
                    report(h, QStringLiteral("column"), text, needs.width(), h->sectionSize(i));
                if (needs.height() > h->height() + 2)
                    report(h, QStringLiteral("column (height)"), text, needs.height(), h->height());
            } else if (needs.width() > h->width()) {
                report(h, QStringLiteral("row"), text, needs.width(), h->width());
            }
            // Past the edge with no scroll bar to bring it in.
            const int end = h->sectionViewportPosition(i) + h->sectionSize(i);
            // `end` is counted from the viewport's edge, so it already includes any scrolling and
            // the sections that stand before this one.
            if (!scrolls && end > extent)
                report(h, horizontal ? QStringLiteral("column past the edge") : QStringLiteral("row past the edge"),
                       text, end, extent);
        }
    }

    // Builds by hand the option that a view fills in while painting, so that a delegate can be
    // asked for its size outside a paint event. Callers set the rectangle, and the font where a
    // cell has its own.
    static QStyleOptionViewItem itemOption(QAbstractItemView* v)
    {
        QStyleOptionViewItem opt;
        opt.initFrom(v);
        opt.widget = v;
        opt.font = v->font();
        opt.fontMetrics = QFontMetrics(v->font());
        const int icon = v->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, v);
        opt.decorationSize = v->iconSize().isValid() ? v->iconSize() : QSize(icon, icon);
        opt.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        opt.decorationAlignment = Qt::AlignCenter;
        opt.decorationPosition = QStyleOptionViewItem::Left;
        opt.showDecorationSelected = true;
        return opt;
    }

    // Checks the chosen text in the closed field first; then, if the options ask for it, opens the
    // popup and measures its entries. An empty current text skips the field and not the popup.
    void combo(QComboBox* c)
    {
        const QFontMetrics fm(c->font());
        const QString current = c->currentText();
        if (!current.isEmpty()) {
            QStyleOptionComboBox opt;
            opt.initFrom(c);
            opt.editable = c->isEditable();
            opt.frame = c->hasFrame();
            opt.currentText = current;
            opt.currentIcon = c->itemIcon(c->currentIndex());
            opt.iconSize = c->iconSize();
            opt.subControls = QStyle::SC_All;
            const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c)
                                    .intersected(visiblePart(c));
            // The icon takes room in the same field, so its width and a gap are added when the
            // current entry has one.
            const int needs = fm.horizontalAdvance(current) + (c->isEditable() ? 4 : 2)
                + (opt.currentIcon.isNull() ? 0 : opt.iconSize.width() + 4);
            if (needs > field.width())
                report(c, QStringLiteral("text"), current, needs, field.width());
        }
        if (!options.openPopups || c->count() == 0)
            return;
        // The popup gets its real width when it is shown, so it must be open while the entries are
        // measured; hidePopup() below closes it again before the walk goes on.
        c->showPopup();
        QAbstractItemView* v = c->view();
        v->doItemsLayout();
        QAbstractItemModel* model = v->model();
        QStyleOptionViewItem opt = itemOption(v);
        // A list popup shows the model column alone, across its whole viewport. Another kind of
        // view shows several columns, and each entry has just its own cell.
        const bool list = qobject_cast<QListView*>(v) != nullptr;
        // Long lists are measured for their first 500 rows, which bounds the time; a wider entry
        // further down goes unreported.
        const int rows = qMin(model->rowCount(v->rootIndex()), 500);
        const int columns = list ? 1 : model->columnCount(v->rootIndex());
        for (int column = 0; column < columns; ++column) {
            const int col = list ? c->modelColumn() : column;
            for (int row = 0; row < rows; ++row) {
                const QModelIndex index = model->index(row, col, v->rootIndex());
                const QString text = index.data(Qt::DisplayRole).toString();
                if (text.trimmed().isEmpty())
                    continue;
                const QRect cell = v->visualRect(index);
                if (!list && cell.width() <= 0)
                    continue; // a hidden column
                // An empty rectangle gives the delegate no width to fit into, so its hint is what
                // the entry needs and not what it has.
                opt.rect = QRect();
                const int needs = v->itemDelegateForIndex(index)->sizeHint(opt, index).width();
                const int has = list ? v->viewport()->width() : cell.width();
                if (needs > has)
                    report(c, QStringLiteral("entry"), text, needs, has);
            }
        }
        c->hidePopup();
    }

    int expectedChars(const QWidget* w) const
    {
        // A property on the widget itself wins, then the number set for its object name, then the
        // general one. Zero or less turns the width check in lineEdit() off.
        const QVariant own = w->property(kExpectedCharsProperty);
        if (own.isValid())
            return own.toInt();
        return options.lineEditCharsByName.value(w->objectName(), options.lineEditChars);
    }

    // A line edit's frame as its style draws it.
    static QStyleOptionFrame lineEditOption(QLineEdit* e)
    {
        QStyleOptionFrame opt;
        opt.initFrom(e);
        opt.rect = e->rect();
        opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
        opt.midLineWidth = 0;
        opt.state |= QStyle::State_Sunken;
        return opt;
    }

    // A line edit's width for an inner text width.
    static int lineEditWidth(QLineEdit* e, int textWidth)
    {
        const QFontMetrics fm(e->font());
        const QMargins tm = e->textMargins();
        // The two pixels a side are the ones that textRoom() takes off again; the two methods must
        // agree, or a field sized by one would fail the other.
        const int inner = textWidth + 2 * 2 + tm.left() + tm.right();
        const QStyleOptionFrame opt = lineEditOption(e);
        return e->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(inner, fm.height()), e).width();
    }

    // The room a line edit's text has: within its frame and margins, up to
    // the buttons inside it (a popup's, a clear button), and in view.
    QRect textRoom(QLineEdit* e) const
    {
        // Starts from the area the style leaves for the contents, narrows it by the text margins
        // and by each visible button inside the field, and last by what the ancestors leave in
        // view.
        const QStyleOptionFrame opt = lineEditOption(e);
        QRect room = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e).marginsRemoved(e->textMargins());
        room.adjust(2, 0, -2, 0);
        for (QToolButton* side : e->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
            if (!side->isVisible())
                continue;
            const QRect at = side->geometry();
            // The half of the room in which a button's centre lies decides the side it cuts. In a
            // room from 2 to 197, a button from 176 to 195 has its centre on the right, so the
            // text may run to 175.
            if (at.center().x() > room.center().x())
                room.setRight(std::min(room.right(), at.left() - 1));
            else
                room.setLeft(std::max(room.left(), at.right() + 1));
        }
        return room.intersected(visiblePart(e));
    }

    // A field is wide enough for what is typed into it, and shows the value
    // it holds whole.
    void lineEdit(QLineEdit* e)
    {
        // Two questions about one field: whether its present value shows whole, and whether it is
        // wide enough for the number of characters expected in it. The value is measured in the
        // normal echo mode only, since other modes do not draw the text itself.
        const int has = visiblePart(e).width();
        const auto* path = qobject_cast<const os::PathEdit*>(e);
        // The path field has shortened its text on purpose, so its width is not held against it;
        // what counts is that the full path can be read in the tip.
        if (path && path->shownText() != e->text()) {
            // A path shortened in its middle: whole in its hint.
            if (!e->toolTip().contains(e->text()))
                findings << QStringLiteral("%1 path '%2' is shortened with no hint").arg(describe(e), shorten(e->text()));
        } else if (e->echoMode() == QLineEdit::Normal && !e->text().isEmpty()) {
            const QFontMetrics fm(e->font());
            const int needs = fm.horizontalAdvance(e->text());
            const int room = textRoom(e).width();
            // A value that no window could show is let pass here, yet the check on its beginning
            // that follows still applies to it.
            if (needs > room && !tooLongForAnyWindow(e, needs, room))
                report(e, QStringLiteral("value"), e->text(), needs, room);
            // A value cut shows its beginning, where a reader starts.
            if (needs > room && fm.horizontalAdvance(e->text().left(e->cursorPosition())) > room)
                findings << QStringLiteral("%1 value '%2' shows its end, not its beginning")
                                .arg(describe(e), shorten(e->text()));
        }
        const int chars = expectedChars(e);
        if (chars <= 0)
            return;
        // The expected number of average characters is turned into a full field width, frame
        // included, and so compared with the whole visible field: 20 characters of 7 pixels ask
        // for 140 plus what margins and frame add.
        const int needs = lineEditWidth(e, QFontMetrics(e->font()).averageCharWidth() * chars);
        if (needs > has)
            report(e, QStringLiteral("field for"), QStringLiteral("%1 characters").arg(chars), needs, has);
    }

    // A spin or date box shows its value whole: its present text, or for a
    // number the largest it takes.
    void spinBox(QAbstractSpinBox* s)
    {
        // The box draws its value in a line edit of its own, and that child's width, without the
        // arrows, is the room there is.
        auto* edit = s->findChild<QLineEdit*>();
        if (!edit)
            return;
        QString text = s->text();
        // A number is measured at its maximum, not at its present value: a box holding 5 with a
        // maximum of 999 and the suffix " ms" must have room for "999 ms". Date boxes and others
        // keep the text they show now.
        if (auto* spin = qobject_cast<QSpinBox*>(s))
            text = spin->prefix() + QString::number(spin->maximum()) + spin->suffix();
        else if (auto* dspin = qobject_cast<QDoubleSpinBox*>(s))
            text = dspin->prefix() + QString::number(dspin->maximum(), 'f', dspin->decimals()) + dspin->suffix();
        if (text.isEmpty())
            return;
        const QFontMetrics fm(s->font());
        const int needs = fm.horizontalAdvance(text) + 2 * 2;
        const int has = edit->rect().intersected(visiblePart(edit)).width();
        if (needs > has)
            report(s, QStringLiteral("value"), text, needs, has);
    }

    // Each tab's caption within its tab, and the tab in sight: not behind
    // the bar's scroll arrows.
    void tabBar(QTabBar* bar)
    {
        const QFontMetrics fm(bar->font());
        const int space = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
        // Starts as the visible bar and loses the part taken by the scroll arrows. The side of the
        // middle on which an arrow stands tells which end to shorten.
        QRect inSight = visiblePart(bar);
        for (QToolButton* arrow : bar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
            if (arrow->isVisible()) {
                // The arrows stand together at one end.
                if (arrow->geometry().left() > inSight.center().x())
                    inSight.setRight(std::min(inSight.right(), arrow->geometry().left() - 1));
                else
                    inSight.setLeft(std::max(inSight.left(), arrow->geometry().right() + 1));
            }
        for (int i = 0; i < bar->count(); ++i) {
            const QString text = bar->tabText(i);
            if (!bar->isTabVisible(i) || text.trimmed().isEmpty())
                continue;
            // A bar that lays its tabs out itself (over several rows) says
            // where each is shown.
            QRect tab = bar->tabRect(i);
            // The method is looked up by its exact signature, so a bar must make it known to Qt's
            // meta-object system under this form. Other bars keep the plain tabRect().
            if (bar->metaObject()->indexOfMethod("shownTabRect(int)") >= 0)
                QMetaObject::invokeMethod(bar, "shownTabRect", Qt::DirectConnection, Q_RETURN_ARG(QRect, tab),
                                          Q_ARG(int, i));
            // Adds up what stands in the tab: the caption without its access mark, the style's
            // padding, the icon with a gap, and the buttons on both sides, such as a close button.
            int needs = textWidth(fm, text) + space;
            if (!bar->tabIcon(i).isNull())
                needs += bar->iconSize().width() + 4;
            for (const auto side : {QTabBar::LeftSide, QTabBar::RightSide})
                if (const QWidget* button = bar->tabButton(i, side))
                    needs += button->width();
            // A tab gives one finding at most: a caption too wide for its tab is reported first,
            // and just a tab that is wide enough is tested for being in sight.
            if (needs > tab.width())
                report(bar, QStringLiteral("tab"), text, needs, tab.width());
            else if (!inSight.contains(tab))
                report(bar, QStringLiteral("tab out of sight"), text, tab.right() + 1, inSight.right() + 1);
        }
    }

    // Where a tab is shown: a bar that lays its tabs out itself (over
    // several rows) says so.
    static QRect shownTab(QTabBar* bar, int index)
    {
        // The fallback is the bar's own rectangle, so an ordinary tab bar needs nothing extra to
        // be checked.
        QRect tab = bar->tabRect(index);
        if (bar->metaObject()->indexOfMethod("shownTabRect(int)") >= 0)
            QMetaObject::invokeMethod(bar, "shownTabRect", Qt::DirectConnection, Q_RETURN_ARG(QRect, tab),
                                      Q_ARG(int, index));
        return tab;
    }

    // No tab over another: their places do not cross, and each caption is
    // seen drawn across its width in the bar as it is painted (a neighbour
    // or a row drawn over it hides it, whatever the places say).
    void tabsApart(QTabBar* bar)
    {
        if (bar->width() <= 0 || bar->height() <= 0)
            return;
        // Styles may let neighbouring tabs share a narrow strip on purpose, and this is its width.
        const int overlap = bar->style()->pixelMetric(QStyle::PM_TabBarTabOverlap, nullptr, bar);
        // Holds tab indexes, not positions, because hidden tabs and tabs without a caption are
        // left out.
        QList<int> shown;
        for (int i = 0; i < bar->count(); ++i)
            if (bar->isTabVisible(i) && !bar->tabText(i).trimmed().isEmpty())
                shown << i;
        for (int a = 0; a < shown.size(); ++a)
            for (int b = a + 1; b < shown.size(); ++b) {
                const QRect both = shownTab(bar, shown[a]).intersected(shownTab(bar, shown[b]));
                // Both sides must exceed the allowed strip, since neighbours share their full
                // height anyway. With an overlap of 2, a common area of 2x24 passes and one of
                // 5x24 is reported.
                if (both.width() > overlap && both.height() > overlap)
                    findings << QStringLiteral("%1 tab '%2' and tab '%3' overlap by %4x%5 px")
                                    .arg(describe(bar), shorten(bar->tabText(shown[a])),
                                         shorten(bar->tabText(shown[b])))
                                    .arg(both.width())
                                    .arg(both.height());
            }
        // The captions of a bar whose text runs across (a bar on the side
        // turns it).
        const QTabBar::Shape shape = bar->shape();
        if (shape != QTabBar::RoundedNorth && shape != QTabBar::RoundedSouth && shape != QTabBar::TriangularNorth
            && shape != QTabBar::TriangularSouth)
            return;
        // The bar paints itself into the picture, so other windows on the screen cannot disturb
        // it. The picture counts device pixels: with a ratio of 2, the bar's column 50 is read at
        // 100.
        const QImage image = bar->grab().toImage();
        const qreal scale = image.devicePixelRatio();
        const QFontMetrics fm(bar->font());
        for (const int i : std::as_const(shown)) {
            // An icon would count as ink of the caption, and a disabled caption is usually drawn
            // too faint for the contrast test below, so both kinds of tab are left out.
            if (!bar->isTabEnabled(i) || !bar->tabIcon(i).isNull())
                continue;
            QStyleOptionTab opt;
            opt.initFrom(bar);
            opt.shape = shape;
            opt.rect = shownTab(bar, i);
            opt.text = bar->tabText(i);
            // The caption's line, clear of the tab's frame above and below.
            const QRect room = bar->style()->subElementRect(QStyle::SE_TabBarTabText, &opt, bar);
            // A band around the middle of the text, four pixels lower than the font's line. With a
            // line of 16 and the centre at 15 it covers the rows 9 to 20.
            const QRect area =
                QRect(room.left(), room.center().y() - fm.height() / 2 + 2, room.width(), std::max(1, fm.height() - 4))
                    .intersected(bar->rect());
            // A caption wider than its area can be seen no further than the area goes; its missing
            // part is the business of tabBar(), not of this check.
            const int text = std::min(textWidth(fm, opt.text), area.width());
            if (text <= 0)
                continue;
            // The columns with ink in them: the caption's strokes against
            // the tab's face.
            int first = -1;
            int last = -1;
            for (int x = area.left(); x <= area.right(); ++x) {
                // Both start at the wrong end of the scale, so that the first pixel of the column
                // sets them.
                int lightest = 0;
                int darkest = 255;
                for (int y = area.top(); y <= area.bottom(); ++y) {
                    const int grey = qGray(image.pixel(int(x * scale), int(y * scale)));
                    lightest = std::max(lightest, grey);
                    darkest = std::min(darkest, grey);
                }
                // Ink is a contrast within one column, so it works for dark text on light as well
                // as light on dark. A face of 240 with a stroke of 40 differs by 200 and counts; a
                // column of plain face differs by nothing.
                if (lightest - darkest > 48) {
                    first = first < 0 ? x : first;
                    last = x;
                }
            }
            // The span from the first to the last column with ink, so gaps between letters and
            // words do no harm.
            const int seen = first < 0 ? 0 : last - first + 1;
            // A fifth may be missing, as letters do not fill their full advance: of a caption 100
            // wide, 80 seen pixels pass and 79 are reported.
            if (seen < text * 4 / 5)
                report(bar, QStringLiteral("tab (drawn over)"), opt.text, text, seen);
        }
    }

    // A button, field or list at least as high as its font needs.
    void height(QWidget* w)
    {
        int needs = 0;
        if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
            // A list shows at least its first row.
            QAbstractItemModel* model = view->model();
            if (!model || model->rowCount(view->rootIndex()) == 0)
                return;
            // One row is enough, because the others can be scrolled to; an empty list has nothing
            // to show and passes above.
            needs = view->sizeHintForRow(0);
            const int has = view->viewport()->height();
            if (needs > has)
                report(w, QStringLiteral("list (height)"), w->objectName(), needs, has);
            return;
        }
        // The minimum hint follows the widget's font, so a fixed height chosen for a smaller font
        // shows up here.
        needs = w->minimumSizeHint().height();
        const int has = visiblePart(w).height();
        if (needs > has)
            report(w, QStringLiteral("height"), w->objectName(), needs, has);
    }

    // Every row of a list, at every level of a tree that is open: each cell
    // shows its text whole within its column.
    void cells(QAbstractItemView* view)
    {
        QAbstractItemModel* model = view->model();
        auto* table = qobject_cast<QTableView*>(view);
        auto* tree = qobject_cast<QTreeView*>(view);
        // Views other than tables, trees and lists have no check here. An excused view is left
        // before its cells are measured, which also spares the output a line for each of them.
        if (!model || (!table && !tree && !qobject_cast<QListView*>(view)) || excused(view, QString()))
            return;
        QStyleOptionViewItem opt = itemOption(view);
        // Shared by all levels of the recursion, so that a large model, or a tree with many open
        // branches, stops after about 5000 rows in total.
        int budget = 5000;
        // A std::function, because the lambda has to call itself for the children of an open row.
        const std::function<void(const QModelIndex&)> rows = [&](const QModelIndex& parent) {
            const int columns = model->columnCount(parent);
            for (int r = 0; r < model->rowCount(parent) && budget > 0; ++r, --budget) {
                for (int c = 0; c < columns; ++c) {
                    if ((table && table->isColumnHidden(c)) || (tree && tree->isColumnHidden(c)))
                        continue;
                    const QModelIndex index = model->index(r, c, parent);
                    cell(view, opt, index);
                }
                // Children hang from the first column in a tree view, so that index is the one to
                // ask and to descend into.
                const QModelIndex first = model->index(r, 0, parent);
                if (tree && tree->isExpanded(first))
                    rows(first);
            }
        };
        rows(view->rootIndex());
    }

    void cell(QAbstractItemView* view, QStyleOptionViewItem& opt, const QModelIndex& index)
    {
        // Empty cells have nothing to cut, and texts with line breaks of their own are not
        // measured.
        const QString text = index.data(Qt::DisplayRole).toString();
        if (text.trimmed().isEmpty() || text.contains(QLatin1Char('\n')))
            return;
        // No area means that the view has not laid this item out, so there is no room to compare
        // with.
        const QRect rect = view->visualRect(index);
        if (rect.width() <= 0 || rect.height() <= 0)
            return;
        opt.rect = QRect();
        const QVariant font = index.data(Qt::FontRole);
        // `opt` is shared by all cells of the view, so the font is set anew for each one;
        // otherwise a bold cell would pass its font on to the next.
        opt.font = font.canConvert<QFont>() ? font.value<QFont>() : view->font();
        opt.fontMetrics = QFontMetrics(opt.font);
        QAbstractItemDelegate* delegate = view->itemDelegateForIndex(index);
        const int needs = delegate->sizeHint(opt, index).width();
        // A cell two lines high or more wraps its words.
        if (needs > rect.width() && rect.height() >= 2 * opt.fontMetrics.height()) {
            // The height the view's own delegate lays the words out in,
            // at the cell's width: what the row is sized by and drawn with.
            QStyleOptionViewItem wrapped = opt;
            // Set on a copy, so that the cells after this one are still measured on one line. The
            // width here is what the delegate wraps at, while the height is left open.
            wrapped.rect = QRect(0, 0, rect.width(), 1 << 20);
            wrapped.features |= QStyleOptionViewItem::WrapText;
            const int high = delegate->sizeHint(wrapped, index).height();
            if (high > rect.height())
                report(view, QStringLiteral("cell (height)"), text, high, rect.height());
            cellWords(view, opt, text, needs, rect.width());
            return;
        }
        if (needs > rect.width())
            report(view, QStringLiteral("cell"), text, needs, rect.width());
        // A text past the view's right edge, to be scrolled to, while its
        // window could still widen on the screen (a list that flows in
        // columns is made to scroll sideways).
        const int right = rect.left() + std::min(needs, rect.width());
        // `right` is where the text ends, not the cell: a cell from 150 to 250 whose text needs 40
        // ends at 190, which is fine in a viewport of 200. A window that already spans the screen
        // has no way to widen and is let off.
        if (!flowsInColumns(view) && right > view->viewport()->width() && !spansScreen(view->window()))
            report(view, QStringLiteral("cell past the edge"), text, right, view->viewport()->width());
        // A text the view was turned sideways past: its beginning out of
        // sight on the left.
        if (!flowsInColumns(view) && rect.left() < 0)
            report(view, QStringLiteral("cell before the edge"), text, rect.width(), rect.right() + 1);
    }

    // The widest line of a text laid out as an item view's style wraps it,
    // at a width of none: its longest word, which no width less than it
    // shows whole. On one line (width of all) its whole width.
    static qreal widestLine(const QString& text, const QFont& font, bool wrap)
    {
        QString shown = text;
        // QTextLayout does not break at a plain newline, but it does at the line separator
        // character.
        shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(shown, font);
        QTextOption option;
        option.setWrapMode(wrap ? QTextOption::WordWrap : QTextOption::ManualWrap);
        layout.setTextOption(option);
        qreal widest = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // A line takes at least one word even when it has no width, so with wrapping on, each
            // line holds a single word. Without wrapping, the very large width leaves just the
            // breaks the text has.
            line.setLineWidth(wrap ? 0 : 1 << 20);
            widest = std::max(widest, line.naturalTextWidth());
        }
        layout.endLayout();
        return widest;
    }

    // A cell that wraps still cuts a word longer than its line: the style
    // elides it. Its room is the cell's width less what the view's delegate
    // puts beside the text on one line (margins, icon, check box).
    void cellWords(QAbstractItemView* view, const QStyleOptionViewItem& opt, const QString& text, int oneLine,
                   int width)
    {
        // If the cell needs 130 on one line and its text alone 120, then 10 go beside it. A
        // longest word of 60 therefore asks for 70, and a column of 65 is reported.
        const int beside = oneLine - qCeil(widestLine(text, opt.font, false));
        const int word = qCeil(widestLine(text, opt.font, true));
        if (word + beside > width)
            report(view, QStringLiteral("cell (word)"), text, word + beside, width);
    }

    static bool flowsInColumns(const QAbstractItemView* view)
    {
        const auto* list = qobject_cast<const QListView*>(view);
        // Either setting makes a list continue to the right instead of downwards, so entries past
        // its edge are normal there.
        return list && (list->isWrapping() || list->flow() == QListView::LeftToRight);
    }

    // A window as wide as its screen lets it be: a caption longer still
    // (a long name in it) cannot show whole on that screen.
    static bool spansScreen(const QWidget* window)
    {
        const QScreen* screen = window->screen();
        // The 16 pixels are slack for a window that fills the screen almost: with 1024 available,
        // a frame from 1008 on counts as spanning it.
        return screen && window->frameGeometry().width() >= screen->availableGeometry().width() - 16;
    }

    void title()
    {
        QString text = top->windowTitle();
        // Qt's placeholder for the mark of unsaved changes; it is not shown in this form and must
        // not be measured.
        text.remove(QStringLiteral("[*]"));
        if (!options.checkTitle || text.trimmed().isEmpty() || !top->isWindow())
            return;
        // A title shows its text as written: an access letter's "&" from the
        // caption it was made of would show as such.
        if (text.contains(u'&'))
            findings << QStringLiteral("window title '%1' holds an access letter's '&'").arg(shorten(text));
        // Window managers draw captions in a bold face of about the size of
        // the application's font.
        QFont font = QApplication::font();
        font.setBold(true);
        const int needs = QFontMetrics(font).horizontalAdvance(text);
        // The title shares its bar with the window's buttons, so the allowance for them from the
        // options comes off the width first.
        const int has = top->width() - options.titleBarAllowance;
        // This finding does not go through report(), so the exceptions are asked here, by the
        // title's text only.
        if (needs > has && !spansScreen(top) && !options.exceptions.contains(text))
            findings << QStringLiteral("window title '%1' needs %2 px beside the title bar's buttons, has %3 (window %4 px wide)")
                            .arg(shorten(text))
                            .arg(needs)
                            .arg(has)
                            .arg(top->width());
    }
};

} // namespace

::testing::AssertionResult whole(const QStringList& cut)
{
    // Each finding gets a line of its own in the failure, so one run shows all the cut texts of a
    // window.
    if (cut.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << cut.join(QLatin1Char('\n')).toStdString();
}

::testing::AssertionResult showsWhole(QWidget* top, const Options& options)
{
    return whole(findCutTexts(top, options));
}

QStringList findCutTexts(QWidget* top, const Options& options)
{
    Walk walk{top, options, {}};
    // Returned as a finding and not as an empty list, so that a test that forgot to show its
    // window cannot pass.
    if (!top->isVisible())
        return {QStringLiteral("%1 is not shown").arg(Walk::describe(top))};
    // The layouts settle first, as they have by the time a user looks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    walk.title();
    // The list is taken once, before any check runs, so widgets created while a combo opens its
    // popup are not visited in this pass.
    const QList<QWidget*> all = top->findChildren<QWidget*>();
    for (QWidget* w : all) {
        // Dialogs and popups owned by the window are also among its children, but they are windows
        // of their own and need their own walk. Skipped classes are compared by exact name, so a
        // derived class is still checked.
        if (w->window() != top->window() || !w->isVisible()
            || options.skippedClasses.contains(QString::fromLatin1(w->metaObject()->className())))
            continue;
        // The first class that matches takes the widget, so a class derived from another one in
        // this chain would have to be tested before it.
        if (auto* l = qobject_cast<QLabel*>(w))
            walk.label(l);
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            walk.button(b);
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            walk.groupBox(g);
        else if (auto* h = qobject_cast<QHeaderView*>(w))
            walk.header(h);
        else if (auto* c = qobject_cast<QComboBox*>(w))
            walk.combo(c);
        else if (auto* s = qobject_cast<QAbstractSpinBox*>(w))
            walk.spinBox(s);
        else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            // The editor inside a spin box or combo box is judged by the check of its owner, which
            // knows what text to expect there.
            if (!qobject_cast<QAbstractSpinBox*>(e->parentWidget()) && !qobject_cast<QComboBox*>(e->parentWidget()))
                walk.lineEdit(e);
        } else if (auto* bar = qobject_cast<QTabBar*>(w)) {
            walk.tabBar(bar);
            walk.tabsApart(bar);
        }
        // Stands outside the chain on purpose, so that an item view gets its cells checked besides
        // any check above. Headers are item views too and come here, but cells() turns them away.
        if (options.checkCells)
            if (auto* view = qobject_cast<QAbstractItemView*>(w))
                walk.cells(view);
        // Excused widgets are left out before height() is called, and the inner editors again
        // belong to their owners.
        if (options.checkHeights && !walk.excused(w, QString())
            && (qobject_cast<QPushButton*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractItemView*>(w)
                || qobject_cast<QAbstractSpinBox*>(w)
                || (qobject_cast<QLineEdit*>(w) && !qobject_cast<QAbstractSpinBox*>(w->parentWidget())
                    && !qobject_cast<QComboBox*>(w->parentWidget()))))
            walk.height(w);
    }
    return walk.findings;
}

QStringList findOffScreen(QWidget* window)
{
    QStringList findings;
    const QScreen* screen = window->screen();
    if (!window->isVisible() || !screen)
        return {QStringLiteral("%1 is not shown").arg(Walk::describe(window))};
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QRect area = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    // The frame includes the window manager's borders and title bar, so a window whose contents
    // fit can still be reported.
    if (!area.contains(frame))
        findings << QStringLiteral("%1 '%2' at %3,%4 %5x%6 (frame) is past the screen's %7x%8")
                        .arg(Walk::describe(window), window->windowTitle())
                        .arg(frame.x())
                        .arg(frame.y())
                        .arg(frame.width())
                        .arg(frame.height())
                        .arg(area.width())
                        .arg(area.height());
    // visiblePart() reads no options; these defaults just fill the reference that Walk holds.
    const Options none;
    Walk walk{window, none, {}};
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        // Tool buttons may be out of view in normal use, as a tab bar's scroll arrows are, so they
        // are not counted.
        if (b->window() != window || !b->isVisible() || qobject_cast<QToolButton*>(b))
            continue;
        // A single hidden pixel is enough, as any cut makes the visible part differ from the
        // button's own rectangle.
        if (walk.visiblePart(b) != b->rect())
            findings << QStringLiteral("%1 '%2' is out of sight").arg(Walk::describe(b), b->text());
    }
    return findings;
}

void printWalkLine(const QWidget* window, bool whole)
{
    std::cout << "walk " << screenName().toStdString() << ' ' << QApplication::font().pointSize() << "pt "
              << window->metaObject()->className() << " '" << window->windowTitle().toStdString() << "' "
              << window->width() << 'x' << window->height() << (whole ? " whole" : " CUT") << std::endl;
}

QStringList walkWindow(QWidget* window, const Options& options)
{
    // Both searches run in any case, so the printed line says CUT when either of them found
    // something.
    const QStringList findings = findCutTexts(window, options) + findOffScreen(window);
    printWalkLine(window, findings.isEmpty());
    return findings;
}

DesktopFont::DesktopFont(int points)
    : m_before(QApplication::font())
{
    // Works on a copy, so that m_before keeps the font the destructor puts back. Nested objects
    // must end in the reverse order, as local variables do, or the wrong font stays set.
    QFont font = m_before;
    font.setPointSize(points);
    QApplication::setFont(font);
}

DesktopFont::~DesktopFont()
{
    QApplication::setFont(m_before);
}

QString screenName()
{
    // Names the whole screen, panels included, while the checks above measure against its
    // available part, which can be smaller.
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? QStringLiteral("%1x%2").arg(screen->geometry().width()).arg(screen->geometry().height())
                  : QStringLiteral("no screen");
}

} // namespace textfit
