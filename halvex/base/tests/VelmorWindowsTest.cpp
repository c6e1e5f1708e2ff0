// The framework's windows on the offscreen platform: the message box, the
// resource texts behind it, the progress window and the picture viewer.

#include "halvex/base/MessageBoxForm.h"
#include "halvex/base/NoDataText.h"
#include "halvex/base/PictureViewFormUnit.h"
#include "halvex/base/ProgressFormUnit.h"
#include "halvex/base/VelmorResources.h"
#include "platform/richtext/Pictures.h"
#include "testsupport/CraftedFiles.h"

#include "testsupport/ModalDriver.h"
#include "testsupport/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace velmor;

namespace {

// Runs `action` on the modal window once it is up.
TEST(TMessageBoxFormTest, YesAndNoGiveSixAndSevenAndTheCloseBoxDoesNothing)
{
    for (const auto& [name, expected] : std::vector<std::pair<QString, int>>{{"btnYes", 6}, {"btnNo", 7}}) {
        TMessageBoxForm box(nullptr);
        // The last two numbers choose the kind and the button set. Set 2 is Yes and No, so asking
        // this box for its OK button gives null.
        box.Setup(QStringLiteral("Удалить объект?"), QStringLiteral("Вопрос"), 1, 2);
        EXPECT_EQ(box.button(mrOk), nullptr);
        EXPECT_TRUE(box.button(mrYes)->isDefault());
        // A lambda cannot capture a structured binding before C++20, so the name goes through a
        // plain variable.
        const QString buttonName = name;
        // Has to be set up before exec(), which does not return until the box is closed.
        onNextModal([buttonName](QWidget* modal) {
            // A QCloseEvent starts out accepted, so finding it not accepted means that the box
            // itself turned the close down. Sending the event by hand keeps it at hand for that
            // check.
            QCloseEvent close;
            QApplication::sendEvent(modal, &close);
            EXPECT_FALSE(close.isAccepted());
            EXPECT_TRUE(modal->isVisible());
            // With the close refused, only the click ends exec(), and the button decides the
            // number it returns.
            modal->findChild<QPushButton*>(buttonName)->click();
        });
        EXPECT_EQ(box.exec(), expected);
    }
}

TEST(TMessageBoxFormTest, EscPressesTheCancelButton)
{
    TMessageBoxForm box(nullptr);
    // Button set 1 is OK and Cancel, so Esc has a Cancel button to press.
    box.Setup(QStringLiteral("Сохранить?"), QStringLiteral("Вопрос"), 1, 1);
    onNextModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    EXPECT_EQ(box.exec(), mrCancel);
}

// The framework's texts break lines with a lone "\r" too (the delete
// question before the note on the account, the About box); the box shows
// every kind of break as one.
TEST(TMessageBoxFormTest, EveryLineBreakShowsAsABreak)
{
    // Only "\r\n" counts as a single break. "\r\r" gives two, and so does "\n\r", because the pair
    // is in the wrong order.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Удалить объект?\r\rУчётная запись"), QStringLiteral("Удалить объект?\n\nУчётная запись")},
        {QStringLiteral("Halvex\r\nВерсия 1"), QStringLiteral("Halvex\nВерсия 1")},
        {QStringLiteral("Halvex\nВерсия 1"), QStringLiteral("Halvex\nВерсия 1")},
        {QStringLiteral("Halvex\n\rВерсия 1"), QStringLiteral("Halvex\n\nВерсия 1")},
    };
    for (const auto& [text, shown] : cases) {
        TMessageBoxForm box(nullptr);
        box.Setup(text, QStringLiteral("Вопрос"), 1, 2);
        EXPECT_EQ(box.messageLabel()->text(), shown);
        // Two breaks make three lines, for example. The label must ask for at least that many line
        // heights, which shows that the breaks take up room and are not merely present in the
        // text.
        const int lines = int(shown.count(u'\n')) + 1;
        EXPECT_GE(box.messageLabel()->sizeHint().height(), lines * box.messageLabel()->fontMetrics().height())
            << shown.toStdString();
    }
}

TEST(TMessageBoxFormTest, LongTextWrapsAt275PixelsAndTheWindowGrows)
{
    TMessageBoxForm shortBox(nullptr);
    shortBox.Setup(QStringLiteral("Готово."), QStringLiteral("Информация"), 3, 0);
    TMessageBoxForm longBox(nullptr);
    // Four repeats make the text long enough to take more than three times the height of the
    // one-line label.
    longBox.Setup(QString(QStringLiteral("Очень длинное сообщение об ошибке сохранения значения параметра. ")).repeated(4),
                  QStringLiteral("Ошибка"), 2, 0);
    EXPECT_FALSE(shortBox.messageLabel()->wordWrap());
    EXPECT_TRUE(longBox.messageLabel()->wordWrap());
    EXPECT_EQ(longBox.messageLabel()->width(), 275);
    EXPECT_GT(longBox.messageLabel()->height(), 3 * shortBox.messageLabel()->height());
    EXPECT_GT(longBox.height(), shortBox.height());
    // The box is never shown here, so isVisible() is false for its children. isVisibleTo() tells
    // whether the button would appear once the box does.
    EXPECT_TRUE(longBox.button(mrOk)->isVisible() || longBox.button(mrOk)->isVisibleTo(&longBox));
}

TEST(ShowMessageBoxTest, KindsMapToTheRequestAndUnknownOnesToCustomAndAllButtons)
{
    // The first two fields are the numbers a caller passes, the other two what the request must
    // then hold.
    struct Case
    {
        int icon, buttons;
        os::MsgType type;
        os::Buttons expected;
    };
    const os::Buttons all = os::Button::OK | os::Button::Cancel | os::Button::Yes | os::Button::No;
    const std::vector<Case> cases = {
        {0, 0, os::MsgType::Warning, os::Button::OK},
        {1, 2, os::MsgType::Confirmation, os::Button::Yes | os::Button::No},
        {2, 1, os::MsgType::Error, os::Button::OK | os::Button::Cancel},
        {3, 0, os::MsgType::Information, os::Button::OK},
        {9, 7, os::MsgType::Custom, all},
    };
    testsupport::ScriptedPrompts prompts;
    QWidget mainWindow;
    // The calls below pass no owner, so the window in the request has to come from this hook.
    SetMessageBoxOwnerHook([&mainWindow] { return &mainWindow; });
    for (const Case& c : cases) {
        // The answer is scripted before each call. It is No in every row, so the result is 7 even
        // where the request offers only OK.
        prompts.answerMessage(os::ModalResult::No, QStringLiteral("Текст"));
        EXPECT_EQ(ShowMessageBox(nullptr, QStringLiteral("Текст"), QStringLiteral("Заголовок"), c.icon, c.buttons), 7);
        const os::MessageRequest& shown = prompts.shown().last().message;
        EXPECT_EQ(shown.type, c.type);
        EXPECT_EQ(shown.buttons, c.expected);
        EXPECT_EQ(shown.focus, os::Button::None);
        EXPECT_EQ(shown.owner, &mainWindow); // the host's fallback owner
        EXPECT_EQ(shown.caption, QStringLiteral("Заголовок"));
    }
    // The hook refers to a local window, so it must be removed before that window goes out of
    // scope.
    SetMessageBoxOwnerHook({});
}

TEST(FrameworkPromptsTest, MessagesShowTheFrameworkBox)
{
    FrameworkPrompts prompts;
    // From here messages open the real box instead of a scripted answer. The object is a local, so
    // the pointer is taken back at the end of the test.
    os::setPrompts(&prompts);
    onNextModal([](QWidget* modal) {
        // The cast checks that the window which came up is the framework's own box and not some
        // other dialog.
        auto* box = qobject_cast<TMessageBoxForm*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Вопрос"));
        box->button(mrNo)->click();
    });
    EXPECT_EQ(ShowMessageBox(nullptr, QStringLiteral("Продолжить?"), QStringLiteral("Вопрос"), 1, 2), mrNo);
    os::setPrompts(nullptr);
}

// The engine's own text stays folded under «Подробности» until asked for;
// a box with no details has no such button.
TEST(FrameworkPromptsTest, TheEnginesTextStaysUnderDetails)
{
    FrameworkPrompts prompts;
    os::setPrompts(&prompts);
    const QString engine = QStringLiteral("lock time-out on wait transaction\ndeadlock");
    // Capturing by reference works because the box opens and closes inside the ShowMessageBox call
    // below, while the locals still exist.
    onNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<TMessageBoxForm*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->messageLabel()->text().contains(QStringLiteral("deadlock")));
        ASSERT_TRUE(box->detailsButton()->isVisible());
        EXPECT_EQ(box->detailsButton()->text(), QStringLiteral("Подробности…"));
        EXPECT_FALSE(box->detailsText()->isVisible());
        // Taken before the click, so that the growth from unfolding can be measured against it.
        const int folded = box->height();
        box->detailsButton()->click();
        EXPECT_TRUE(box->detailsText()->isVisible());
        EXPECT_EQ(box->detailsText()->toPlainText(), engine);
        EXPECT_GT(box->height(), folded);
        box->button(mrOk)->click();
    });
    // The optional last argument is the details text. It must reach the folded field unchanged,
    // line break included.
    ShowMessageBox(nullptr, QStringLiteral("Изменения не сохранены."), QStringLiteral("Ошибка"), 2, 0, engine);
    onNextModal([](QWidget* modal) {
        auto* box = qobject_cast<TMessageBoxForm*>(modal);
        ASSERT_NE(box, nullptr);
        // The button exists in every box and is hidden when there are no details, so the accessor
        // can be used here without a null check.
        EXPECT_FALSE(box->detailsButton()->isVisible());
        box->button(mrOk)->click();
    });
    ShowMessageBox(nullptr, QStringLiteral("Готово."), QStringLiteral("Информация"), 3, 0);
    os::setPrompts(nullptr);
}

TEST(ResourceTextTest, KeysAreFoundTrimmedAndUpperCasedAndTheErrorNamesTheKeyAsPassed)
{
    TVelmorResourcesInterpreter res;
    // The sample mixes the awkward cases: a key in mixed case, a key with nothing after the equals
    // sign, and a line that has none.
    res.LoadText(QStringLiteral("RES#ERRORCAPTION=Ошибка\nRes#18=Данный тип картинок не поддерживается.\n"
                                "RES#EMPTY=\nno key line\n"));
    QString text;
    GetResourceText(res.GetResourceList(), QStringLiteral("  res#errorcaption "), text);
    EXPECT_EQ(text, QStringLiteral("Ошибка"));
    // A resource that is present but empty gives empty text; only a missing one raises.
    GetResourceText(res.GetResourceList(), QStringLiteral("RES#EMPTY"), text);
    EXPECT_TRUE(text.isEmpty());
    try {
        GetResourceText(res.GetResourceList(), QStringLiteral(" res#Missing "), text);
        ADD_FAILURE() << "no error";
    } catch (const EResourceNotFound& e) {
        // The two spaces before the name are one from the message and one from the key, which is
        // quoted untrimmed.
        EXPECT_EQ(e.message(), QStringLiteral("В списке ресурсов нет ресурса с именем  res#Missing "));
    }
    // The overload that takes only a key gets its list from this hook.
    SetResourceListHook([&res] { return &res.GetResourceList(); });
    EXPECT_EQ(GetResourceText(QStringLiteral("res#18")), QStringLiteral("Данный тип картинок не поддерживается."));
    SetResourceListHook({});
    // Without the hook there is no list to search, so the same key that was just found now raises.
    EXPECT_THROW(GetResourceText(QStringLiteral("RES#18")), EResourceNotFound);
}

TEST(TProgressFormTest, StaysOpenOnCloseAndIsDisabled)
{
    QWidget working;
    working.show();
    TProgressForm form(&working);
    form.show();
    EXPECT_FALSE(form.isEnabled());
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    // close() returns false when the window refuses, so the form stays up until its owner removes
    // it.
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.size(), QSize(559, 121));
}

TEST(TProgressFormTest, ScopeEnablesTheWorkingWindowAgainAfterAnException)
{
    QWidget working;
    working.show();
    // A QPointer turns null when its object is destroyed, so the form's end can be checked without
    // touching freed memory.
    QPointer<TProgressForm> form;
    try {
        // Creating the scope shows the form and disables the working window; its destructor undoes
        // both.
        TProgressScope scope(&working, QStringLiteral("Экспорт отчета в электронную таблицу..."));
        form = scope.Form();
        EXPECT_FALSE(working.isEnabled());
        EXPECT_TRUE(form->isVisible());
        scope.Step();
        // A step is 1 unless given, so the two calls bring the bar to 1 + 4 = 5.
        scope.Step(4);
        EXPECT_EQ(form->ProgressBar()->value(), 5);
        EXPECT_EQ(form->ProgressBar()->text(), QStringLiteral("Экспорт отчета в электронную таблицу..."));
        // Unwinding destroys the scope before the handler is entered, so by the checks below the
        // window must be enabled and the form gone.
        throw std::runtime_error("failure in the middle");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(working.isEnabled());
    EXPECT_TRUE(form.isNull());
}

// Stands in for the blob storage. With no data set it reports the blob as missing, and it
// remembers the last id asked for.
class FakeBlobs : public IBlobSource
{
public:
    std::optional<QByteArray> LoadBlob(const QVariant& blobId) override
    {
        requested = blobId;
        return data;
    }
    std::optional<QByteArray> data;
    QVariant requested;
};

QByteArray picture(const char* format, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so it is filled before being encoded.
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

TEST(TPictureViewFormTest, MissingBlobShowsTheErrorBoxAndKnownKindsAreShown)
{
    TAssociativeArray record;
    // This id needs more than 32 bits: cut to 32 it would be 4004, and the check of the requested
    // id would fail.
    record.SetValue("BLOB_ID", qlonglong(4294971300));
    record.SetValue("VAL", QStringLiteral("фото.jpg"));
    FakeBlobs blobs;
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::OK,
                              QStringLiteral("Невозможно открыть файл. База данных BLOB.FDB не соответствует BASE.FDB"));
        TPictureViewForm viewer(nullptr);
        // The fake holds no data yet, so the viewer reports the missing blob in an error box and
        // returns false instead of raising.
        EXPECT_FALSE(viewer.ShowPicture(blobs, record));
        EXPECT_EQ(prompts.shown().last().message.type, os::MsgType::Error);
        EXPECT_EQ(prompts.shown().last().message.caption, QStringLiteral("Ошибка"));
        EXPECT_EQ(blobs.requested.toLongLong(), 4294971300);
    }
    for (const char* format : {"PNG", "JPEG"}) {
        // The record keeps its .jpg name in both rounds, so PNG bytes have to be shown under that
        // name too.
        blobs.data = picture(format, QSize(40, 30));
        TPictureViewForm viewer(nullptr);
        // ShowPicture opens the viewer modally, so the closing must be arranged before the call.
        onNextModal([](QWidget* modal) { modal->close(); });
        EXPECT_TRUE(viewer.ShowPicture(blobs, record)) << format;
        EXPECT_EQ(viewer.Picture().size(), QSize(40, 30));
        EXPECT_EQ(viewer.windowTitle(), QStringLiteral("фото.jpg"));
        EXPECT_FALSE(viewer.IsStretched());
        // Qt holds back the resize event of a hidden window until it is shown, so the viewer is
        // shown again before its size changes.
        viewer.show();
        // The limit in width is 40 + 28 = 68, and 50 is below it.
        viewer.resize(50, 60); // narrower than the picture and 28 pixels
        EXPECT_TRUE(viewer.IsStretched());
    }
    // The fake still holds the JPEG from the loop, so the refusal comes from the missing VAL and
    // not from the blob.
    TAssociativeArray noFile;
    noFile.SetValue("BLOB_ID", 1);
    TPictureViewForm viewer(nullptr);
    EXPECT_FALSE(viewer.ShowPicture(blobs, noFile));
}

// A stored picture that declares far more than any photo is refused by its
// declared size, in words, and nothing is decoded.
TEST(TPictureViewFormTest, APictureFarLargerThanAnyPhotoIsRefusedInWords)
{
    TAssociativeArray record;
    record.SetValue("BLOB_ID", 7);
    record.SetValue("VAL", QStringLiteral("фото.png"));
    FakeBlobs blobs;
    // 30000 x 30000 is 900 million pixels, about 3.6 GB at four bytes each, so the refusal has to
    // come before decoding.
    blobs.data = testsupport::craftedPng(30000, 30000);
    TPictureViewForm viewer(nullptr);
    try {
        viewer.ShowPicture(blobs, record);
        ADD_FAILURE() << "no error";
    } catch (const os::Exception& e) {
        EXPECT_EQ(e.message(), richtext::tooLargePictureText(QStringLiteral("фото.png"), QSize(30000, 30000)));
    }
    EXPECT_TRUE(viewer.Picture().isNull());
}

TEST(TPictureViewFormTest, UnknownKindRaisesTheResourceText)
{
    TVelmorResourcesInterpreter res;
    res.LoadLines({QStringLiteral("RES#18=Данный тип картинок не поддерживается.")});
    // The error text comes from the resource list, so the list must be in place before the viewer
    // refuses the picture.
    SetResourceListHook([&res] { return &res.GetResourceList(); });
    TAssociativeArray record;
    record.SetValue("BLOB_ID", 5);
    record.SetValue("VAL", QStringLiteral("схема.gif"));
    FakeBlobs blobs;
    blobs.data = QByteArray("GIF89a....");
    TPictureViewForm viewer(nullptr);
    try {
        viewer.ShowPicture(blobs, record);
        ADD_FAILURE() << "no error";
    } catch (const os::Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Данный тип картинок не поддерживается."));
    }
    // Reached in either outcome, since the exception is caught above. The hook refers to the local
    // resources and must not outlive them.
    SetResourceListHook({});
}

} // namespace

// An empty grid says "Нет данных" in its middle; one with rows does not.
TEST(NoDataText, AnEmptyGridSaysSoInItsMiddle)
{
    QStandardItemModel model(0, 2);
    QTableView view;
    view.setModel(&model);
    ShowNoDataText(view);
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Counts the pixels that differ from the background along the single row at half height, where
    // a centred text must leave marks.
    const auto inked = [&] {
        const QImage image = view.viewport()->grab().toImage();
        const QRgb base = view.palette().color(QPalette::Base).rgb();
        int count = 0;
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, image.height() / 2) != base;
        return count;
    };
    EXPECT_GT(inked(), 0);
    model.setRowCount(1);
    // The one row takes the top 20 pixels, so its cells and grid lines stay clear of the row that
    // is sampled. A count of zero then means the text is gone.
    view.verticalHeader()->setDefaultSectionSize(20);
    EXPECT_EQ(inked(), 0);
}
