// The address classifier popup on the school fixture's classifier (region
// 47 with its districts, towns, settlements and streets): each level's
// list and bounds, locating the current entry, keeping a list, the choice
// of each level and the typed search.

#include "EditorTestSupport.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/exchange/editors/AddressPopupFormUnit.h"
#include "halvex/exchange/editors/ListPopupFormUnit.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QKeyEvent>
#include <QTableView>

using namespace velmor;

namespace {

// The codes nest: the district is 1000000, its town adds 1000, and the settlement adds 1 to the
// town. The loaders' ranges in the tests below rest on this.
constexpr qint64 kRegion = 47;
constexpr qint64 kGatchinsky = 1000000;
constexpr qint64 kGatchina = 1001000;
constexpr qint64 kPudost = 1001001;

// Gives each test a fresh host and a popup on that host's dbBin connection. f is declared before
// popup because popup's initializer reads it, and so it also outlives popup. Beeps are counted
// instead of heard.
struct AddressPopupOnFixture : ::testing::Test
{
    browsertest::HostOnFixture f;
    TAddressPopupForm popup{nullptr, f.host->Connector().dbBin};
    int beeps = 0;

    AddressPopupOnFixture()
    {
        SetListPopupBeepHook([this] { ++beeps; });
    }
    // The hook is set through a free function and holds this, so it is emptied before the fixture
    // goes; otherwise a later beep would call into a destroyed object.
    ~AddressPopupOnFixture() override { SetListPopupBeepHook({}); }

    QStringList names() const
    {
        QStringList l;
        for (int r = 0; r < popup.RowCount(); ++r)
            l.append(popup.RowName(r));
        return l;
    }
    void type(const QString& text)
    {
        // The handler is called directly, so no window needs to be shown or focused. The key code
        // is 0, which leaves the event's text as the one thing that identifies the character.
        for (const QChar c : text) {
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            popup.grListDBTableView1KeyDown(&key);
        }
    }
};

// Walks from regions down to streets on one popup, so each load also has to replace the list left
// by the case before. The settlement cases show that a town code of 0 lists the district's own
// settlement, without those of the town.
TEST_F(AddressPopupOnFixture, EachLevelListsItsEntriesWithinTheirCodes)
{
    struct Case
    {
        const char* what;
        std::function<bool()> load;
        QStringList names;
    };
    const Case cases[] = {
        {"regions", [&] { return popup.LoadRegions(0, {}); }, {"Ленинградская", "Псковская"}},
        {"districts",
         [&] { return popup.LoadDistricts(kRegion, 0, {}); },
         {"Гатчинский", "Лужский"}},
        // Multiples of 1000 strictly inside the district's range.
        {"towns",
         [&] { return popup.LoadTowns(kRegion, kGatchinsky, {}, 0); },
         {"Гатчина", "Коммунар"}},
        // The town's code + 999 is outside.
        {"settlements of a town",
         [&] { return popup.LoadSettlements(kRegion, kGatchinsky, {}, 0, kGatchina); },
         {"Мыза", "Пудость"}},
        {"settlements of the district",
         [&] { return popup.LoadSettlements(kRegion, kGatchinsky, {}, 0, 0); },
         {"Лесная"}},
        {"streets of a town",
         [&] { return popup.LoadStreets(kRegion, kGatchina, {}, 0, 0); },
         {"25 Октября", "Ленина", "Садовая"}},
        {"streets of a settlement",
         [&] { return popup.LoadStreets(kRegion, kGatchina, {}, 0, kPudost); },
         {"Полевая"}},
        {"no streets", [&] { return popup.LoadStreets(kRegion, kPudost + 1, {}, 0, 0); }, {}},
    };
    // The loader's result must say whether the list has rows: the last case asks for streets under
    // 1001002, gets none and expects false.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The load has to run first, as names() reads the rows it leaves.
        EXPECT_EQ(c.load(), !c.names.isEmpty());
        EXPECT_EQ(names(), c.names);
    }
}

// Tells a fresh read from a kept list by the sequential reads counted for the popup's own database
// attachment, which the rows alone could not show.
TEST_F(AddressPopupOnFixture, TheSameListIsReadOnce)
{
    const qint64 bin = editortest::AttachmentOf(f.host->Connector().dbBin);
    struct Case
    {
        const char* what;
        std::function<bool()> load;
        bool readAgain;
    };
    // The order matters, since each case is judged against the list the one before left. The
    // second expects no read because the first has just loaded the same towns; the third reads
    // again because the current town's code changes from 0 to 1001000.
    const Case cases[] = {
        {"towns", [&] { return popup.LoadTowns(kRegion, kGatchinsky, {}, 0); }, true},
        {"same towns, another name",
         [&] { return popup.LoadTowns(kRegion, kGatchinsky, QStringLiteral("К"), 0); }, false},
        {"another town's code",
         [&] { return popup.LoadTowns(kRegion, kGatchinsky, {}, kGatchina); }, true},
        {"districts", [&] { return popup.LoadDistricts(kRegion, 0, {}); }, true},
        // The district loader compares the region and the district only.
        {"districts, another name",
         [&] { return popup.LoadDistricts(kRegion, 0, QStringLiteral("Л")); }, false},
        {"districts of another district",
         [&] { return popup.LoadDistricts(kRegion, kGatchinsky, {}); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew for each case, so that reads made by earlier cases do not count.
        const qint64 before = editortest::AttachmentSeqReads(f.school, bin);
        EXPECT_TRUE(c.load());
        EXPECT_EQ(editortest::AttachmentSeqReads(f.school, bin) > before, c.readAgain);
    }
}

// Follows one popup through three levels: a match by code, a match by name and no match, each
// followed by taking the choice.
TEST_F(AddressPopupOnFixture, TheCurrentEntryIsFoundByCodeElseByName)
{
    // By number, though the name differs.
    popup.LoadRegions(kRegion, QStringLiteral("Псковская"));
    // Code 47 wins over the name given with it, and the search text stays empty because the name
    // was not used.
    EXPECT_EQ(popup.RowName(popup.FocusedRow()), QStringLiteral("Ленинградская"));
    EXPECT_TRUE(popup.CurrentSearchText().isEmpty());
    popup.TakeChoice();
    EXPECT_TRUE(popup.Chosen);
    EXPECT_EQ(popup.Region.Name, QStringLiteral("Ленинградская"));
    EXPECT_EQ(popup.Region.KindName, QStringLiteral("Область"));
    EXPECT_EQ(popup.Region.Abbreviation, QStringLiteral("обл"));
    EXPECT_EQ(popup.Region.Code, kRegion);

    // By the beginning of the name, which becomes the search text.
    popup.LoadStreets(kRegion, kGatchina, QStringLiteral("сад"), 0, 0);
    // Lower-case "сад" finds "Садовая", so letter case does not count, and the search text keeps
    // the letters as given.
    EXPECT_EQ(popup.RowName(popup.FocusedRow()), QStringLiteral("Садовая"));
    EXPECT_EQ(popup.CurrentSearchText(), QStringLiteral("сад"));
    // Return takes the focused row, as the direct call of TakeChoice did for the region.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    popup.grListDBTableView1KeyDown(&enter);
    EXPECT_EQ(popup.Street.Name, QStringLiteral("Садовая"));
    EXPECT_EQ(popup.Street.KindName, QStringLiteral("Улица"));
    EXPECT_EQ(popup.Street.Abbreviation, QStringLiteral("ул"));
    EXPECT_EQ(popup.Street.PostIndex, QStringLiteral("188301"));
    EXPECT_EQ(popup.Street.Code, 2);
    // The other levels keep their choice.
    EXPECT_EQ(popup.Region.Code, kRegion);

    // Nothing focused: the level's entry is emptied.
    popup.LoadTowns(kRegion, kGatchinsky, QStringLiteral("Я"), 0);
    // Neither "Гатчина" nor "Коммунар" begins with "Я", so no row is focused and TakeChoice has to
    // clear the town rather than keep an older one.
    EXPECT_EQ(popup.FocusedRow(), -1);
    popup.TakeChoice();
    EXPECT_TRUE(popup.Town.Name.isEmpty());
    EXPECT_EQ(popup.Town.Code, 0);
}

// The steps build on each other: the search text left by one is the start of the next.
TEST_F(AddressPopupOnFixture, TypingFindsABeginningOrBeeps)
{
    popup.LoadStreets(kRegion, kGatchina, {}, 0, 0);
    type(QStringLiteral("Са"));
    EXPECT_EQ(popup.CurrentSearchText(), QStringLiteral("Са"));
    EXPECT_EQ(popup.RowName(popup.FocusedRow()), QStringLiteral("Садовая"));
    // "Сах" begins no street, so the letter is refused with one beep and the text stays "Са".
    type(QStringLiteral("х"));
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(popup.CurrentSearchText(), QStringLiteral("Са"));
    // "*" goes to the list, the back key shortens the text.
    type(QStringLiteral("*"));
    EXPECT_EQ(popup.CurrentSearchText(), QStringLiteral("Са"));
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    popup.grListDBTableView1KeyDown(&back);
    EXPECT_EQ(popup.CurrentSearchText(), QStringLiteral("С"));
    // Still the one beep from "х": neither "*" nor the back key may add another.
    EXPECT_EQ(beeps, 1);
}

// Yellow pixels (the marked beginning's background) inside a cell.
int yellowPixels(const QImage& image, const QRect& cell)
{
    // QRect's right() and bottom() are the last pixels inside the rectangle, hence <=. The colour
    // must match exactly, so pixels blended at the edges of letters are not counted.
    int n = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            if (image.pixelColor(x, y) == QColor(Qt::yellow))
                ++n;
    return n;
}

TEST_F(AddressPopupOnFixture, TheTypedBeginningIsMarkedInTheFirstColumn)
{
    // Sized before the picture is taken, so that the rows looked at lie within it; grab() paints
    // the list without a window on screen.
    popup.resize(400, 200);
    popup.LoadStreets(kRegion, kGatchina, {}, 0, 0);
    type(QStringLiteral("Са"));
    const QImage image = popup.grList->viewport()->grab().toImage();
    const auto cell = [&](int row, int column) {
        return popup.grList->visualRect(popup.grList->model()->index(row, column));
    };
    // "25 Октября", "Ленина", "Садовая": only Садовая's name begins so.
    EXPECT_GT(yellowPixels(image, cell(2, 0)), 0);
    // Row 1, "Ленина", shows that the mark follows the match and is not painted over the whole
    // column.
    EXPECT_EQ(yellowPixels(image, cell(1, 0)), 0);
}

} // namespace
