#include "UsersTextGuard.h"

#include "platform/fb/UserText.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSet>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

namespace testsupport {

namespace {

// The spans of a text that are no words: links and e-mail addresses, paths
// (from the root, a drive, the home or "./", or with a separator and an
// extension; a slash between two words is none) and file names, keys, and
// the few names of programs that take two words.
const QList<QRegularExpression>& nonWordSpans()
{
    static const QList<QRegularExpression> spans{
        QRegularExpression(QStringLiteral("\\b[A-Za-z][A-Za-z0-9+.-]*://\\S*|\\bwww\\.\\S+")),
        QRegularExpression(QStringLiteral("[\\w.+-]+@[\\w-]+(?:\\.[\\w-]+)+")),
        QRegularExpression(QStringLiteral("\"(?:[A-Za-z]:)?[/\\\\~][^\"\\n]*\"")),
        QRegularExpression(QStringLiteral("(?<![\\w.])(?:[A-Za-z]:[/\\\\]|~?[/\\\\]|\\.\\.?[/\\\\])[^\\s«»\"]*")),
        QRegularExpression(QStringLiteral("[^\\s«»\"]*[/\\\\][^\\s«»\"]*\\.[A-Za-z][A-Za-z0-9]{0,4}\\b")),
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

// The common words of the English the engine, the system and the libraries
// speak: a name is none of them.
bool isCommonWord(const QString& lower)
{
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char* word :
             {"a", "an", "the", "of", "or", "and", "to", "in", "on", "at", "for", "by", "with", "from", "as", "is",
              "are", "was", "were", "be", "been", "not", "no", "such", "this", "that", "it", "its", "too", "many",
              "much", "only", "already", "another", "other", "while", "please", "can", "cannot", "can't", "could",
              "couldn't", "unable", "does", "doesn't", "don't", "did", "has", "have", "had", "will", "would",
              "should", "must", "there", "error", "errors", "failed", "failure", "fail", "success", "successful",
              "unsuccessful", "denied", "permission", "unknown", "invalid", "interrupted", "aborted", "killed",
              "crashed", "refused", "timed", "timeout", "out", "memory", "space", "left", "device", "file", "files",
              "directory", "system", "read", "write", "input", "output", "operation", "permitted", "allowed",
              "argument", "resource", "temporarily", "unavailable", "busy", "exists", "exist", "open", "opened",
              "connection", "reset", "broken", "pipe", "network", "unreachable", "host", "process", "archive",
              "wrong", "password", "provided", "mismatch", "parsing", "element", "tag", "tags", "trying",
              "probably", "establish", "install", "incomplete", "update", "object", "use", "remote", "interface",
              "rejected", "loading", "reading", "writing", "found", "missing", "expected", "unexpected",
              "internal", "fatal", "bad", "descriptor", "illegal", "quota", "exceeded", "stale", "handle",
              "protocol", "address", "available", "supported", "implemented", "function", "call", "again", "try",
              "later", "data", "engine", "instance", "session", "inconsistent", "corrupt", "corrupted", "damaged",
              "done", "ok", "okay", "yes", "what", "when", "where", "which", "who", "how", "why"})
            set.insert(QString::fromLatin1(word));
        return set;
    }();
    return words.contains(lower);
}

// The words of the system's messages that say a whole outcome alone
// ("Success", "Error").
bool isOutcomeWord(const QString& lower)
{
    static const QSet<QString> words{
        QStringLiteral("success"),   QStringLiteral("error"),   QStringLiteral("errors"),
        QStringLiteral("failed"),    QStringLiteral("failure"), QStringLiteral("unknown"),
        QStringLiteral("denied"),    QStringLiteral("interrupted"), QStringLiteral("aborted"),
        QStringLiteral("killed"),    QStringLiteral("crashed"), QStringLiteral("refused"),
        QStringLiteral("timeout"),   QStringLiteral("invalid"), QStringLiteral("fatal")};
    return words.contains(lower);
}

// A word of Latin letters (with an apostrophe or a hyphen inside).
bool isEnglishWord(QStringView word)
{
    static const QRegularExpression letters(QStringLiteral("^[A-Za-z]+(?:['’-][A-Za-z]+)*$"));
    return letters.match(word).hasMatch();
}

// A name: written with a capital (John, Excel, VALS) and none of the common
// words (a single capital letter is a name too).
bool isName(const QString& word)
{
    return word[0].isUpper() && (word.size() == 1 || !isCommonWord(word.toLower()));
}

bool isPunctuation(QChar c)
{
    return c.isPunct() || c.isSymbol();
}

// English in a run of words standing one after another with nothing but
// blanks between them: two or more of them not all names, or one word that
// says an outcome alone.
QString englishOf(const QStringList& run)
{
    if (run.size() == 1)
        return isOutcomeWord(run[0].toLower()) ? run[0] : QString();
    for (const QString& word : run)
        if (!isName(word))
            return run.join(u' ');
    return {};
}

// The first English run of a line. A mark (a quote, a colon, a bracket)
// ends a run: the words are judged inside it as well as outside.
QString englishRunInLine(const QString& line)
{
    const QStringList tokens = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    QStringList run;
    const auto endRun = [&run]() {
        QString english = englishOf(run);
        run.clear();
        return english;
    };
    for (const QString& token : tokens) {
        qsizetype from = 0, to = token.size();
        while (from < to && isPunctuation(token[from]))
            ++from;
        while (to > from && isPunctuation(token[to - 1]))
            --to;
        const QString word = token.mid(from, to - from);
        const bool english = isEnglishWord(word);
        if (!english || from > 0)
            if (QString found = endRun(); !found.isEmpty())
                return found;
        if (english)
            run << word;
        if (english && to < token.size())
            if (QString found = endRun(); !found.isEmpty())
                return found;
    }
    return endRun();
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
    for (const QRegularExpression& span : nonWordSpans())
        text.replace(span, QStringLiteral("Ф"));
    const QRegularExpressionMatch token = systemTokens().match(text);
    if (token.hasMatch())
        return token.captured();
    // Two words joined by a slash ("Input/output") are two words.
    static const QRegularExpression joined(QStringLiteral("(?<=[A-Za-z])/(?=[A-Za-z])"));
    text.replace(joined, QStringLiteral(" "));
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
