/*
 * Takes a person's card from a chosen file into a dialog's records and then into the database. The
 * button leads to ImportCardFile, which reads the file and hands its bytes to the caller's import.
 * A parsed card goes through CheckCardPictures and then MergeCard, which fills the person's
 * records and a list of further objects, with a map from list index to object type.
 * UnreadableDateMessage looks for dates the database would refuse before anything is stored.
 * StoreCardObjects needs the person's id, so it runs once the person exists, and it relies on that
 * list and map staying in step.
 */
#include "CardImport.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/exchange/editors/EditFileFormUnit.h"
#include "halvex/exchange/editors/NullableDateEdit.h"
#include "halvex/records/RecordDialog.h"
#include "halvex/base/VelmorSysUtils.h"
#include "halvex/base/VelmorVariants.h"
#include "platform/os/ChosenFiles.h"

#include <QBoxLayout>
#include <QPushButton>

namespace velmor {

// Places the new button in the row that already holds OK, found by looking through the layouts
// directly inside the parent's layout. The button is returned unconnected, so the caller attaches
// the import to it.
QPushButton* AddImportButton(TRecordDialog& dialog)
{
    QPushButton* ok = dialog.btnOK;
    auto* button = new QPushButton(QStringLiteral("Импорт"), ok->parentWidget());
    button->setObjectName(QStringLiteral("btnImport"));
    // Push buttons in a dialog are auto-default, so without this Enter could start an import
    // instead of confirming.
    button->setAutoDefault(false);
    if (QLayout* content = ok->parentWidget()->layout())
        for (int i = 0; i < content->count(); ++i)
            if (auto* buttons = qobject_cast<QBoxLayout*>(content->itemAt(i)->layout());
                buttons && buttons->indexOf(ok) >= 0)
                buttons->insertWidget(0, button);
    return button;
}

void ImportCardFile(QWidget* owner, const QString& filter,
                    const std::function<void(const QByteArray& bytes, const QString& path)>& import)
{
    QString path;
    // A card comes from another school's program, through the exchange folder.
    if (!OpenFileDialog(owner, filter, VelmorDMConnector ? VelmorDMConnector->ExchangeStartFolder() : QString(), path))
        return;
    // A card holds a person's values and a few photos: some megabytes.
    static const os::FileKind card{QStringLiteral("карточку"), qint64(64) * 1024 * 1024};
    // The import runs inside the same try as the reading, so whatever the callback throws is shown
    // to the user too and does not reach the caller.
    try {
        import(os::readChosenFile(path, card), path);
    } catch (...) {
        ShowDialogError(owner, std::current_exception());
    }
}

namespace {

// The PARAM_TYPE of a picture parameter (the picture editor's kind).
constexpr int kPictureParam = 12;

// Replaces the bytes in the rows themselves, though the list is const: GetItem gives a row that
// can be changed. Rows without BLOBSTREAM, and files of other parameter types, stay as they are.
void checkPictures(TChildDM& dm, const TAssociativeArrayList& rows)
{
    const QString blobKey = QStringLiteral("BLOBSTREAM");
    for (int i = 0; i < rows.GetCount(); ++i) {
        TAssociativeArray& row = *rows.GetItem(i);
        if (!row.HasKey(blobKey) || dm.GetParamType(row.GetValue(QStringLiteral("PARAM_ID"))).toInt() != kPictureParam)
            continue;
        // For a picture the row's VAL serves as the file name passed to the check.
        const QString name = VarKeyText(row.GetValue(QStringLiteral("VAL")));
        row.SetValue(blobKey, TEditFileForm::PictureBytes(row.GetValue(blobKey).toByteArray(), name));
    }
}

} // namespace

// Covers the person's own values and those of each further object. Call it before MergeCard, so
// that the merge takes over the bytes already checked and not those read from the file.
void CheckCardPictures(TChildDM& dm, const TObjectCard& card)
{
    checkPictures(dm, *card.Params);
    for (const TCardObject& object : card.Objects)
        checkPictures(dm, *object.Params);
}

void MergeCard(TChildDM& dm, const TObjectCard& card, TAssociativeArrayList& records,
               TAssociativeArrayListList& objects, TAssociativeArray& objectTypes)
{
    const auto paramType = [&dm](qint64 paramId) { return dm.GetParamType(paramId); };
    MergeCardParams(records, *card.Params, paramType);
    for (const TCardObject& object : card.Objects) {
        // The count is read before AddList, so the key equals the index the new list gets: with
        // two objects already there, the card's first one is stored under 2. Swapping these two
        // lines would shift each type by one.
        objectTypes.SetValue(objects.GetCount(), object.TypeId);
        MergeCardParams(*objects.AddList(), *object.Params, paramType);
    }
}

bool DateTextStorable(const QString& text, const QString& shortDateFormat)
{
    return NullableDateEdit::readDate(text, shortDateFormat).isValid()
           || QDate::fromString(text.trimmed(), Qt::ISODate).isValid();
}

namespace {

// The whole text has to match one of the formats: "9:05" passes the first, "9:05:30" the second,
// and "25:10" none.
bool timeTextStorable(const QString& text)
{
    for (const char* format : {"H:mm", "H:mm:ss", "H:mm:ss.zzz"})
        if (QTime::fromString(text, QString::fromLatin1(format)).isValid())
            return true;
    return false;
}

} // namespace

// Sends a time to the time formats and anything but a date with a time to the date check. An empty
// text is not storable here, so the caller has to let empty values through itself.
bool ValueTextStorable(int paramType, const QString& text, const QString& shortDateFormat)
{
    const QString t = text.trimmed();
    if (paramType == 5)
        return timeTextStorable(t);
    if (paramType != 3)
        return DateTextStorable(t, shortDateFormat);
    if (QDateTime::fromString(t, Qt::ISODate).isValid())
        return true;
    // The text is cut at its first blank: "01.02.2020 9:05" gives "01.02.2020" and "9:05", and
    // both halves have to pass. Without a blank a date alone is enough. The second trim allows
    // several blanks between the halves.
    const qsizetype blank = t.indexOf(u' ');
    if (blank < 0)
        return DateTextStorable(t, shortDateFormat);
    return DateTextStorable(t.left(blank), shortDateFormat) && timeTextStorable(t.mid(blank + 1).trimmed());
}

// Walks the rows in order and stops at the first bad value, so the user hears of one field at a
// time. The captions are looked up only once such a value is found.
std::optional<QString> UnreadableDateMessage(TChildDM& dm, qint64 typeId, const TAssociativeArrayList& rows,
                                             const QString& shortDateFormat)
{
    const QString paramIdKey = QStringLiteral("PARAM_ID");
    for (int i = 0; i < rows.GetCount(); ++i) {
        const TAssociativeArray& row = *rows.GetItem(i);
        // Dates, dates with a time and times: the engine reads their text.
        const QString type = VarKeyText(row.GetValue(QStringLiteral("PARAM_TYPE")));
        if (type != QStringLiteral("3") && type != QStringLiteral("4") && type != QStringLiteral("5"))
            continue;
        const QString text = VarKeyText(row.GetValue(QStringLiteral("VAL"))).trimmed();
        // An empty value means the field is not filled in, which is no error.
        if (text.isEmpty() || ValueTextStorable(type.toInt(), text, shortDateFormat))
            continue;
        QString field = VarKeyText(row.GetValue(QStringLiteral("PARAM_CAPTION")));
        // The name is sought in three places: the row itself, the parameters of the object's type,
        // and at last the bare parameter id, so the message always points at something.
        if (field.isEmpty()) {
            TAssociativeArrayList params;
            dm.GetLevelParams(typeId, params);
            const int at = params.IndexOfValue(paramIdKey, row.GetValue(paramIdKey));
            field = at < 0 ? QString() : VarKeyText(params.GetItem(at)->GetValue(QStringLiteral("PARAM_CAPTION")));
        }
        if (field.isEmpty())
            field = QStringLiteral("параметр ") + VarKeyText(row.GetValue(paramIdKey));
        QString kind = dm.GetTypeCaption(typeId);
        if (kind.isEmpty())
            kind = dm.Connector().GetTypeCaption(typeId);
        const QString what = type == QStringLiteral("3")   ? QStringLiteral("неверные дату и время")
                             : type == QStringLiteral("5") ? QStringLiteral("неверное время")
                                                           : QStringLiteral("неверную дату");
        // The four arguments go in by one arg() call, so a "%1" inside the card's own text is not
        // taken for a placeholder, as it could be with chained calls.
        return QStringLiteral("Поле «%1»%2 содержит %3 «%4». Исправьте значение в карточке и загрузите "
                              "карточку снова кнопкой «Импорт».")
            .arg(field, kind.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(kind), what, text);
    }
    return std::nullopt;
}

// Returns at the first failure and leaves the later objects untouched. The caller keeps the
// created list between attempts and passes it again with the same objects in the same order, since
// entries are matched by index.
bool StoreCardObjects(TChildDM& dm, qint64 personType, const QVariant& personId,
                      TAssociativeArrayListList& objects, const TAssociativeArray& objectTypes,
                      QList<TCreatedObject>& created)
{
    for (int i = 0; i < objects.GetCount(); ++i) {
        // Done before the type check, so a skipped object still has its blank entry and created[i]
        // belongs to objects[i].
        while (created.size() <= i)
            created.append(TCreatedObject{});
        const QVariant type = objectTypes.GetValue(i);
        // An object the person may not hold is passed over without a message and does not make the
        // result false.
        if (!dm.CanAddChild(personType, type, personId, true))
            continue;
        if (!CreateObjectWithValues(dm, created[i], personId, type.toLongLong(), *objects.GetList(i)))
            return false;
    }
    return true;
}

// Needs no list of created objects: what is done in the given transaction is kept or undone
// together with the rest of the caller's save.
void StoreCardObjects(TChildDM& dm, fb::Transaction& tr, qint64 personType, const QVariant& personId,
                      TAssociativeArrayListList& objects, const TAssociativeArray& objectTypes)
{
    for (int i = 0; i < objects.GetCount(); ++i) {
        const QVariant type = objectTypes.GetValue(i);
        if (dm.CanAddChild(personType, type, personId, true))
            CreateObjectWithValues(dm, tr, personId, type.toLongLong(), *objects.GetList(i));
    }
}

} // namespace velmor
