// The address editor offscreen over the school fixture's classifier: a
// stored address split into its parts, the drop-downs of the name fields
// and what a choice empties, the house's post index, what OK writes, the
// filter condition, and the plain form without the connection dbBin.

#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/exchange/editors/AddressPopupFormUnit.h"
#include "halvex/exchange/editors/EditAddressFormUnit.h"
#include "halvex/exchange/editors/PopupEdit.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace velmor;

namespace {

struct EditAddressOnFixture : ::testing::Test
{
    browsertest::HostOnFixture f;
    QTemporaryDir iniDir;

    EditAddressOnFixture() { SetGeometryFileName(iniDir.filePath(QStringLiteral("tesseran.ini"))); }
    ~EditAddressOnFixture() override { SetGeometryFileName({}); }

    static std::unique_ptr<TAssociativeArray> record(std::initializer_list<std::pair<const char*, const char*>> parts)
    {
        auto r = std::make_unique<TAssociativeArray>();
        r->SetValue(QStringLiteral("PARAM_TYPE"), 18);
        r->SetValue(QStringLiteral("PARAM_CAPTION"), QStringLiteral("Адрес проживания"));
        for (const auto& [key, value] : parts)
            r->SetValue(QString::fromLatin1(key), QString::fromUtf8(value));
        return r;
    }
    static QString text(const TAssociativeArray& r, const char* key)
    {
        return r.GetValue(QString::fromLatin1(key)).toString();
    }
    // Opens the drop-down of a level's field and picks the row of that name.
    static void pick(TEditAddressForm& form, int level, const QString& name)
    {
        form.NameEdit(level)->DropDown();
        ASSERT_TRUE(form.NameEdit(level)->IsDroppedDown()) << level;
        TAddressPopupForm& popup = *form.Popup();
        int row = -1;
        for (int r = 0; r < popup.RowCount(); ++r)
            if (popup.RowName(r) == name)
                row = r;
        ASSERT_GE(row, 0) << name.toStdString();
        popup.grList->setCurrentIndex(popup.grList->model()->index(row, 0));
        popup.TakeChoice();
        ASSERT_FALSE(form.NameEdit(level)->IsDroppedDown());
    }
    // The text as typed: the key that ends it is released in the field.
    static void typeInto(QLineEdit* edit, const QString& text)
    {
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_End);
    }
};

TEST_F(EditAddressOnFixture, AStoredAddressShowsItsPartsAndIsWrittenBack)
{
    auto r = record({{"REGION", "Ленинградская обл"},
                     {"DISTRICT", "Гатчинский р-н"},
                     {"TOWN", "Гатчина"},
                     {"STREET", "Ленина ул"},
                     {"HOUSE", "5"},
                     {"FLAT", "12"},
                     {"POST_INDEX", "188300"}});
    TEditAddressForm form;
    form.SetParameter(r.get());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Редактирование адреса"));
    EXPECT_EQ(form.GetCaptionText(), QStringLiteral("Адрес проживания (адрес):"));
    EXPECT_FALSE(form.ClassifierMissing());
    EXPECT_EQ(form.edRegionName->text(), QStringLiteral("Ленинградская"));
    EXPECT_EQ(form.edRegionType->text(), QStringLiteral("Область"));
    EXPECT_EQ(form.edTownType->text(), QStringLiteral("Город"));
    EXPECT_EQ(form.edStreetName->text(), QStringLiteral("Ленина"));
    EXPECT_EQ(form.edHouse->text(), QStringLiteral("5"));
    EXPECT_EQ(form.edIndex->text(), QStringLiteral("188300"));
    // The known street clears every kind mark; the empty settlement is fine
    // next to a town.
    for (int level = 1; level <= 5; ++level) {
        EXPECT_FALSE(form.KindItem(level)->IsMarked()) << level;
        EXPECT_FALSE(form.NameItem(level)->IsMarked()) << level;
    }
    EXPECT_TRUE(form.btnOk->isEnabled());

    form.btnOk->click();
    EXPECT_EQ(form.result(), TObjectParamEditorForm::mrOk);
    EXPECT_EQ(text(*r, "REGION"), QStringLiteral("Ленинградская обл"));
    EXPECT_EQ(text(*r, "DISTRICT"), QStringLiteral("Гатчинский р-н"));
    EXPECT_EQ(text(*r, "TOWN"), QStringLiteral("Гатчина г"));
    EXPECT_EQ(text(*r, "SETTLEMENT"), QString());
    EXPECT_EQ(text(*r, "STREET"), QStringLiteral("Ленина ул"));
    EXPECT_EQ(text(*r, "FLAT"), QStringLiteral("12"));
    EXPECT_EQ(text(*r, "VAL"),
              QStringLiteral("188300, Ленинградская обл, Гатчинский р-н, Гатчина г, Ленина ул, д. 5, кв. 12"));
}

TEST_F(EditAddressOnFixture, ChoicesEmptyTheLowerPartsAndFillTheIndex)
{
    auto r = record({{"REGION", "Ленинградская обл"}, {"DISTRICT", "Гатчинский р-н"}, {"TOWN", "Гатчина г"}});
    TEditAddressForm form;
    form.SetParameter(r.get());

    pick(form, 5, QStringLiteral("Ленина"));
    EXPECT_EQ(form.edStreetType->text(), QStringLiteral("Улица"));
    EXPECT_EQ(form.edIndex->text(), QStringLiteral("188300"));
    // A house of the street's odd range replaces it when the field is left.
    typeInto(form.edHouse, QStringLiteral("13"));
    form.edHouseExit();
    EXPECT_EQ(form.edIndex->text(), QStringLiteral("188311"));
    form.EventTimerTimer();
    EXPECT_TRUE(form.btnOk->isEnabled());

    // Typing over the picked town drops its code: its kind turns red at the
    // next full check, and the settlements are then those of the district.
    typeInto(form.edTownName, QStringLiteral("Гатчино"));
    EXPECT_TRUE(form.edTownType->text().isEmpty());
    EXPECT_EQ(form.State().Parts.Town.Code, 0);
    EXPECT_FALSE(form.KindItem(3)->IsMarked());
    form.CheckAddress(false);
    EXPECT_TRUE(form.KindItem(3)->IsMarked());
    form.NameEdit(4)->DropDown();
    ASSERT_TRUE(form.edSettlementName->IsDroppedDown());
    EXPECT_EQ(form.Popup()->RowCount(), 1);
    EXPECT_EQ(form.Popup()->RowName(0), QStringLiteral("Лесная"));
    form.Popup()->btnClose->click();
    EXPECT_EQ(form.State().Parts.Settlement.Code, 0);

    // Another region empties everything below it and the index.
    pick(form, 1, QStringLiteral("Псковская"));
    for (QLineEdit* edit : {static_cast<QLineEdit*>(form.edDistrictName), form.edDistrictType,
                            static_cast<QLineEdit*>(form.edTownName), static_cast<QLineEdit*>(form.edStreetName),
                            form.edStreetType, form.edIndex})
        EXPECT_TRUE(edit->text().isEmpty()) << edit->objectName().toStdString();
    EXPECT_EQ(form.edHouse->text(), QStringLiteral("13"));
    EXPECT_TRUE(form.NameItem(2)->IsMarked());
    EXPECT_TRUE(form.KindItem(2)->IsMarked());

    // The region has no districts: the field gets no drop-down and the part
    // is emptied.
    form.edDistrictName->setText(QStringLiteral("Какой-то"));
    form.edHouseKeyUp();
    form.NameEdit(2)->DropDown();
    EXPECT_FALSE(form.edDistrictName->IsDroppedDown());
    EXPECT_TRUE(form.edDistrictName->text().isEmpty());

    // Clear opens OK until the next check.
    form.btnClearClick();
    EXPECT_TRUE(form.edRegionName->text().isEmpty());
    EXPECT_TRUE(form.edHouse->text().isEmpty());
    form.EventTimerTimer();
    EXPECT_TRUE(form.btnOk->isEnabled());
    form.btnOk->click();
    EXPECT_NE(form.result(), TObjectParamEditorForm::mrOk);
    EXPECT_TRUE(form.NameItem(1)->IsMarked());
    EXPECT_TRUE(form.lciHouse->IsMarked());
}

TEST_F(EditAddressOnFixture, AFilterConditionNeedsOnlyTheRegion)
{
    auto r = record({{"REGION", "Ленинградская обл"}});
    TEditAddressForm form;
    form.SetFilterMode(true);
    form.SetParameter(r.get());
    EXPECT_TRUE(form.btnOk->isEnabled());
    for (int level = 1; level <= 5; ++level) {
        EXPECT_FALSE(form.KindItem(level)->IsMarked()) << level;
        EXPECT_EQ(form.NameItem(level)->IsMarked(), false) << level;
    }
    form.btnOk->click();
    EXPECT_EQ(form.result(), TObjectParamEditorForm::mrOk);
    EXPECT_EQ(text(*r, "VAL"), QStringLiteral("Ленинградская обл"));
}

TEST_F(EditAddressOnFixture, WithoutTheClassifierAFormOfTextFields)
{
    f.host->Connector().dbBin.disconnect();
    auto r = record({{"REGION", "Ленинградская обл"}, {"STREET", "Ленина ул"}});
    TEditAddressForm form;
    form.SetParameter(r.get());
    EXPECT_TRUE(form.ClassifierMissing());
    for (int level = 1; level <= 5; ++level) {
        EXPECT_TRUE(form.KindItem(level)->isHidden()) << level;
        EXPECT_FALSE(form.NameEdit(level)->ButtonsVisible()) << level;
    }
    EXPECT_EQ(form.NameItem(1)->CaptionText(), QStringLiteral("Регион:"));
    EXPECT_EQ(form.NameItem(4)->CaptionText(), QStringLiteral("Нас. пункт:"));
    EXPECT_EQ(form.edRegionName->text(), QStringLiteral("Ленинградская обл"));
    // The Down key opens nothing.
    QTest::keyClick(form.edRegionName, Qt::Key_Down);
    EXPECT_FALSE(form.edRegionName->IsDroppedDown());

    EXPECT_FALSE(form.btnOk->isEnabled());
    typeInto(form.edHouse, QStringLiteral("7"));
    form.edHouseExit();
    form.EventTimerTimer();
    form.btnOk->click();
    EXPECT_EQ(form.result(), TObjectParamEditorForm::mrOk);
    EXPECT_EQ(text(*r, "REGION"), QStringLiteral("Ленинградская обл"));
    EXPECT_EQ(text(*r, "STREET"), QStringLiteral("Ленина ул"));
    EXPECT_EQ(text(*r, "VAL"), QStringLiteral("Ленинградская обл, Ленина ул, д. 7"));
}

} // namespace
