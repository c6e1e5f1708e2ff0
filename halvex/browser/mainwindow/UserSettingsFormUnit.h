#pragma once

// The user's interface settings: the dialog with its two pages and getters,
// the controls that follow the user's font, the skin and cell-hint walks
// (skins have no Qt counterpart: the chosen look is recorded on every
// visited control and nothing more), and the settings' store.

#include "PasswordChange.h"

#include <QDialog>
#include <QFont>
#include <QGroupBox>
#include <QList>
#include <QPointer>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;

namespace velmor {

class TVelmorDMConnector;

// Names of the dynamic properties the skin walk records on a control.
namespace skinprop {
constexpr const char* SkinName = "velmorSkinName"; // "<none>" on a control keeps its look
constexpr const char* NativeStyle = "velmorNativeStyle";
constexpr const char* LookKind = "velmorLookKind"; // "UltraFlat" or "Flat"
constexpr const char* CellHints = "velmorCellHints";
} // namespace skinprop

// A captioned group of radio buttons with the item index of the chosen one.
class TRadioGroup : public QGroupBox
{
    Q_OBJECT
public:
    TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent = nullptr);
    ~TRadioGroup() override;
    int ItemIndex() const;
    void SetItemIndex(int index);
private:
    QButtonGroup* m_group;
};

class TUserSettingsForm : public QDialog
{
    Q_OBJECT

public:
    explicit TUserSettingsForm(TVelmorDMConnector& connector, QWidget* parent = nullptr);
    ~TUserSettingsForm() override;

    bool IsOpenOfficePreferred() const;
    bool GetNativeStyle() const;
    bool GetUltraFlat() const;
    bool GetShowHints() const;
    bool GetParamColorsOn() const;
    int GetNavigationMode() const;
    QString GetSkinName() const;
    int GetBlockInterval() const;
    // What the choices mean for new object windows.
    quint8 GetBarButtonSize() const;
    quint8 GetTabsLook() const;
    bool GetToolbarsVisible() const;

    void ApplyCellHints(QWidget* control);
    void ApplySkin(QWidget* control);

    // The control follows UserFont from now on; its resize hook (the
    // parameter grid refits its height) runs after every font change.
    void RegisterControl(QWidget* control, std::function<void()> resizeHook = {});
    void UnregisterControl(QWidget* control);
    void ApplyFont(int index);
    int RegisteredCount() const { return static_cast<int>(m_registered.size()); }
    QWidget* RegisteredControl(int index) const;

    QFont UserFont;
    bool SkinsDisabled = false;
    bool SimpleMenu = false; // also read as SimplifiedInterface
    bool SimplifiedInterface() const { return SimpleMenu; }

    // The settings in the registry under the framework's key of the user.
    static QString RegistryKey(const QVariant& userId);
    void LoadSettings(const QVariant& userId);
    void SaveSettings(const QVariant& userId) const;

    // The OK button's work: the password page first (when anything was typed
    // there), then the settings. False keeps the dialog open.
    bool ApplyDialog(const QVariant& userId);

    // What the page "Смена пароля" changes, given the old and the new
    // password once both new ones passed CheckNewPassword: the password of
    // the Firebird login the connector connected with unless set.
    using TPasswordChange = std::function<TPasswordChangeResult(const QString& oldPassword, const QString& newPassword)>;
    void SetPasswordChange(TPasswordChange change) { m_passwordChange = std::move(change); }

    QLineEdit* edFont = nullptr;
    QComboBox* cbGridSkins = nullptr;
    QCheckBox* chbSystemSkin = nullptr;
    QCheckBox* chbUltraflat = nullptr;
    QSpinBox* seBlockInterval = nullptr;
    QCheckBox* chbShowHints = nullptr;
    QCheckBox* chbSimpleMenu = nullptr; // SimpleMenu
    TRadioGroup* gpObjNavigationMtd = nullptr;
    TRadioGroup* gpParamColors = nullptr;
    TRadioGroup* grTollbarVisibility = nullptr;
    TRadioGroup* grOfficePacket = nullptr;
    TRadioGroup* rgBarButtonsStyle = nullptr;
    TRadioGroup* grTABsLook = nullptr;
    QLineEdit* edOldPassword = nullptr;
    QLineEdit* edNewPassword = nullptr;
    QLineEdit* edNewPassword2 = nullptr;
    QTabWidget* Pages = nullptr;

protected:
    // Opens as large as its pages ask, where the screen has room.
    void showEvent(QShowEvent* event) override;

private:
    struct Registered
    {
        QPointer<QWidget> control;
        std::function<void()> resizeHook;
    };
    void chooseFont();
    bool changePassword();

    TVelmorDMConnector& m_connector;
    TPasswordChange m_passwordChange;
    QList<Registered> m_registered;
};

} // namespace velmor
