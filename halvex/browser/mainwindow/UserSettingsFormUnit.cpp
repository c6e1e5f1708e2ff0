/*
 * Runs the user's settings dialog and carries its choices to the running windows and the registry.
 * LoadSettings fills the controls from the user's key, getters turn their state into values for
 * the windows, and SaveSettings writes the state back. ApplySkin and ApplyCellHints walk widget
 * trees and set dynamic properties, while fonts go to the controls registered here. OK goes
 * through ApplyDialog, which settles a typed password first and saves the settings after it;
 * putting looks and fonts on the windows is left to separate calls.
 */
#include "UserSettingsFormUnit.h"

#include "PasswordChange.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/base/MessageBoxForm.h"
#include "halvex/base/VelmorResources.h"
#include "platform/os/Registry.h"
#include "platform/os/TitleFit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSet>
#include <QShowEvent>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmor {

// A button's id in the group is its item's position, so ItemIndex and SetItemIndex need no table
// of their own. The first item starts checked; a group built without items reports -1.
TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent)
    , m_group(new QButtonGroup(this))
{
    auto* layout = new QVBoxLayout(this);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items.at(i), this);
        m_group->addButton(b, i);
        layout->addWidget(b);
    }
    SetItemIndex(0);
}

TRadioGroup::~TRadioGroup() = default;

int TRadioGroup::ItemIndex() const
{
    return m_group->checkedId();
}

void TRadioGroup::SetItemIndex(int index)
{
    // An index without a button changes nothing: the item checked before stays checked.
    if (QAbstractButton* b = m_group->button(index))
        b->setChecked(true);
}

namespace {

QCheckBox* check(const QString& caption, QWidget* parent)
{
    return new QCheckBox(caption, parent);
}

// The controls the framework's skins reached: editors, buttons, grids and
// tree lists, list boxes, tab controls, headers, page controls, status bars
// and bar managers.
bool isSkinnable(const QWidget* w)
{
    // Each cast accepts subclasses too, so a QTableView passes as an item view and a QCheckBox as
    // a button. The status bar is matched by its class name, which spares this file its header.
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w)
        || qobject_cast<const QComboBox*>(w) || qobject_cast<const QTextEdit*>(w)
        || qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractButton*>(w)
        || qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QTabBar*>(w)
        || qobject_cast<const QTabWidget*>(w) || qobject_cast<const QStatusBar*>(w)
        || qobject_cast<const QMenuBar*>(w) || qobject_cast<const QToolBar*>(w)
        || w->inherits("velmor::TStatusBar");
}

// The children a walk visits: an MDI frame's child windows, then every child
// widget (layout items are child widgets in Qt).
QList<QWidget*> walkChildren(QWidget* w)
{
    QList<QWidget*> out;
    if (auto* main = qobject_cast<QMainWindow*>(w))
        if (auto* mdi = qobject_cast<QMdiArea*>(main->centralWidget()))
            for (QMdiSubWindow* sub : mdi->subWindowList())
                out.append(sub);
    // The subwindows already listed are skipped here. They turn up again deeper down, below the
    // MDI area, where the walk's set of seen widgets stops them.
    for (QObject* o : w->children())
        if (auto* child = qobject_cast<QWidget*>(o); child && !out.contains(child))
            out.append(child);
    return out;
}

// Tooltips of the cells of item views whose cell hints are off are eaten
// here; a cell whose text is cut still shows it whole (HintCutCells), as the
// one way to read it: the setting governs the hints the data give.
class CellHintFilter : public QObject
{
public:
    static CellHintFilter& instance()
    {
        // One filter serves every view; it is made at the first call and belongs to the
        // application object.
        static CellHintFilter* filter = new CellHintFilter(qApp);
        return *filter;
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter sits on the viewport, which receives the tooltip events, so the view to ask
        // is the watched object's parent.
        if (event->type() == QEvent::ToolTip)
            if (auto* view = qobject_cast<QAbstractItemView*>(watched->parent()))
                if (!view->property(skinprop::CellHints).toBool()) {
                    const QModelIndex index = view->indexAt(static_cast<QHelpEvent*>(event)->pos());
                    // True eats the event. It is returned just where the model has a tooltip for
                    // the cell; a cell without one, or a spot outside the cells, lets the event
                    // through to the view.
                    return index.data(Qt::ToolTipRole).isValid();
                }
        return false;
    }
private:
    using QObject::QObject;
};

// The combo box is filled in this order and LoadSettings looks a stored name up here, so these
// strings are also the registry's values: renaming one loses the choice of users who saved it.
const QStringList kSkins{QString(), QStringLiteral("Caramel"), QStringLiteral("iMaginary"), QStringLiteral("Lilian"),
                         QStringLiteral("MoneyTwins"), QStringLiteral("Black"), QStringLiteral("Blue"),
                         QStringLiteral("Silver"), QStringLiteral("Office2007Black"), QStringLiteral("Office2007Blue"),
                         QStringLiteral("Office2007Silver"), QStringLiteral("Xmas2008Blue")};

} // namespace

// Builds both pages with their controls at neutral values; stored settings come in just through
// LoadSettings. The object names match the member names, which lets a control be found by name
// from outside.
TUserSettingsForm::TUserSettingsForm(TVelmorDMConnector& connector, QWidget* parent)
    : QDialog(parent)
    , m_connector(connector)
{
    setObjectName(QStringLiteral("UserSettingsForm"));
    setWindowTitle(QStringLiteral("Настройки пользователя"));
    resize(428, 500);
    UserFont = QApplication::font();

    auto* main = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    main->addWidget(Pages);

    auto* ui = new QWidget(Pages);
    auto* form = new QFormLayout(ui);
    edFont = new QLineEdit(ui);
    edFont->setObjectName(QStringLiteral("edFont"));
    edFont->setReadOnly(true);
    auto* fontButton = new QToolButton(ui);
    fontButton->setText(QStringLiteral("..."));
    connect(fontButton, &QToolButton::clicked, this, &TUserSettingsForm::chooseFont);
    auto* fontRow = new QHBoxLayout;
    fontRow->addWidget(edFont);
    fontRow->addWidget(fontButton);
    form->addRow(QStringLiteral("Шрифт"), fontRow);
    cbGridSkins = new QComboBox(ui);
    cbGridSkins->setObjectName(QStringLiteral("cbGridSkins"));
    cbGridSkins->addItems(kSkins);
    // No skin is selected until one is loaded or picked; GetSkinName checks for this -1.
    cbGridSkins->setCurrentIndex(-1);
    form->addRow(QStringLiteral("Скин"), cbGridSkins);
    chbSystemSkin = check(QStringLiteral("Поддержка темы Windows"), ui);
    form->addRow(chbSystemSkin);
    chbUltraflat = check(QStringLiteral("Ультраплоский интерфейс:"), ui);
    form->addRow(chbUltraflat);
    seBlockInterval = new QSpinBox(ui);
    // The limit is one day in minutes. The spin box also clamps what LoadSettings gives it: a
    // stored 2000 becomes 1440.
    seBlockInterval->setRange(0, 1440);
    form->addRow(QStringLiteral("Блокировать интерфейс через (мин.): "), seBlockInterval);
    chbShowHints = check(QStringLiteral("Подсказки:"), ui);
    form->addRow(chbShowHints);
    chbSimpleMenu = check(QStringLiteral("Упрощённое меню"), ui);
    form->addRow(chbSimpleMenu);
    gpObjNavigationMtd = new TRadioGroup(QStringLiteral("Способ навигации:"),
                                         {QStringLiteral("Навигация в виде дерева объектов"),
                                          QStringLiteral("Навигация в виде списка объектов")}, ui);
    gpParamColors = new TRadioGroup(QStringLiteral("Цветной фон параметров:"),
                                    {QStringLiteral("Включить"), QStringLiteral("Выключить")}, ui);
    grTollbarVisibility = new TRadioGroup(QStringLiteral("Панель инструментов:"),
                                          {QStringLiteral("Скрыть"), QStringLiteral("Отображать")}, ui);
    grOfficePacket = new TRadioGroup(QStringLiteral("Экспортировать данные в:"),
                                     {QStringLiteral("Open Office"), QStringLiteral("Microsoft Office")}, ui);
    rgBarButtonsStyle = new TRadioGroup(QStringLiteral("Размер кнопок панели:"),
                                        {QStringLiteral("Большие (32х32)"), QStringLiteral("Маленькие (16х16)")}, ui);
    grTABsLook = new TRadioGroup(QStringLiteral("Вид закладок:"),
                                 {QStringLiteral("Вверху, несколько строк"), QStringLiteral("Вверху, одна строка"),
                                  QStringLiteral("Слева, одной строкой"), QStringLiteral("Слева, несколько строк")},
                                 ui);
    // The order of this list is the order of the groups on the page.
    for (TRadioGroup* g : {gpObjNavigationMtd, gpParamColors, grTollbarVisibility, grOfficePacket,
                           rgBarButtonsStyle, grTABsLook})
        form->addRow(g);
    const QList<std::pair<QWidget*, const char*>> names{
        {chbSystemSkin, "chbSystemSkin"}, {chbUltraflat, "chbUltraflat"}, {seBlockInterval, "seBlockInterval"},
        {chbShowHints, "chbShowHints"}, {chbSimpleMenu, "chbSimpleMenu"}, {gpObjNavigationMtd, "gpObjNavigationMtd"}, {gpParamColors, "gpParamColors"},
        {grTollbarVisibility, "grTollbarVisibility"}, {grOfficePacket, "grOfficePacket"},
        {rgBarButtonsStyle, "rgBarButtonsStyle"}, {grTABsLook, "grTABsLook"}};
    for (const auto& [w, name] : names)
        w->setObjectName(QString::fromLatin1(name));
    // The settings scroll on a screen too low for them; the buttons stay.
    ui->setObjectName(QStringLiteral("InterfacePage"));
    Pages->addTab(os::scrolling(ui), QStringLiteral("Настройки интерфейса"));

    auto* pw = new QWidget(Pages);
    auto* pform = new QFormLayout(pw);
    const auto passwordEdit = [pw](const char* name) {
        auto* e = new QLineEdit(pw);
        e->setObjectName(QString::fromLatin1(name));
        e->setEchoMode(QLineEdit::Password);
        return e;
    };
    edOldPassword = passwordEdit("edOldPassword");
    edNewPassword = passwordEdit("edNewPassword");
    edNewPassword2 = passwordEdit("edNewPassword2");
    pform->addRow(QStringLiteral("Текущий пароль:"), edOldPassword);
    pform->addRow(QStringLiteral("Введите новый пароль (не менее 6 символов):"), edNewPassword);
    pform->addRow(QStringLiteral("Новый пароль (повторить):"), edNewPassword2);
    Pages->addTab(pw, QStringLiteral("Смена пароля"));

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    // The dialog closes on OK just when ApplyDialog agrees; a refused password keeps it open with
    // the input in place. The user's id is asked for at the click, not when the dialog is built.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (ApplyDialog(m_connector.GetUserID()))
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    main->addWidget(buttons);
    edFont->setText(UserFont.family());
}

TUserSettingsForm::~TUserSettingsForm() = default;

void TUserSettingsForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as a restore from the minimized state,
    // and must not undo the user's own size. Otherwise the dialog grows where its content needs it
    // and never shrinks: 428x500 with a hint of 460x480 becomes 460x500.
    if (!event->spontaneous())
        resize(size().expandedTo(sizeHint()));
}

// Anything but the second item counts as Open Office, a group with nothing checked included.
bool TUserSettingsForm::IsOpenOfficePreferred() const { return grOfficePacket->ItemIndex() != 1; }
bool TUserSettingsForm::GetNativeStyle() const { return chbSystemSkin->isChecked(); }
bool TUserSettingsForm::GetUltraFlat() const { return chbUltraflat->isChecked(); }
bool TUserSettingsForm::GetShowHints() const { return chbShowHints->isChecked(); }
// The first item is the one that turns the colours on, so index 0 means true here, against the
// usual reading of 0.
bool TUserSettingsForm::GetParamColorsOn() const { return gpParamColors->ItemIndex() == 0; }
int TUserSettingsForm::GetNavigationMode() const { return gpObjNavigationMtd->ItemIndex(); }
QString TUserSettingsForm::GetSkinName() const
{
    return cbGridSkins->currentIndex() < 0 ? QString() : cbGridSkins->currentText();
}
int TUserSettingsForm::GetBlockInterval() const { return seBlockInterval->value(); }

quint8 TUserSettingsForm::GetBarButtonSize() const
{
    // The large buttons are item 0 and give 1, the small ones are item 1 and give 0: the value
    // runs against the item's index.
    return rgBarButtonsStyle->ItemIndex() == 0 ? 1 : 0;
}

// The dialog lists the looks in another order than the windows number them.
quint8 TUserSettingsForm::GetTabsLook() const
{
    // Indexed by the dialog's item: several rows at the top is item 0 and gives look 1, one row at
    // the top is item 1 and gives look 0. The two looks on the left keep their numbers.
    static const quint8 looks[] = {1, 0, 2, 3};
    const int i = grTABsLook->ItemIndex();
    return i >= 0 && i < 4 ? looks[i] : 0;
}

bool TUserSettingsForm::GetToolbarsVisible() const
{
    return grTollbarVisibility->ItemIndex() == 1;
}

namespace {

// Visits a control and everything below it once, children before the
// control's closing step (a grid is laid out again at the end).
void walkTree(QWidget* control, const std::function<void(QWidget*)>& visit, QSet<QWidget*>& seen)
{
    // Marking the control before going down makes the walk end even where a widget can be reached
    // by two ways.
    if (seen.contains(control))
        return;
    seen.insert(control);
    visit(control);
    for (QWidget* child : walkChildren(control))
        walkTree(child, visit, seen);
    // Runs after the subtree is done, so the new layout already reckons with whatever the visits
    // changed in the view's children.
    if (auto* view = qobject_cast<QAbstractItemView*>(control))
        view->doItemsLayout();
}

// The control's tree, or with none every window of the application.
void walkTargets(QWidget* control, const std::function<void(QWidget*)>& visit)
{
    // One set serves all the windows: a dialog with a parent is both a top-level widget and its
    // parent's child, and would otherwise be visited twice.
    QSet<QWidget*> seen;
    if (control) {
        walkTree(control, visit, seen);
        return;
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        walkTree(w, visit, seen);
}

} // namespace

void TUserSettingsForm::ApplySkin(QWidget* control)
{
    // With skins disabled the windows keep the properties they have; nothing is reset.
    if (SkinsDisabled)
        return;
    walkTargets(control, [this](QWidget* w) {
        if (isSkinnable(w) && w->property(skinprop::SkinName).toString() != QStringLiteral("<none>")) {
            w->setProperty(skinprop::NativeStyle, GetNativeStyle());
            w->setProperty(skinprop::SkinName, GetSkinName());
            w->setProperty(skinprop::LookKind, GetUltraFlat() ? QStringLiteral("UltraFlat") : QStringLiteral("Flat"));
            // A tab control refits after its new look, as after a new font.
            if (qobject_cast<QTabWidget*>(w))
                for (const Registered& r : m_registered)
                    if (r.control == w && r.resizeHook)
                        r.resizeHook();
        }
    });
}

void TUserSettingsForm::ApplyCellHints(QWidget* control)
{
    if (SkinsDisabled)
        return;
    walkTargets(control, [this](QWidget* w) {
        if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
            view->setProperty(skinprop::CellHints, GetShowHints());
            // The filter is taken off before it is put on, so repeated calls leave one on the
            // viewport however often the hints are applied.
            view->viewport()->removeEventFilter(&CellHintFilter::instance());
            view->viewport()->installEventFilter(&CellHintFilter::instance());
        }
    });
}

// The font is applied at once, so a control registered late looks like the others. Registering a
// control twice keeps both entries, and each entry's hook runs.
void TUserSettingsForm::RegisterControl(QWidget* control, std::function<void()> resizeHook)
{
    if (!control)
        return;
    m_registered.append({control, std::move(resizeHook)});
    // The new entry was appended, so it is the last one: with three controls registered before,
    // its index is 3.
    ApplyFont(RegisteredCount() - 1);
}

void TUserSettingsForm::UnregisterControl(QWidget* control)
{
    // Drops every entry of the control. The entries behind it move up, so an index held from
    // before may now mean another control.
    m_registered.removeIf([control](const Registered& r) { return r.control == control; });
}

QWidget* TUserSettingsForm::RegisteredControl(int index) const
{
    // Null for an index outside the list, and also for an entry whose control is null.
    return index >= 0 && index < RegisteredCount() ? m_registered.at(index).control.data() : nullptr;
}

void TUserSettingsForm::ApplyFont(int index)
{
    if (index < 0 || index >= RegisteredCount())
        return;
    const Registered& r = m_registered.at(index);
    // An entry may outlive its control's pointer; it then keeps its place in the list and is
    // passed over.
    if (!r.control)
        return;
    r.control->setFont(UserFont);
    // The hook runs after the font is set, because it measures with the new one. It must not
    // register or unregister controls, as r refers into the list.
    if (r.resizeHook)
        r.resizeHook();
}

void TUserSettingsForm::chooseFont()
{
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, UserFont, this);
    // A cancelled font dialog leaves UserFont and the shown family as they were.
    if (ok) {
        UserFont = f;
        edFont->setText(f.family());
    }
}

QString TUserSettingsForm::RegistryKey(const QVariant& userId)
{
    // Each user has a key of their own: the id 7 gives a path ending in Users\7.
    return QStringLiteral("\\Software\\Kestrova\\Tesseran\\Users\\") + userId.toString();
}

void TUserSettingsForm::LoadSettings(const QVariant& userId)
{
    os::Registry reg;
    // Without a key for this user the controls and fields stay as they are, which in a new dialog
    // means the constructor's values.
    if (!reg.openKeyReadOnly(RegistryKey(userId)))
        return;
    // A value that is missing or stored under another type gives the default: NativeStyle kept as
    // the text "1" reads as 0, that is, unchecked.
    const auto integer = [&reg](const char* name, int def) {
        const QString n = QString::fromLatin1(name);
        return reg.valueExists(n) && reg.getDataType(n) == os::Registry::DataType::Integer ? reg.readInteger(n)
                                                                                          : def;
    };
    const QString font = reg.readString(QStringLiteral("Font"));
    // An empty font text keeps the font held so far, at first the application's.
    if (!font.isEmpty())
        UserFont.fromString(font);
    edFont->setText(UserFont.family());
    // A name not in the list gives -1, which clears the selection.
    cbGridSkins->setCurrentIndex(kSkins.indexOf(reg.readString(QStringLiteral("Skin"))));
    chbSystemSkin->setChecked(integer("NativeStyle", 0) != 0);
    chbUltraflat->setChecked(integer("UltraFlat", 0) != 0);
    seBlockInterval->setValue(integer("BlockInterval", 0));
    chbShowHints->setChecked(integer("ShowHints", 0) != 0);
    // A stored index without a button is ignored by SetItemIndex: 9 under TabsLook leaves the look
    // selected before it.
    gpObjNavigationMtd->SetItemIndex(integer("NavigationMode", 0));
    gpParamColors->SetItemIndex(integer("ParamColors", 0));
    grTollbarVisibility->SetItemIndex(integer("ToolbarVisibility", 0));
    grOfficePacket->SetItemIndex(integer("OfficePacket", 0));
    rgBarButtonsStyle->SetItemIndex(integer("BarButtonsStyle", 0));
    grTABsLook->SetItemIndex(integer("TabsLook", 0));
    // This switch has no control in the dialog: it comes from the registry and SaveSettings writes
    // it back as it was read.
    SkinsDisabled = integer("SkinsDisabled", 0) != 0;
    // The field holds the setting in force and the check box the choice being edited. They meet
    // here and in ApplyDialog, so a tick followed by Cancel does not change the field.
    SimpleMenu = integer("SimpleMenu", 0) != 0;
    chbSimpleMenu->setChecked(SimpleMenu);
}

// The radio groups are stored by item index, not by the getters' values, because LoadSettings
// hands the numbers straight to SetItemIndex. One row of tabs at the top is stored as 1, though
// GetTabsLook gives 0 for it; large buttons are stored as 0, though GetBarButtonSize gives 1.
void TUserSettingsForm::SaveSettings(const QVariant& userId) const
{
    os::Registry reg;
    reg.openKey(RegistryKey(userId), true);
    reg.writeString(QStringLiteral("Font"), UserFont.toString());
    reg.writeString(QStringLiteral("Skin"), GetSkinName());
    reg.writeInteger(QStringLiteral("NativeStyle"), GetNativeStyle());
    reg.writeInteger(QStringLiteral("UltraFlat"), GetUltraFlat());
    reg.writeInteger(QStringLiteral("BlockInterval"), GetBlockInterval());
    reg.writeInteger(QStringLiteral("ShowHints"), GetShowHints());
    reg.writeInteger(QStringLiteral("NavigationMode"), gpObjNavigationMtd->ItemIndex());
    reg.writeInteger(QStringLiteral("ParamColors"), gpParamColors->ItemIndex());
    reg.writeInteger(QStringLiteral("ToolbarVisibility"), grTollbarVisibility->ItemIndex());
    reg.writeInteger(QStringLiteral("OfficePacket"), grOfficePacket->ItemIndex());
    reg.writeInteger(QStringLiteral("BarButtonsStyle"), rgBarButtonsStyle->ItemIndex());
    reg.writeInteger(QStringLiteral("TabsLook"), grTABsLook->ItemIndex());
    reg.writeInteger(QStringLiteral("SkinsDisabled"), SkinsDisabled);
    // Writes the field, not the check box, so ApplyDialog has to copy the box into the field
    // before it saves.
    reg.writeInteger(QStringLiteral("SimpleMenu"), SimpleMenu);
}

// Returns true just when the password has been changed. Each refusal shows its message and leaves
// the three fields filled, so the user can correct them.
bool TUserSettingsForm::changePassword()
{
    const QString errorCaption = GetResourceText(QStringLiteral("RES#ERRORCAPTION"));
    // Checked before any connection is made: a typing mistake is answered without the server.
    const TNewPasswordCheck check = CheckNewPassword(edNewPassword->text(), edNewPassword2->text());
    if (check != TNewPasswordCheck::Ok) {
        ShowMessageBox(this, NewPasswordCheckText(check), errorCaption, 0, 0);
        return false;
    }
    try {
        // A function set in m_passwordChange takes the place of the real change and must report
        // its outcome the same way, by result or by exception.
        const TPasswordChangeResult result =
            m_passwordChange ? m_passwordChange(edOldPassword->text(), edNewPassword->text())
                             : ChangeLoginPassword(m_connector, edOldPassword->text(), edNewPassword->text());
        if (result == TPasswordChangeResult::WrongOldPassword) {
            ShowMessageBox(this, GetResourceText(QStringLiteral("RES#PASSWORDNOTCHANGED")), errorCaption, 0, 0);
            return false;
        }
    } catch (const std::exception& e) {
        ShowMessageBox(this, os::exceptionMessage(e), errorCaption, 2, 0, os::exceptionDetails(e));
        return false;
    }
    ShowMessageBox(this, GetResourceText(QStringLiteral("RES#PASSWORDCHANGED")),
                   GetResourceText(QStringLiteral("RES#INFOCAPTION")), 3, 0);
    // Empty fields tell ApplyDialog that no change is wanted; left filled, they would start the
    // same change again at the next OK.
    for (QLineEdit* e : {edOldPassword, edNewPassword, edNewPassword2})
        e->clear();
    return true;
}

// The password goes first: if its change is refused, nothing is saved and the dialog stays open.
// False means just that; a failed save still returns true.
bool TUserSettingsForm::ApplyDialog(const QVariant& userId)
{
    // One filled field is enough to ask for a change. With just the old password typed, the two
    // new ones are equal but empty, so the check answers TooShort instead of the input being
    // dropped in silence.
    const bool passwordTyped = !edOldPassword->text().isEmpty() || !edNewPassword->text().isEmpty()
        || !edNewPassword2->text().isEmpty();
    if (passwordTyped && !changePassword())
        return false;
    SimpleMenu = chbSimpleMenu->isChecked();
    try {
        SaveSettings(userId);
    } catch (const os::Exception& e) {
        // The choices still hold until the program closes.
        ShowMessageBox(this,
                       QStringLiteral("Настройки будут действовать до закрытия программы, но не сохранены.\n")
                           + os::exceptionMessage(e),
                       QStringLiteral("Ошибка"), 2, 0, os::exceptionDetails(e));
    }
    return true;
}

} // namespace velmor
