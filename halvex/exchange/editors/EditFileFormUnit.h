#pragma once

// The editor of the kinds 11 (file) and 12 (picture): the user picks a file;
// OK puts its name (without the folder) into VAL and its bytes into
// BLOBSTREAM, which the caller writes into the blob storage. A picture is
// read and written again in its own format, so only pictures the program
// reads get in; a metafile, which cannot be written here, is taken as it is
// once the metafile player reads its header.

#include "ObjectParamEditorFormUnit.h"

#include <QByteArray>

class QLineEdit;
class QToolButton;

namespace velmor {

class TEditFileForm : public TObjectParamEditorForm
{
    Q_OBJECT

public:
    explicit TEditFileForm(QWidget* owner = nullptr);
    ~TEditFileForm() override;

    QLineEdit* FilePathEdit = nullptr;
    QToolButton* FilePathEditButton = nullptr;

    void FilePathEditPropertiesButtonClick();

    // The file dialog's filter of a kind (empty for a kind without one).
    static QString FileFilter(qint64 kind);
    // The name part of a path (after the last "/" or "\").
    static QString FileNamePart(const QString& path);
    // The bytes a picture file is stored with: read as the picture type of
    // its extension and written again in it. Raises RES#18 for a type
    // outside the list and an error naming the file when the bytes do not
    // read as that type, or declare a picture past the bounds of pictures
    // from outside (richtext::kMaxPicturePixels).
    static QByteArray PictureBytes(const QString& path);
    // The same checks of a picture's bytes that come with its file name (an
    // object file's picture).
    static QByteArray PictureBytes(const QByteArray& bytes, const QString& path);

protected:
    void LoadValue() override;
    bool StoreValue() override;
    bool IsValueValid() override { return true; }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    qint64 kind() const;
};

} // namespace velmor
