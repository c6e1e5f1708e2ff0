#include "testsupport/UsersTextGuard.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

// The guard of the tests' boxes fails a box that names a C++ exception.
TEST(UsersTextGuard, FailsTheNameOfACxxException)
{
    EXPECT_NONFATAL_FAILURE(testsupport::expectUsersText(QStringLiteral("Ошибка загрузки: std::bad_alloc")),
                            "C++ exception");
    EXPECT_NONFATAL_FAILURE(testsupport::expectUsersText(QStringLiteral("basic_string::_M_create")),
                            "C++ exception");
    testsupport::expectUsersText(QStringLiteral("Не хватает памяти. Файл не загружен."));
}

// Texts of the engine, the system and the libraries, as they would reach a
// box alone or after a Russian lead: each is not the user's words.
TEST(UsersTextGuard, FailsEngineAndSystemTexts)
{
    const char* planted[] = {
        // The engine's.
        "unsuccessful metadata update\nobject TABLE \"PUPILS\" is in use",
        "Данные не сохранены. connection rejected by remote interface",
        "UPDATE operation is not allowed for system table RDB$DATABASE",
        "Не удалось открыть базу данных: Database is probably already opened by another engine instance in "
        "another Windows session",
        "Failed to establish a connection.",
        "Install incomplete, please read the Compatibility chapter in the release notes for this version",
        "Ошибка подключения: SQLCODE -902",
        "Ошибка подключения (SQLSTATE 08001).",
        "Операция не выполнена (gds__attach_database)",
        "Error while trying to open file",
        // The system's (strerror).
        "Не удалось открыть файл «отчёт.xlsx»: No such file or directory",
        "Permission denied",
        "Архив не записан: No space left on device",
        "Read-only file system",
        "Не удалось удалить папку /tmp/архив (ENOTEMPTY).",
        // Qt's (QFile, QProcess).
        "Cannot open /tmp/a.fdb for input",
        "Process failed to start: No such file or directory",
        "Программа просмотра завершилась: Process crashed",
        "Unknown error",
        // libzip's.
        "Файл не прочитан: Not a zip archive",
        "Zip archive inconsistent",
        "Wrong password provided",
        // pugixml's.
        "Ошибка в файле XML: Start-end tags mismatch",
        "Error parsing start element tag",
        // Addresses and names of the program's code.
        "Внутренняя ошибка программы по адресу 0x7ffd5a3c1e20",
        "Внутренняя ошибка в velmor::TImportThread::Execute",
        // The words judged, not their marks: a slash between words, capitals,
        // quotes, a word that says the outcome alone.
        "Не удалось записать файл: Input/output error",
        "PERMISSION DENIED",
        "Не хватает памяти: OUT OF MEMORY",
        "Success",
        "Файл сохранён: Success.",
        "Архив не записан: «No space left on device»",
        "Ответ сервера: \"Connection refused\"",
        "Ошибка «Permission denied» при записи «отчёт.xlsx»",
        "Не удалось открыть файл: No Such File Or Directory",
    };
    for (const char* text : planted) {
        SCOPED_TRACE(text);
        EXPECT_NONFATAL_FAILURE(testsupport::expectUsersText(QString::fromUtf8(text)), "to its user");
    }
}

// The suite's own Russian texts that name files, programs, tables, keys and
// addresses in Latin letters pass.
TEST(UsersTextGuard, PassesTheSuitesRussianTexts)
{
    const char* texts[] = {
        "На компьютере должен быть запущен Firebird.",
        "Обновление не загружено, база данных не изменена.\nНеверный формат таблицы VALS.TBL.",
        "Невозможно открыть файл. База данных BLOB.FDB не соответствует BASE.FDB",
        "Пожалуйста установите MS Excel или OpenOffice calc.",
        "Быстрый экспорт списка в электронную таблицу (MS Excel, OpenOffice Calc)",
        "программа «soffice» не найдена (нужен LibreOffice).",
        "это не книга Excel (.xlsx).",
        "Некорректный каталог: /no/such/folder/",
        "Не могу открыть файл C:\\Отчёты\\Мой отчёт.ods",
        "Файл \"/home/school/Документы/весенний семестр/BASE.FDB\" не найден.",
        "Письмо на адрес «school12@example.ru» не открыто: на компьютере нет почтовой программы.",
        "Страница http://example.org/a?b=c не открыта.",
        "Введите пароль SYSDBA:",
        "Ошибка чтения параметра. Параметр TYPE_ID не проинициализирован!",
        "Нет ответов на следующие задания:\rA1, B1, C1, F1, M1, S1.",
        "Символ «€» (U+20AC) нельзя зашифровать: его нет в кодировке Windows-1251.",
        "  - открыт ли порт сервера Firebird (по умолчанию 3050);\r  - правильность настроек DNS-сервера.",
        "Синхронизация данных Tesseran 3 -> Quillon",
        "Значение «John Smith» не подходит для поля «Фамилия».",
        "Учётная запись «zueva» заблокирована. Обратитесь к администратору.",
        "Вставьте дату в ячейку (Ctrl+V) или выберите её в календаре (F4), затем нажмите Enter.",
        "<b>Импорт</b> файла <i>VALS.TBL</i> завершён.",
        "Учётные записи этого компьютера:\nadmin\nzueva",
        // Names in «» are no English: a file, a key, a product, a person.
        "Файл «HalvexHost.ini» не найден.",
        "Нажмите «Ctrl+S» или «F10», затем «Enter».",
        "Отчёт откроется в «LibreOffice Calc» или «Microsoft Excel».",
        "Ученик «John Smith» принят в класс «5А».",
        "Папка «/home/school/Мои отчёты» не найдена.",
        "Ключ «KESTROVA_PROGRAM_KEY» не задан.",
        "Таблица VALS и таблица LINKS не совпадают.",
    };
    for (const char* text : texts)
        EXPECT_EQ(testsupport::foreignTextIn(QString::fromUtf8(text)), QString()) << text;
}

// The watcher of the tests reads what a status bar, a progress bar and a log
// view show as they show it: a system's text there fails the test, the
// user's words pass.
TEST(UsersTextGuard, ReadsStatusBarsProgressTextsAndLogs)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* log = new QPlainTextEdit;
    log->setReadOnly(true);
    auto* bar = new QProgressBar;
    bar->setValue(30);
    auto* status = new QStatusBar;
    auto* panel = new QLabel;
    status->addPermanentWidget(panel);
    layout->addWidget(log);
    layout->addWidget(bar);
    layout->addWidget(status);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto paint = [&] { window.repaint(); };

    log->appendPlainText(QStringLiteral("Обработана таблица: VALS.TBL"));
    bar->setFormat(QStringLiteral("Импорт VALS.TBL: %p%"));
    status->showMessage(QStringLiteral("Школа № 1 / 5А / Иванов Иван"));
    panel->setText(QStringLiteral("Пользователь: SYSDBA"));
    paint();

    EXPECT_NONFATAL_FAILURE(log->appendPlainText(QStringLiteral("Строка 20: Permission denied")), "a log view");
    EXPECT_NONFATAL_FAILURE(status->showMessage(QStringLiteral("Read error")), "a status bar");
    EXPECT_NONFATAL_FAILURE((panel->setText(QStringLiteral("Error while reading")), paint()), "a status bar");
    EXPECT_NONFATAL_FAILURE((bar->setFormat(QStringLiteral("Loading file: %p%")), paint()), "a progress bar");
    // A text once checked is not read again at every paint.
    paint();
}

} // namespace
