/*
 * Fetches a picture's bytes by the record's BLOB_ID, decodes them and shows the image in a modal
 * dialog. The picture's kind comes from the bytes, or from the file name when they tell nothing,
 * and chooses the decoder. A refusal is a plain false for an incomplete record, an error box and
 * false for a failed load, and an exception for a picture that is unknown, undecodable or too
 * large. The decoded image is kept unscaled, and fit() draws the label from it before the dialog
 * opens and at each resize.
 */
#include "PictureViewFormUnit.h"

#include "MessageBoxForm.h"
#include "VelmorResources.h"
#include "VelmorSysUtils.h"

#include "platform/os/VisibleText.h"
#include "platform/richtext/Pictures.h"

#include <QBuffer>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmor {

IBlobSource::~IBlobSource() = default;

TPictureViewForm::TPictureViewForm(QWidget* owner)
    : QDialog(owner)
    , m_box(new QLabel(this))
    , m_close(new QPushButton(QStringLiteral("Закрыть"), this))
{
    setObjectName(QStringLiteral("PictureViewForm"));
    m_box->setObjectName(QStringLiteral("Image"));
    m_box->setAlignment(Qt::AlignCenter);
    m_box->setAutoFillBackground(true);
    QPalette light = m_box->palette();
    light.setColor(QPalette::Window, QColor(0xF8, 0xF8, 0xF8));
    m_box->setPalette(light);
    // With a label's usual policy the pixmap's own size would count in the layout, and a large
    // picture could keep the dialog from shrinking.
    m_box->setMinimumSize(1, 1);
    m_box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_close->setObjectName(QStringLiteral("btnClose"));
    m_close->setDefault(true);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_box, 1);
    layout->addWidget(m_close, 0, Qt::AlignHCenter);
    resize(500, 400);
    ApplySkin(this);
}

TPictureViewForm::~TPictureViewForm() = default;

bool TPictureViewForm::ShowPicture(IBlobSource& source, const TAssociativeArray& record)
{
    if (!record.HasKey(QStringLiteral("BLOB_ID")) || VarIsNullOrEmpty(record.GetValue(QStringLiteral("BLOB_ID"))))
        return false;
    const QString fileName = VarKeyText(record.GetValue(QStringLiteral("VAL")));
    if (!record.HasKey(QStringLiteral("VAL")) || fileName.isEmpty())
        return false;

    std::optional<QByteArray> data;
    try {
        data = source.LoadBlob(record.GetValue(QStringLiteral("BLOB_ID")));
    } catch (const std::exception&) {
        // A load that throws ends like one that returns no value, in the error box below.
        data.reset();
    }
    if (!data) {
        ShowMessageBox(this, QStringLiteral("Невозможно открыть файл. База данных BLOB.FDB не соответствует BASE.FDB"),
                       QStringLiteral("Ошибка"), 2, 0);
        return false;
    }
    TGraphicKind kind = GetGraphicClassByStream(*data);
    if (kind == TGraphicKind::None)
        kind = GetGraphicClassByFileName(fileName);
    if (kind == TGraphicKind::None)
        throw os::Exception(GetResourceText(QStringLiteral("RES#18")));

    // Dropping the picture of an earlier call lets the null check below tell a failed decode.
    m_picture = QImage();
    if (kind == TGraphicKind::Metafile || kind == TGraphicKind::Icon) {
        m_picture = richtext::decodePicture(*data);
    } else {
        // The buffer reads the bytes in place, so data must outlive the reader.
        QBuffer buffer(&*data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        QSize declared;
        if (richtext::readBoundedPicture(reader, m_picture, &declared) == richtext::PictureRead::TooLarge)
            throw os::Exception(richtext::tooLargePictureText(os::visibleText(fileName), declared));
    }
    if (m_picture.isNull())
        throw os::Exception(GetResourceText(QStringLiteral("RES#18")));
    setWindowTitle(fileName);
    fit();
    exec();
    return true;
}

void TPictureViewForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    fit();
}

void TPictureViewForm::fit()
{
    if (m_picture.isNull())
        return;
    // In a dialog of 500 by 400 the limits are 472 and 359: a picture of exactly that size is
    // shown as it is, one of 473 by 100 is stretched.
    m_stretched = m_picture.width() > width() - 28 || m_picture.height() > height() - 41;
    const QPixmap pixmap = QPixmap::fromImage(m_picture);
    // Scaling starts from the full image, so repeated resizes do not add up their losses.
    m_box->setPixmap(m_stretched ? pixmap.scaled(m_box->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                 : pixmap);
}

} // namespace velmor
