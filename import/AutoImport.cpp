/*
 * Offers the courses of a catalogue's list.ini in a checkable list and imports the ticked ones one
 * after another. The constructor settles the country and the folder first, since readCatalogue
 * needs both to find each course file; from then on the list's signals and a timer call
 * UpdateActions, which looks at the disk again and enables the buttons. A row number ties the two
 * stores together: item i of lbTests belongs to entry i of m_infos, so neither may be sorted or
 * shortened alone.
 */
#include "AutoImport.h"

#include "BaseList.h"
#include "PellumStartup.h"
#include "TestImport.h"
#include "cipher/Crypt.h"
#include "common/mDialogs.h"
#include "common/mFuncs.h"
#include "common/mVerInfo.h"
#include "testing/db/Data.h"

#include "platform/os/Application.h"
#include "platform/os/IniFile.h"
#include "platform/os/Paths.h"
#include "platform/os/Shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Catalogues come from Windows: "\" separates folders there.
QString slashed(QString name)
{
    name.replace(u'\\', u'/');
    return name;
}

} // namespace

// The name is joined to Folder as it stands, so Folder has to end in a separator. With
// "Math\A.dat" in the catalogue and "math/a.DAT" on disk, the walk returns Folder followed by
// "math/a.DAT". An empty name yields Folder itself, so callers have to test isFile() and not mere
// existence.
QString CatalogueFilePath(const QString& Folder, const QString& Name)
{
    const QString written = Folder + slashed(Name);
    if (QFileInfo::exists(written))
        return written;
    // Folder by folder, without regard to letter case.
    QString path = Folder;
    const QStringList parts = slashed(Name).split(u'/', Qt::SkipEmptyParts);
    for (int i = 0; i < parts.size(); ++i) {
        const QString dir = path.isEmpty() ? QStringLiteral(".") : path;
        // Without QDir::CaseSensitive the name filter ignores letter case, which is what does the
        // matching here. Sorting by name settles which entry wins when several match.
        const QStringList found =
            QDir(dir).entryList({parts[i]}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        if (found.isEmpty())
            return written;
        // Taken from the disk, so the path grows in the spelling that exists there.
        path += found.first();
        if (i + 1 < parts.size())
            path += u'/';
    }
    return path;
}

TAutoImportForm::TAutoImportForm(QWidget* parent)
    : QWidget(parent)
    , lbTests(new QListWidget(this))
    , Button1(new QPushButton(QStringLiteral("Закрыть"), this))
    , bImport(new QPushButton(QStringLiteral("Импорт"), this))
    , bInfo(new QPushButton(QStringLiteral("Информация"), this))
    , bBases(new QPushButton(QStringLiteral("Существующие"), this))
    , lVer(new QLabel(this))
    , m_updateTimer(new QTimer(this))
{
    setFixedSize(442, 293);
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(PellumTitle + QStringLiteral(" - ") + dmStat->dbStat.databaseName());

    auto* buttons = new QVBoxLayout;
    // 90 pixels, or what the widest caption needs in this font.
    int buttonWidth = 90;
    for (QPushButton* b : {Button1, bImport, bInfo, bBases})
        buttonWidth = qMax(buttonWidth, b->sizeHint().width());
    for (QPushButton* b : {Button1, bImport, bInfo, bBases})
        b->setFixedWidth(buttonWidth);
    buttons->addWidget(Button1);
    buttons->addSpacing(12);
    buttons->addWidget(bImport);
    buttons->addWidget(bInfo);
    buttons->addSpacing(12);
    buttons->addWidget(bBases);
    buttons->addStretch();
    lVer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lVer->setText(GetFileVerStr({}, true));
    buttons->addWidget(lVer);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(lbTests, 1);
    layout->addLayout(buttons);

    // An exception from ImportCourseFile skips the statistics and passes on to the caller,
    // aImportExecute.
    m_importer = [](const QString& fileName) {
        ImportCourseFile(fileName);
        dmStat->UpdateQuestionStatistics();
    };

    QString country;
    dmStat->GetPrefStr(QStringLiteral("Common"), QStringLiteral("BaseCountry"), country);
    // GetCourseFileName compares with "BY" exactly, hence the upper case.
    m_country = country.toUpper();
    // Without a stored country the mark scale decides: a MaxMark of 5 gives RU, 6 or 10 gives BY.
    if (m_country.isEmpty())
        m_country = dmStat->GetPrefInt(QStringLiteral("Marks"), QStringLiteral("MaxMark")) < 6 ? QStringLiteral("RU")
                                                                                                : QStringLiteral("BY");

    const QString dir = GetCmdLineParamValue(QStringLiteral("/autoimportdir"));
    m_folder = dir.isEmpty() ? os::Paths::programDir() + QStringLiteral("/bases/") : dir;
    readCatalogue();
    if (lbTests->count() > 0)
        lbTests->setCurrentRow(0);
    // Runs after readCatalogue, whose names it measures, and before the centring below, which
    // needs the final size.
    widenForNames();
    // Centred on the desktop.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    connect(Button1, &QPushButton::clicked, this, &QWidget::close);
    connect(bImport, &QPushButton::clicked, this, [this] {
        actionStarted();
        aImportExecute();
    });
    connect(bInfo, &QPushButton::clicked, this, [this] {
        actionStarted();
        aInfoExecute();
    });
    connect(bBases, &QPushButton::clicked, this, [this] {
        actionStarted();
        aBasesExecute();
    });
    // Course files may appear or vanish while the window is open.
    connect(lbTests, &QListWidget::itemChanged, this, &TAutoImportForm::UpdateActions);
    connect(lbTests, &QListWidget::currentRowChanged, this, &TAutoImportForm::UpdateActions);
    connect(m_updateTimer, &QTimer::timeout, this, &TAutoImportForm::UpdateActions);
    m_updateTimer->start(500);
    // The list was filled before its signals were connected, so this call gives the buttons their
    // first state.
    UpdateActions();
}

TAutoImportForm::~TAutoImportForm() = default;

void TAutoImportForm::readCatalogue()
{
    const os::IniFile ini(m_folder + QStringLiteral("list.ini"), os::IniFile::Encoding::Utf8WhenValid);
    for (const QString& section : ini.readSections()) {
        const QString name = ini.readString(section, QStringLiteral("name"));
        // Left out before either store grows, so that rows and m_infos stay in step.
        if (name.isEmpty())
            continue;
        TBaseInfo info;
        info.fileBY = ini.readString(section, QStringLiteral("fileBY"));
        info.fileRU = ini.readString(section, QStringLiteral("fileRU"));
        info.info = ini.readString(section, QStringLiteral("info"));
        info.file = ini.readString(section, QStringLiteral("file"));
        m_infos.append(info);
        auto* item = new QListWidgetItem(name, lbTests);
        item->setToolTip(name);
        const bool present = QFileInfo(GetCourseFileName(info)).isFile();
        // A course whose file is missing keeps its row but loses ItemIsEnabled: it shows greyed
        // and cannot be ticked by hand.
        item->setFlags(present ? (Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable)
                               : Qt::ItemIsUserCheckable);
        item->setCheckState(present ? Qt::Checked : Qt::Unchecked);
    }
}

// The window keeps its size, widened for the longest course name as far as
// the screen lets it; a name longer still scrolls sideways and shows whole
// in its tooltip.
void TAutoImportForm::widenForNames()
{
    // The window is not shown yet, so the layout is run by hand; otherwise lbTests->width() below
    // would not be the width the list really gets.
    layout()->activate();
    const int needed =
        lbTests->sizeHintForColumn(0) + 2 * lbTests->frameWidth() + lbTests->verticalScrollBar()->sizeHint().width();
    // Adds what the list lacks to the window's width: a window of 442 with a list of 320 that
    // needs 400 becomes 522. When the names fit, the sum does not exceed width() and nothing
    // changes.
    int wide = width() + needed - lbTests->width();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        wide = std::min(wide, screen->availableGeometry().width() - 8);
    if (wide > width())
        setFixedWidth(wide);
}

const TBaseInfo& TAutoImportForm::BaseInfo(int Row) const
{
    // Row has to be a valid index, since at() has no fallback value.
    return m_infos.at(Row);
}

QString TAutoImportForm::GetCourseFileName(const TBaseInfo& Info) const
{
    // A common file wins over the country. Otherwise BY takes fileBY and any other code takes
    // fileRU, so a stored "KZ" gets the RU file.
    const QString& name = !Info.file.isEmpty() ? Info.file : m_country == u"BY" ? Info.fileBY : Info.fileRU;
    return CatalogueFilePath(m_folder, name);
}

bool TAutoImportForm::courseFileExists(int row) const
{
    return QFileInfo(GetCourseFileName(BaseInfo(row))).isFile();
}

QString TAutoImportForm::infoFile(int row) const
{
    // An entry without an information file gives an empty path, which fails the isFile() tests of
    // the callers and leaves bInfo disabled.
    const QString name = BaseInfo(row).info;
    return name.isEmpty() ? QString() : CatalogueFilePath(m_folder, name);
}

void TAutoImportForm::UpdateActions()
{
    bool any = false;
    // Stops at the first ticked course whose file is there; the timer repeats this twice a second,
    // so needless disk access is spared.
    for (int row = 0; row < lbTests->count() && !any; ++row)
        any = lbTests->item(row)->checkState() == Qt::Checked && courseFileExists(row);
    bImport->setEnabled(any);
    const int row = lbTests->currentRow();
    bInfo->setEnabled(row >= 0 && QFileInfo(infoFile(row)).isFile());
}

void TAutoImportForm::actionStarted()
{
    // The version shows until the first of the three actions is clicked; nothing in this class
    // brings it back.
    lVer->hide();
}

void TAutoImportForm::aImportExecute()
{
    // A course that fails has said why; the import goes on with the next
    // one, and the courses left out are named at the end, still ticked.
    QStringList notImported;
    for (int row = 0; row < lbTests->count(); ++row) {
        QListWidgetItem* item = lbTests->item(row);
        // The file is tested again because it may have gone since the button was enabled, and
        // ticks may change while events are processed between courses.
        if (item->checkState() != Qt::Checked || !courseFileExists(row))
            continue;
        try {
            m_importer(GetCourseFileName(BaseInfo(row)));
        } catch (const EFOpenError& e) {
            // The text of this exception is shown here, while EAbort below is taken as already
            // reported. An exception of another type ends the whole run.
            Err(e.message());
            notImported << item->text();
            continue;
        } catch (const os::EAbort&) {
            notImported << item->text();
            continue;
        }
        // Clearing the tick shows progress, and a second run takes up just the courses that
        // failed.
        item->setCheckState(Qt::Unchecked);
        // Lets the list repaint before the next import occupies the thread.
        QCoreApplication::processEvents();
    }
    if (notImported.isEmpty())
        Info(autoimport::DoneText);
    else
        Warning(autoimport::NotImportedText(notImported));
}

void TAutoImportForm::aInfoExecute()
{
    const int row = lbTests->currentRow();
    // The same test as in UpdateActions, made again because the file may have vanished since the
    // last timer tick.
    if (row >= 0 && QFileInfo(infoFile(row)).isFile())
        os::shell().openDocument(infoFile(row));
}

void TAutoImportForm::aBasesExecute()
{
    // A correct password holds for the life of this window. Cancelling leaves m_engineer false, so
    // the next click asks again.
    if (!m_engineer) {
        const QString stored = dmStat->GetSQLValue(QStringLiteral("select UserPass from UserDict where UserID = 0"));
        if (!stored.isEmpty()) {
            const QString password =
                SimpleDecryptString(stored, CryptProgramKey(), QString::fromLatin1(CryptHeaderTag));
            for (;;) {
                QString answer;
                if (!InputPassword(autoimport::PasswordCaption, autoimport::PasswordPrompt, answer))
                    return;
                if (answer == password)
                    break;
                Warning(autoimport::WrongPasswordText);
            }
        }
        m_engineer = true;
    }
    TBaseListForm form(this);
    os::execModal(form);
}
