// Steps 11 to 20: glossary terms, theory fragments, forked questions, rights
// resources of the test-building program, test sets, mark scales and pages.

#include "UpdateSteps.h"

#include "UpdateStepDdl.h"

#include "platform/fb/Transaction.h"

#include <QtEndian>

using namespace jxddl;

namespace {

// The theory fragment table as step 11 made it (content required) and as
// step 14 makes it again (content optional, with a thumbnail).
QString theoryFragmentTable(bool secondForm)
{
    // Both forms share all columns but the content, which is put in at %1. Each replacement has to
    // end with a comma, because the constraints follow it directly. Table and constraint names are
    // the same in both forms, so the two cannot exist side by side and step 14 has to drop the
    // first.
    return QStringLiteral("CREATE TABLE JX_THEORYFRAGMENT (\n"
                          "  TFID        DINT NOT NULL,\n"
                          "  TFZUNID     DINT NOT NULL,\n"
                          "  TFNAME      VARCHAR(250) NOT NULL,\n"
                          "  TFORDER     DINT NOT NULL,\n"
                          "  TFTYPE      DSMALLINT DEFAULT 0 NOT NULL,\n"
                          "  TFLEVELBASE DSMALLINT DEFAULT 1 NOT NULL,\n"
                          "  TFLEVELHIGH DSMALLINT DEFAULT 1 NOT NULL,\n"
                          "  TFLEVELDEEP DSMALLINT DEFAULT 1 NOT NULL,\n"
                          "  %1\n"
                          "  CONSTRAINT PK_JX_THEORYFRAGMENT PRIMARY KEY (TFID),\n"
                          "  CONSTRAINT FK_JX_THEORYFRAGMENT_ZUNID FOREIGN KEY (TFZUNID) REFERENCES ZUNDICT (ZID) "
                          "ON DELETE CASCADE\n"
                          ")")
        .arg(secondForm ? QStringLiteral("CONTENT       BLOB SUB_TYPE -5 SEGMENT SIZE 4096,\n"
                                         "  CONTENT_THUMB BLOB SUB_TYPE -5 SEGMENT SIZE 4096,")
                        : QStringLiteral("CONTENT     BLOB SUB_TYPE -5 SEGMENT SIZE 4096 NOT NULL,"));
}

// The rights resource of the test-building program and its four parts.
constexpr int QuillonResID = 11000;

// The program's picture resource "JX" (type "PICT"): a 16 × 16 icon as a
// 32-bit Windows bitmap file, stored as the resource's icon.
QByteArray jxPictResource()
{
    // One character is one pixel, and row 0 is the top of the picture. The loop below reads
    // exactly 16 characters from each of the 16 rows, so an edited row must keep its length. A dot
    // falls to the default case and stays transparent, while a space is opaque white.
    static const char* const rows[16] = {
        "................",
        "...##########...",
        "...#        ##..",
        "...# bbbbb  # #.",
        "...#        ####",
        "...# bbbbbbb   #",
        "...#           #",
        "...# bbbbbb  g #",
        "...#        gg #",
        "...# g     gg  #",
        "...# gg   gg   #",
        "...#  gg gg    #",
        "...#   ggg     #",
        "...#    g      #",
        "...#############",
        "................",
    };
    constexpr int side = 16;
    // A BMP file starts with a 14 byte file header and a 40 byte info header, so the pixels begin
    // at byte 54.
    constexpr int headerSize = 14 + 40;
    // The size is 54 + 16 * 16 * 4 = 1078 bytes. Filling with zeros matters: the header fields not
    // set below, such as the reserved words, the compression (0 is uncompressed) and the palette
    // counts, are right as zero.
    QByteArray bmp(headerSize + side * side * 4, '\0');
    // BMP numbers are little-endian, and these helpers write them so whatever the byte order of
    // the machine. The offset is counted from the start of the file and is not checked against the
    // buffer size.
    auto put16 = [&](int at, quint16 v) { qToLittleEndian<quint16>(v, bmp.data() + at); };
    auto put32 = [&](int at, quint32 v) { qToLittleEndian<quint32>(v, bmp.data() + at); };
    bmp[0] = 'B';
    bmp[1] = 'M';
    // Total file size, 1078, followed at byte 10 by the offset at which the pixels start, 54.
    put32(2, quint32(bmp.size()));
    put32(10, headerSize);
    put32(14, 40);   // BITMAPINFOHEADER
    put32(18, side); // width
    put32(22, side); // height, rows bottom-up
    put16(26, 1);    // planes
    put16(28, 32);   // bits per pixel
    // Size of the pixel data alone, 16 * 16 * 4 = 1024 bytes, without the headers.
    put32(34, side * side * 4);
    // The unit is pixels per metre: 72 / 0.0254 is about 2835. The second value is for the
    // vertical direction.
    put32(38, 2835); // 72 dpi
    put32(42, 2835);
    char* pixel = bmp.data() + headerSize;
    // A positive height in the header means that the bottom row is stored first, so y runs from 15
    // down to 0; counting upwards would turn the picture upside down. BMP rows are padded to a
    // multiple of 4 bytes, and 16 pixels of 4 bytes make 64, so no padding is needed.
    for (int y = side - 1; y >= 0; --y) {
        for (int x = 0; x < side; ++x) {
            // The values are 0xAARRGGBB. The colours used have 0xFF as alpha and are opaque, while
            // 0 is fully transparent.
            quint32 argb = 0; // transparent
            switch (rows[y][x]) {
            case '#': argb = 0xFF404040; break;
            case ' ': argb = 0xFFFFFFFF; break;
            case 'b': argb = 0xFF3060C0; break;
            case 'g': argb = 0xFF20A020; break;
            default: break;
            }
            // Writing little-endian turns 0xAARRGGBB into the byte order the format wants: for
            // 'b', 0xFF3060C0 becomes C0 60 30 FF.
            qToLittleEndian<quint32>(argb, pixel); // B, G, R, A
            pixel += 4;
        }
    }
    return bmp;
}

} // namespace

// Builds the glossary and the first form of the theory fragments. A term belongs to a course and
// its synonyms to the term, so deleting a course clears both through the cascades. JX_TERM has to
// come before JX_TERMSYNONYM, whose foreign key refers to it.
void TBaseUpdate_11::DoUpdate()
{
    ExecSQL(QStringLiteral("CREATE TABLE JX_TERM (\n"
                           "  TERMID         DINT NOT NULL,\n"
                           "  TERMNAME       VARCHAR(50) NOT NULL,\n"
                           "  TERMDEFINITION BLOB SUB_TYPE -5 SEGMENT SIZE 4096 NOT NULL,\n"
                           "  TERMBID        DINT NOT NULL,\n"
                           "  CONSTRAINT PK_JX_TERM PRIMARY KEY (TERMID),\n"
                           "  CONSTRAINT FK_JX_TERM_BASEID FOREIGN KEY (TERMBID) REFERENCES BASEDICT (BID) "
                           "ON DELETE CASCADE\n"
                           ")"));
    CreateKeyTrigger(*this, QStringLiteral("JX_TERM"), QStringLiteral("TERMID"));
    ExecSQL(QStringLiteral("CREATE TABLE JX_TERMSYNONYM (\n"
                           "  TSID        DINT NOT NULL,\n"
                           "  TERMID      DINT NOT NULL,\n"
                           "  TERMSYNONYM VARCHAR(50) NOT NULL,\n"
                           "  CONSTRAINT PK_JX_TERMSYNONYM PRIMARY KEY (TSID),\n"
                           "  CONSTRAINT FK_JX_TERMSYNONYM_TERMID FOREIGN KEY (TERMID) REFERENCES JX_TERM (TERMID) "
                           "ON DELETE CASCADE\n"
                           ")"));
    CreateKeyTrigger(*this, QStringLiteral("JX_TERMSYNONYM"), QStringLiteral("TSID"));
    ExecSQL(theoryFragmentTable(false));
    CreateKeyTrigger(*this, QStringLiteral("JX_THEORYFRAGMENT"), QStringLiteral("TFID"));
}

void TBaseUpdate_12::DoUpdate()
{
    // As with PARENTID in step 5, the check covers the column together with its key. The two
    // references are independent: a question may have a parent, a fork parent, both or neither,
    // and deleting either one deletes the question.
    if (!FieldExists(QStringLiteral("JX_QUESTION"), QStringLiteral("FORKPARENTID"))) {
        ExecSQL(QStringLiteral("ALTER TABLE JX_QUESTION ADD FORKPARENTID DINT"));
        ExecSQL(QStringLiteral("ALTER TABLE JX_QUESTION ADD CONSTRAINT jx_Question_ForkParent FOREIGN KEY (FORKPARENTID) "
                               "REFERENCES JX_QUESTION (QID) ON DELETE CASCADE"));
    }
    // Left nullable and without a default, unlike the flags of other steps, so questions that are
    // not forks need no number.
    AddField(QStringLiteral("JX_QUESTION"), QStringLiteral("FORKANSWERNO"), QStringLiteral("DSMALLINT"));
}

// With 0 as the default, existing questions start with both settings at zero.
void TBaseUpdate_13::DoUpdate()
{
    AddField(QStringLiteral("JX_QUESTION"), QStringLiteral("ENOUGHVARCOUNT"), QStringLiteral("DSMALLINT DEFAULT 0 NOT NULL"));
    AddField(QStringLiteral("JX_QUESTION"), QStringLiteral("LOYALMARK"), QStringLiteral("DSMALLINT DEFAULT 0 NOT NULL"));
}

void TBaseUpdate_14::DoUpdate()
{
    // The first form's fragments cannot be carried over; they are given up.
    if (FieldExists(QStringLiteral("JX_THEORYFRAGMENT"), QStringLiteral("TFID"))) {
        // Dropping the table also removes its key trigger, which is why the trigger is made again
        // below.
        ExecSQL(QStringLiteral("DROP TABLE JX_THEORYFRAGMENT"));
        // The drop takes effect at commit. Without it, the CREATE below would meet a table and
        // constraints of the same names that are still there.
        Transaction()->commitRetaining();
    }
    ExecSQL(theoryFragmentTable(true));
    CreateKeyTrigger(*this, QStringLiteral("JX_THEORYFRAGMENT"), QStringLiteral("TFID"));
}

// Registers the rights resource in two places, each checked by itself: the link to the program in
// ProgResID and the resource tree in ResDict. A database that has just one of them gets the other.
void TBaseUpdate_15::DoUpdate()
{
    const fb::Params resID{{QStringLiteral("RESID"), QuillonResID}};
    if (QueryInt(QStringLiteral("select ResID from ProgResID where ResID = :RESID"), resID) != QuillonResID)
        ExecSQL(QStringLiteral("insert into ProgResID (ProgID, ResID) values ('JX_BUILD', :RESID)"), resID);
    // The parent row stands for the whole tree. If it is there, the icon and the four parts are
    // taken to be there too, and rows that somebody has changed since are left alone.
    if (QueryInt(QStringLiteral("select ResID from ResDict where ResID = :RESID"), resID) == QuillonResID)
        return;

    // One statement serves five rows, the parent and its four parts; only the parameters differ.
    const QString insert = QStringLiteral("insert into ResDict (ResID, ResUpID, ResName, AAction, DefAction, Exist) "
                                          "values (:RESID, :RESUPID, :RESNAME, :AACTION, :DEFACTION, 'Y')");
    // The parent goes in first because the parts name it as their RESUPID.
    ExecSQL(insert, {{QStringLiteral("RESID"), QuillonResID},
                     {QStringLiteral("RESUPID"), 10236},
                     {QStringLiteral("RESNAME"), QStringLiteral("Quillon")},
                     {QStringLiteral("AACTION"), QStringLiteral("VU")},
                     {QStringLiteral("DEFACTION"), QStringLiteral("V")}});
    // The insert has no icon column, so the bitmap is stored by a separate update once the row
    // exists.
    const QByteArray icon = jxPictResource();
    if (!icon.isEmpty())
        ExecSQL(QStringLiteral("update ResDict set ResIcon = :BlobValue where ResID = :RESID"),
                {{QStringLiteral("BlobValue"), icon}, {QStringLiteral("RESID"), QuillonResID}});
    const std::pair<int, const char*> parts[] = {
        {11008, "Регистрационный журнал"}, {11001, "Учебные курсы"}, {11002, "Тестовые задания"}, {11003, "Тесты"}};
    // The names hold Cyrillic text in plain char literals, so they have to be read as UTF-8;
    // fromLatin1 would garble them. Unlike the parent, the parts pass nullptr as their DEFACTION.
    for (const auto& [id, name] : parts) {
        ExecSQL(insert, {{QStringLiteral("RESID"), id},
                         {QStringLiteral("RESUPID"), QuillonResID},
                         {QStringLiteral("RESNAME"), QString::fromUtf8(name)},
                         {QStringLiteral("AACTION"), QStringLiteral("U")},
                         {QStringLiteral("DEFACTION"), nullptr}});
    }
}

void TBaseUpdate_16::DoUpdate()
{
    // Existing tests take the default 0 and so do not become training tests.
    AddField(QStringLiteral("TARNEL"), QStringLiteral("TRAINING"), QStringLiteral("DSMALLINT DEFAULT 0 NOT NULL"));
}

// Changes no table or column, only the state of indices on two tables. The first of them was made
// anew by step 14.
void TBaseUpdate_17::DoUpdate()
{
    MakeIndicesActive(*this, QStringLiteral("JX_THEORYFRAGMENT"));
    MakeIndicesActive(*this, QStringLiteral("JX_USERCONFIG"));
}

// Puts each test into a test set. The schema is made and committed first, then the existing rows
// are filled, and only then is TESTSETID tightened. A default set has the key of its course:
// course 7 owns set 7, and this equality is what the triggers and both fill statements rely on.
void TBaseUpdate_18::DoUpdate()
{
    // Used for new courses by the trigger and for existing ones by the fill below, so both get the
    // same set name. It is pasted into quoted SQL text in the trigger, so it must not contain an
    // apostrophe.
    const QString name = QStringLiteral("Тесты по курсу");
    // Stays empty if the tables were there before this run, so that objects this run did not make
    // are not listed for removal.
    QStringList undo;
    if (!FieldExists(QStringLiteral("JX_TESTSET"), QStringLiteral("TESTSETID"))) {
        ExecSQL(QStringLiteral("CREATE TABLE JX_TESTSET (\n"
                               "  TESTSETID   DINT NOT NULL,\n"
                               "  BASEID      DINT NOT NULL,\n"
                               "  TESTSETNAME VARCHAR(100) NOT NULL,\n"
                               "  CONSTRAINT UNQ1_JX_TESTSET UNIQUE (BASEID, TESTSETNAME),\n"
                               "  CONSTRAINT PK_JX_TESTSET PRIMARY KEY (TESTSETID),\n"
                               "  CONSTRAINT JX_TESTSET_BASE FOREIGN KEY (BASEID) REFERENCES BASEDICT (BID) "
                               "ON DELETE CASCADE\n"
                               ")"));
        // Has to exist before the trigger that raises it. When a course is deleted, the cascade
        // reaches its sets after the course row has gone, so the EXISTS test in the trigger fails
        // and the delete goes through.
        ExecSQL(QStringLiteral("CREATE EXCEPTION CANTDELETETESTSET 'Этот комплект не может быть удален.'"));
        // The default set (key = course) goes only with its course.
        ExecSQL(QStringLiteral("CREATE TRIGGER JX_TESTSET_BD5 FOR JX_TESTSET\n"
                               "ACTIVE BEFORE DELETE POSITION 5\n"
                               "AS\n"
                               "BEGIN\n"
                               "  IF ((OLD.TestSetID = OLD.BaseID) AND\n"
                               "      EXISTS(SELECT 1 FROM BaseDict WHERE BID = OLD.BaseID)) THEN\n"
                               "    EXCEPTION CANTDELETETESTSET;\n"
                               "END"));
        CreateKeyTrigger(*this, QStringLiteral("JX_TESTSET"), QStringLiteral("TESTSETID"));
        // Added nullable: the rows get their sets below, then it becomes NOT NULL.
        ExecSQL(QStringLiteral("ALTER TABLE TARNEL ADD TESTSETID DINT"));
        ExecSQL(QStringLiteral("ALTER TABLE TARNEL ADD CONSTRAINT TARNEL_TESTSET FOREIGN KEY (TESTSETID) "
                               "REFERENCES JX_TESTSET (TESTSETID) ON DELETE CASCADE"));
        // Lets an insert that does not name a set still work: a test of course 7 without TestSetID
        // goes into set 7. That set must exist, or the foreign key refuses the row.
        ExecSQL(QStringLiteral("CREATE TRIGGER TARNEL_BI5 FOR TARNEL\n"
                               "ACTIVE BEFORE INSERT POSITION 5\n"
                               "AS\n"
                               "BEGIN\n"
                               "  IF (NEW.TestSetID IS NULL) THEN\n"
                               "    NEW.TestSetID = NEW.BaseID;\n"
                               "END"));
        // Gives a new course its default set at once, with the course key as the set key, so that
        // TARNEL_BI5 can point to it.
        ExecSQL(QStringLiteral("CREATE TRIGGER BASEDICT_AI5 FOR BASEDICT\n"
                               "ACTIVE AFTER INSERT POSITION 5\n"
                               "AS\n"
                               "BEGIN\n"
                               "  INSERT INTO JX_TESTSET (BaseID, TestSetID, TestSetName)\n"
                               "  VALUES (NEW.BID, NEW.BID, '%1');\n"
                               "END")
                    .arg(name));
        // The data statements below need the new table and column, which exist only after a
        // commit. From here on a rollback can no longer take the schema away, hence the list of
        // undo statements.
        CommitAndReconnect();
        // The order is the reverse of creation, because Firebird refuses to drop what is still in
        // use: the triggers and the foreign key go before the column and the table, and the
        // exception goes last, after the table and its delete trigger that raises it.
        undo = {QStringLiteral("DROP TRIGGER BASEDICT_AI5"), QStringLiteral("DROP TRIGGER TARNEL_BI5"),
                QStringLiteral("ALTER TABLE TARNEL DROP CONSTRAINT TARNEL_TESTSET"),
                QStringLiteral("ALTER TABLE TARNEL DROP TESTSETID"), QStringLiteral("DROP TABLE JX_TESTSET"),
                QStringLiteral("DROP EXCEPTION CANTDELETETESTSET")};
    }

    WithUndo(*this, undo, [&] {
        // The left join picks only courses without a set under their own key, so running it again
        // adds nothing. The CAST is there because Firebird cannot tell the type of a bare
        // parameter in a select list.
        ExecSQLRows(QStringLiteral("insert into jx_TestSet (TestSetID, BaseID, TestSetName) "
                                   "select B.BID, B.BID, CAST(:NAME AS VARCHAR(100)) from BaseDict B "
                                   "left join jx_TestSet TS on B.BID = TS.TestSetID where TS.TestSetID is null"),
                    {{QStringLiteral("NAME"), name}});
        // Runs after the insert, since the foreign key needs the sets to exist. The condition
        // leaves out tests whose course is missing: there is no set with that key, and one such
        // row would make the whole update fail.
        ExecSQLRows(QStringLiteral("update Tarnel set TestSetID = BaseID WHERE BaseID in (SELECT DISTINCT BID FROM BASEDICT)"));
        // Tests of a course that no longer exists keep no set; step 36 removes
        // them and then completes the NOT NULL.
        SetNotNullWhenFilled(*this, QStringLiteral("TARNEL"), QStringLiteral("TESTSETID"));
        // Raised after the rows have been filled and ahead of the commit that closes the step.
        RaiseMinBuild(QStringLiteral("JX_LEARN.MINBUILD"), 210);
        CommitAndContinue(*this);
    });
}

// Makes mark scales and lets both tests and mark limits refer to one. The two keys differ on
// purpose: deleting a scale deletes its MARKPERCENTS rows, which mean nothing without it, but a
// test only loses the reference.
void TBaseUpdate_19::DoUpdate()
{
    ExecSQL(QStringLiteral("CREATE TABLE JX_SCALE (\n"
                           "  SCALEID   DINT NOT NULL PRIMARY KEY,\n"
                           "  SCALENAME VARCHAR(100) NOT NULL,\n"
                           "  CONSTRAINT UNQ1_JX_SCALE UNIQUE (SCALENAME)\n"
                           ")"));
    CreateKeyTrigger(*this, QStringLiteral("JX_SCALE"), QStringLiteral("SCALEID"));
    ExecSQL(QStringLiteral("ALTER TABLE TARNEL ADD SCALEID DINT"));
    ExecSQL(QStringLiteral("ALTER TABLE TARNEL ADD CONSTRAINT TARNEL_SCALEID FOREIGN KEY (SCALEID) "
                           "REFERENCES JX_SCALE (SCALEID) ON DELETE SET NULL"));
    ExecSQL(QStringLiteral("ALTER TABLE MARKPERCENTS ADD SCALEID DINT"));
    ExecSQL(QStringLiteral("ALTER TABLE MARKPERCENTS ADD CONSTRAINT MarkPercents_SCALEID FOREIGN KEY (SCALEID) "
                           "REFERENCES JX_SCALE (SCALEID) ON DELETE CASCADE"));
    // A mark may occur once in a scale, while two scales can both define it.
    ExecSQL(QStringLiteral("ALTER TABLE MARKPERCENTS ADD CONSTRAINT UNQ_MARKPERCENTS_SCALE_MARK UNIQUE (SCALEID, MARK)"));
    // There is no check before this statement, so the index has to exist; dropping a missing one
    // raises an error.
    ExecSQL(QStringLiteral("DROP INDEX MARKPERCENTS_IDX1"));
    RaiseMinBuild(QStringLiteral("JX_LEARN.MINBUILD"), 216);
    RaiseMinBuild(QStringLiteral("JX.JX_BUILD.MINBUILD"), 153);
}

// Pages hang below page types, and page types below a course, so deleting a course removes its
// types and, through them, the pages. The types must be created first because JX_PAGE refers to
// them.
void TBaseUpdate_20::DoUpdate()
{
    ExecSQL(QStringLiteral("CREATE TABLE JX_PAGETYPE (\n"
                           "  PAGETYPEID   DINT NOT NULL,\n"
                           "  TYPELISTNAME VARCHAR(100) NOT NULL,\n"
                           "  BASEID       DINT NOT NULL,\n"
                           "  CONSTRAINT PK_JX_PAGETYPE PRIMARY KEY (PAGETYPEID),\n"
                           "  CONSTRAINT FK_JX_PAGETYPE_BASEID FOREIGN KEY (BASEID) REFERENCES BASEDICT (BID) "
                           "ON DELETE CASCADE ON UPDATE CASCADE,\n"
                           "  CONSTRAINT UNQ_JX_PAGETYPE_TYPEBID UNIQUE (TYPELISTNAME, BASEID)\n"
                           ")"));
    CreateKeyTrigger(*this, QStringLiteral("JX_PAGETYPE"), QStringLiteral("PAGETYPEID"));
    // PAGETYPE holds a PAGETYPEID, not a name. CONTENT may be null, so a page can be saved before
    // it has text, but PAGEORDER has no default and must be given with each insert.
    ExecSQL(QStringLiteral("CREATE TABLE JX_PAGE (\n"
                           "  PID       DINT NOT NULL,\n"
                           "  NAME      VARCHAR(100) NOT NULL,\n"
                           "  PAGETYPE  DINT NOT NULL,\n"
                           "  CONTENT   BLOB SUB_TYPE -5 SEGMENT SIZE 4096,\n"
                           "  PAGEORDER DINT NOT NULL,\n"
                           "  CONSTRAINT PK_JX_PAGE PRIMARY KEY (PID),\n"
                           "  CONSTRAINT FK_JX_PAGE_PAGETYPE FOREIGN KEY (PAGETYPE) REFERENCES JX_PAGETYPE (PAGETYPEID) "
                           "ON DELETE CASCADE ON UPDATE CASCADE\n"
                           ")"));
    CreateKeyTrigger(*this, QStringLiteral("JX_PAGE"), QStringLiteral("PID"));
    RaiseMinBuild(QStringLiteral("TARNEL.MINBUILD"), 47);
}
