/*
 * Tests the change of a login password and the form that keeps the user's settings. The password
 * tests climb from plain functions, through ChangeLoginPassword on a running Firebird server, to
 * the dialog's OK, and then log in again to see what the server really took. The form tests set
 * the controls as a user would and read the outcome from widget properties, the message shown or a
 * second form loading the same store. The store file, the resource list hook and Qt's tooltip are
 * shared by the whole process, so a test has to set them before the form needs them.
 */
#include "halvex/browser/tests/HostTestSupport.h"

#include "halvex/browser/mainwindow/PasswordChange.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"

#include "halvex/base/ColumnFit.h"
#include "halvex/base/VelmorResources.h"
#include "platform/fb/Error.h"
#include "platform/os/Registry.h"
#include "testsupport/FirebirdServer.h"
#include "testsupport/ScriptedPrompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QPushButton>
#include <QTableWidget>
#include <QTabWidget>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace velmor;

TEST(NewPasswordTest, ChecksAndStatement)
{
    struct Case
    {
        QString password, repeated;
        TNewPasswordCheck result;
    };
    // The rows fix the order of the checks as well as their results. "abc" against "abcd" is both
    // short and different and has to give Different, so the repetition is compared before the
    // length. The limit lies between five and six characters: "short" fails, while "пароль" passes
    // with six letters, counted as characters and not as its twelve UTF-8 bytes.
    const QList<Case> cases{
        {QStringLiteral("secret1"), QStringLiteral("secret2"), TNewPasswordCheck::Different},
        {QStringLiteral("abc"), QStringLiteral("abcd"), TNewPasswordCheck::Different},
        {QStringLiteral("short"), QStringLiteral("short"), TNewPasswordCheck::TooShort},
        {QStringLiteral("пароль"), QStringLiteral("пароль"), TNewPasswordCheck::Ok},
        {QStringLiteral("line\nbreak"), QStringLiteral("line\nbreak"), TNewPasswordCheck::ControlCharacter},
        {QStringLiteral("tab\there"), QStringLiteral("tab\there"), TNewPasswordCheck::ControlCharacter},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckNewPassword(c.password, c.repeated), c.result) << c.password.toStdString();
    // The password stands inside the statement as a quoted literal, so its quotes are doubled. The
    // text it's' becomes 'it''s''': the last three quotes are the doubled one from the password
    // and the one that closes the literal.
    EXPECT_EQ(AlterPasswordSql(QStringLiteral("it's'")), "ALTER CURRENT USER SET PASSWORD 'it''s'''");
    // A bare path gets "localhost:" in front, which sends the connection through the server; a
    // name that already carries a host and port stays as it is.
    EXPECT_EQ(ServerDatabaseName(QStringLiteral("/data/BASE.FDB")), "localhost:/data/BASE.FDB");
    EXPECT_EQ(ServerDatabaseName(QStringLiteral("srv/3051:/data/BASE.FDB")), "srv/3051:/data/BASE.FDB");
}

TEST(PasswordChangeTest, ChangesTheLoginPasswordOnTheServer)
{
    testsupport::FirebirdServer server(QStringLiteral("masterkey"));
    try {
        server.start();
    } catch (const std::exception& e) {
        // A machine on which the server does not start skips the test with the server's own
        // message instead of failing it.
        GTEST_SKIP() << e.what();
    }
    testsupport::SchoolFixture school;
    school.disconnect();
    TVelmorDMConnector connector;
    connector.LoadResources();
    connector.Connect(server.params(school.basePath()), server.params(school.basePath()),
                      server.params(school.blobPath()));

    // The new password holds a quote here and below, so the change also runs the escaping against
    // a real server.
    EXPECT_EQ(ChangeLoginPassword(connector, QStringLiteral("wrong"), QStringLiteral("newpass'1")),
              TPasswordChangeResult::WrongOldPassword);
    // A fresh connection with the first parameters shows that the refused change left the password
    // on the server alone. The connector's own open connection would prove nothing, as a login is
    // checked when it connects.
    fb::Database stillOld(server.params(school.basePath()));
    EXPECT_NO_THROW(stillOld.connect());
    stillOld.disconnect();

    // The dialog's OK: the checks first, then the change, each with its message.
    browsertest::RegistryScope registry;
    // The lambda keeps a reference to the local connector, so the hook is cleared further down,
    // before the connector goes out of scope. The expected message texts below are read through
    // GetResourceText while it is set.
    SetResourceListHook([&connector] { return &connector.StrRes.GetResourceList(); });
    {
        TUserSettingsForm form(connector);
        testsupport::ScriptedPrompts prompts;
        // Refills the three boxes before an OK, so a step does not depend on what the one before
        // it left in them.
        const auto typeIn = [&](const char* old, const char* fresh, const char* repeated) {
            form.edOldPassword->setText(QString::fromUtf8(old));
            form.edNewPassword->setText(QString::fromUtf8(fresh));
            form.edNewPassword2->setText(QString::fromUtf8(repeated));
        };
        typeIn("masterkey", "abc", "abc");
        // The answer is queued before ApplyDialog runs, because the message comes up inside that
        // call and waits there for its reply. The closing allAnswered check then shows that no
        // expected message failed to appear.
        prompts.answerMessage(os::ModalResult::OK, GetResourceText(QStringLiteral("RES#PASSWORDTOOSHORT")));
        EXPECT_FALSE(form.ApplyDialog(1));
        typeIn("masterkey", "newpass'1", "newpass'2");
        prompts.answerMessage(os::ModalResult::OK, GetResourceText(QStringLiteral("RES#PASSWORDDIFFENT")));
        EXPECT_FALSE(form.ApplyDialog(1));
        typeIn("wrong", "newpass'1", "newpass'1");
        prompts.answerMessage(os::ModalResult::OK, GetResourceText(QStringLiteral("RES#PASSWORDNOTCHANGED")));
        EXPECT_FALSE(form.ApplyDialog(1));
        typeIn("masterkey", "newpass'1", "newpass'1");
        prompts.answerMessage(os::ModalResult::OK, GetResourceText(QStringLiteral("RES#PASSWORDCHANGED")));
        EXPECT_TRUE(form.ApplyDialog(1));
        EXPECT_TRUE(form.edOldPassword->text().isEmpty());
        EXPECT_TRUE(prompts.allAnswered());
    }
    SetResourceListHook({});
    fb::ConnectParams p = server.params(school.basePath());
    // The login uses the password as typed, with one quote: the doubling belongs to the SQL text
    // and must not reach the stored password.
    p.password = QStringLiteral("newpass'1");
    fb::Database withNew(p);
    EXPECT_NO_THROW(withNew.connect());
    fb::Database withOld(server.params(school.basePath()));
    try {
        // Failing to connect is not enough here. The error has to be a login failure, or a stopped
        // server or a missing file would pass for a refused old password.
        withOld.connect();
        ADD_FAILURE() << "the old password still works";
    } catch (const fb::Error& e) {
        EXPECT_TRUE(e.isLoginFailure());
    }
    // Worker threads copy dbBase's parameters.
    auto copy = connector.dbBase.cloneUnconnected();
    EXPECT_NO_THROW(copy->connect());
    // The parameters of the blob connection have to follow the change too, or its next connect
    // would still send the old password.
    EXPECT_EQ(connector.dbBlob.params().password, "newpass'1");
    copy->disconnect();
    withNew.disconnect();
    connector.Disconnect();
}

namespace {

// The order of the members matters: the registry scope is made before the form and destroyed after
// it, and the connector outlives the form that was built on it.
struct SettingsTest : ::testing::Test
{
    browsertest::RegistryScope registry;
    TVelmorDMConnector connector;
    TUserSettingsForm form{connector};
};

} // namespace

TEST_F(SettingsTest, RegisteredControlsTakeTheFontAndRefitOnce)
{
    QTableWidget grid;
    int refits = 0;
    // The font is set before the control is registered, so it is RegisterControl itself that has
    // to hand it over and call the refit.
    form.UserFont = QFont(QStringLiteral("DejaVu Sans"), 13);
    form.RegisterControl(&grid, [&] { ++refits; });
    EXPECT_EQ(grid.font().pointSize(), 13);
    EXPECT_EQ(refits, 1);
    form.ApplyFont(5); // outside the list: nothing
    EXPECT_EQ(refits, 1);
    {
        // This edit is destroyed at the end of the block while still registered, which sets up the
        // ApplyFont call that follows.
        QLineEdit gone;
        form.RegisterControl(&gone);
    }
    form.ApplyFont(1); // a destroyed control is passed over
    form.UnregisterControl(&grid);
    // With the grid unregistered, asking for the first control gives null: the destroyed edit must
    // not come back as a dangling pointer.
    EXPECT_EQ(form.RegisteredControl(0), nullptr);
}

TEST_F(SettingsTest, SkinWalkVisitsChildWindowsLayoutItemsAndOwnedControls)
{
    form.cbGridSkins->setCurrentText(QStringLiteral("Blue"));
    form.chbUltraflat->setChecked(true);
    form.chbShowHints->setChecked(true);

    QMainWindow main;
    auto* mdi = new QMdiArea(&main);
    main.setCentralWidget(mdi);
    auto* child = new QWidget;
    auto* layout = new QHBoxLayout(child);
    auto* edit = new QLineEdit;
    auto* grid = new QTableWidget;
    auto* tabs = new QTabWidget;
    // The name is set by hand before the walk, as a control that wants to stay out of the chosen
    // look would have it. The button inside the tabs shows that the walk still goes on below such
    // a control.
    tabs->setProperty(skinprop::SkinName, QStringLiteral("<none>"));
    auto* inner = new QPushButton(QStringLiteral("x"));
    tabs->addTab(inner, QStringLiteral("t"));
    layout->addWidget(edit);
    layout->addWidget(grid);
    layout->addWidget(tabs);
    mdi->addSubWindow(child);

    auto* refitted = new QTabWidget;
    layout->addWidget(refitted);
    int refits = 0;
    // Registering calls the refit the first time, for the font, and ApplySkin calls it the second
    // time, which gives the count of two checked below.
    form.RegisterControl(refitted, [&] { ++refits; });
    form.ApplySkin(&main);
    EXPECT_EQ(refits, 2); // once for the font, once for the look
    EXPECT_EQ(edit->property(skinprop::SkinName).toString(), "Blue");
    EXPECT_EQ(grid->property(skinprop::LookKind).toString(), "UltraFlat");
    EXPECT_EQ(tabs->property(skinprop::SkinName).toString(), "<none>"); // keeps its look
    EXPECT_EQ(inner->property(skinprop::SkinName).toString(), "Blue");  // its children do not
    EXPECT_FALSE(child->property(skinprop::SkinName).isValid());        // a plain panel has no look

    form.ApplyCellHints(&main);
    EXPECT_TRUE(grid->property(skinprop::CellHints).toBool());

    // With skins disabled both calls must leave earlier values alone. "Silver" is now chosen and
    // the hints box is off, yet the edit keeps "Blue" and the grid keeps its hints from the calls
    // above.
    form.SkinsDisabled = true;
    form.chbShowHints->setChecked(false);
    form.cbGridSkins->setCurrentText(QStringLiteral("Silver"));
    form.ApplySkin(&main);
    form.ApplyCellHints(&main);
    EXPECT_EQ(edit->property(skinprop::SkinName).toString(), "Blue");
    EXPECT_TRUE(grid->property(skinprop::CellHints).toBool());
}

// "OK" with a settings folder that cannot be written: the user reads why in
// Russian, and the choices hold for the session.
TEST_F(SettingsTest, ASettingsFileThatCannotBeWrittenIsToldInRussian)
{
    QTemporaryDir dir;
    QFile plain(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // Folders standing where the lock file and the store are expected make the writes fail
    // whatever permissions the user running the test has.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("locked/registry.json.lock")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("taken/registry.json")));
    const struct
    {
        const char* store;
        const char* why;
    } cases[] = {
        {"plain/registry.json", "не удалось создать папку"}, // the folder is a file
        {"locked/registry.json", "ошибка записи"},           // the lock file cannot be made
        {"taken/registry.json", "ошибка записи"},            // the store itself cannot be written
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.store);
        const QString store = dir.filePath(QString::fromLatin1(c.store));
        os::Registry::setDefaultStoreFile(store);
        testsupport::ScriptedPrompts prompts;
        // The expected text is a fragment; the full message also has to hold the reason and the
        // path, which are checked after the click.
        prompts.answerMessage(os::ModalResult::OK, QStringLiteral("не сохранены"));
        form.chbSimpleMenu->setChecked(true);
        // Set back in each round, so that a true value at the end can come only from this round's
        // OK and not from the round before.
        form.SimpleMenu = false;
        QPushButton* ok = nullptr;
        for (QAbstractButton* b : form.findChild<QDialogButtonBox*>()->buttons())
            if (b->text() == QStringLiteral("OK"))
                ok = qobject_cast<QPushButton*>(b);
        ASSERT_NE(ok, nullptr);
        ok->click();
        // This has to stop the test when it fails, because constLast below needs at least one
        // shown message.
        ASSERT_TRUE(prompts.allAnswered());
        const QString text = prompts.shown().constLast().message.text;
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.why))) << text.toStdString();
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(store))) << text.toStdString();
        // Latin letters only in the quoted paths.
        EXPECT_FALSE(QString(text)
                         .remove(QRegularExpression(QStringLiteral("\"[^\"]*\"")))
                         .contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
            << text.toStdString();
        EXPECT_TRUE(form.SimpleMenu) << "the choice holds for the session";
    }
}

TEST_F(SettingsTest, GettersAndTheStoreRoundTrip)
{
    // These are the defaults of a form whose settings have not been loaded. The values chosen next
    // differ from them, so a setting that was not stored would show up after loading.
    EXPECT_TRUE(form.IsOpenOfficePreferred());
    EXPECT_EQ(form.GetSkinName(), "");
    EXPECT_TRUE(form.GetParamColorsOn());
    EXPECT_EQ(form.GetNavigationMode(), 0);
    EXPECT_EQ(form.GetBarButtonSize(), 1);
    EXPECT_EQ(form.GetTabsLook(), 1);
    EXPECT_FALSE(form.GetToolbarsVisible());

    form.grOfficePacket->SetItemIndex(1);
    form.gpObjNavigationMtd->SetItemIndex(1);
    form.rgBarButtonsStyle->SetItemIndex(1);
    form.grTABsLook->SetItemIndex(2);
    form.grTollbarVisibility->SetItemIndex(1);
    form.cbGridSkins->setCurrentText(QStringLiteral("Lilian"));
    form.chbSystemSkin->setChecked(true);
    // SimpleMenu is a plain member and its box is left untouched, so the box found checked after
    // loading shows that LoadSettings carries the value over to the control.
    form.SimpleMenu = true;
    form.SaveSettings(7);

    TUserSettingsForm again(connector);
    again.LoadSettings(7);
    EXPECT_FALSE(again.IsOpenOfficePreferred());
    EXPECT_EQ(again.GetNavigationMode(), 1);
    // The stored choice and the size run in opposite directions: item 1 of the radio group gives
    // size 0, while the default size is 1.
    EXPECT_EQ(again.GetBarButtonSize(), 0);
    EXPECT_EQ(again.GetTabsLook(), 2);
    EXPECT_TRUE(again.GetToolbarsVisible());
    EXPECT_EQ(again.GetSkinName(), "Lilian");
    EXPECT_TRUE(again.GetNativeStyle());
    EXPECT_TRUE(again.SimplifiedInterface());
    EXPECT_TRUE(again.chbSimpleMenu->isChecked());
    // The dialog's OK takes the simple menu from its box.
    again.chbSimpleMenu->setChecked(false);
    // OK has to save as well as take the value over, which the third form proves by loading the
    // same user's settings anew.
    EXPECT_TRUE(again.ApplyDialog(7));
    EXPECT_FALSE(again.SimpleMenu);
    TUserSettingsForm third(connector);
    third.LoadSettings(7);
    EXPECT_FALSE(third.SimpleMenu);

    TUserSettingsForm other(connector);
    other.LoadSettings(8); // another user's settings are their own
    EXPECT_EQ(other.GetSkinName(), "");
}

// With "Подсказки" off, as by default, a cell whose text is cut still shows
// it whole in its hint; a hint the data give is off with the setting.
TEST_F(SettingsTest, ACutCellIsReadWholeWithTheHintsOff)
{
    QTableWidget grid(2, 1);
    grid.setItem(0, 0, new QTableWidgetItem(QStringLiteral("Средняя общеобразовательная школа № 1 имени героев")));
    auto* hinted = new QTableWidgetItem(QStringLiteral("5А"));
    hinted->setToolTip(QStringLiteral("Класс"));
    grid.setItem(1, 0, hinted);
    // At 60 pixels the school's long name is cut, while "5А" in the second row fits; the two rows
    // thus stand for the two cases.
    grid.setColumnWidth(0, 60);
    grid.resize(200, 120);
    HintCutCells(grid);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    form.chbShowHints->setChecked(false);
    form.ApplyCellHints(&grid);
    ASSERT_FALSE(grid.property(skinprop::CellHints).toBool());
    // Sends the help event to the viewport, where the view receives it when the mouse rests on a
    // cell. The tooltip is one for the whole application, so its visibility and text are read from
    // QToolTip.
    const auto hintAt = [&](int row) {
        const QPoint at = grid.visualRect(grid.model()->index(row, 0)).center();
        QHelpEvent help(QEvent::ToolTip, at, grid.viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid.viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // The row that must show nothing is asked first. Asked second, it could find the tooltip of
    // the cut cell still visible and fail for that.
    EXPECT_EQ(hintAt(1), QString());
    EXPECT_EQ(hintAt(0), QStringLiteral("Средняя общеобразовательная школа № 1 имени героев"));
    // Takes the tooltip down, as it does not belong to the grid and would otherwise still be there
    // for a later test.
    QToolTip::hideText();
}
