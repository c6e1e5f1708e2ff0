// The file and picture editor: the file chosen through the scripted dialog,
// what reaches the record, and the pictures it takes or refuses.

#include "EditorTestSupport.h"
#include "halvex/exchange/editors/EditFileFormUnit.h"
#include "testsupport/CraftedFiles.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

using namespace velmor;
using editortest::Record;

namespace {

// Runs TEditFileForm from choosing a path to what reaches the parameter record. A test writes a
// file into a temporary folder, queues the dialog's answer, lets editor() open the form and choose
// the path, then triggers OK. On success VAL holds the bare file name and BLOBSTREAM the bytes; on
// refusal the form stays open with result 0 and the record keeps its old name and gets no stream.
// Boxes and dialogs are scripted, so each answer has to be queued before the action that shows it.
const QString kVal = QStringLiteral("VAL");
const QString kStream = QStringLiteral("BLOBSTREAM");
const QString kNotAPicture = QStringLiteral("не читается как картинка своего типа");

// EXPECT is used because ASSERT cannot stand in a function that returns a value. If the file does
// not open, the failure is recorded and empty bytes come back.
QByteArray fixture(const char* name)
{
    QFile f(QStringLiteral(RICHTEXT_FIXTURES "/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

QByteArray encoded(const char* format)
{
    // The uneven size 12 by 7 is checked again after the form has stored the picture, so swapped
    // or changed sides would show.
    QImage image(12, 7, QImage::Format_RGB32);
    image.fill(QColor(30, 140, 60));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes;
}

struct FileEditorTest : ::testing::Test
{
    editortest::EditorResources resources;
    testsupport::ScriptedPrompts prompts;
    QTemporaryDir files;

    // Runs while prompts is still alive and after the test's own forms are gone, so an answer that
    // was queued but not used fails the test that left it.
    ~FileEditorTest() override { EXPECT_TRUE(prompts.allAnswered()); }

    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = files.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The QFile closes when the function returns, so the bytes are on disk before an editor
        // opens the path.
        f.write(bytes);
        return path;
    }
    // An editor of the kind on the record with the path chosen in its dialog
    // (none: nothing chosen).
    std::unique_ptr<TEditFileForm> editor(TAssociativeArray& record, const QString& chosen = {})
    {
        auto form = std::make_unique<TEditFileForm>();
        form->SetParameter(record);
        // A null string, the default, means the dialog is not opened at all, so the path field
        // keeps what SetParameter put there.
        if (!chosen.isNull()) {
            prompts.answerOpenFile(chosen);
            form->FilePathEditButton->click();
        }
        return form;
    }
};

} // namespace

TEST_F(FileEditorTest, PicturesAreTakenReencodedOrRefused)
{
    struct Case
    {
        QString name;
        QByteArray bytes;
        QString refusal; // empty: taken
        bool keptAsIs;
    };
    const QByteArray png = encoded("png");
    // Used twice, whole and with its first 22 bytes cut off; both forms must be stored byte for
    // byte.
    const QByteArray wmf = fixture("formula.wmf");
    // The last suffix decides the expected type, in either letter case: PNG bytes pass as .PNG but
    // are refused under .png.bmp. The GIF bytes carry their length 10 because they contain zeros,
    // and a plain string would end after 7 bytes.
    const QList<Case> cases = {
        {"фото.PNG", png, {}, false},
        {"фото.jpeg", encoded("jpeg"), {}, false},
        {"фото.bmp", encoded("bmp"), {}, false},
        {"значок.ico", encoded("ico"), {}, false},
        {"формула.wmf", wmf, {}, true},
        {"без заголовка.wmf", wmf.mid(22), {}, true},
        {"рамки.emf", fixture("boxes.emf"), {}, true},
        {"анимация.gif", QByteArray("GIF89a\x01\x00\x01\x00", 10), "Данный тип картинок не поддерживается.", false},
        {"текст.wmf", "Это не метафайл, а текст.\r\n", kNotAPicture, false},
        {"текст.png", "Это не картинка.", kNotAPicture, false},
        {"фото.png.bmp", png, kNotAPicture, false},
        // A valid picture past the bounds is too large, not "no picture";
        // one of many kilopixels a side is refused before it is decoded.
        {"скан.png", testsupport::craftedPng(7900, 7900), "Картинка «скан.png» слишком велика: 7900×7900 точек", false},
        {"бомба.png", testsupport::craftedPng(30000, 30000), "Картинка «бомба.png» слишком велика: 30000×30000 точек",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = write(c.name, c.bytes);
        auto r = Record({{"PARAM_TYPE", 12}, {"PARAM_CAPTION", "Фотография"}, {"VAL", "старое.png"}});
        const auto form = editor(*r, path);
        EXPECT_EQ(form->FilePathEdit->text(), path);
        // Queued after editor() has used up the answer to the file dialog, and just for the cases
        // that are refused.
        if (!c.refusal.isEmpty())
            prompts.answerMessage(os::ModalResult::OK, c.refusal);
        form->btnOkClick();
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(form->result(), 0);
            EXPECT_EQ(r->GetValue(kVal).toString(), QStringLiteral("старое.png"));
            EXPECT_FALSE(r->HasKey(kStream));
            continue;
        }
        EXPECT_EQ(form->result(), TObjectParamEditorForm::mrOk);
        // The record gets the name without its folder, although the field shows the full path.
        EXPECT_EQ(r->GetValue(kVal).toString(), c.name);
        const QByteArray stored = r->GetValue(kStream).toByteArray();
        if (c.keptAsIs) {
            EXPECT_EQ(stored, c.bytes);
        } else {
            // Written again in its own format, it reads as that format.
            QBuffer buffer;
            buffer.setData(stored);
            QImageReader reader(&buffer);
            // The format detected in the stored bytes is compared with the one detected in the
            // chosen file, so a picture saved as another type would fail.
            EXPECT_EQ(reader.format(), QImageReader::imageFormat(path));
            const QImage image = reader.read();
            // Size is compared and not pixels: the bytes were encoded again, and JPEG does not
            // keep colours exactly.
            EXPECT_EQ(image.size(), QSize(12, 7));
        }
    }
}

// No path is said as such, not as a kind of picture or file refused.
TEST_F(FileEditorTest, AnEmptyPathIsSaidAsNoFileChosen)
{
    for (const int kind : {12, 11}) {
        auto r = Record({{"PARAM_TYPE", kind}, {"PARAM_CAPTION", "Фотография"}, {"VAL", "старое.png"}});
        const auto form = editor(*r);
        // Two blanks count as no path, just as an empty field would.
        form->FilePathEdit->setText(QStringLiteral("  "));
        prompts.answerMessage(os::ModalResult::OK,
                              kind == 12 ? QStringLiteral("Не указан файл картинки.") : QStringLiteral("Не указан файл."));
        form->btnOkClick();
        // Checked inside the loop so that an unused answer for kind 12 cannot be taken for the one
        // kind 11 needs.
        EXPECT_TRUE(prompts.allAnswered());
        EXPECT_EQ(form->result(), 0);
        EXPECT_EQ(r->GetValue(kVal).toString(), QStringLiteral("старое.png"));
    }
}

TEST_F(FileEditorTest, AFileGoesInWholeUnderItsNameAndNeverAsAFolder)
{
    const QByteArray content = QByteArray("PK\x03\x04 личное дело", 22);
    const QString path = write(QStringLiteral("дело.doc"), content);
    auto r = Record({{"PARAM_TYPE", 11}, {"PARAM_CAPTION", "Личное дело (файл)"}, {"VAL", ""}});
    auto form = editor(*r, path);
    // The kind's suffix is added even though the caption already ends in the same word.
    EXPECT_EQ(form->GetCaptionText(), QStringLiteral("Личное дело (файл) (файл):"));
    form->btnOkClick();
    EXPECT_EQ(form->result(), TObjectParamEditorForm::mrOk);
    EXPECT_EQ(r->GetValue(kVal).toString(), QStringLiteral("дело.doc"));
    EXPECT_EQ(r->GetValue(kStream).toByteArray(), content);
    EXPECT_FALSE(r->HasKey(QStringLiteral("DELETE_ME")));

    // A folder, a pipe no one writes and a link to a device without end are
    // no file: refused by what they are, the record untouched; a picture
    // alike.
    const QString pipe = QDir(files.path()).filePath(QStringLiteral("шаблон.doc"));
    // Opening a pipe that has no writer blocks, and reading a device without end does not finish.
    // The editor has to look at what the path is before it reads, or this test would hang.
    ASSERT_TRUE(testsupport::makeFifo(pipe));
    const QString zero = QDir(files.path()).filePath(QStringLiteral("шаблон.xls"));
    ASSERT_TRUE(testsupport::makeZeroLink(zero));
    const QString zeroPicture = QDir(files.path()).filePath(QStringLiteral("фото.png"));
    ASSERT_TRUE(testsupport::makeZeroLink(zeroPicture));
    const struct
    {
        int kind;
        QString path;
        QString says;
    } notFiles[] = {
        {11, files.path() + u'/', QStringLiteral("не похож на документ: это не файл, а папка.")},
        {11, pipe, QStringLiteral("не похож на документ: это не файл, а именованный канал.")},
        {11, zero, QStringLiteral("не похож на документ: это не файл, а устройство.")},
        {12, zeroPicture, QStringLiteral("не похож на картинку: это не файл, а устройство.")},
    };
    for (const auto& c : notFiles) {
        SCOPED_TRACE(c.path.toStdString());
        auto kept = Record({{"PARAM_TYPE", c.kind}, {"PARAM_CAPTION", "Личное дело"}, {"VAL", "дело.doc"}});
        const auto refusing = editor(*kept, c.path);
        prompts.answerMessage(os::ModalResult::OK, c.says);
        refusing->btnOkClick();
        EXPECT_EQ(refusing->result(), 0);
        EXPECT_EQ(kept->GetValue(kVal).toString(), QStringLiteral("дело.doc"));
        EXPECT_FALSE(kept->HasKey(kStream));
    }

    // A cancelled dialog (the down-arrow key opens it too) keeps the path.
    prompts.answerOpenFile(QString());
    QTest::keyClick(form->FilePathEdit, Qt::Key_Down);
    EXPECT_EQ(form->FilePathEdit->text(), path);
    // One dialog for the first file, a dialog and a message for each of the four refusals, and the
    // cancelled dialog: 1 + 4 × 2 + 1 = 10. A second box for one refusal would break the count.
    EXPECT_EQ(prompts.shown().size(), 10);
}

TEST_F(FileEditorTest, OkWithoutAChosenFileTakesTheStoredNameOnlyFromTheCurrentFolder)
{
    const QString before = QDir::currentPath();
    QTemporaryDir current;
    // The current folder belongs to the whole process. The new one is empty, so the bare name
    // дело.doc cannot be found by chance.
    ASSERT_TRUE(QDir::setCurrent(current.path()));
    auto r = Record({{"PARAM_TYPE", 11}, {"PARAM_CAPTION", "Личное дело (файл)"}, {"VAL", "дело.doc"}});
    auto form = editor(*r);
    EXPECT_EQ(form->FilePathEdit->text(), QStringLiteral("дело.doc"));
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Не удалось открыть файл «дело.doc»: файл не найден"));
    form->btnOkClick();
    EXPECT_EQ(form->result(), 0);
    EXPECT_FALSE(r->HasKey(kStream));

    QFile here(QDir(current.path()).filePath(QStringLiteral("дело.doc")));
    ASSERT_TRUE(here.open(QIODevice::WriteOnly));
    here.write("содержимое");
    // Closing writes out what is buffered; the form reads the file right after this.
    here.close();
    // The same form is used again: the earlier refusal left it open, and the name is looked up
    // afresh at this click.
    form->btnOkClick();
    EXPECT_EQ(form->result(), TObjectParamEditorForm::mrOk);
    EXPECT_EQ(r->GetValue(kVal).toString(), QStringLiteral("дело.doc"));
    EXPECT_EQ(r->GetValue(kStream).toByteArray(), QByteArray("содержимое"));
    // Put back before the temporary folder is removed at the end of the scope, so later tests do
    // not run in a folder that is gone.
    QDir::setCurrent(before);
}
