#pragma once

// The shape every dialog of the movement, timetable and teaching-load windows
// shares: one parameter record per field, layout items whose caption turns
// red (the main data module's MandatoryLookAndFeel) while their check fails,
// one validation function run by a 333 ms timer while the dialog is shown,
// a height that follows the visible items, a remembered position, and an OK
// button that closes the dialog only when its work succeeded. A failed step
// is rolled back and its error shown once; the dialog stays open with every
// value the user entered.

#include "BrowserCalls.h"
#include "halvex/browser/seams/FrameworkWindows.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/base/VelmorUtils.h"

#include <QDialog>

#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;
class QLineEdit;
class QVBoxLayout;

namespace fb {
class Transaction;
} // namespace fb

namespace velmor {

class TChildDM;
class TListPopupForm;

// A captioned input: the caption above the control.
class TLayoutItem : public QWidget
{
    Q_OBJECT

public:
    TLayoutItem(const QString& name, const QString& caption, QWidget* control,
                QWidget* parent = nullptr);
    ~TLayoutItem() override;

    QLabel* Caption() const { return m_caption; }
    QWidget* Control() const { return m_control; }
    // The red caption of a missing or invalid input.
    void SetMandatoryLook(bool on);
    bool HasMandatoryLook() const { return m_mandatory; }
    // Why the item's check fails, in the user's words; empty: the dialog
    // says it from the control (RefusalOf).
    void SetRefusal(const QString& why) { m_refusal = why; }
    QString Refusal() const { return m_refusal; }
    // The caption without its colon, as a message names the item.
    QString CaptionText() const;

private:
    QLabel* m_caption;
    QWidget* m_control;
    bool m_mandatory = false;
    QString m_refusal;
};

class TRecordDialog : public QDialog, public IModalWindow
{
    Q_OBJECT

public:
    static constexpr int mrNone = 0;
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;
    static constexpr int kValidationInterval = 333;

    // The form's name is its section in tesseran.ini.
    TRecordDialog(QWidget* owner, TChildDM& dm, const QString& formName);
    ~TRecordDialog() override;

    // IModalWindow
    void SetCaption(const QString& caption) override { setWindowTitle(caption); }
    // 1 after OK, 2 otherwise.
    int ShowModal() override;
    void setVisible(bool visible) override;

    TChildDM& DM() const { return m_dm; }
    IBrowserCalls& Browser() const { return *m_browser; }
    // Tests hand the dialog a recording double.
    void SetBrowserCalls(std::unique_ptr<IBrowserCalls> calls) { m_browser = std::move(calls); }

    // One record per field, in the order the dialog lays them out.
    TAssociativeArrayList Params;
    TAssociativeArray& Param(int index) const { return *Params.GetItem(index); }

    // Every check passes; a failing one marks its item. Pure apart from the
    // marks and the records it fills: tests call it directly.
    virtual bool Validate() = 0;
    // The timer's tick: a validation unless one is running; it marks the
    // items whose check fails. OK stays enabled: pressed while a check
    // fails, it says why in words (RefusalText) and does nothing else.
    void ValidationTimerTimer();
    // What OK says while a check fails: the first marked item named, with
    // the reason its check gave or, without one, the reason read from its
    // control (an empty box, a text that is no date); empty when none is
    // marked.
    QString RefusalText() const;
    // The reason of one marked item.
    static QString RefusalOf(const TLayoutItem& item);
    // What the dialog says above its buttons while it runs: the reason of
    // the first marked item that holds a value (one left empty shows by its
    // red caption alone); empty when none.
    QString TypedRefusalText() const;

    // The line above the buttons that says why a value is refused before OK.
    QLabel* lblRefusal = nullptr;

    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QTimer* ValidationTimer = nullptr;

    // The client height: the visible items and the buttons plus 10 pixels,
    // within the screen's (the items scroll above the buttons);
    // the width at least the content's, within the screen's: a row too wide
    // for the screen puts its last items on a line of their own below it,
    // and an item wider than the screen on its own gets the screen's width.
    void FitHeight();
    // The width the items have on the dialog's screen: its free area less
    // the window's frame, the content's margins and the items' scroll bar.
    int ItemRoom() const;
    // The size the dialog can have on its screen: the free area less the
    // window's frame.
    QSize ScreenRoom() const;
    // Shows or hides an item, the height following.
    void SetItemVisible(TLayoutItem* item, bool visible);

protected:
    // An item in the content column (or in a row of it when one is given).
    TLayoutItem* AddItem(const QString& name, const QString& caption, QWidget* control,
                         QBoxLayout* row = nullptr);
    // A row of items side by side in the content column; on a screen too
    // narrow for them it goes on over as many lines as it needs.
    QHBoxLayout* AddRow();
    // Marks the item while the check fails; gives the check's result. The
    // reason, when given, is what OK says of the item while it fails.
    static bool Check(TLayoutItem* item, bool passed, const QString& why = {});
    // The keys that tell a parameter record which parameter it stores, and
    // the list its values come from when one is given.
    static void SetParamKeys(TAssociativeArray& record, int paramId, int paramType, const QVariant& listId = {});

    // The window's remembered keys (X and Y unless a window says otherwise).
    virtual TGeometryKeys GeometryKeys() const;
    void RestorePosition();
    void SavePosition();

    // The OK button's work: closes with OK when it returns; an exception
    // is shown once (a silent abort is not) and the dialog stays open.
    void RunOk(const std::function<void()>& work);
    // Runs one statement on dbBase in a transaction of its own, committed,
    // or rolled back on failure; parameters bound by name.
    void ExecuteStatement(const QString& sql, const QList<std::pair<QString, QVariant>>& params);

    // The list popup the dialog's list fields share.
    TListPopupForm* ListPopup();

    // The control follows the user's font until the dialog goes.
    void RegisterControl(QWidget* control);

    // What a close without OK leaves behind that the browser does not show
    // yet: a dialog whose "Принять" created its object and then failed a
    // later step names it here. Such a close says so and reloads the
    // focused branch, so that the object shows and is not made twice.
    virtual QString PartlySavedText() const { return {}; }

    void showEvent(QShowEvent* event) override;
    void done(int result) override;

signals:
    // OK was pressed and every check passed: the dialog's work runs here.
    // A dialog connects its work to this, never to the button, so that no
    // work runs on a failed check or on values the last tick did not see.
    void OkConfirmed();

private:
    // OK pressed: the checks run on the boxes as they stand; a failing one
    // is said in words and its box focused; otherwise OkConfirmed.
    void OkClicked();

protected:
    // A shown dialog's content that comes to ask more height (a font the
    // user set, a hint of more lines) gets it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Spreads each row over the lines the room needs, each item no wider
    // than the room.
    void flowRows();

    TChildDM& m_dm;
    QString m_formName;
    // Each row's lines: the one AddRow made, then those it goes on over.
    QList<QList<QHBoxLayout*>> m_rows;
    std::unique_ptr<IBrowserCalls> m_browser;
    QWidget* m_content = nullptr;
    QScrollArea* m_itemsArea = nullptr;
    QVBoxLayout* m_items = nullptr;
    bool m_validating = false;
    QList<QWidget*> m_registered;
    TListPopupForm* m_listPopup = nullptr;
};

// A date field of the dialogs: no calendar button, no date before 1900.
class NullableDateEdit;
NullableDateEdit* CreateDialogDateEdit(const QString& name, QWidget* parent);
// The field's date read strictly; none for a half-typed text or a date
// before the field's minimum.
QDate DialogDate(const NullableDateEdit& edit);

// The refusal of a movement's date that is not after the pupil's last one:
// what ("перевода", "выбытия"), the date typed and the last one.
QString LaterThanLastMovementText(const QString& what, const QDate& date, const QDate& last);

// Shows an error the dialogs' way: its user's text (fb::userText, after
// notDone when given: what was not stored), under "Ошибка" with the error
// icon. A silent abort shows nothing.
void ShowDialogError(QWidget* owner, std::exception_ptr error, const QString& notDone = {});

// A surname, name or patronymic box: Russian letters, a capital first, parts
// joined by a blank, a hyphen or an apostrophe ("Салтыков-Щедрин",
// "О'Брайен"). A character the box refuses is named in a tip at the box.
void SetPersonNameMask(QLineEdit& edit);
// The tip's text for a refused character.
QString RefusedNameCharText();

// The message of a close that keeps a person created by a failed
// "Принять": the kind ("Учащийся", "Сотрудник") and the name from the boxes.
QString PartlySavedPersonText(const QString& kind, std::initializer_list<const QLineEdit*> nameBoxes);

// Stores every record with a value (VAL neither Null nor blank) on the object
// through TChildDM::SaveParamValue; true when every one of them was stored.
bool StoreParamRecords(TChildDM& dm, const QVariant& objId, TAssociativeArrayList& records);

// An object a dialog creates with its values: its id once created, and
// whether every value is stored.
struct TCreatedObject
{
    QVariant Id;
    bool Done = false;
};
// Creates the object under the parent unless it has an id (SaveNewObject,
// which shows its own errors), then stores its records with
// StoreParamRecords; a later call after a failure creates nothing twice.
// True when the object exists with every value stored.
bool CreateObjectWithValues(TChildDM& dm, TCreatedObject& object, const QVariant& parentId, qint64 typeId,
                            TAssociativeArrayList& records, const QDateTime& dateIns = {});

// A save of several calls as one: the work runs in a transaction of its own
// on the main database, committed when it returns and rolled back when it
// raises, so that a call failing halfway (even after its row) leaves the
// database as it was. The failure is shown once (an abort silently); true
// when committed.
bool SaveInOneTransaction(QWidget* owner, TChildDM& dm, const std::function<void(fb::Transaction&)>& work);
// The forms of such a save: they work in its transaction and raise every
// failure. Creates the object under the parent (a null date sends none; no
// object is RES#SAVEOBJERROR) with every record that holds a value; its id.
QVariant CreateObjectWithValues(TChildDM& dm, fb::Transaction& tr, const QVariant& parentId, qint64 typeId,
                                TAssociativeArrayList& records, const QDateTime& dateIns = {});
// Stores every record with a value (VAL neither Null nor blank) on the object.
void StoreParamRecords(TChildDM& dm, fb::Transaction& tr, const QVariant& objId, TAssociativeArrayList& records);

} // namespace velmor
