#pragma once

// What the admission and hiring dialogs share for a person's card: the
// "Импорт" button, reading the chosen file, merging the card into the
// dialog's records and creating its further objects under the new person.

#include "ObjectCardReader.h"

#include <QList>

#include <functional>
#include <optional>

class QPushButton;

namespace fb {
class Transaction;
} // namespace fb

namespace velmor {

class TChildDM;
class TRecordDialog;
struct TCreatedObject;

// "Импорт" at the bottom left of the dialog, before its OK and Cancel.
QPushButton* AddImportButton(TRecordDialog& dialog);

// Asks for the card file (the filter says what it holds) and hands its
// bytes and path to the import; an error, a file that cannot be opened
// included, is shown the dialogs' way.
void ImportCardFile(QWidget* owner, const QString& filter,
                    const std::function<void(const QByteArray& bytes, const QString& path)>& import);

// The card's pictures (values of picture parameters) go through the
// picture editor's checks (TEditFileForm::PictureBytes): each is replaced by
// the bytes the editor would store, and one that is no picture of its kind,
// or declares more pixels than a picture from outside may have, raises the
// editor's refusal before anything of the card is taken.
void CheckCardPictures(TChildDM& dm, const TObjectCard& card);
// The card's values merged into the person's records (MergeCardParams), its
// further objects appended to the list with their types by index.
void MergeCard(TChildDM& dm, const TObjectCard& card, TAssociativeArrayList& records,
               TAssociativeArrayListList& objects, TAssociativeArray& objectTypes);

// A date value (PARAM_TYPE 4) the database can take: a date in the short
// date format or in the ISO form; "30.02.2020" is none.
bool DateTextStorable(const QString& text, const QString& shortDateFormat);
// A value of a date (4), a date with a time (3, the date, a blank and
// "H:mm" or "H:mm:ss", or the ISO form) or a time (5) the database can take.
bool ValueTextStorable(int paramType, const QString& text, const QString& shortDateFormat);
// The message for the first row of a date with a value that is no such
// date: the field's Russian name (the row's PARAM_CAPTION, else the
// parameter's caption on the window's level) and the object's kind; none
// when every date can be stored.
std::optional<QString> UnreadableDateMessage(TChildDM& dm, qint64 typeId, const TAssociativeArrayList& rows,
                                             const QString& shortDateFormat);

// Creates under the person each further object of a type it may hold, with
// its values (CreateObjectWithValues, so an object created by an earlier
// call is not created again); false at the first failure.
bool StoreCardObjects(TChildDM& dm, qint64 personType, const QVariant& personId,
                      TAssociativeArrayListList& objects, const TAssociativeArray& objectTypes,
                      QList<TCreatedObject>& created);
// The same within a save that is one transaction (SaveInOneTransaction):
// each object created in it, every failure raised.
void StoreCardObjects(TChildDM& dm, fb::Transaction& tr, qint64 personType, const QVariant& personId,
                      TAssociativeArrayListList& objects, const TAssociativeArray& objectTypes);

} // namespace velmor
