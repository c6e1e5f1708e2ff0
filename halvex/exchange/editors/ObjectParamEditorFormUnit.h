#pragma once

// The modal dialog every value editor of an object parameter descends from.
// It edits one parameter record in place: SetParameter hands it the record,
// LoadValue fills the controls, OK runs StoreValue and then writes the
// trimmed value back (the caller stores the record). The caption line sits
// above the descendant's input, the hint box above both; OK follows the
// input on a 100 ms timer. All editors share one position in "Params
// Editor" of tesseran.ini; an editor with a name keeps its width under
// "Params Editor" followed by the name.

#include "halvex/browser/seams/FrameworkWindows.h"
#include "halvex/base/VelmorUtils.h"

#include <QDialog>

class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace velmor {

class TObjectParamEditorForm : public QDialog, public IParamEditor, public IModalWindow
{
    Q_OBJECT

public:
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;
    static constexpr int kDefaultWidth = 350;

    explicit TObjectParamEditorForm(QWidget* owner = nullptr);
    ~TObjectParamEditorForm() override;

    // Attaches the record (not owned) and loads it; none leaves the designed
    // captions and loads nothing.
    void SetParameter(TAssociativeArray* record);
    void SetParameter(TAssociativeArray& record) override { SetParameter(&record); }
    TAssociativeArray* Param() const { return m_param; }
    // OK stores through commit once the value is in the record; a failed
    // store keeps the editor open with the user's input.
    bool SetCommit(std::function<TParamCommit()> commit) override
    {
        m_commit = std::move(commit);
        return true;
    }

    void SetCaption(const QString& caption) override { setWindowTitle(caption); }
    // 1 after an accepted OK, 2 otherwise.
    int ShowModal() override;

    void SetCaptionText(const QString& text);
    QString GetCaptionText() const;

    // The section of the shared position and the prefix of the named ones.
    static QString PositionSection();

    // The controls as the editors and their tests reach them.
    QVBoxLayout* MainLayoutControl = nullptr;
    QWidget* HintGroup = nullptr;
    QPlainTextEdit* HintMemo = nullptr;
    QWidget* ControlsGroup = nullptr;
    QVBoxLayout* ControlsLayout = nullptr;
    QLabel* lblCaption = nullptr;
    QWidget* ButtonsGroup = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QTimer* EventTimer = nullptr;

    // The handlers (tests call them directly). A descendant's btnOkClick and
    // FormShow replace the base ones; it calls them when it wants them.
    virtual void btnOkClick();
    virtual void FormShow();
    void FormClose();
    void EventTimerTimer();

    // Applies the stored position and, for a named editor, its width. Named
    // editors call it again at the end of their constructors: while the
    // base is being built GetEditorName cannot reach them yet.
    void LoadPosition();
    void SavePosition();

    // Closing by OK, Cancel or the close box keeps the position.
    void done(int result) override;

protected:
    // Fill the controls from Param().
    virtual void LoadValue() {}
    // Write the edited value into Param(); true accepts the dialog. May raise:
    // the dialog then shows the error and stays open.
    virtual bool StoreValue() { return true; }
    // Appended to "Params Editor" for the section of the width; empty: the
    // width is not kept.
    virtual QString GetEditorName() const { return {}; }
    // The input is acceptable (OK enabled).
    virtual bool IsValueValid() { return false; }

    // Fits the height to the content at the current width (the hint's and
    // the caption's wrapping follow the width).
    void Relayout();
    // The registered controls follow the user's font until the form goes.
    void RegisterControl(QWidget* control);

    void showEvent(QShowEvent* event) override;

private:
    // Gives the keys to the first value control unless the editor's own
    // FormShow has put them on one.
    void FocusValue();

    TAssociativeArray* m_param = nullptr;
    std::function<TParamCommit()> m_commit;
    QList<QWidget*> m_registered;
};

} // namespace velmor
