#pragma once

// The toolbar frame that formats one rich edit, its target: clipboard,
// font, sub- and superscript, symbols and Greek letters, bold, italic,
// underline, alignment, indent, pictures, undo, and editing the whole text
// in the desktop's word processor.

#include "testing/db/mRTF.h"

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QFrame>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QTemporaryDir;
class QToolBar;

class TfRichEditCommands : public QFrame
{
    Q_OBJECT
public:
    explicit TfRichEditCommands(QWidget* Parent = nullptr);
    ~TfRichEditCommands() override;

    // Prepares the picture filter and the symbol menus; the owner calls it
    // once and then sets the target.
    void Init();
    void SetTarget(TRxRichEdit* Edit);
    TRxRichEdit* Target() const { return m_target; }
    // The rich edit whose text is out in the word processor.
    TRxRichEdit* WordTarget() const { return m_wordTarget; }
    // The temporary file the word processor edits; empty when none.
    QString WordFile() const { return m_wordFile; }

    // Puts the target's record into edit state; run before every change
    // but the clipboard's.
    std::function<void()> OnBeginEdit;

    QToolBar* tb1;
    QAction *aWordEdit, *aCopy, *aCut, *aPaste, *aFont, *aSetDefFont, *aSuperscript, *aSubscript, *aSpcSymbol,
        *aGreek, *aBold, *aItalic, *aUnderline, *aAlignLeft, *aAlignCenter, *aAlignRight, *aDecreaseIndent,
        *aIncreaseIndent, *aPict, *aObject, *aUndo;
    QMenu* pmSpcSymbols;
    QMenu* pmGreek;
    QString PictureFilter;

    // The Symbol-font character of the code at the caret; Small: 4 points
    // below the default size.
    void InsertSymbol(int Code, bool Small);
    // Enabling and check states from the target.
    void UpdateActions();

private:
    void BeginEdit();
    void mergeFormat(const QTextCharFormat& Format);
    void toggleVertical(QTextCharFormat::VerticalAlignment Wanted);
    void indent(int Delta);
    void chooseFont();
    void insertPicture();
    void editInWordProcessor();
    void takeBackWordFile();
    void dropMenu(QMenu* Menu, QAction* Action);

    QPointer<TRxRichEdit> m_target;
    QPointer<TRxRichEdit> m_wordTarget;
    std::unique_ptr<QTemporaryDir> m_wordDir;
    QString m_wordFile;
    QFileSystemWatcher m_wordWatcher;
    QDateTime m_wordStamp;
    qint64 m_wordSize = -1;
    QList<QMetaObject::Connection> m_targetConnections;
};
