#include "QtPrompts.h"

#include "Application.h"
#include "TitleFit.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextLayout>
#include <QTranslator>
#include <QTreeView>

#include <algorithm>

namespace os {

namespace {

// A question is answered with the arrow: the busy cursor of a write that
// shows its message comes back once the box is gone.
class ArrowWhileAsking
{
public:
    ArrowWhileAsking() : m_pushed(QGuiApplication::overrideCursor() != nullptr)
    {
        if (m_pushed)
            QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~ArrowWhileAsking()
    {
        if (m_pushed)
            QGuiApplication::restoreOverrideCursor();
    }
    ArrowWhileAsking(const ArrowWhileAsking&) = delete;
    ArrowWhileAsking& operator=(const ArrowWhileAsking&) = delete;

private:
    bool m_pushed;
};

struct ButtonInfo
{
    Button button;
    QMessageBox::ButtonRole role;
    const char* text;
    const char* objectName;
};

// The captions of the VCL's Russian resources.
const ButtonInfo kButtons[] = {
    {Button::Yes, QMessageBox::YesRole, "&Да", "Yes"},
    {Button::No, QMessageBox::NoRole, "&Нет", "No"},
    {Button::OK, QMessageBox::AcceptRole, "OK", "OK"},
    {Button::Cancel, QMessageBox::RejectRole, "Отмена", "Cancel"},
    {Button::Abort, QMessageBox::RejectRole, "&Прервать", "Abort"},
    {Button::Retry, QMessageBox::AcceptRole, "&Повторить", "Retry"},
    {Button::Ignore, QMessageBox::AcceptRole, "&Пропустить", "Ignore"},
    {Button::All, QMessageBox::AcceptRole, "&Все", "All"},
    {Button::NoToAll, QMessageBox::NoRole, "Н&ет для всех", "NoToAll"},
    {Button::YesToAll, QMessageBox::YesRole, "Д&а для всех", "YesToAll"},
    {Button::Help, QMessageBox::HelpRole, "&Справка", "Help"},
};

QString standardCaption(MsgType type)
{
    switch (type) {
    case MsgType::Warning: return QStringLiteral("Предупреждение");
    case MsgType::Error: return QStringLiteral("Ошибка");
    case MsgType::Information: return QStringLiteral("Информация");
    case MsgType::Confirmation: return QStringLiteral("Подтверждение");
    case MsgType::Custom: break;
    }
    return applicationTitle();
}

QMessageBox::Icon iconOf(MsgType type)
{
    switch (type) {
    case MsgType::Warning: return QMessageBox::Warning;
    case MsgType::Error: return QMessageBox::Critical;
    case MsgType::Information: return QMessageBox::Information;
    case MsgType::Confirmation: return QMessageBox::Question;
    case MsgType::Custom: break;
    }
    return QMessageBox::NoIcon;
}

// The window a box belongs to: the caller's; else the active window, the
// modal window in front, or the program's one window on the screen. A
// program whose window has lost the focus to another program's (a document
// it opened) still shows its box over its own window, never behind it.
QWidget* ownerOr(QWidget* owner)
{
    if (owner)
        return owner;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    QWidget* shown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        if (!w->isVisible() || type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen)
            continue;
        if (shown)
            return nullptr; // several: none is surely the one
        shown = w;
    }
    return shown;
}

// Qt wraps a message box's text at half the screen, so a line laid out by
// hand to be read whole ends with its last word alone on a line of its own,
// and a short text leaves the caption cut in the title bar. The box is made
// as wide as its longest line and its caption need, as far as the screen
// takes; a text wider than that wraps where no word is left alone.
void fitMessageText(QMessageBox& box, const QString& text)
{
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    QLayout* layout = box.layout();
    if (!label || !layout)
        return;
    const QFontMetrics fm(label->font());
    const QStringList lines = text.split(QLatin1Char('\n'));
    int longest = 0;
    for (const QString& line : lines)
        longest = qMax(longest, fm.horizontalAdvance(line));
    const int title = titleBarWidth(&box);

    // The width beside the label (icon, spacing, margins), as the layout has it.
    const int probe = 2000;
    label->setMinimumWidth(probe);
    layout->invalidate();
    const int beside = qMax(0, layout->totalMinimumSize().width() - probe);
    // Qt's own bound for a message box, past which it breaks words anywhere.
    const QScreen* screen = box.screen();
    const int screenWidth = screen ? screen->availableGeometry().width() : 1024;
    const int hardLimit = screenWidth <= 1024 ? screenWidth : qMin(screenWidth - 480, 1000);
    const int cap = qMax(fm.averageCharWidth() * 20, hardLimit - beside - 8);

    int width = qMax(longest + 4, title - beside);
    if (width > cap) {
        // Narrower than the longest line: the widest width up to the cap
        // that leaves no word alone on a line.
        width = cap;
        for (int w = cap; w >= cap * 3 / 5; w -= 8) {
            bool lonely = false;
            for (const QString& line : lines) {
                if (fm.horizontalAdvance(line) <= w)
                    continue;
                QTextLayout layoutOfLine(line, label->font());
                QTextOption option;
                option.setWrapMode(QTextOption::WordWrap);
                layoutOfLine.setTextOption(option);
                layoutOfLine.beginLayout();
                for (QTextLine l = layoutOfLine.createLine(); l.isValid(); l = layoutOfLine.createLine()) {
                    l.setLineWidth(w);
                    const QString part = line.mid(l.textStart(), l.textLength()).trimmed();
                    if (!part.isEmpty() && !part.contains(QLatin1Char(' ')) && part != line.trimmed())
                        lonely = true;
                }
                layoutOfLine.endLayout();
            }
            if (!lonely) {
                width = w;
                break;
            }
        }
    }
    label->setMinimumWidth(qMin(width, cap));
    layout->invalidate();
}

// Qt names the button of a box's details in English; the suite's boxes
// say it in Russian.
class DetailsButtonWords : public QTranslator
{
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (qstrcmp(context, "QMessageBox") != 0 || !sourceText)
            return {};
        if (qstrcmp(sourceText, "Show Details...") == 0)
            return QStringLiteral("Подробности…");
        if (qstrcmp(sourceText, "Hide Details...") == 0)
            return QStringLiteral("Скрыть подробности");
        return {};
    }
};

void installDetailsButtonWords()
{
    static DetailsButtonWords* words = nullptr;
    if (!words && QCoreApplication::instance()) {
        words = new DetailsButtonWords(QCoreApplication::instance());
        QCoreApplication::installTranslator(words);
    }
}

} // namespace

ModalResult QtPrompts::message(const MessageRequest& request)
{
    QMessageBox box(ownerOr(request.owner));
    box.setIcon(iconOf(request.type));
    box.setWindowTitle(request.caption.isEmpty() ? standardCaption(request.type) : request.caption);
    // Windows texts break lines with a lone carriage return.
    QString text = request.text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    // The engine's own text is there for whoever asks for it, never in the
    // sentences the user reads.
    if (!request.details.trimmed().isEmpty()) {
        installDetailsButtonWords();
        box.setDetailedText(request.details.trimmed());
    }
    fitMessageText(box, text);

    // As the Windows dialog: the buttons in their fixed order; the focus on
    // the first one unless the caller names another; Enter answers the
    // focused button; Escape answers Cancel, else No, else OK.
    QList<QPair<QAbstractButton*, Button>> made;
    QPushButton* focus = nullptr;
    QPushButton* first = nullptr;
    QPushButton* escape[3] = {nullptr, nullptr, nullptr};
    QAbstractButton* help = nullptr;
    for (const ButtonInfo& info : kButtons) {
        if (!request.buttons.testFlag(info.button))
            continue;
        if (info.button == Button::Help && !request.showHelp)
            continue;
        QPushButton* b = box.addButton(QString::fromUtf8(info.text), info.role);
        b->setObjectName(QString::fromLatin1(info.objectName));
        made.append({b, info.button});
        if (info.button == Button::Help)
            help = b;
        if (!first)
            first = b;
        if (info.button == request.focus)
            focus = b;
        if (info.button == Button::Cancel)
            escape[0] = b;
        else if (info.button == Button::No)
            escape[1] = b;
        else if (info.button == Button::OK)
            escape[2] = b;
    }
    if (made.isEmpty()) {
        QPushButton* b = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        b->setObjectName(QStringLiteral("OK"));
        made.append({b, Button::OK});
        first = b;
        escape[2] = b;
    }
    for (QPushButton* b : escape) {
        if (b) {
            box.setEscapeButton(b);
            break;
        }
    }
    // Every push button of a dialog becomes the default while it has the
    // focus, so the focused button is the one that answers Enter.
    box.setDefaultButton(focus ? focus : first);
    // «Справка» shows the help and asks again: it is no answer.
    for (;;) {
        {
            const ArrowWhileAsking arrow;
            box.exec();
        }
        if (!help || box.clickedButton() != help)
            break;
        request.showHelp();
    }
    QAbstractButton* clicked = box.clickedButton();
    for (const auto& [b, which] : made)
        if (b == clicked)
            return resultOf(which);
    // Closed without a button (the window's close box).
    return ModalResult::Cancel;
}

namespace {

// Windows' MulDiv: a * b / c rounded to the nearest integer.
int mulDiv(int a, int b, int c)
{
    const qint64 p = static_cast<qint64>(a) * b;
    return static_cast<int>((p + (p >= 0 ? c / 2 : -c / 2)) / c);
}

} // namespace

bool QtPrompts::password(const QString& caption, const QString& prompt, QString& value, int maxLength)
{
    // Laid out in dialog units of the form's font, as the Windows prompt was,
    // so that it keeps its proportions with any font.
    QDialog dlg(QApplication::activeWindow());
    dlg.setObjectName(QStringLiteral("PasswordForm"));
    dlg.setWindowTitle(caption);
    dlg.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                       | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const QFontMetrics fm(dlg.font());
    const int unitW = fm.horizontalAdvance(letters) / 52;
    const int unitH = fm.height();
    const auto dx = [unitW](int units) { return mulDiv(units, unitW, 4); };
    const auto dy = [unitH](int units) { return mulDiv(units, unitH, 8); };

    dlg.setFixedSize(dx(180), dy(63));

    auto* label = new QLabel(prompt, &dlg);
    label->setObjectName(QStringLiteral("Prompt"));
    label->move(dx(8), dy(8));
    label->adjustSize();

    auto* edit = new QLineEdit(&dlg);
    edit->setObjectName(QStringLiteral("Edit"));
    edit->setEchoMode(QLineEdit::Password);
    // Shown as "*" whatever the style's own mask character is.
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    edit->setText(value);
    edit->selectAll();
    edit->setGeometry(dx(8), dy(19), dx(164), edit->sizeHint().height());

    auto* ok = new QPushButton(QStringLiteral("OK"), &dlg);
    ok->setObjectName(QStringLiteral("OK"));
    ok->setGeometry(dx(38), dy(41), dx(50), dy(14));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), &dlg);
    cancel->setObjectName(QStringLiteral("Cancel"));
    cancel->setGeometry(dx(92), dy(41), dx(50), dy(14));
    QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dlg, &QDialog::reject);

    edit->setFocus();
    if (QScreen* screen = dlg.screen())
        dlg.move(screen->availableGeometry().center() - dlg.rect().center());
    if (const ArrowWhileAsking arrow; dlg.exec() != QDialog::Accepted)
        return false;
    value = edit->text();
    return true;
}

bool QtPrompts::input(const QString& caption, const QString& prompt, QString& value)
{
    bool ok = false;
    const QString text = QInputDialog::getText(QApplication::activeWindow(), caption, prompt,
                                               QLineEdit::Normal, value, &ok);
    if (ok)
        value = text;
    return ok;
}

namespace {

// A file's size as the list shows it: bytes counted in words ("0 байт",
// "3 байта"), larger sizes in Russian units with a tenth ("1,5 КБ"), never
// Qt's "KiB".
QString fileSizeText(qint64 size)
{
    if (size >= 1024) {
        static const char16_t* const units[] = {u"КБ", u"МБ", u"ГБ", u"ТБ"};
        double value = double(size) / 1024;
        int unit = 0;
        for (; value >= 1024 && unit < 3; ++unit)
            value /= 1024;
        return QStringLiteral("%1 %2").arg(QLocale().toString(value, 'f', 1), QString::fromUtf16(units[unit]));
    }
    const qint64 tens = size % 100;
    const bool few = size % 10 >= 2 && size % 10 <= 4 && (tens < 12 || tens > 14);
    return QStringLiteral("%1 %2").arg(size).arg(few ? QStringLiteral("байта") : QStringLiteral("байт"));
}

} // namespace

QString FileListDelegate::localText(const QModelIndex& index) const
{
    const auto* model = qobject_cast<const QFileSystemModel*>(index.model());
    if (!model)
        return {};
    switch (index.column()) {
    case 1: return model->isDir(index) ? QString() : fileSizeText(model->size(index));
    case 3: return QLocale().toString(model->lastModified(index), QLocale::ShortFormat);
    default: return {};
    }
}

void FileListDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const QString text = localText(index);
    if (!text.isNull())
        option->text = text;
}

namespace {

// Qt sizes the file list's size and date columns for its own English texts
// ("10/29/81 02:02PM"), and its name column for 26 "w": ours are cut to
// "16.12.2…6", or stand past the list's right edge on a small screen. As the
// dialog shows, each of the two columns takes what the widest of our texts
// needs and the names the rest.
class FileColumnsWidth : public QObject
{
public:
    explicit FileColumnsWidth(QFileDialog& dialog) : QObject(&dialog), m_dialog(dialog)
    {
        dialog.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_dialog && (event->type() == QEvent::Show || event->type() == QEvent::FontChange))
            fit();
        return false;
    }

private:
    void fit()
    {
        auto* view = m_dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        if (!view)
            return;
        const QFontMetrics fm(view->font());
        const QString date = QLocale().toString(QDateTime(QDate(2000, 12, 28), QTime(20, 48)), QLocale::ShortFormat);
        // The widest digit in every place of the samples.
        const auto widest = [&fm](const QString& sample) {
            int most = 0;
            for (char16_t d = u'0'; d <= u'9'; ++d) {
                QString text = sample;
                for (QChar& c : text)
                    if (c.isDigit())
                        c = QChar(d);
                most = std::max(most, fm.horizontalAdvance(text));
            }
            return most;
        };
        const int beside = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1)
                           + fm.averageCharWidth();
        QHeaderView& header = *view->header();
        const int sizes = widest(fileSizeText(qint64(1000) * 1024 * 1024 * 1024));
        const std::pair<int, int> columns[] = {{1, std::max(sizes, widest(fileSizeText(1000)))}, {3, widest(date)}};
        for (const auto& [column, text] : columns)
            if (column < header.count())
                header.resizeSection(column, std::max({header.sectionSize(column), header.sectionSizeHint(column),
                                                       text + beside}));
        // The names take what the other columns leave; the dialog widens, as
        // far as its screen lets it, until that is room for a long name and
        // the date stands in sight without scrolling sideways.
        if (header.count() < 2 || !view->isVisibleTo(&m_dialog))
            return;
        header.setSectionResizeMode(0, QHeaderView::Stretch);
        int others = 0;
        for (int c = 1; c < header.count(); ++c)
            if (!header.isSectionHidden(c))
                others += header.sectionSize(c);
        const int names = 24 * fm.averageCharWidth() + view->iconSize().width() + view->indentation() + beside;
        const int missing = others + names - view->viewport()->width();
        if (const QScreen* screen = m_dialog.screen(); missing > 0 && screen) {
            const int width = std::min(m_dialog.width() + missing, screen->availableGeometry().width() - 16);
            if (width > m_dialog.width())
                m_dialog.resize(width, m_dialog.height());
        }
    }

    QFileDialog& m_dialog;
};

} // namespace

void localizeFileDialog(QFileDialog& dialog)
{
    dialog.setLocale(QLocale());
    dialog.setItemDelegate(new FileListDelegate(&dialog));
    new FileColumnsWidth(dialog);
}

namespace {

QString runFileDialog(const FileRequest& request, QFileDialog::AcceptMode mode)
{
    QFileDialog dlg(ownerOr(request.owner), request.caption, request.folder, request.filter);
    localizeFileDialog(dlg);
    dlg.setAcceptMode(mode);
    dlg.setFileMode(mode == QFileDialog::AcceptOpen && request.mustExist ? QFileDialog::ExistingFile
                                                                         : QFileDialog::AnyFile);
    if (!request.fileName.isEmpty())
        dlg.selectFile(request.fileName);
    if (!request.defaultSuffix.isEmpty())
        dlg.setDefaultSuffix(request.defaultSuffix);
    if (mode == QFileDialog::AcceptSave && request.addsToFile)
        dlg.setOption(QFileDialog::DontConfirmOverwrite);
    if (const ArrowWhileAsking arrow; dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().constFirst();
}

} // namespace

QString QtPrompts::openFile(const FileRequest& request)
{
    return runFileDialog(request, QFileDialog::AcceptOpen);
}

QStringList QtPrompts::openFiles(const FileRequest& request)
{
    QFileDialog dlg(ownerOr(request.owner), request.caption, request.folder, request.filter);
    localizeFileDialog(dlg);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFiles);
    if (!request.defaultSuffix.isEmpty())
        dlg.setDefaultSuffix(request.defaultSuffix);
    if (const ArrowWhileAsking arrow; dlg.exec() != QDialog::Accepted)
        return {};
    return dlg.selectedFiles();
}

QString QtPrompts::saveFile(const FileRequest& request)
{
    return runFileDialog(request, QFileDialog::AcceptSave);
}

QString QtPrompts::chooseFolder(const QString& caption, const QString& startFolder, QWidget* owner)
{
    QFileDialog dlg(ownerOr(owner), caption, startFolder);
    localizeFileDialog(dlg);
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly);
    if (const ArrowWhileAsking arrow; dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().constFirst();
}

bool QtPrompts::chooseFont(FontRequest& request)
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, request.font, ownerOr(request.owner), request.caption);
    if (ok)
        request.font = chosen;
    return ok;
}

} // namespace os
