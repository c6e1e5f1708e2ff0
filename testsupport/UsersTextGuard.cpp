// The guard of users' texts in tests: what a message box, a status bar, a
// progress or wait window and a log view show their user is read as it is
// shown, and a text that is not the user's (the engine's or the system's
// English, a library's token) fails the running test.
#include "ScriptedPrompts.h"

#include "platform/fb/UserText.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

namespace testsupport {

namespace {

// What a Russian text may hold in Latin letters beside single words: names
// in the suite's quotes, links, addresses, paths and file names, keys, and
// the few names of programs that take two words.
const QList<QRegularExpression>& allowedSpans()
{
    static const QList<QRegularExpression> spans{
        QRegularExpression(QStringLiteral("«[^«»]*»")),
        QRegularExpression(QStringLiteral("\\b[A-Za-z][A-Za-z0-9+.-]*://\\S*|\\bwww\\.\\S+")),
        QRegularExpression(QStringLiteral("[\\w.+-]+@[\\w-]+(?:\\.[\\w-]+)+")),
        QRegularExpression(QStringLiteral("\"[^\"\\s]*\"|\"[^\"\\n]*[/\\\\][^\"\\n]*\"")),
        QRegularExpression(QStringLiteral("[^\\s«»\"]*[/\\\\][^\\s«»\"]*")),
        QRegularExpression(QStringLiteral("[\\w-]*\\.[A-Za-z][A-Za-z0-9]{0,4}\\b(?!\\.\\w)")),
        QRegularExpression(QStringLiteral("\\b(?:Ctrl|Alt|Shift|Meta)\\+[\\w+-]+")),
        QRegularExpression(QStringLiteral("\\b(?:Microsoft (?:Excel|Word|Office)|(?:Libre|Open)Office (?:Calc|Writer))\\b"),
                           QRegularExpression::CaseInsensitiveOption),
    };
    return spans;
}

// The engine's and the system's tokens, wherever they stand.
const QRegularExpression& systemTokens()
{
    static const QRegularExpression tokens(QStringLiteral(
        "\\bSQLCODE\\b|\\bSQLSTATE\\b|\\bgds\\w*|\\bisc_\\w+|\\berrno\\b|\\b0x[0-9A-Fa-f]{4,}\\b|"
        "\\b[A-Za-z_]\\w*::~?[A-Za-z_]\\w*|"
        "\\bE(?:PERM|NOENT|SRCH|INTR|IO|NXIO|2BIG|NOEXEC|BADF|CHILD|AGAIN|NOMEM|ACCES|FAULT|BUSY|EXIST|"
        "XDEV|NODEV|NOTDIR|ISDIR|INVAL|NFILE|MFILE|NOTTY|TXTBSY|FBIG|NOSPC|SPIPE|ROFS|MLINK|PIPE|DOM|"
        "RANGE|DEADLK|NAMETOOLONG|NOLCK|NOSYS|NOTEMPTY|LOOP|WOULDBLOCK|NOTSUP|OPNOTSUPP|CONNREFUSED|"
        "CONNRESET|CONNABORTED|TIMEDOUT|HOSTUNREACH|NETUNREACH|ADDRINUSE|ADDRNOTAVAIL|DQUOT|STALE|"
        "OVERFLOW|ILSEQ|CANCELED)\\b"));
    return tokens;
}

// A word of Latin letters (with an apostrophe or a hyphen inside) that is
// not a name in capitals (SQL, VALS, PDF).
bool isEnglishWord(QStringView word)
{
    static const QRegularExpression letters(QStringLiteral("^[A-Za-z]+(?:['’-][A-Za-z]+)*$"));
    if (!letters.match(word).hasMatch())
        return false;
    return word.size() < 2 || word.toString().toUpper() != word;
}

bool isPunctuation(QChar c)
{
    return c.isPunct() || c.isSymbol();
}

// The first run of two or more English words standing one after another in
// a line, with nothing but blanks between them.
QString englishRunInLine(const QString& line)
{
    const QStringList tokens = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    QStringList run;
    for (const QString& token : tokens) {
        qsizetype from = 0, to = token.size();
        while (from < to && isPunctuation(token[from]))
            ++from;
        while (to > from && isPunctuation(token[to - 1]))
            --to;
        const bool english = isEnglishWord(QStringView(token).mid(from, to - from));
        if (!english || from > 0) {
            if (run.size() >= 2)
                return run.join(u' ');
            run.clear();
        }
        if (english)
            run << token.mid(from, to - from);
        if (english && to < token.size()) {
            if (run.size() >= 2)
                return run.join(u' ');
            run.clear();
        }
    }
    return run.size() >= 2 ? run.join(u' ') : QString();
}

// Lines stand apart: a list of single names one under another is no run.
QString englishRunIn(const QString& text)
{
    static const QRegularExpression lineBreaks(QStringLiteral("[\\n\\r\\x{2028}\\x{2029}]"));
    for (const QString& line : text.split(lineBreaks, Qt::SkipEmptyParts))
        if (QString run = englishRunInLine(line); !run.isEmpty())
            return run;
    return {};
}

} // namespace

QString foreignTextIn(const QString& mainText)
{
    QString text = Qt::mightBeRichText(mainText) ? QTextDocumentFragment::fromHtml(mainText).toPlainText()
                                                 : mainText;
    for (const QRegularExpression& span : allowedSpans()) {
        // Quotes nest: the inner go first.
        for (QString before; before != text;) {
            before = text;
            text.replace(span, QStringLiteral("Ф"));
        }
    }
    const QRegularExpressionMatch token = systemTokens().match(text);
    if (token.hasMatch())
        return token.captured();
    return englishRunIn(text);
}

void expectUsersText(const QString& text, const char* where)
{
    const QString engine = fb::engineTextIn(text);
    if (!engine.isEmpty()) {
        ADD_FAILURE() << where << " shows the engine's text to its user («" << engine.toStdString()
                      << "»): word it through fb::userText and give the engine's text to the details: \""
                      << text.toStdString() << "\"";
        return;
    }
    // The names the C++ library gives its exceptions and its routines.
    static const QRegularExpression cxxNames(
        QStringLiteral("\\bstd::\\w*|\\bbad_alloc\\b|\\bbad_array_new_length\\b|\\bbasic_string\\b|\\bvector\\b|"
                       "\\b_M_\\w+|\\blength_error\\b|\\bout_of_range\\b"));
    const QRegularExpressionMatch cxx = cxxNames.match(text);
    if (cxx.hasMatch()) {
        ADD_FAILURE() << where << " shows the name of a C++ exception to its user («" << cxx.captured().toStdString()
                      << "»): say what happened in words (os::exceptionMessage) and give the name to the "
                         "details: \""
                      << text.toStdString() << "\"";
        return;
    }
    const QString foreign = foreignTextIn(text);
    if (!foreign.isEmpty())
        ADD_FAILURE() << where << " shows to its user a text that is not in his words («" << foreign.toStdString()
                      << "»): say it in Russian and give the engine's or the system's text to the details: \""
                      << text.toStdString() << "\"";
}

namespace {

// The text a box on the screen shows in its main part.
QString boxText(QWidget* window)
{
    if (auto* box = qobject_cast<QMessageBox*>(window))
        return box->text() + QLatin1Char('\n') + box->informativeText();
    if (auto* label = window->findChild<QLabel*>(QStringLiteral("lblMessage")))
        return label->text();
    return {};
}

// Where a label shows what the program is doing: in a status bar or in a
// wait or progress window; nullptr elsewhere.
const char* placeOfLabel(const QWidget* label)
{
    for (const QWidget* w = label->parentWidget(); w; w = w->parentWidget())
        if (qobject_cast<const QStatusBar*>(w))
            return "a status bar";
    const QWidget* window = label->window();
    if (window->inherits("BusyDialog") || window->inherits("velmor::TProgressForm"))
        return "a wait window";
    return nullptr;
}

const char* const kChecked = "_usersTextChecked";

// Checks a widget's text once for each text it paints.
void checkShown(QWidget* widget, const QString& text, const char* where)
{
    if (text.isEmpty() || widget->property(kChecked).toString() == text)
        return;
    widget->setProperty(kChecked, text);
    expectUsersText(text, where);
}

// Each text of a line once (a line appended marks the end of the one before
// it as changed too): the line keeps the mark of the text last checked.
void checkLogLines(const QTextDocument* document, int from, int to)
{
    for (QTextBlock block = document->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        const int mark = int(qHash(block.text()) & 0x3fffffff);
        if (block.userState() == mark)
            continue;
        block.setUserState(mark);
        if (!block.text().isEmpty())
            expectUsersText(block.text(), "a log view");
    }
}

// A log view: a read-only text box the program appends its lines to; every
// line is checked as it comes.
void watchLog(QPlainTextEdit* log)
{
    if (log->property(kChecked).isValid())
        return;
    log->setProperty(kChecked, true);
    const QTextDocument* document = log->document();
    checkLogLines(document, 0, document->characterCount());
    QObject::connect(document, &QTextDocument::contentsChange, log,
                     [document](int from, int, int added) { checkLogLines(document, from, from + added); });
}

// A text box the user cannot type into, outside a message box, whose details
// (the engine's text) it does not hold.
bool isLogView(const QPlainTextEdit* edit)
{
    return edit->isReadOnly() && !isMessageBox(edit->window())
        && !edit->objectName().contains(QLatin1String("details"), Qt::CaseInsensitive);
}

void watchStatusBar(QStatusBar* bar)
{
    if (bar->property(kChecked).isValid())
        return;
    bar->setProperty(kChecked, true);
    if (!bar->currentMessage().isEmpty())
        expectUsersText(bar->currentMessage(), "a status bar");
    QObject::connect(bar, &QStatusBar::messageChanged, bar, [](const QString& message) {
        if (!message.isEmpty())
            expectUsersText(message, "a status bar");
    });
}

class UsersTextWatcher : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show) {
            if (widget->isWindow() && isMessageBox(widget))
                expectUsersText(boxText(widget), "a message box");
            else if (auto* bar = qobject_cast<QStatusBar*>(widget))
                watchStatusBar(bar);
            else if (auto* log = qobject_cast<QPlainTextEdit*>(widget); log && isLogView(log))
                watchLog(log);
        } else if (event->type() == QEvent::Paint) {
            if (auto* label = qobject_cast<QLabel*>(widget)) {
                if (const char* where = placeOfLabel(label))
                    checkShown(label, label->text(), where);
            } else if (auto* bar = qobject_cast<QProgressBar*>(widget); bar && bar->isTextVisible()) {
                checkShown(bar, bar->text(), "a progress bar");
            }
        }
        return false;
    }
};

} // namespace

bool isMessageBox(const QWidget* window)
{
    return qobject_cast<const QMessageBox*>(window)
        || window->objectName() == QLatin1String("MessageBoxForm");
}

void watchMessageBoxes()
{
    static UsersTextWatcher* watcher = nullptr;
    if (!watcher && qApp) {
        watcher = new UsersTextWatcher(qApp);
        qApp->installEventFilter(watcher);
    }
}

} // namespace testsupport
