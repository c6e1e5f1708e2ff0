#pragma once

// The base of the testing client's forms whose size, position and window
// state are kept per user: under the registry root followed by the form's
// placement key, subkey "Placement", as integers "Left", "Top", "Width",
// "Height" and "Maximized".

#include <QDialog>
#include <QRect>
#include <QSize>
#include <QString>

class TPlacedForm : public QDialog
{
    Q_OBJECT

public:
    TPlacedForm(const QString& PlacementKey, QWidget* parent = nullptr);
    ~TPlacedForm() override;

    const QString& PlacementKey() const { return m_placementKey; }

    // The stored placement is put on the form before it is first shown, and
    // the form's own is stored when it closes.
    void setVisible(bool visible) override;
    void done(int result) override;

    void RestorePlacement();
    void SavePlacement();

    // The size the form is made for, before it was shrunk to a small screen.
    void SetDesignedSize(const QSize& Size) { m_designedSize = Size; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // Moves and shrinks the form so that its frame, too, lies in the
    // available area of its screen.
    void FitFrame();
    // The form's moves and resizes until it has settled on the screen are
    // the restore's, the fit's and the window manager's, not the user's.
    bool Settling() const;

    QString m_placementKey;
    bool m_restored = false;
    QSize m_designedSize;
    // The placement the form would have had on a screen large enough, and
    // the one it settled at once the restore, the screen and the window
    // manager had placed it. Only what the user changed from there is his
    // choice: a place or a size that the form merely took to fit on this
    // screen, or the centre it opens at by default, is not stored over the
    // placement it stands for.
    QRect m_wanted;
    QRect m_settled;
    qint64 m_exposedAt = -1; // ms since the epoch of the first exposure
};

// Centres the window on the primary screen, shrunk to it where it is larger;
// forms do so until a placement of their own is stored.
void CentreOnScreen(QWidget* Window);
