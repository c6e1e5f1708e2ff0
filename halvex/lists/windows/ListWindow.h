#pragma once

// What the list windows the data module keeps and shows again and again
// (the data verifiers, the movement journal, the search by surname) have in
// common: OK and Cancel as the only results, the geometry saved whenever a
// shown window closes, closing refused while a quick export runs (the
// window is disabled then), a handler's failure shown to the user, the
// bottom row of buttons, and the reading of their rows.

#include "halvex/browser/seams/FrameworkWindows.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"

#include <QDialog>

#include <functional>

class QHBoxLayout;
class QPushButton;

namespace fb {
class Query;
}

namespace velmor {

class TAssociativeArrayList;
class TChildDM;

class TListWindow : public QDialog, public IModalWindow
{
    Q_OBJECT

public:
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;

    ~TListWindow() override;

    // IModalWindow
    void SetCaption(const QString& caption) override { setWindowTitle(caption); }
    int ShowModal() override;

    void done(int result) override;
    void reject() override;

protected:
    // The geometry is saved under the section with these keys.
    TListWindow(QWidget* owner, const QString& geometrySection, const TGeometryKeys& savedKeys);

    void closeEvent(QCloseEvent* event) override;
    // Opens at least as large as the content asks, within the screen.
    void showEvent(QShowEvent* event) override;

    // The geometry as last saved; an editor mode the keys write is not
    // read back.
    void restoreSavedGeometry();

    // The go-to button (disabled), "Экспорт" with its hint, a stretch and
    // "Скрыть", which closes with Cancel.
    QHBoxLayout* makeBottomRow(QPushButton*& goTo, QPushButton*& exportButton, QPushButton*& close);

private:
    QString m_geometrySection;
    TGeometryKeys m_savedKeys;
};

// The rows of one reading statement, read under the wait cursor on the
// window's data module's transaction. On an error rows is left as it was and
// the error goes to the caller.
void ReadRecords(QWidget& window, TChildDM& dm, const QString& sql, const std::function<void(fb::Query&)>& bind,
                 TAssociativeArrayList& rows);

} // namespace velmor
