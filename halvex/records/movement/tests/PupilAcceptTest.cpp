// Pupil admission on the school fixture: the presets, what "Принять"
// creates and stores (with the call log), a failure that takes the whole
// admission back and the retry that admits the pupil once, the group of a
// class under a stage, the address boxes and an imported card.

#include "halvex/exchange/editors/NullableDateEdit.h"
#include "halvex/exchange/editors/OUListPopupFormUnit.h"
#include "halvex/records/RecordListField.h"
#include "halvex/records/movement/CardImport.h"
#include "halvex/records/movement/PupilAcceptFormUnit.h"
#include "halvex/records/tests/RecordsTestSupport.h"
#include "platform/fb/Transaction.h"
#include "testsupport/CraftedFiles.h"
#include "testsupport/TestFiles.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTest>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QToolTip>

using namespace velmor;
using namespace testsupport::school;
using recordstest::RecordsOnFixture;

namespace {

using Form = TPupilAcceptForm;

QString val(const TAssociativeArrayList& rows, int i)
{
    const QVariant v = rows.GetItem(i)->GetValue(QStringLiteral("VAL"));
    return VarIsNull(v) ? QStringLiteral("<null>") : v.toString();
}

QVariant listval(const TAssociativeArrayList& rows, int i)
{
    return rows.GetItem(i)->GetValue(QStringLiteral("LISTVAL_ID"));
}

QString argText(const testsupport::FixtureCall& call, const char* name)
{
    const fb::Value v = call.arg(QString::fromLatin1(name));
    return v.isNull() ? QStringLiteral("<null>") : v.toString();
}

void press(QWidget* widget, Qt::Key key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// A photo as the picture editor stores it (a PNG written by Qt).
QByteArray photo()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}
const QByteArray kPicture = photo();

// A pupil card: an insurance number, an address with its parts, a picture,
// an identity document of its own, a movement record and an object the
// pupil may not hold.
QByteArray pupilCard(const QString& cardDocumentIssued)
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
               "<datapacket><object type_id=\"10\" name=\"Орлов Никита\">"
               "<param param_id=\"55\" val=\"Орлов\"/><param param_id=\"56\" val=\"Никита\"/>"
               "<param param_id=\"89\" val=\"03.04.2016\"/>"
               "<param param_id=\"1409\" val=\"112-233-445 95\"/>"
               "<param param_id=\"103\" val=\"г Гатчина, ул Ленина, д 5, лит. Б\" reg=\"Ленинградская обл\" "
               "town=\"Гатчина г\" street=\"Ленина ул\" house=\"5\" liter=\"Б\" idx=\"188300\"/>"
               "<param param_id=\"3107\" val=\"фото.png\">%1</param>"
               "<object type_id=\"76\"><param param_id=\"432\" listval_id=\"806\" val=\"Прибыл(а)\"/></object>"
               "<object type_id=\"79\"><param param_id=\"442\" val=\"I-ВО\"/>"
               "<param param_id=\"560\" val=\"%2\"/></object>"
               "<object type_id=\"14\"><param param_id=\"59\" val=\"Сотрудник\"/></object>"
               "</object></datapacket>")
        .arg(QString::fromLatin1(kPicture.toBase64()), cardDocumentIssued)
        .toUtf8();
}

} // namespace

class PupilAccept : public RecordsOnFixture
{
protected:
    void SetUp() override
    {
        RecordsOnFixture::SetUp();
        SetTodayProvider([] { return QDate(2026, 12, 15); });
        Focus(kStage, kClass5A, QStringLiteral("5А"));
        // 5А stands under a stage in the seed; a Null parent type shows the
        // admission's group too.
        dm->FocusedParentTypeID = VarNull();
        f.school.setValue(kClass5A, 592, QString::number(4294968411)); // "Класс" [32]
    }

    // Every box that must be filled, with the identity document's type.
    static void Fill(Form& form)
    {
        form.edLastName->setText(QStringLiteral("Петров"));
        form.edName->setText(QStringLiteral("Иван"));
        form.edDOB->setText(QStringLiteral("02.02.2016"));
        form.cbSex->Choose(kMale, QStringLiteral("Мужской"));
        form.cbComingFrom->Choose(qlonglong(4294968403), QStringLiteral("Не обучался(ась) ранее"));
        form.edAcceptData->setText(QStringLiteral("01.09.2026"));
        form.edOrderNumber->setText(QStringLiteral("15-у"));
        form.edOrderData->setText(QStringLiteral("30.08.2026"));
        form.cbPassType->Choose(kBirthCertificate, QStringLiteral("Свидетельство о рождении"));
        form.edPassSeria->setText(QStringLiteral("II-АК"));
        form.edPassNum->setText(QStringLiteral("123456"));
    }

    QList<testsupport::FixtureCall> Adds() const { return f.school.calls(QStringLiteral("OBJECT_ADD")); }
    qint64 Pupils() const
    {
        return f.school.value(QStringLiteral("SELECT COUNT(*) FROM OBJECTS WHERE TYPE_ID = 10")).toInt64();
    }

    // The PARAM_IDs stored on the object, by VAL_ADD and ADR_ADD.
    QList<qint64> Stored(qint64 objId) const
    {
        QList<qint64> ids;
        for (const auto& call : f.school.calls())
            if ((call.proc == QStringLiteral("VAL_ADD") || call.proc == QStringLiteral("ADR_ADD"))
                && call.arg(QStringLiteral("OBJ_ID")).toInt64() == objId)
                ids.append(call.arg(QStringLiteral("PARAM_ID")).toInt64());
        return ids;
    }

    QString StoredVal(qint64 objId, qint64 paramId) const
    {
        for (const auto& call : f.school.calls(QStringLiteral("VAL_ADD")))
            if (call.arg(QStringLiteral("OBJ_ID")).toInt64() == objId
                && call.arg(QStringLiteral("PARAM_ID")).toInt64() == paramId)
                return argText(call, "VAL");
        return QStringLiteral("<none>");
    }
};

TEST_F(PupilAccept, ThePresetsAndTheAdmissionGroup)
{
    auto form = Make<Form>();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Приём в 5А"));
    EXPECT_EQ(form->lblHeader->text(), QStringLiteral("Приём в 5А"));
    EXPECT_EQ(form->btnOK->text(), QStringLiteral("Принять"));
    EXPECT_FALSE(form->grAccept->isHidden());
    EXPECT_EQ(form->cbCitizenship->text(), QStringLiteral("Российская Федерация"));
    EXPECT_EQ(form->cbRegistration->text(), QStringLiteral("Постоянная"));
    EXPECT_EQ(form->cbLang->text(), QStringLiteral("Русский"));
    EXPECT_EQ(form->cbForma->text(), QStringLiteral("Очная"));
    EXPECT_EQ(form->cbAcceptedFor->text(), QStringLiteral("Прибыл(а)"));
    EXPECT_EQ(listval(form->Pupil(), Form::pCitizenship).toLongLong(), 1515);
    EXPECT_EQ(form->Pupil().GetItem(Form::pRegAddress)->GetValue(QStringLiteral("PARAM_CAPTION")).toString(),
              QStringLiteral("Адрес регистрации"));
    // The movement record names the class: its kind, caption, link and
    // kind of group.
    EXPECT_EQ(listval(form->Movement, Form::mClassKind).toLongLong(), kGeneralClass);
    EXPECT_EQ(val(form->Movement, Form::mClassCaption), QStringLiteral("5А"));
    EXPECT_EQ(listval(form->Movement, Form::mClassLink).toLongLong(), kClass5A);
    EXPECT_EQ(listval(form->Movement, Form::mClassProfile).toLongLong(), 4294968411);
    EXPECT_EQ(val(form->Movement, Form::mClassProfile), QStringLiteral("Класс"));
    // The previous institution's boxes wait for "Откуда прибыл(а):".
    EXPECT_TRUE(form->lciComingFromOUName->isHidden());
    EXPECT_TRUE(form->lciComingFromOU->isHidden());

    EXPECT_FALSE(form->Validate());
    EXPECT_TRUE(form->lciLastName->HasMandatoryLook());
    Fill(*form);
    EXPECT_TRUE(form->Validate());
    EXPECT_FALSE(form->lciLastName->HasMandatoryLook());

    // The group shows unless the class stands under a stage.
    for (const auto& [parentType, shown] : {std::pair{QVariant(qlonglong(77)), false}, {QVariant(qlonglong(8)), true}}) {
        dm->FocusedParentTypeID = parentType;
        auto other = Make<Form>();
        EXPECT_EQ(other->grAccept->isHidden(), !shown) << parentType.toLongLong();
    }
}

// "Гражданство" read "ийская Федерация": setting a list box's text left the
// cursor at its end, and a box narrower than its value showed the end.
// Down opens a list box on its value, so that Enter keeps it; a second Down
// goes on to the next value.
TEST_F(PupilAccept, AListBoxOpenedWithDownStartsOnItsValue)
{
    auto form = Make<Form>();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    ASSERT_EQ(form->cbCitizenship->text(), QStringLiteral("Российская Федерация"));
    // The keys go to the window that has the focus, as the window system
    // sends them, press and release.
    const auto openAndPress = [&](std::initializer_list<Qt::Key> keys) {
        form->cbCitizenship->setFocus(Qt::TabFocusReason);
        QTest::keyClick(form->windowHandle(), Qt::Key_Down);
        QApplication::processEvents();
        QWidget* list = QApplication::focusWidget();
        ASSERT_NE(list, nullptr);
        ASSERT_NE(list, form->cbCitizenship);
        for (const Qt::Key key : keys) {
            QTest::keyClick(QGuiApplication::focusWindow(), key);
            QApplication::processEvents();
        }
    };
    openAndPress({Qt::Key_Return});
    EXPECT_EQ(form->cbCitizenship->text(), QStringLiteral("Российская Федерация"));
    // A move in the list closed without a choice is forgotten.
    openAndPress({Qt::Key_Down, Qt::Key_Escape});
    EXPECT_EQ(form->cbCitizenship->text(), QStringLiteral("Российская Федерация"));
    openAndPress({Qt::Key_Return});
    EXPECT_EQ(form->cbCitizenship->text(), QStringLiteral("Российская Федерация"));
    openAndPress({Qt::Key_Down, Qt::Key_Return});
    EXPECT_EQ(form->cbCitizenship->text(), QStringLiteral("Иное гражданство"));
    openAndPress({Qt::Key_Return});
    EXPECT_EQ(form->cbCitizenship->text(), QStringLiteral("Иное гражданство"));
    openAndPress({Qt::Key_Up, Qt::Key_Return});
    EXPECT_EQ(form->cbCitizenship->text(), QStringLiteral("Российская Федерация"));
    // A value set without the list (a card read in) is where it opens.
    form->cbCitizenship->Choose(qlonglong(4294968407), QStringLiteral("Иное гражданство"));
    openAndPress({Qt::Key_Return});
    EXPECT_EQ(form->cbCitizenship->text(), QStringLiteral("Иное гражданство"));
    form->close();
}

TEST_F(PupilAccept, TheListBoxesShowTheirValuesFromTheBeginning)
{
    auto form = Make<Form>();
    const auto fromTheBeginning = [&](const char* when) {
        for (const TRecordListField* box : form->findChildren<TRecordListField*>())
            if (!box->text().isEmpty()) {
                EXPECT_EQ(box->cursorPosition(), 0) << when << ": " << box->objectName().toStdString();
            }
    };
    form->show();
    QApplication::processEvents();
    ASSERT_EQ(form->cbCitizenship->text(), QStringLiteral("Российская Федерация"));
    fromTheBeginning("shown");

    // Narrower than its value: the box shows "Росс…", tabbed through or not.
    form->cbCitizenship->setFixedWidth(form->cbCitizenship->fontMetrics().horizontalAdvance(QStringLiteral("Росс")) + 12);
    form->cbCitizenship->setFocus(Qt::TabFocusReason);
    form->edMotherland->setFocus(Qt::TabFocusReason);
    fromTheBeginning("tabbed through");
    EXPECT_EQ(form->cbCitizenship->cursorPositionAt(QPoint(6, form->cbCitizenship->height() / 2)), 0);

    // A card sets the same texts again.
    form->ImportCard(pupilCard(QStringLiteral("20.03.2020")));
    fromTheBeginning("card imported");

    // A value chosen by keys, the focus staying in the box.
    form->activateWindow();
    form->cbCitizenship->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(form->cbCitizenship->hasFocus());
    form->cbCitizenship->Choose(QVariant(qlonglong(1)), QStringLiteral("Иное гражданство по двойному договору"));
    fromTheBeginning("chosen in the box");
    form->close();
}

TEST_F(PupilAccept, AFullAdmissionCreatesEveryObjectWithItsValues)
{
    auto form = Make<Form>();
    form->ImportCard(pupilCard(QStringLiteral("20.03.2020")));
    // The card's insurance number is shown, so the check keeps it.
    EXPECT_EQ(form->edStraxNum->text(), QStringLiteral("112-233-445 95"));
    EXPECT_EQ(form->edLastName->text(), QStringLiteral("Орлов"));
    EXPECT_EQ(form->edDOB->text(), QStringLiteral("03.04.2016"));
    EXPECT_EQ(form->beFactAddress->Edit->text(), QStringLiteral("г Гатчина, ул Ленина, д 5, лит. Б"));
    ASSERT_EQ(form->CardObjects.GetCount(), 2); // 79 and 14; the movement record is left out
    Fill(*form);
    form->edMotherland->setText(QStringLiteral("Гатчина"));
    f.school.clearCalls();

    form->btnAcceptClick();
    EXPECT_EQ(form->result(), Form::mrOk);

    const auto adds = Adds();
    ASSERT_EQ(adds.size(), 4);
    EXPECT_EQ(adds[0].arg(QStringLiteral("TYPE_ID")).toInt64(), 10);
    EXPECT_EQ(adds[0].arg(QStringLiteral("PARENT_ID")).toInt64(), kClass5A);
    EXPECT_TRUE(argText(adds[0], "DATE_INS").startsWith(QStringLiteral("2026-09-01")));
    const qint64 pupil = form->PupilID().toLongLong();
    // The card's identity document; the employee may not stand under a pupil.
    EXPECT_EQ(adds[1].arg(QStringLiteral("TYPE_ID")).toInt64(), 79);
    EXPECT_EQ(adds[1].arg(QStringLiteral("PARENT_ID")).toInt64(), pupil);
    EXPECT_EQ(argText(adds[1], "DATE_INS"), QStringLiteral("<null>"));
    EXPECT_EQ(adds[2].arg(QStringLiteral("TYPE_ID")).toInt64(), 76);
    EXPECT_TRUE(argText(adds[2], "DATE_INS").startsWith(QStringLiteral("2026-09-01")));
    EXPECT_EQ(adds[3].arg(QStringLiteral("TYPE_ID")).toInt64(), 79);

    // One call per row with a value; lists by their id, the address by its parts.
    EXPECT_EQ(Stored(pupil), (QList<qint64>{55, 56, 89, 88, 91, 103, 78, 108, 127, 80, 1343, 1409, 3107}));
    EXPECT_EQ(StoredVal(pupil, 88), QString::number(kMale));
    EXPECT_EQ(StoredVal(pupil, 89), QStringLiteral("02.02.2016"));
    EXPECT_EQ(StoredVal(pupil, 1409), QStringLiteral("112-233-445 95"));
    const auto addresses = f.school.calls(QStringLiteral("ADR_ADD"));
    ASSERT_EQ(addresses.size(), 1);
    EXPECT_EQ(argText(addresses[0], "TOWN"), QStringLiteral("Гатчина г"));
    EXPECT_EQ(argText(addresses[0], "POST_INDEX"), QStringLiteral("188300"));
    // The house letter the box shows is stored with the other parts.
    EXPECT_EQ(argText(addresses[0], "HOUSE"), QStringLiteral("5"));
    EXPECT_EQ(argText(addresses[0], "LITER"), QStringLiteral("Б"));
    EXPECT_EQ(argText(addresses[0], "DISTRICT"), QStringLiteral("<null>"));
    // The picture's bytes went to the blob base.
    const fb::Value blobId = f.school.value(
        QStringLiteral("SELECT BLOB_ID FROM VALB WHERE PARAM_ID = 3107 AND OBJ_ID = :O"), {{"O", fb::Value(pupil)}});
    ASSERT_FALSE(blobId.isNull());
    QByteArray picture;
    ASSERT_TRUE(dm->LoadBlob(qlonglong(blobId.toInt64()), picture));
    EXPECT_EQ(picture, kPicture);

    const qint64 cardDocument = f.school.value(QStringLiteral("SELECT MIN(OBJ_ID) FROM OBJECTS WHERE TYPE_ID = 79 "
                                                             "AND OBJ_ID > :P"),
                                               {{"P", fb::Value(pupil)}})
                                    .toInt64();
    EXPECT_EQ(Stored(cardDocument), (QList<qint64>{442, 560}));
    const qint64 movement = f.school.value(QStringLiteral("SELECT OBJ_ID FROM OBJECTS WHERE TYPE_ID = 76 "
                                                         "AND OBJ_ID > :P"),
                                           {{"P", fb::Value(pupil)}})
                                .toInt64();
    EXPECT_EQ(Stored(movement), (QList<qint64>{432, 433, 434, 435, 436, 437, 438, 1350}));
    EXPECT_EQ(StoredVal(movement, 432), QStringLiteral("806"));
    EXPECT_EQ(StoredVal(movement, 438), QString::number(kClass5A));
    const qint64 document = f.school.value(QStringLiteral("SELECT MAX(OBJ_ID) FROM OBJECTS WHERE TYPE_ID = 79"))
                                .toInt64();
    EXPECT_EQ(Stored(document), (QList<qint64>{441, 442, 559}));
    EXPECT_EQ(StoredVal(document, 442), QStringLiteral("II-АК"));
}

TEST_F(PupilAccept, AFailedAdmissionIsTakenBackWholeAndARetryAdmitsThePupilOnce)
{
    auto form = Make<Form>();
    form->ImportCard(pupilCard(QStringLiteral("20.03.2020")));
    // The card's document has a value the database refuses.
    TAssociativeArrayList& cardDocument = *form->CardObjects.GetList(0);
    TAssociativeArray& refused = *cardDocument.Add();
    refused.SetValue(QStringLiteral("PARAM_ID"), 9999);
    refused.SetValue(QStringLiteral("PARAM_TYPE"), 8);
    refused.SetValue(QStringLiteral("VAL"), QStringLiteral("не описан"));
    Fill(*form);
    const qint64 before = Pupils();
    const auto blobs = [&] {
        auto blobBase = f.school.connectBlob();
        fb::Transaction tr(*blobBase);
        tr.start();
        return tr.queryValue(QStringLiteral("SELECT COUNT(*) FROM BLOBS")).toInt64();
    };
    const qint64 blobsBefore = blobs();
    f.school.clearCalls();
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::OK);
        form->btnAcceptClick();
        EXPECT_EQ(prompts.shown().size(), 1);
    }
    EXPECT_NE(form->result(), Form::mrOk);
    // The pupil and the card's document were written, then the document's
    // value failed: nothing of the admission stays, nothing more was tried.
    auto adds = Adds();
    ASSERT_EQ(adds.size(), 2);
    EXPECT_EQ(adds[0].arg(QStringLiteral("TYPE_ID")).toInt64(), 10);
    EXPECT_EQ(adds[1].arg(QStringLiteral("TYPE_ID")).toInt64(), 79);
    EXPECT_TRUE(VarIsNull(form->PupilID()));
    EXPECT_EQ(Pupils(), before);
    // The photo was stored before the failure: its bytes went back too.
    EXPECT_EQ(blobs(), blobsBefore);

    cardDocument.Delete(cardDocument.GetCount() - 1);
    f.school.clearCalls();
    form->btnAcceptClick();
    EXPECT_EQ(form->result(), Form::mrOk);
    adds = Adds();
    ASSERT_EQ(adds.size(), 4);
    EXPECT_EQ(adds[0].arg(QStringLiteral("TYPE_ID")).toInt64(), 10);
    const qint64 pupil = form->PupilID().toLongLong();
    for (const auto& add : adds.mid(1))
        EXPECT_EQ(add.arg(QStringLiteral("PARENT_ID")).toInt64(), pupil);
    EXPECT_EQ(Pupils(), before + 1);
    // The admitted pupil has the card's photo, and it is the only one stored.
    const fb::Value blobId = f.school.value(
        QStringLiteral("SELECT BLOB_ID FROM VALB WHERE PARAM_ID = 3107 AND OBJ_ID = :O"), {{"O", fb::Value(pupil)}});
    ASSERT_FALSE(blobId.isNull());
    QByteArray picture;
    ASSERT_TRUE(dm->LoadBlob(qlonglong(blobId.toInt64()), picture));
    EXPECT_EQ(picture, kPicture);
    EXPECT_EQ(blobs(), blobsBefore + 1);
}

// A card whose document has a date the database refuses showed the
// engine's English message, and "Импорт" of a corrected card only added
// to the bad one's values and document, so every retry failed alike.
TEST_F(PupilAccept, ABadDateIsNamedBeforeTheSaveAndACorrectedCardReplacesTheBadOne)
{
    auto form = Make<Form>();
    form->ImportCard(pupilCard(QStringLiteral("30.02.2020")));
    Fill(*form);
    const qint64 before = Pupils();
    f.school.clearCalls();
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::OK);
        form->btnAcceptClick();
        ASSERT_EQ(prompts.shown().size(), 1);
        const QString text = prompts.shown()[0].message.text;
        EXPECT_TRUE(text.contains(QStringLiteral("«Дата выдачи»"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("«30.02.2020»"))) << text.toStdString();
        EXPECT_EQ(prompts.shown()[0].message.caption, QStringLiteral("Ошибка"));
    }
    EXPECT_NE(form->result(), Form::mrOk);
    EXPECT_TRUE(Adds().isEmpty());
    EXPECT_TRUE(f.school.calls(QStringLiteral("VAL_ADD")).isEmpty());
    EXPECT_EQ(Pupils(), before);

    // The corrected card has no photo, another name and a good date: it
    // takes the place of the first one, document and photo included.
    form->ImportCard(
        "<datapacket><object type_id=\"10\"><param param_id=\"55\" val=\"Орлова\"/>"
        "<param param_id=\"56\" val=\"Нина\"/><param param_id=\"89\" val=\"03.04.2016\"/>"
        "<object type_id=\"79\"><param param_id=\"442\" val=\"I-ВО\"/>"
        "<param param_id=\"560\" val=\"20.03.2020\"/></object></object></datapacket>");
    EXPECT_EQ(form->edLastName->text(), QStringLiteral("Орлова"));
    EXPECT_EQ(form->beFactAddress->Edit->text(), QString());
    EXPECT_EQ(form->edStraxNum->text(), QString());
    ASSERT_EQ(form->CardObjects.GetCount(), 1);
    EXPECT_EQ(form->Pupil().GetCount(), int(Form::pPupilRows));
    EXPECT_EQ(val(form->Pupil(), Form::pCitizenship), QStringLiteral("Российская Федерация"));
    form->cbSex->Choose(kFemale, QStringLiteral("Женский"));
    form->cbComingFrom->Choose(qlonglong(4294968403), QStringLiteral("Не обучался(ась) ранее"));
    EXPECT_TRUE(form->Validate());
    f.school.clearCalls();
    form->btnAcceptClick();
    ASSERT_EQ(form->result(), Form::mrOk);
    EXPECT_EQ(Pupils(), before + 1);
    const qint64 pupil = form->PupilID().toLongLong();
    EXPECT_EQ(Stored(pupil), (QList<qint64>{55, 56, 89, 88, 91, 78, 108, 127, 80}));
    const auto adds = Adds();
    ASSERT_EQ(adds.size(), 4);
    EXPECT_EQ(adds[1].arg(QStringLiteral("TYPE_ID")).toInt64(), 79);
    EXPECT_EQ(StoredVal(pupil, 55), QStringLiteral("Орлова"));
}

// The check before the save: dates in the short format and the ISO form
// pass; a day that does not exist, a month 13 or a text do not.
TEST_F(PupilAccept, OnlyARealDateIsStorable)
{
    const struct
    {
        const char* text;
        bool storable;
    } cases[] = {{"20.03.2020", true},  {"1.9.2020", true},   {"2020-03-20", true}, {" 29.02.2024 ", true},
                 {"30.02.2020", false}, {"29.02.2023", false}, {"01.13.2020", false}, {"2020-02-30", false},
                 {"вчера", false}};
    for (const auto& c : cases)
        EXPECT_EQ(DateTextStorable(QString::fromUtf8(c.text), QStringLiteral("dd.MM.yyyy")), c.storable) << c.text;

    // A date with a time, and a time, are checked as well before the engine
    // would refuse them in its own words.
    const struct
    {
        int type;
        const char* text;
        bool storable;
    } timed[] = {{3, "01.09.2025 10:30", true},  {3, "01.09.2025 10:30:15", true}, {3, "01.09.2025", true},
                 {3, "2025-09-01T10:30:00", true}, {3, "31.09.2025 10:30", false},  {3, "01.09.2025 25:00", false},
                 {3, "01.09.2025 утром", false},   {5, "8:05", true},                {5, "08:05:30", true},
                 {5, "24:00", false},              {5, "полдень", false}};
    for (const auto& c : timed)
        EXPECT_EQ(ValueTextStorable(c.type, QString::fromUtf8(c.text), QStringLiteral("dd.MM.yyyy")), c.storable)
            << c.type << " " << c.text;
}

TEST_F(PupilAccept, AFailingPupilOrValueKeepsTheDialogOpenAndLeavesNothing)
{
    auto form = Make<Form>();
    Fill(*form);
    const qint64 before = Pupils();
    f.school.setBehaviour(QStringLiteral("OBJECT_ADD"), QStringLiteral("raise"), QStringLiteral("Нет места"), 1);
    {
        testsupport::ScriptedPrompts prompts;
        // The refusal, once.
        prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Нет места"));
        form->btnAcceptClick();
        EXPECT_TRUE(prompts.allAnswered());
    }
    EXPECT_NE(form->result(), Form::mrOk);
    EXPECT_TRUE(VarIsNull(form->PupilID()));

    // A value that fails after it was written: the pupil goes with it.
    f.school.setBehaviour(QStringLiteral("VAL_ADD"), QStringLiteral("late"), QStringLiteral("Запрещено"), 1);
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Запрещено"));
        form->btnAcceptClick();
        EXPECT_TRUE(prompts.allAnswered());
    }
    EXPECT_NE(form->result(), Form::mrOk);
    EXPECT_TRUE(VarIsNull(form->PupilID()));
    EXPECT_EQ(Pupils(), before);
    form->btnAcceptClick();
    EXPECT_EQ(form->result(), Form::mrOk);
    EXPECT_EQ(Pupils(), before + 1);
}

TEST_F(PupilAccept, ClosedAfterAFailedAdmissionTheDialogLeavesNoPupilAndSaysNothing)
{
    auto form = Make<Form>();
    Fill(*form);
    const qint64 before = Pupils();
    // The pupil's object is written and its procedure then fails.
    f.school.setBehaviour(QStringLiteral("OBJECT_ADD"), QStringLiteral("late"), QStringLiteral("Нет места"), 1);
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Нет места"));
        form->btnAcceptClick();
    }
    EXPECT_TRUE(VarIsNull(form->PupilID()));
    calls->clear();
    form->btnCancel->click();
    EXPECT_NE(form->result(), Form::mrOk);
    EXPECT_TRUE(calls->isEmpty()) << calls->join(u';').toStdString();
    EXPECT_EQ(Pupils(), before);
}

TEST_F(PupilAccept, TheNameBoxesTakeApostrophesAndHyphensAndNameARefusedCharacter)
{
    auto form = Make<Form>();
    form->show();
    const auto type = [](QLineEdit* edit, const QString& text) {
        edit->clear();
        for (const QChar c : text) {
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &key);
        }
        return edit->text();
    };
    const struct
    {
        const char* typed;
        const char* kept;
        bool refused;
    } cases[] = {
        {"О'Брайен", "О'Брайен", false},
        {"Д’Артаньян", "Д’Артаньян", false},
        {"Салтыков-Щедрин", "Салтыков-Щедрин", false},
        {"Анна Мария", "Анна Мария", false},
        {"Иван1", "Иван", true},
        {"иван", "", true},
    };
    for (QLineEdit* edit : {form->edLastName, form->edName, form->edFirstName}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(edit->objectName().toStdString() + " " + c.typed);
            // Another tip first: the box's own replaces it only on a refusal.
            QToolTip::showText(edit->mapToGlobal(QPoint()), QStringLiteral("-"), edit);
            EXPECT_EQ(type(edit, QString::fromUtf8(c.typed)), QString::fromUtf8(c.kept));
            EXPECT_EQ(QToolTip::text() == RefusedNameCharText(), c.refused);
        }
    }
    QToolTip::hideText();
}

TEST_F(PupilAccept, UnderAStageNoDateNoMovementAndNoDocumentWithoutItsType)
{
    dm->FocusedParentTypeID = qlonglong(77);
    auto form = Make<Form>();
    Fill(*form);
    form->cbPassType->Erase();
    form->edAcceptData->clear();
    form->edOrderNumber->clear();
    // The document's series and number typed without its type would be
    // lost: OK names the type and stores nothing.
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Не выбран тип документа"));
        f.school.clearCalls();
        form->btnOK->click();
        EXPECT_TRUE(prompts.allAnswered());
        EXPECT_NE(form->result(), Form::mrOk);
        EXPECT_TRUE(Adds().isEmpty());
        EXPECT_TRUE(form->lciPassType->HasMandatoryLook());
    }
    form->edPassSeria->clear();
    form->edPassNum->clear();
    EXPECT_TRUE(form->Validate());
    f.school.clearCalls();
    form->btnAcceptClick();
    EXPECT_EQ(form->result(), Form::mrOk);
    const auto adds = Adds();
    ASSERT_EQ(adds.size(), 1);
    EXPECT_EQ(adds[0].arg(QStringLiteral("TYPE_ID")).toInt64(), 10);
    EXPECT_EQ(argText(adds[0], "DATE_INS"), QStringLiteral("<null>"));
}

TEST_F(PupilAccept, AWrongInsuranceNumberStoresNothing)
{
    auto form = Make<Form>();
    Fill(*form);
    form->edStraxNum->setText(QStringLiteral("112-233-445 96"));
    f.school.clearCalls();
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(os::ModalResult::OK);
    form->btnAcceptClick();
    ASSERT_EQ(prompts.shown().size(), 1);
    EXPECT_EQ(prompts.shown()[0].message.text, QStringLiteral("Ошибка контрольной суммы СНИЛС"));
    EXPECT_EQ(prompts.shown()[0].message.caption, QStringLiteral("Ошибка"));
    EXPECT_NE(form->result(), Form::mrOk);
    EXPECT_TRUE(f.school.calls().isEmpty());
}

TEST_F(PupilAccept, TheAddressBoxes)
{
    auto form = Make<Form>();
    form->ImportCard(pupilCard(QStringLiteral("20.03.2020")));
    TAssociativeArrayList& p = form->Pupil();
    // "Как фактический": the registration row becomes a copy of the actual one.
    form->beRegAddress->CopyButton->click();
    EXPECT_EQ(p.GetItem(Form::pRegAddress)->GetValue(QStringLiteral("PARAM_ID")).toInt(), 111);
    EXPECT_EQ(val(p, Form::pRegAddress), QStringLiteral("г Гатчина, ул Ленина, д 5, лит. Б"));
    EXPECT_EQ(p.GetItem(Form::pRegAddress)->GetValue(QStringLiteral("TOWN")).toString(), QStringLiteral("Гатчина г"));
    EXPECT_EQ(form->beRegAddress->Edit->text(), QStringLiteral("г Гатчина, ул Ленина, д 5, лит. Б"));
    // An erase key clears the registration's value only; its parts stay.
    press(form->beRegAddress->Edit, Qt::Key_Delete);
    EXPECT_EQ(form->beRegAddress->Edit->text(), QString());
    EXPECT_EQ(val(p, Form::pRegAddress), QString());
    EXPECT_EQ(p.GetItem(Form::pRegAddress)->GetValue(QStringLiteral("TOWN")).toString(), QStringLiteral("Гатчина г"));
    EXPECT_EQ(val(p, Form::pFactAddress), QStringLiteral("г Гатчина, ул Ленина, д 5, лит. Б"));
    EXPECT_EQ(form->beFactAddress->Edit->text(), QStringLiteral("г Гатчина, ул Ленина, д 5, лит. Б"));
    // Down does what the text button does.
    press(form->beRegAddress->Edit, Qt::Key_Down);
    EXPECT_EQ(val(p, Form::pRegAddress), QStringLiteral("г Гатчина, ул Ленина, д 5, лит. Б"));
}

TEST_F(PupilAccept, WhereThePupilCameFromShowsAndClearsTheInstitutionBoxes)
{
    auto form = Make<Form>();
    TAssociativeArrayList& p = form->Pupil();
    form->cbComingFrom->Choose(qlonglong(813), QStringLiteral("Из ОУ Санкт-Петербурга"));
    EXPECT_FALSE(form->lciComingFromOUName->isHidden());
    EXPECT_FALSE(form->lciComingFromOU->isHidden());
    EXPECT_FALSE(form->lciComingFromOUType->isHidden());
    EXPECT_TRUE(form->cbComingFromOUName->HasPopup());

    // An institution of the city's first district from the popup.
    form->cbComingFromOUName->DropDown();
    const QModelIndex school = form->OUPopup()->NodeOfShortName(QStringLiteral("ГБОУ СОШ № 101"));
    ASSERT_TRUE(school.isValid());
    form->OUPopup()->ChooseNode(school);
    EXPECT_EQ(form->cbComingFromOUName->text(), QStringLiteral("ГБОУ СОШ № 101"));
    EXPECT_EQ(val(p, Form::pComingFromOUName), QStringLiteral("ГБОУ СОШ № 101"));
    EXPECT_EQ(listval(p, Form::pComingFromOU).toLongLong(), kSecondarySchool);
    EXPECT_EQ(form->cbComingFromOU->text(), val(p, Form::pComingFromOU));
    EXPECT_EQ(listval(p, Form::pComingFromOUType).toLongLong(), 6);
    EXPECT_EQ(form->cbComingFromOUType->text(), QStringLiteral("Бюджетное учреждение регионального уровня"));
    EXPECT_EQ(listval(p, Form::pDistrict).toLongLong(), 1026);
    EXPECT_EQ(val(p, Form::pDistrict), QStringLiteral("Район СПб"));

    // 815: the short name stays, as free text; kind and legal form go.
    form->cbComingFrom->Choose(qlonglong(815), QStringLiteral("Из учреждения другого вида"));
    EXPECT_FALSE(form->lciComingFromOUName->isHidden());
    EXPECT_TRUE(form->lciComingFromOU->isHidden());
    EXPECT_TRUE(form->lciComingFromOUType->isHidden());
    EXPECT_FALSE(form->cbComingFromOUName->HasPopup());
    EXPECT_EQ(form->cbComingFromOU->text(), QString());
    EXPECT_TRUE(VarIsNull(listval(p, Form::pComingFromOU)));
    EXPECT_TRUE(VarIsNull(listval(p, Form::pComingFromOUType)));
    EXPECT_EQ(listval(p, Form::pDistrict).toLongLong(), 1026);

    // Nothing of an institution: all three go with their rows.
    form->cbComingFrom->Choose(qlonglong(4294968403), QStringLiteral("Не обучался(ась) ранее"));
    EXPECT_TRUE(form->lciComingFromOUName->isHidden());
    EXPECT_EQ(form->cbComingFromOUName->text(), QString());
    EXPECT_EQ(val(p, Form::pComingFromOUName), QString());
    EXPECT_TRUE(VarIsNull(listval(p, Form::pDistrict)));

    // A short name typed for 816 is stored at "Принять"; the hidden kind is
    // not asked for.
    Fill(*form);
    form->cbComingFrom->Choose(qlonglong(816), QStringLiteral("Из учреждения за рубежом"));
    form->cbComingFromOUName->setText(QStringLiteral("Schule Nr. 3"));
    EXPECT_TRUE(form->Validate());
    f.school.clearCalls();
    form->btnAcceptClick();
    EXPECT_EQ(form->result(), Form::mrOk);
    EXPECT_EQ(StoredVal(form->PupilID().toLongLong(), 117), QStringLiteral("Schule Nr. 3"));
}

// On a screen too low for all its fields (a large font, the institution's
// three boxes shown) the dialog keeps within the screen: the fields scroll
// above "Принять" and "Закрыть", and Tab brings the last field into sight.
TEST_F(PupilAccept, OnAScreenTooLowTheFieldsScrollAboveTheButtons)
{
    auto form = Make<Form>();
    QFont large = form->font();
    large.setPointSize(18);
    form->setFont(large);
    form->show();
    form->cbComingFrom->Choose(qlonglong(813), QStringLiteral("Из ОУ Санкт-Петербурга"));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const QRect screen = form->screen()->availableGeometry();
    auto* area = form->findChild<QScrollArea*>(QStringLiteral("ItemsPageScroll"));
    ASSERT_NE(area, nullptr);
    ASSERT_GT(area->widget()->height(), area->viewport()->height()) << "the font leaves the fields room: no test";
    EXPECT_LE(form->height(), screen.height());
    for (QPushButton* button : {form->btnOK, form->btnCancel}) {
        const QRect shown(button->mapTo(form.get(), QPoint(0, 0)), button->size());
        EXPECT_TRUE(form->rect().contains(shown)) << button->text().toStdString();
    }
    // Tab from the first of the admission's boxes to its last.
    form->cbAcceptedFor->setFocus();
    for (int i = 0; i < 10 && !form->edOrderData->hasFocus(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(form->edOrderData->hasFocus());
    const QRect last(form->edOrderData->mapTo(area->viewport(), QPoint(0, 0)), form->edOrderData->size());
    EXPECT_TRUE(area->viewport()->rect().contains(last));
}

TEST_F(PupilAccept, ACardOfAnotherKindOrAFileThatIsNoXmlChangesNothing)
{
    auto form = Make<Form>();
    form->edLastName->setText(QStringLiteral("Петров"));
    const auto rowsText = [&form] {
        QStringList texts;
        for (int i = 0; i < form->Pupil().GetCount(); ++i)
            texts << val(form->Pupil(), i);
        return texts.join(QLatin1Char('|'));
    };
    const QString before = rowsText();
    form->ImportCard("<datapacket><object type_id=\"14\"><param param_id=\"55\" val=\"Орлов\"/>"
                     "<object type_id=\"79\"><param param_id=\"442\" val=\"I\"/></object></object></datapacket>");
    EXPECT_EQ(rowsText(), before);
    EXPECT_EQ(form->CardObjects.GetCount(), 0);
    EXPECT_EQ(form->edLastName->text(), QStringLiteral("Петров"));

    // "Импорт" of a file that is no XML: the XML layer's error, no row changed.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("card.xml"));
    testsupport::writeFile(path, "<datapacket><object type_id=\"10\">");
    testsupport::ScriptedPrompts prompts;
    prompts.answerOpenFile(path);
    prompts.answerMessage(os::ModalResult::OK);
    f.host->Connector().ExchangeFolder = dir.path();
    form->btnImportClick();
    EXPECT_TRUE(prompts.allAnswered());
    ASSERT_EQ(prompts.shown().size(), 2);
    EXPECT_EQ(prompts.shown()[0].message.text, dir.path()) << "the open dialog starts in the exchange folder";
    EXPECT_TRUE(prompts.shown()[1].message.text.contains(QStringLiteral("card.xml")))
        << prompts.shown()[1].message.text.toStdString();
    EXPECT_EQ(rowsText(), before);

    // A pipe no one writes and a link to a device without end: refused by
    // what they are, at once.
    const QString pipe = dir.filePath(QStringLiteral("pipe.xml"));
    ASSERT_TRUE(testsupport::makeFifo(pipe));
    const QString zero = dir.filePath(QStringLiteral("zero.xml"));
    ASSERT_TRUE(testsupport::makeZeroLink(zero));
    for (const auto& [file, what] : {std::pair{pipe, "именованный канал"}, std::pair{zero, "устройство"}}) {
        prompts.answerOpenFile(file);
        prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Файл «%1» не похож на карточку: это не файл, а %2.")
                                                       .arg(file, QString::fromUtf8(what)));
        form->btnImportClick();
        EXPECT_TRUE(prompts.allAnswered());
    }
    EXPECT_EQ(rowsText(), before);
}

// A card's photo goes through the picture editor's checks: one that
// declares far more pixels than any photo is refused in words, and nothing
// of the card is taken.
TEST_F(PupilAccept, ACardsPhotoPastThePictureBoundsIsRefusedAndNothingOfTheCardIsTaken)
{
    auto form = Make<Form>();
    form->edLastName->setText(QStringLiteral("Петров"));
    QByteArray card = pupilCard(QStringLiteral("20.03.2020"));
    card.replace(kPicture.toBase64(), testsupport::craftedPng(30000, 30000).toBase64());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("card.xml"));
    testsupport::writeFile(path, card);
    testsupport::ScriptedPrompts prompts;
    prompts.answerOpenFile(path);
    prompts.answerMessage(os::ModalResult::OK);
    form->btnImportClick();
    EXPECT_TRUE(prompts.allAnswered());
    ASSERT_EQ(prompts.shown().size(), 2);
    EXPECT_EQ(prompts.shown()[1].message.text,
              QStringLiteral("Картинка «фото.png» слишком велика: 30000×30000 точек, а принимаются картинки не больше "
                             "50 миллионов точек. Уменьшите её и повторите."));
    EXPECT_EQ(form->edLastName->text(), QStringLiteral("Петров"));
    EXPECT_EQ(form->CardObjects.GetCount(), 0);
}
