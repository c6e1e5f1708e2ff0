#pragma once

// The editor of an address (parameter kind 18): region, district, town,
// settlement and street, each picked from the address classifier of the
// connector's dbBin or typed, then house, building, letter, flat and post
// index. Picked parts show the classifier's kind beside their name; the
// captions of what is missing, or of picked parts that do not belong
// together, turn red. A chosen street and a house found in the classifier
// fill the post index. OK writes the parts and the address line into the
// record. Without dbBin the editor is a form of plain text fields. For a
// filter condition the region alone is enough.

#include "AddressState.h"
#include "InputMask.h"
#include "ObjectParamEditorFormUnit.h"

#include <QWidget>

#include <array>
#include <memory>

class QLabel;
class QLineEdit;

namespace fb {
class Database;
}

namespace velmor {

class PopupEdit;
class TAddressPopupForm;

// A caption above its field; a marked item shows its caption in the
// mandatory look.
class TAddressLayoutItem : public QWidget
{
    Q_OBJECT

public:
    TAddressLayoutItem(const QString& name, const QString& caption, QWidget* control, QWidget* parent);

    QLabel* Caption = nullptr;
    QWidget* Control = nullptr;
    QString CaptionText() const;
    void SetCaptionText(const QString& text);
    void SetMarked(bool marked);
    bool IsMarked() const { return m_marked; }

private:
    bool m_marked = false;
};

class TEditAddressForm : public TObjectParamEditorForm
{
    Q_OBJECT

public:
    explicit TEditAddressForm(QWidget* owner = nullptr);
    ~TEditAddressForm() override;

    // For a filter condition: only the region is needed, no kind is marked,
    // no house is looked up. Set before the record.
    void SetFilterMode(bool on) { m_state.FilterMode = on; }
    bool FilterMode() const { return m_state.FilterMode; }
    bool ClassifierMissing() const { return m_state.ClassifierMissing(); }

    // The address on one line, as OK stores it in VAL.
    QString GetAddressText() const { return AddressText(m_state.Parts); }
    const TAddressState& State() const { return m_state; }
    TAddressPopupForm* Popup() const { return m_popup.get(); }

    // The parts by level, 1 (region) to 5 (street).
    PopupEdit* NameEdit(int level) const { return m_names.at(size_t(level - 1)); }
    QLineEdit* KindEdit(int level) const { return m_kinds.at(size_t(level - 1)); }
    TAddressLayoutItem* NameItem(int level) const { return m_nameItems.at(size_t(level - 1)); }
    TAddressLayoutItem* KindItem(int level) const { return m_kindItems.at(size_t(level - 1)); }

    PopupEdit *edRegionName = nullptr, *edDistrictName = nullptr, *edTownName = nullptr,
              *edSettlementName = nullptr, *edStreetName = nullptr;
    QLineEdit *edRegionType = nullptr, *edDistrictType = nullptr, *edTownType = nullptr,
              *edSettlementType = nullptr, *edStreetType = nullptr;
    QLineEdit *edHouse = nullptr, *edCorp = nullptr, *edLiter = nullptr, *edFlat = nullptr,
              *edIndex = nullptr;
    TAddressLayoutItem *lciHouse = nullptr, *lciCorp = nullptr, *lciLiter = nullptr, *lciFlat = nullptr,
                       *lciIndex = nullptr;
    QPushButton* btnClear = nullptr;

    // The handlers (tests call them directly). The level is 1 to 5.
    void NamePropertiesInitPopup(int level);
    void NamePropertiesCloseUp(int level);
    void edHouseExit();
    void edHouseKeyUp();
    void btnClearClick();
    // The check behind the marks; a database error is shown and the check
    // then fails.
    bool CheckAddress(bool light);

protected:
    void LoadValue() override;
    bool StoreValue() override;
    QString GetEditorName() const override;
    bool IsValueValid() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setClassifierMissing(bool missing);
    // The parts into the name, kind and index fields.
    void showParts();
    void showMarks();
    TAddressFields fields() const;
    void clearFields();

    // The connector's dbBin, or without a connector one never connected.
    std::unique_ptr<fb::Database> m_noDatabase;
    fb::Database& m_bin;
    std::unique_ptr<IAddressClassifier> m_classifier;
    TAddressState m_state;
    std::unique_ptr<TAddressPopupForm> m_popup;
    std::array<PopupEdit*, 5> m_names{};
    std::array<QLineEdit*, 5> m_kinds{};
    std::array<TAddressLayoutItem*, 5> m_nameItems{};
    std::array<TAddressLayoutItem*, 5> m_kindItems{};
    InputMask m_houseMask, m_flatMask;
    bool m_captionsExchanged = false;
};

} // namespace velmor
