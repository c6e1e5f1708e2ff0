/*
 * Turns the rows of a server-side check into readable lines and decides whether the export may go
 * on. CheckExportData runs two queries, each in its own run of the connector's main transaction,
 * and hands the rows of the second to ExportCheckLine. That function looks the OPR up in a static
 * table which gives both the wording and the way VAL and VAL2 are joined to it. The log window
 * opens only after the second commit, so the transaction isn't held open while the user reads.
 */
#include "ExportCheckUnit.h"

#include "ShowLogFormUnit.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "platform/fb/Query.h"
#include "platform/os/Application.h"

#include <QHash>

#include <memory>

namespace velmor {

namespace {

// How a message takes the row's values.
enum class Values { None, Val, ValFromVal2, ValCommaVal2, ValNotInBuilding };

// ExportCheckLine appends VAL straight after the text, so a text that takes values has to end in
// its own separator, such as "ППЭ " or " - ".
struct Message
{
    const char* text;
    Values values;
};

const QHash<int, Message>& messages()
{
    // Keyed by OPR and built once, on the first call. The numbers have gaps: 12 to 16, for
    // example, have no entry and take the generic wording in ExportCheckLine.
    static const QHash<int, Message> table = {
        {1, {"Не указан фактический адрес пункта проведения экзамена.", Values::None}},
        {2, {"Поле «Ответственный за сбор данных для итоговой аттестации» должно быть заполнено.", Values::None}},
        {3, {"Поле «Полное наименование ОУ» должно быть заполнено.", Values::None}},
        {4, {"Поле «Краткое наименование ОУ» должно быть заполнено.", Values::None}},
        {5, {"Поле «Номер ОУ» должно содержать только цифры.", Values::None}},
        {6, {"Не указана или не занята должность руководителя ОУ.", Values::None}},
        {7, {"Аккредитация ОУ просрочена.", Values::None}},
        {8, {"В ОУ не введен документ об аккредитации.", Values::None}},
        {9, {"Лицензия ОУ просрочена.", Values::None}},
        {10, {"В ОУ не введены все данные по документу «Лицензия».", Values::None}},
        {11, {"В ОУ нет выпускных классов", Values::None}},
        {17, {"Не указан этаж аудитории ППЭ ", Values::Val}},
        {18, {"Не указан код аудитории ППЭ ", Values::Val}},
        {19, {"Аудитория ППЭ ", Values::ValNotInBuilding}},
        {20, {"Не указано количество мест в аудитории ППЭ - ", Values::Val}},
        {21, {"Не указан пол сотрудника - ", Values::Val}},
        {22, {"Не указана (либо неправильная) дата рождения сотрудника - ", Values::Val}},
        {23, {"Не указан «Статус сотрудника» - ", Values::Val}},
        {24, {"Не указано образование сотрудника - ", Values::Val}},
        {25, {"Не указана квалификационная категория сотрудника - ", Values::Val}},
        {26, {"Указана ученая степень у сотрудника без высшего профессионального образования - ", Values::Val}},
        {31, {"Не указан документ удостоверяющий личность сотрудника - ", Values::Val}},
        {32, {"Не указана серия документа удостоверяющего личность сотрудника - ", Values::Val}},
        {33, {"Не указан номер документа удостоверяющего личность сотрудника - ", Values::Val}},
        {34, {"Не указано в ППЭ для каких классов будет работать сотрудник - ", Values::Val}},
        {41, {"Не указана (либо неправильная) дата рождения обучающегося - ", Values::ValFromVal2}},
        {42, {"Не указан пол обучающегося - ", Values::ValFromVal2}},
        {43, {"Не указан документ удостоверяющий личность обучающегося - ", Values::ValFromVal2}},
        {45, {"Не указан номер документа удостоверяющего личность обучающегося - ", Values::ValFromVal2}},
        {46, {"Несколько экзаменов ГИА назначено на один день у обучающегося - ", Values::ValFromVal2}},
        {47, {"Обучающийся зарегистрирован на экзамен второй волны - ", Values::ValFromVal2}},
        {48, {"В списке учащихся не должно быть повторяющихся записей. Найдено две (или более) записи - ",
              Values::ValCommaVal2}},
        {51, {"Неправильная дата выдачи или окончания действия документа - ", Values::Val}},
        {52, {"В ОУ присутствует помещение с незаполненным кодом аудитории.", Values::None}},
    };
    return table;
}

} // namespace

QString ExportCheckLine(int err, int opr, const QString& val, const QString& val2)
{
    // Only 1 counts as an error; any other number, 0 included, is worded as a warning.
    // CheckExportData makes the same test, so the two must be changed together.
    QString line = err == 1 ? QStringLiteral("Ошибка: ") : QStringLiteral("Предупреждение: ");
    const auto it = messages().constFind(opr);
    // Each value brings its own separator here. OPR 12 with VAL "5" and no VAL2 gives "проверка 12
    // - 5"; with VAL2 "7" as well it gives "проверка 12 - 5, 7".
    if (it == messages().constEnd()) {
        line += QStringLiteral("проверка ") + QString::number(opr);
        if (!val.isEmpty())
            line += QStringLiteral(" - ") + val;
        if (!val2.isEmpty())
            line += QStringLiteral(", ") + val2;
        return line;
    }
    line += QString::fromUtf8(it->text);
    // Values aren't tested for being empty here, unlike in the generic wording: OPR 41 with VAL
    // "А" and an empty VAL2 ends in "А из ".
    switch (it->values) {
    case Values::None: break;
    case Values::Val: line += val; break;
    case Values::ValFromVal2: line += val + QStringLiteral(" из ") + val2; break;
    case Values::ValCommaVal2: line += val + QStringLiteral(", ") + val2; break;
    case Values::ValNotInBuilding: line += val + QStringLiteral(" не принадлежит зданию ППЭ: ") + val2; break;
    }
    return line;
}

bool CheckExportData(TChildDM& dm)
{
    TVelmorDMConnector& connector = dm.Connector();
    if (connector.DatabaseLevel != 1)
        return true;
    bool mayGoOn = true;
    QStringList lines;
    fb::Transaction& tr = connector.trBase;
    try {
        tr.start();
        {
            auto graduating = dm.NewQuery(QStringLiteral("SELECT * FROM GIA_CLASS_GRADUATING_SET"));
            graduating->execute();
            // The rows themselves are not used. They are fetched to the end because a selectable
            // procedure does its work as its rows are fetched, so stopping early could leave part
            // of it undone.
            while (graduating->next()) {
            }
        }
        // The first step is committed on its own: if the check below fails, the rollback undoes
        // only the second transaction and this work stays.
        tr.commit();
        tr.start();
        {
            auto check = dm.NewQuery(QStringLiteral("SELECT ERR, OPR, VAL, VAL2 FROM GIA_OU_EXPORT_CHECK"));
            check->execute();
            while (check->next()) {
                const int err = check->field(0).toInt();
                // One error row is enough to stop the export, yet the loop goes on so that the log
                // shows all the lines at once.
                if (err == 1)
                    mayGoOn = false;
                lines << ExportCheckLine(err, check->field(1).toInt(), check->field(2).toString(),
                                         check->field(3).toString());
            }
        }
        tr.commit();
    } catch (...) {
        // Reached from either transaction; the caller then gets the exception that broke the work
        // off.
        tr.rollbackQuietly();
        throw;
    }
    if (!lines.isEmpty()) {
        // Without an owner form the log window opens with no parent.
        QWidget* owner = dm.OwnerForm ? dm.OwnerForm->Form() : nullptr;
        std::unique_ptr<TShowLogForm> form(TShowLogForm::CreateWithLines(owner, QStringLiteral("Экспорт данных"), lines));
        os::execModal(*form);
    }
    // Depends on the rows alone, not on how the log window was closed.
    return mayGoOn;
}

} // namespace velmor
