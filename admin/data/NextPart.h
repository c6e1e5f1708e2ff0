#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QAction;
class QPushButton;

// The modal dialog "Сборка архива" that asks for the folder of the next part of
// a backup series. The program creates it once and reuses it: the caller sets
// the part number and the folder shown, runs it and reads the folder chosen.
class TNextPartForm : public QDialog
{
    Q_OBJECT

public:
    explicit TNextPartForm(QWidget* parent = nullptr);
    ~TNextPartForm() override;

    void setPartNumber(int partNumber) { m_partNumber = partNumber; }
    int partNumber() const { return m_partNumber; }
    void setFolder(const QString& folder) { m_folder = folder; }
    // The folder given or, after OK, the one chosen (with a trailing separator).
    QString folder() const { return m_folder; }

    // Fills the form from the part number and folder and runs it modally;
    // QDialog::Accepted after OK.
    int showModal();
    // setPartNumber, setFolder, showModal; True and folder := the choice on OK.
    bool ask(int partNumber, QString& folder);

    // Replaces the modal run (tests): the runner gets the filled form and
    // returns its result. An empty function restores exec().
    using ModalRunner = std::function<int(TNextPartForm&)>;
    static void setModalRunner(ModalRunner runner);

    QLabel* lInfo = nullptr;
    QLineEdit* eFolder = nullptr;
    QAction* aBrowse = nullptr; // the edit's button
    QPushButton* bOK = nullptr;
    QPushButton* bCancel = nullptr;

public slots:
    // Cancel, Escape and the close box ask before the joining is given up.
    void reject() override;

private slots:
    void eFolderButtonClick();
    void bOKClick();

private:
    int m_partNumber = 1;
    QString m_folder;
};

// The program's one next-part dialog, created at start-up.
extern TNextPartForm* NextPartForm;

// Asks through NextPartForm (created on first use when the program has not).
bool AskNextPartFolder(int partNumber, QString& folder);
