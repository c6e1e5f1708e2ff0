// The institution list popup: its width, ownership wording and district
// filter as pure tables; its loading, keeping, finding and picking on the
// school fixture's table SCHOOL (read through the connector's dbBin).

#include "EditorTestSupport.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/exchange/editors/OUListPopupFormUnit.h"
#include "halvex/exchange/editors/PopupEdit.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QStringList>
#include <QTest>
#include <QTreeView>

#include <algorithm>

using namespace velmor;

namespace {

// Exercises the institution drop-down from its free functions up to the live widget. The first
// tests feed tables of inputs straight to the width, ownership and district functions. The fixture
// tests build a parameter record, hand it to InitPopup, and then read the popup's fields or the
// rows of its tree. The popups there read over the one host's connector, so its attachment
// counters and its base transaction serve as evidence of what was run and what was ended. The
// wordings below are compared as whole texts.
const QString kRegional = QStringLiteral("Бюджетное учреждение регионального уровня");
const QString kFederal = QStringLiteral("Бюджетное учреждение федерального уровня");
const QString kPrivate = QStringLiteral("Частное учреждение");
const QString kNotGiven = QStringLiteral("Не указано");

TEST(OUListPopupWidth, TheWidestNameWithin320AndTheScreenLess60)
{
    struct Case
    {
        int current, widest, screen, expected;
    };
    // The result is the largest of current, widest and 320, cut to screen - 60. So 100, 200, 1920
    // gives 320, while 300, 2500, 1920 gives 1860. In the last row the cut wins even over the 320
    // minimum: 300 - 60 = 240.
    const Case cases[] = {
        {100, 200, 1920, 320},   {300, 900, 1920, 900}, {1000, 400, 1920, 1000},
        {300, 2500, 1920, 1860}, {1900, 0, 1920, 1860}, {300, 100, 300, 240},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OUListPopupWidth(c.current, c.widest, c.screen), c.expected)
            << c.current << " " << c.widest << " " << c.screen;
}

TEST(OUOwnershipText, AnUnknownFormReadsRegionalOnlyWhenFoundAtLoading)
{
    struct Case
    {
        QVariant opfr;
        bool found;
        QString expected;
    };
    // Forms 6, 7 and 1734 read the same whichever way the flag stands, and 1734.0 shows that a
    // floating-point id matches too. 12 stands for an unrecognised form: it reads regional with
    // found set and "not given" without it, and Null behaves the same way.
    const Case cases[] = {
        {6, false, kRegional},        {7, true, kFederal},           {1734, false, kPrivate},
        {1734.0, true, kPrivate},     {12, true, kRegional},         {12, false, kNotGiven},
        {VarNull(), true, kRegional}, {VarNull(), false, kNotGiven},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OUOwnershipText(c.opfr, c.found), c.expected)
            << VarKeyText(c.opfr).toStdString() << c.found;
}

TEST(OUListDistrictFilter, TheRecordsListValueChoosesTheDistricts)
{
    using F = TOUDistrictFilter;
    // 904 and 905 still select the city while 906 already selects everything, so the upper edge is
    // covered. Ids may arrive as text or as floating point. Null and an invalid variant both mean
    // no restriction.
    const std::pair<QVariant, F> cases[] = {
        {813, F::CityDistricts},
        {814, F::CityDistricts},
        {904, F::CityDistricts},
        {QStringLiteral("905"), F::CityDistricts},
        {3143, F::RegionDistricts},
        {3144.0, F::RegionDistricts},
        {906, F::All},
        {VarNull(), F::All},
        {QVariant(), F::All},
    };
    for (const auto& [listvalId, filter] : cases)
        EXPECT_EQ(OUListDistrictFilter(listvalId), filter) << VarKeyText(listvalId).toStdString();
    // The condition stands on a line of its own after the table.
    EXPECT_TRUE(
        OUListStatement(F::CityDistricts)
            .endsWith(QStringLiteral("FROM SCHOOL\n WHERE DISTRICTID < 0 ORDER BY SCHOOLNO")));
}

// Members are built in this order and destroyed in reverse, so the popup exists only while the
// host it reads through is alive.
struct OUListPopupOnFixture : ::testing::Test
{
    browsertest::HostOnFixture f;
    TOUListPopupForm popup;

    // Only LISTVAL_ID varies between the tests. The caller owns the record and passes InitPopup a
    // bare pointer, so it has to keep the returned pointer for the length of the call.
    static std::unique_ptr<TAssociativeArray> record(const QVariant& listvalId)
    {
        auto r = std::make_unique<TAssociativeArray>();
        r->SetValue(QStringLiteral("PARAM_TYPE"), 6);
        r->SetValue(QStringLiteral("LISTVAL_ID"), listvalId);
        return r;
    }
    // Reads the number column of the top-level rows in the order the tree's model gives them, so a
    // comparison checks both the filter and the order.
    QStringList numbers() const
    {
        QStringList texts;
        const QAbstractItemModel* m = popup.trListVal->model();
        for (int i = 0; i < m->rowCount(); ++i)
            texts.append(m->index(i, TOUListPopupForm::colSchoolNo).data().toString());
        return texts;
    }
};

TEST_F(OUListPopupOnFixture, TheRecordsListValueChoosesTheDistrictsAndKeepsTheRows)
{
    const qint64 bin = editortest::AttachmentOf(f.host->Connector().dbBin);
    struct Case
    {
        const char* what;
        QVariant listvalId;
        QStringList listed;
        bool readAgain;
    };
    // The order of the rows matters, because one popup goes through them all and readAgain depends
    // on the row before. A repeated 904 keeps the loaded rows; 3143 changes the district filter
    // and forces a read. The full list holds 301, which neither the city nor the region list has.
    const Case cases[] = {
        {"city", 904, {"101", "102", "103"}, true},
        {"city again", 904, {"101", "102", "103"}, false},
        {"region", 3143, {"201", "202"}, true},
        {"all", VarNull(), {"101", "102", "103", "201", "202", "301"}, true},
        {"all again", VarNull(), {"101", "102", "103", "201", "202", "301"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken before InitPopup, so that any growth of the counter belongs to that call. Only
        // growth is tested, not its size.
        const qint64 before = editortest::AttachmentSeqReads(f.school, bin);
        auto r = record(c.listvalId);
        popup.InitPopup(QStringLiteral("ДДТ № 103"), r.get(), nullptr, VarNull());
        EXPECT_EQ(numbers(), c.listed);
        EXPECT_EQ(editortest::AttachmentSeqReads(f.school, bin) > before, c.readAgain);
    }
    // The rows' transaction is gone.
    EXPECT_EQ(f.school
                  .value(QStringLiteral(
                             "SELECT COUNT(*) FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID = ?"),
                         fb::Params::positional({fb::Value(bin)}))
                  .toInt64(),
              0);
}

TEST_F(OUListPopupOnFixture, TheOwnershipOfAnUnknownFormReadsByHowTheInstitutionCame)
{
    auto all = record(VarNull());
    popup.InitPopup(QStringLiteral("ДДТ № 103"), all.get(), nullptr, VarNull());
    // The name was found in the list, so opening the popup does not count as a change. Ownership
    // 12 is an unrecognised form, and loading passes it as found, hence the regional wording
    // below.
    EXPECT_FALSE(popup.IsChanged());
    EXPECT_EQ(popup.ShortName, QStringLiteral("ДДТ № 103"));
    EXPECT_EQ(popup.FullName, QStringLiteral("Дом детского творчества Центрального района"));
    EXPECT_EQ(popup.OwnershipID.toInt(), 12);
    EXPECT_EQ(popup.OwnershipText, kRegional);
    EXPECT_EQ(popup.DistrictID.toInt(), -1);
    // Rows count from 0: after 101 and 102, institution 103 is row 2.
    EXPECT_EQ(popup.trListVal->currentIndex().row(), 2);

    // Enter picks the focused row: the same institution, so no choice.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    popup.trListValKeyDown(&enter);
    EXPECT_FALSE(popup.IsValueChosen());
    // Picking goes through the wording without the found flag, so the same form 12 that read
    // regional after loading now reads "not given", even though the institution has not changed.
    EXPECT_EQ(popup.OwnershipText, kNotGiven);

    popup.ChooseNode(popup.NodeOfShortName(QStringLiteral("МОУ СШ № 202")));
    EXPECT_TRUE(popup.IsValueChosen());
    EXPECT_EQ(popup.ShortName, QStringLiteral("МОУ СШ № 202"));
    EXPECT_EQ(popup.KindID.toLongLong(), 3145);
    // A region institution has a positive district, while the city one above has -1, which fits
    // the city statement's DISTRICTID < 0.
    EXPECT_EQ(popup.DistrictID.toInt(), 6);
    EXPECT_EQ(popup.OwnershipText, kNotGiven);

    // A name not in the list: the first institution, as a change.
    TOUListPopupForm other;
    auto region = record(3144);
    other.InitPopup(QStringLiteral("Школа, которой нет"), region.get(), nullptr, VarNull());
    EXPECT_TRUE(other.IsChanged());
    EXPECT_EQ(other.ShortName, QStringLiteral("ЧОУ «Развитие»"));
    EXPECT_EQ(other.OwnershipText, kPrivate);
    // An empty text reads as Null.
    TOUListPopupForm empty;
    empty.InitPopup(QStringLiteral("Учреждение без вида"), all.get(), nullptr, VarNull());
    EXPECT_TRUE(empty.FullName.isEmpty());
    EXPECT_TRUE(VarIsNull(empty.KindID));
}

TEST_F(OUListPopupOnFixture, TheKindIsNamedFromItsListValue)
{
    auto all = record(VarNull());
    fb::Transaction& trBase = f.host->Connector().trBase;
    struct Case
    {
        QString shortName;
        QString kind;
    };
    const Case cases[] = {
        {QStringLiteral("ГБОУ СОШ № 101"), QStringLiteral("Средняя общеобразовательная школа")},
        {QStringLiteral("ФГБОУ гимназия № 102"), QStringLiteral("Гимназия")},
        {QStringLiteral("Учреждение без вида"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shortName.toStdString());
        popup.InitPopup(c.shortName, all.get(), nullptr, VarNull());
        // A transaction left on the shared query is ended first; without a
        // kind nothing runs.
        trBase.start();
        EXPECT_EQ(popup.GetListValText(), c.kind);
        // With a kind, both the leftover transaction and the one used for the lookup are over by
        // now. Without a kind the leftover one is untouched and still active, so it is rolled back
        // here before the next turn starts its own.
        EXPECT_EQ(trBase.isActive(), c.kind.isEmpty());
        if (trBase.isActive())
            trBase.rollback();
    }
}

TEST_F(OUListPopupOnFixture, TheDropDownIsSizedByTheNamesAndTheScreen)
{
    PopupEdit edit;
    edit.resize(200, 24);
    auto all = record(VarNull());
    // Must be set before InitPopup, which computes the size. A fixed 500 makes the result
    // independent of the real screen: 500 - 60 = 440.
    popup.SetScreenWidthSource([] { return 500; });
    popup.InitPopup(QString(), all.get(), &edit, VarNull());
    EXPECT_EQ(edit.Popup(), &popup);
    EXPECT_EQ(edit.PopupSize().width(), 440);
    EXPECT_LE(edit.PopupSize().height(), 230);
    EXPECT_EQ(edit.PopupSize().height(), popup.LastPopupHeight());

    // Never narrower than the edit.
    edit.resize(700, 24);
    popup.InitPopup(QString(), all.get(), &edit, VarNull());
    // The edit's width wins over the screen limit: the source still says 500, yet 700 is kept
    // instead of 440.
    EXPECT_EQ(edit.PopupSize().width(), 700);
}

TEST_F(OUListPopupOnFixture, TypingSearchesTheNumbers)
{
    auto all = record(VarNull());
    popup.InitPopup(QStringLiteral("ГБОУ СОШ № 101"), all.get(), nullptr, VarNull());
    // Focus on another column moves back to the number.
    popup.trListVal->setCurrentIndex(
        popup.trListVal->model()->index(1, TOUListPopupForm::colShortName));
    EXPECT_EQ(popup.trListVal->currentIndex().column(), TOUListPopupForm::colSchoolNo);
    QTest::keyClicks(popup.trListVal, QStringLiteral("20"));
    // The two keys build up one search text, "20". Rows 0 to 2 are 101 to 103, so the first number
    // starting with it is 201 in row 3.
    EXPECT_EQ(popup.trListVal->currentIndex().row(), 3);
    EXPECT_EQ(popup.trListVal->currentIndex().data().toString(), QStringLiteral("201"));
}

// Numbers are ordered by their value; a letter after the number, a text
// without one and no number at all come after.
TEST(OUListOrder, NumbersGoByTheirValue)
{
    QStringList numbers{QStringLiteral("б/н"), QStringLiteral("12а"), QString(), QStringLiteral("15"),
                        QStringLiteral("3"), QStringLiteral("012б"), QStringLiteral("12"), QStringLiteral("101"),
                        QStringLiteral("40")};
    std::stable_sort(numbers.begin(), numbers.end(), OUNumberLess);
    // Comparing as text would put 101 before 12. The leading zero of "012б" does not count: it is
    // 12 with a letter, so it stands after "12а" and before 15. The empty text comes last, even
    // after "б/н".
    EXPECT_EQ(numbers, (QStringList{QStringLiteral("3"), QStringLiteral("12"), QStringLiteral("12а"),
                                    QStringLiteral("012б"), QStringLiteral("15"), QStringLiteral("40"),
                                    QStringLiteral("101"), QStringLiteral("б/н"), QString()}));
}

} // namespace
