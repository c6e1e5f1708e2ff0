#pragma once

// The picture viewer of picture parameters.

#include "VelmorUtils.h"

#include <QDialog>
#include <QImage>

#include <optional>

class QLabel;
class QPushButton;

namespace velmor {

// Where the viewer gets a picture's bytes: the browser's data module
// (TChildDM.LoadBlob). No value = the blob cannot be loaded.
class IBlobSource
{
public:
    virtual ~IBlobSource();
    virtual std::optional<QByteArray> LoadBlob(const QVariant& blobId) = 0;
};

class TPictureViewForm : public QDialog
{
    Q_OBJECT
public:
    explicit TPictureViewForm(QWidget* owner);
    ~TPictureViewForm() override;

    // False without showing anything unless the record has a non-null BLOB_ID
    // and a non-empty VAL (the file name). A blob that cannot be loaded shows
    // the error box and gives false; a picture of no known kind raises the
    // text of RES#18; otherwise the picture is shown modally and true returned.
    bool ShowPicture(IBlobSource& source, const TAssociativeArray& record);

    const QImage& Picture() const { return m_picture; }
    QLabel* PictureBox() const { return m_box; }
    // Stretched to the box exactly when wider than the width less 28 or
    // taller than the client height less 41.
    bool IsStretched() const { return m_stretched; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();

    QLabel* m_box;
    QPushButton* m_close;
    QImage m_picture;
    bool m_stretched = false;
};

} // namespace velmor
