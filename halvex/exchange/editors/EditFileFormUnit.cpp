/*
 * Lets the user pick a file and, on OK, puts its name and content into the parameter record.
 * LoadValue fills the read-only field and the caption, the button or the Down key replaces the
 * path, and StoreValue reads the file according to the kind. A document's bytes go in as read; a
 * picture passes through PictureBytes, which takes the type from the extension and then makes the
 * content prove it. Refusals are thrown as exceptions, and the record is written after the checks
 * are over.
 */
#include "EditFileFormUnit.h"

#include "EditorValueText.h"
#include "ParamEditorErrors.h"
#include "halvex/browser/datamodule/TesseranUtilsUnit.h"
#include "halvex/base/VelmorResources.h"
#include "halvex/base/VelmorSysUtils.h"
#include "platform/os/ChosenFiles.h"
#include "platform/richtext/Metafile.h"
#include "platform/os/VisibleText.h"
#include "platform/richtext/Pictures.h"
#include "platform/os/PathText.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QImageReader>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

namespace velmor {

namespace {

const QString kVal = QStringLiteral("VAL");

// What the two kinds of file may be: a document (a report's template, a
// letter) of a few megabytes, and a picture from outside.
const os::FileKind kDocumentFile{QStringLiteral("документ"), qint64(64) * 1024 * 1024};
const os::FileKind kPictureFile{QStringLiteral("картинку"), richtext::kMaxPictureFileSize};

// Does not return, so PictureBytes can call it as the last statement of a switch case or an if
// without a break or return after it.
[[noreturn]] void notAPicture(const QString& path)
{
    throw EPictureNotSupported(QStringLiteral("Файл ") + path + QStringLiteral(" не читается как картинка своего типа."));
}

// Qt's reader and writer name of a picture kind.
const char* qtFormat(TGraphicKind kind)
{
    // Metafile and None have no Qt name and give null. PictureBytes deals with both before it asks
    // for a name.
    switch (kind) {
    case TGraphicKind::Bitmap: return "bmp";
    case TGraphicKind::Png: return "png";
    case TGraphicKind::Jpeg: return "jpeg";
    case TGraphicKind::Icon: return "ico";
    case TGraphicKind::Metafile:
    case TGraphicKind::None: break;
    }
    return nullptr;
}

} // namespace

TEditFileForm::TEditFileForm(QWidget* owner) : TObjectParamEditorForm(owner)
{
    setObjectName(QStringLiteral("TEditFileForm"));
    auto* row = new QWidget(ControlsGroup);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);
    FilePathEdit = new os::PathEdit(row);
    FilePathEdit->setObjectName(QStringLiteral("FilePathEdit"));
    // The path can change only through the dialog or LoadValue, so a plain Down key has no editing
    // to do here and is free to open the dialog.
    FilePathEdit->setReadOnly(true);
    // Key presses go to the focused field, not to the form; without the filter the form would not
    // see Down.
    FilePathEdit->installEventFilter(this);
    FilePathEditButton = new QToolButton(row);
    FilePathEditButton->setObjectName(QStringLiteral("FilePathEditButton"));
    FilePathEditButton->setText(QStringLiteral("…"));
    // A click on the button leaves the focus in the field, where the Down key is watched.
    FilePathEditButton->setFocusPolicy(Qt::NoFocus);
    rowLayout->addWidget(FilePathEdit, 1);
    rowLayout->addWidget(FilePathEditButton);
    ControlsLayout->addWidget(row);
    connect(FilePathEditButton, &QToolButton::clicked, this, [this] { FilePathEditPropertiesButtonClick(); });
    RegisterControl(FilePathEdit);
}

TEditFileForm::~TEditFileForm() = default;

// Gives 0 without a record or a readable PARAM_TYPE. No branch matches 0: the filter is empty, the
// caption gets no suffix and StoreValue returns false.
qint64 TEditFileForm::kind() const
{
    return Param() ? KeyInt(*Param(), QStringLiteral("PARAM_TYPE")).value_or(0) : 0;
}

QString TEditFileForm::FileFilter(qint64 kind)
{
    // Labels and patterns alternate between the bars, and a semicolon joins the patterns of one
    // entry. The first picture entry must list the patterns of all the entries after it, so a new
    // format goes in twice.
    if (kind == 11)
        return QStringLiteral("Файлы в формате Microsoft Excel|*.xls|Файлы в формате Microsoft Word|*.doc|"
                              "Все файлы|*.*");
    if (kind == 12)
        return QStringLiteral("Все форматы изображений (*.jpg;*.jpeg;*.png;*.bmp;*.ico;*.emf;*.wmf)|"
                              "*.jpg;*.jpeg;*.png;*.bmp;*.ico;*.emf;*.wmf"
                              "|Изображение в формате PNG|*.png|Изображение в формате JPEG|*.jpg;*.jpeg|"
                              "Изображение в формате BMP|*.bmp|"
                              "Изображение в формате ICO|*.ico|Изображение в формате EMF|*.emf|"
                              "Изображение в формате WMF|*.wmf");
    return {};
}

QString TEditFileForm::FileNamePart(const QString& path)
{
    // lastIndexOf gives -1 for a missing separator, so the larger index is the last one of either
    // sort. For "C:\a/b.png" the indexes are 4 and 2, and mid(5) gives "b.png"; with no separator
    // mid(0) keeps the whole text.
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(slash + 1);
}

QByteArray TEditFileForm::PictureBytes(const QString& path)
{
    // The extension is checked before the file is opened, so a type outside the list costs no
    // reading. The overload below checks again because it can be called with bytes alone.
    const TGraphicKind kind = GetGraphicClassByFileName(FileNamePart(path));
    if (kind == TGraphicKind::None)
        throw EPictureNotSupported(GetResourceText(QStringLiteral("RES#18")));
    return PictureBytes(os::readChosenFile(path, kPictureFile), path);
}

QByteArray TEditFileForm::PictureBytes(const QByteArray& bytes, const QString& path)
{
    const TGraphicKind kind = GetGraphicClassByFileName(FileNamePart(path));
    if (kind == TGraphicKind::None)
        throw EPictureNotSupported(GetResourceText(QStringLiteral("RES#18")));

    if (kind == TGraphicKind::Metafile) {
        // Kept as they are: the player only has to read them.
        const richtext::PictureFormat format = richtext::detectPictureFormat(bytes);
        // Whether it is WMF or EMF is taken from the bytes, not from the extension.
        if (format != richtext::PictureFormat::Wmf && format != richtext::PictureFormat::Emf)
            notAPicture(path);
        // Played at 16 by 16 only for the report that comes back; the drawn result is dropped.
        // Just the reason "header" refuses the file, so a metafile with other unsupported parts is
        // still taken.
        const richtext::MetafilePlayback played = format == richtext::PictureFormat::Wmf
            ? richtext::renderWmf(bytes, QSize(16, 16))
            : richtext::renderEmf(bytes, QSize(16, 16));
        if (played.unsupported == QStringLiteral("header"))
            notAPicture(path);
        return bytes;
    }

    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in, qtFormat(kind));
    // With detection on, Qt could go by the content and read a JPEG named .png. Off, the bytes
    // must match the type that the extension promises.
    reader.setAutoDetectImageFormat(false);
    QImage image;
    // Filled by the bounded read, so that the refusal of a picture too large can state its size.
    QSize declared;
    switch (richtext::readBoundedPicture(reader, image, &declared)) {
    case richtext::PictureRead::Read: break;
    case richtext::PictureRead::TooLarge:
        throw EPictureNotSupported(richtext::tooLargePictureText(os::visibleText(FileNamePart(path)), declared));
    case richtext::PictureRead::NotAPicture: notAPicture(path);
    }
    // What gets stored is a new encoding of the decoded image, not the file's own bytes; a JPEG is
    // therefore compressed a second time.
    QByteArray out;
    QBuffer target(&out);
    target.open(QIODevice::WriteOnly);
    QImageWriter writer(&target, qtFormat(kind));
    if (!writer.write(image))
        notAPicture(path);
    return out;
}

void TEditFileForm::LoadValue()
{
    // Needs a record to be set: the pointer is dereferenced here without the null test that kind()
    // makes.
    const TAssociativeArray& record = *Param();
    setWindowTitle(GetResourceText(QStringLiteral("RES#10")));
    FilePathEdit->setText(EditorValueText(record.GetValue(kVal)));
    QString caption = EditorValueText(record.GetValue(QStringLiteral("PARAM_CAPTION")));
    if (kind() == 11)
        caption += QStringLiteral(" (") + GetResourceText(QStringLiteral("RES#16")) + QStringLiteral("):");
    else if (kind() == 12)
        caption += QStringLiteral(" (") + GetResourceText(QStringLiteral("RES#17")) + QStringLiteral("):");
    SetCaptionText(caption);
}

void TEditFileForm::FilePathEditPropertiesButtonClick()
{
    QString path;
    // A cancelled dialog leaves the earlier path in the field.
    if (OpenFileDialog(this, FileFilter(kind()), QString(), path))
        FilePathEdit->setText(path);
}

bool TEditFileForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FilePathEdit && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down) {
        FilePathEditPropertiesButtonClick();
        // True ends the handling of the key, so the field does not get it as well; other events go
        // on to the base class.
        return true;
    }
    return TObjectParamEditorForm::eventFilter(watched, event);
}

bool TEditFileForm::StoreValue()
{
    // The record changes only once the file is read: a refused file leaves
    // it as it was.
    const QString path = FilePathEdit->text();
    // Trimming serves only this test. The path itself is used as it stands, since blanks can
    // belong to a file name.
    if (path.trimmed().isEmpty())
        throw os::Exception(kind() == 12 ? QStringLiteral("Не указан файл картинки. Выберите его кнопкой в конце поля.")
                                         : QStringLiteral("Не указан файл. Выберите его кнопкой в конце поля."));
    QByteArray bytes;
    switch (kind()) {
    case 11: bytes = os::readChosenFile(path, kDocumentFile); break;
    case 12: bytes = PictureBytes(path); break;
    // Any other kind reports failure and leaves the record alone.
    default: return false;
    }
    Param()->SetValue(kVal, FileNamePart(path));
    Param()->SetValue(QStringLiteral("BLOBSTREAM"), bytes);
    return true;
}

} // namespace velmor
