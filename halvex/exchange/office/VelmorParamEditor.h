#pragma once

// The report parameters' in-place editors: one control per parameter,
// chosen by its kind, each holding its own copy of the parameter record and
// writing the entered value into it under VAL (and LISTVAL_ID for list
// values); an empty editor marks the record with DELETE_ME = 1.
//
// The report parameters dialog holds the editors through IVelmorParamEditor;
// the editors are child widgets of the dialog, which owns them.

#include "halvex/exchange/editors/InputMask.h"
#include "halvex/exchange/editors/NullableDateEdit.h"
#include "halvex/exchange/editors/PopupEdit.h"
#include "halvex/base/VelmorUtils.h"

#include <QColor>

namespace velmor {

class TListPopupForm;

class IVelmorParamEditor
{
public:
    virtual ~IVelmorParamEditor() = default;
    // Takes a copy of the record and shows its value.
    virtual void SetParam(const TAssociativeArray& param) = 0;
    // The editor's copy with the entered value written in; the editor keeps it.
    virtual TAssociativeArray& GetParam() = 0;
    // A value is entered.
    virtual bool IsDataIntered() = 0;
    // The control itself.
    virtual QWidget* Control() = 0;
};

// The editors' pale yellow.
inline QColor ParamEditorColor()
{
    return QColor(255, 255, 240);
}

// The built-in masks of the number editors.
QString IntParamMask();
QString FloatParamMask();

class TVelmorDateEditor : public NullableDateEdit, public IVelmorParamEditor
{
    Q_OBJECT

public:
    explicit TVelmorDateEditor(QWidget* parent = nullptr);
    ~TVelmorDateEditor() override;

    void SetParam(const TAssociativeArray& param) override;
    TAssociativeArray& GetParam() override;
    bool IsDataIntered() override;
    QWidget* Control() override { return this; }

    // The editor's text read as a date; the invalid-date error otherwise
    // (an empty text is no error).
    void ValidateDate() const;

private:
    TAssociativeArray m_param;
};

class TVelmorListParamEditor : public PopupEdit, public IVelmorParamEditor
{
    Q_OBJECT

public:
    explicit TVelmorListParamEditor(QWidget* parent = nullptr);
    ~TVelmorListParamEditor() override;

    void SetParam(const TAssociativeArray& param) override;
    TAssociativeArray& GetParam() override;
    bool IsDataIntered() override;
    QWidget* Control() override { return this; }

    TListPopupForm* ListPopup() const { return m_popup; }
    const QVariant& CurrentID() const { return m_id; }

    // The drop-down is about to open / has closed.
    void PreparePopup();
    void TakePopupValue();
    // A list value of the kinds kept with their id must have one.
    bool ValidateText() const;

private:
    qint64 kind() const;

    TAssociativeArray m_param;
    TListPopupForm* m_popup = nullptr;
    QVariant m_id;
};

// Free text under an optional regular-expression mask; the number editors
// start with their own masks, which RUN_SQL replaces.
class TVelmorTextParamEditor : public PopupEdit, public IVelmorParamEditor
{
    Q_OBJECT

public:
    explicit TVelmorTextParamEditor(QWidget* parent = nullptr);
    ~TVelmorTextParamEditor() override;

    void SetParam(const TAssociativeArray& param) override;
    TAssociativeArray& GetParam() override;
    bool IsDataIntered() override;
    QWidget* Control() override { return this; }

    const InputMask& Mask() const { return m_mask; }
    // The whole text fits the mask (an empty text always does).
    bool ValidateText() const;

protected:
    TVelmorTextParamEditor(const QString& builtInMask, QWidget* parent);

private:
    TAssociativeArray m_param;
    InputMask m_mask;
};

class TVelmorIntParamEditor : public TVelmorTextParamEditor
{
    Q_OBJECT

public:
    explicit TVelmorIntParamEditor(QWidget* parent = nullptr);
};

class TVelmorFloatParamEditor : public TVelmorTextParamEditor
{
    Q_OBJECT

public:
    explicit TVelmorFloatParamEditor(QWidget* parent = nullptr);
};

} // namespace velmor
