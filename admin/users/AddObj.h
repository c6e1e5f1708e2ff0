#pragma once

// The additional cards of the system tables: extra fields that a school adds
// to a table, the sheets of the card form and the controls on them, as the
// school database stores them (component streams, see XMLImpExp), with the
// current user's access to each field and the display mask of
// length-of-service fields.

#include "XMLImpExp.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <memory>

class TAddManObj;
class TAField;
class TASheet;
class TAControl;

// TColor values the cards use.
namespace addobj {
constexpr int clBlack = 0x000000;
constexpr int clWindow = int(0xFF000005);
constexpr int clBtnFace = int(0xFF00000F);
inline const QString DefaultFontName = QStringLiteral("MS Sans Serif");
constexpr int DefaultFontSize = 8;
constexpr int DefaultCharset = 1;
inline const QString StageYears = QStringLiteral(" л.");
inline const QString StageMonths = QStringLiteral(" м.");
inline const QString StageNone = QStringLiteral("нет");
} // namespace addobj

// The name of a colour the streams write as an identifier ("clBtnFace"),
// empty for a plain number; and back (False for an unknown name).
QString ColorToIdent(int color);
bool IdentToColor(const QString& ident, int& color);

// A model object: an access character and a caption.
class TAObj : public TXComponent
{
public:
    explicit TAObj(TXComponent* owner);
    QString ClassName() const override { return QStringLiteral("TAObj"); }

    QChar Acc = QLatin1Char('S');
    QString Text;

    void WriteProperties(TCardWriter& writer) const override;
    bool ReadProperty(const QString& name, TCardReader& reader) override;
};

// The table a field belongs to: a card's system table, or a field that is
// itself a table.
class ITableProps
{
public:
    virtual ~ITableProps() = default;
    virtual QString GetViewName() const = 0;
    virtual QString GetTableName() const = 0;
    virtual int GetFieldCount() const = 0;
    virtual TAField* GetField(int index) const = 0;
    virtual int GetSysTableId() const = 0;
    virtual ITableProps* GetParent() const = 0;
    virtual TAField* FindField(const QString& columnName) = 0;
    virtual void AddField(TAField* field) = 0;
};

// The field a display mask reads and writes: a dataset's integer field.
class TMaskField
{
public:
    virtual ~TMaskField() = default;
    virtual bool HasRecord() const = 0;
    virtual int AsInteger() const = 0;
    virtual void SetAsInteger(int value) = 0;
};

// A display and edit mask for integer fields.
class TMaskObj : public TXComponent
{
public:
    using TXComponent::TXComponent;
    virtual void GetEditMask(QString& text) = 0;
    virtual void GetMaskName(QString& text) = 0;
    virtual void GetDisplayText(const TMaskField& field, QString& text, bool display) = 0;
    virtual void SetFieldText(TMaskField& field, const QString& text) = 0;
    virtual void VarToText(const QVariant& value, bool display, QString& text) = 0;
    virtual void TextToVar(const QString& text, QVariant& value) = 0;
};

// Length of service in whole months: "21 г. 2 м." to show, "21 л. 02 м." to edit.
class TStageMaskObj : public TMaskObj
{
public:
    using TMaskObj::TMaskObj;
    QString ClassName() const override { return QStringLiteral("TStageMaskObj"); }

    static QString FormatStage(int months, bool display);
    // Characters 1-2 and 7-8 as years and months; a part that is no number counts 0.
    static int ParseStage(const QString& text);

    void GetEditMask(QString& text) override;
    void GetMaskName(QString& text) override;
    void GetDisplayText(const TMaskField& field, QString& text, bool display) override;
    void SetFieldText(TMaskField& field, const QString& text) override;
    void VarToText(const QVariant& value, bool display, QString& text) override;
    void TextToVar(const QString& text, QVariant& value) override;
};

// One field of a card.
class TAField : public TAObj
{
public:
    explicit TAField(TXComponent* owner);
    ~TAField() override;
    QString ClassName() const override { return QStringLiteral("TAField"); }

    // Owned and attached by the manager.
    static TAField* CreateField(TAddManObj* manager, int dicLen, int fldType, const QString& fldName,
                                const QString& caption);

    int FldType = 0; // 5: a reference to a dictionary table
    QString FldName;
    int DicLen = 0;  // for a reference: minus the dictionary's system table
    bool IsIndex = false;
    int AddInfo = 0;
    bool PickList = false;
    int DefAccess = 0; // 0 change, 1 view, 2 hidden
    int CurrAccess = 0;
    bool CanView() const { return CurrAccess < 2; }
    bool CanChange() const { return CurrAccess == 0; }

    // Position in its manager's (or table field's) list, -1 when detached.
    int Index() const { return m_index; }
    TAddManObj* Manager() const { return m_manager; }
    ITableProps* Table() const { return m_table; }
    const QList<TAControl*>& Controls() const { return m_controls; }
    TMaskObj* Mask() const { return m_mask; }

    void Assign(const TAField& other);

    void WriteProperties(TCardWriter& writer) const override;
    bool ReadProperty(const QString& name, TCardReader& reader) override;
    void Loaded() override;

private:
    friend class TAddManObj;
    friend class TATableField;
    friend class TAControl;
    void detach();

    int m_index = -1;
    TAddManObj* m_manager = nullptr;
    ITableProps* m_table = nullptr;
    QList<TAControl*> m_controls;
    TMaskObj* m_mask = nullptr;
};

// A field that is a detail table of the card, with sub-fields ("SubFields").
class TATableField : public TAField, public ITableProps
{
public:
    explicit TATableField(TXComponent* owner);
    ~TATableField() override;
    QString ClassName() const override { return QStringLiteral("TATableField"); }

    const QList<TAField*>& SubFields() const { return m_subFields; }

    QString GetViewName() const override { return FldName; }
    QString GetTableName() const override { return FldName; }
    int GetFieldCount() const override { return int(m_subFields.size()); }
    TAField* GetField(int index) const override { return m_subFields.value(index); }
    int GetSysTableId() const override { return 0; }
    ITableProps* GetParent() const override;
    // With no sub-field of that name, a name like "SUBJ_01" is looked for
    // again without its "_NN".
    TAField* FindField(const QString& columnName) override;
    void AddField(TAField* field) override;

    void DefineXProperties(TXFiler& filer) override;
    void Loaded() override;

private:
    friend class TAField;
    QList<TAField*> m_subFields;
};

// One sheet of a card form, with its controls ("Ctrls").
class TASheet : public TAObj
{
public:
    explicit TASheet(TXComponent* owner);
    ~TASheet() override;
    QString ClassName() const override { return QStringLiteral("TASheet"); }

    bool CommonArea = false;
    TAddManObj* Manager() const { return m_manager; }
    int Index() const { return m_index; }
    const QList<TAControl*>& Ctrls() const { return m_ctrls; }

    void WriteProperties(TCardWriter& writer) const override;
    bool ReadProperty(const QString& name, TCardReader& reader) override;
    void DefineXProperties(TXFiler& filer) override;

private:
    friend class TAddManObj;
    friend class TAControl;
    int m_index = -1;
    TAddManObj* m_manager = nullptr;
    QList<TAControl*> m_ctrls;
};

struct TAFont
{
    QString Name = addobj::DefaultFontName;
    int Size = addobj::DefaultFontSize;
    int Color = addobj::clBlack;
    QStringList Style; // "fsBold", "fsItalic" ...
    int Charset = addobj::DefaultCharset;

    bool isDefault() const
    {
        return Name == addobj::DefaultFontName && Size == addobj::DefaultFontSize && Color == addobj::clBlack
               && Style.isEmpty();
    }
};

// A control on a sheet.
class TAControl : public TAObj
{
public:
    explicit TAControl(TXComponent* owner);
    ~TAControl() override;
    QString ClassName() const override { return QStringLiteral("TAControl"); }

    // The rectangle: CL and CT move the control, CW and CH move the right
    // and bottom edges.
    int CL() const { return m_left; }
    int CT() const { return m_top; }
    int CW() const { return m_right - m_left; }
    int CH() const { return m_bottom - m_top; }
    void SetCL(int v);
    void SetCT(int v);
    void SetCW(int v) { m_right = m_left + v; }
    void SetCH(int v) { m_bottom = m_top + v; }

    TAField* AField() const { return m_field; }
    // Binds the control: it joins the field's list and leaves the previous one's.
    void SetAField(TAField* field);
    TASheet* ASheet() const { return m_sheet; }
    // Moves the control to the sheet and raises the sheet's Acc to its own.
    void SetASheet(TASheet* sheet);
    // The bound field's name, else the name read (at most 7 characters).
    QString AFieldName() const;
    void SetAFieldName(const QString& name);

    QString CtrlName;
    int Color = 0;
    TAFont Font;

    // The code under which the class stands in the table of control kinds.
    int Kind() const;
    int DefaultColor() const;

    void WriteProperties(TCardWriter& writer) const override;
    bool ReadProperty(const QString& name, TCardReader& reader) override;
    void Loaded() override;

private:
    friend class TASheet;
    friend class TAField;
    int m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
    TAField* m_field = nullptr;
    TASheet* m_sheet = nullptr;
    QString m_fieldName;
};

class TACtrl : public TAControl
{
public:
    explicit TACtrl(TXComponent* owner) : TAControl(owner) { Color = DefaultColor(); }
    QString ClassName() const override { return QStringLiteral("TACtrl"); }
};
class TAMoreInfo : public TAControl
{
public:
    explicit TAMoreInfo(TXComponent* owner) : TAControl(owner) { Color = DefaultColor(); }
    QString ClassName() const override { return QStringLiteral("TAMoreInfo"); }
};
class TAFldLabel : public TAControl
{
public:
    explicit TAFldLabel(TXComponent* owner) : TAControl(owner) { Color = DefaultColor(); }
    QString ClassName() const override { return QStringLiteral("TAFldLabel"); }
};
class TASysArea : public TAControl
{
public:
    explicit TASysArea(TXComponent* owner) : TAControl(owner) { Color = DefaultColor(); }
    QString ClassName() const override { return QStringLiteral("TASysArea"); }
};
class TALabel : public TAControl
{
public:
    explicit TALabel(TXComponent* owner) : TAControl(owner) { Color = DefaultColor(); }
    QString ClassName() const override { return QStringLiteral("TALabel"); }
};
class TABevel : public TAControl
{
public:
    explicit TABevel(TXComponent* owner) : TAControl(owner) { Color = DefaultColor(); }
    QString ClassName() const override { return QStringLiteral("TABevel"); }

    QString Shape = QStringLiteral("bsBox");

    void WriteProperties(TCardWriter& writer) const override;
    bool ReadProperty(const QString& name, TCardReader& reader) override;
};

// The card of one system table: its fields ("Fields") and sheets ("Sheets").
class TAddManObj : public TAObj, public ITableProps
{
public:
    explicit TAddManObj(TXComponent* owner);
    ~TAddManObj() override;
    QString ClassName() const override { return QStringLiteral("TAddManObj"); }

    int LastFldID = 0;
    int ScaleM = 1;
    int ScaleD = 1;
    int pSysTableId = 0;
    // pSysTableId goes into the stream only while this is set.
    bool StoreSysTableId = false;
    // Made empty by the loader, not read.
    bool NewlyMade = false;

    int SheetCount() const { return int(m_sheets.size()); }
    int FieldCount() const { return int(m_fields.size()); }
    int CtrlCount() const;
    const QList<TAField*>& Fields() const { return m_fields; }
    const QList<TASheet*>& Sheets() const { return m_sheets; }

    void AttachField(TAField* field);
    void AttachSheet(TASheet* sheet);
    // Case-insensitive, by component name.
    TAField* FieldByName(const QString& name) const;

    QString GetViewName() const override;
    QString GetTableName() const override;
    int GetFieldCount() const override { return FieldCount(); }
    TAField* GetField(int index) const override { return m_fields.value(index); }
    int GetSysTableId() const override { return pSysTableId; }
    ITableProps* GetParent() const override { return nullptr; }
    // By column (case-insensitive); the system table's code column gives a
    // field made on first use and kept.
    TAField* FindField(const QString& columnName) override;
    // Names the field "AF<n>" (the first free n from LastFldID on) and attaches it.
    void AddField(TAField* field) override;

    // The current user's access to every field.
    void ApplyUserAccess();
    // The same from the three field lines (";NAME;..." upper case) of a user.
    void ApplyUserAccess(int userID, const QStringList& lines);

    void WriteProperties(TCardWriter& writer) const override;
    bool ReadProperty(const QString& name, TCardReader& reader) override;
    void DefineXProperties(TXFiler& filer) override;

private:
    friend class TAField;
    friend class TASheet;
    void detachField(TAField* field);
    void detachSheet(TASheet* sheet);

    QList<TAField*> m_fields;
    QList<TASheet*> m_sheets;
    TAField* m_codeField = nullptr;
};

class TADict : public TAObj
{
public:
    using TAObj::TAObj;
    QString ClassName() const override { return QStringLiteral("TADict"); }
    QStringList Values;
    int DictId = 0;
    void WriteProperties(TCardWriter& writer) const override;
    bool ReadProperty(const QString& name, TCardReader& reader) override;
};

class TAScheme : public TAObj
{
public:
    using TAObj::TAObj;
    QString ClassName() const override { return QStringLiteral("TAScheme"); }
    int SysTableId = 0, FldCnt = 0, CalcFldCnt = 0, FrozenFldCnt = 0;
    QString FldsInfo, CalcFldsInfo;
    void WriteProperties(TCardWriter& writer) const override;
    bool ReadProperty(const QString& name, TCardReader& reader) override;
};

// A package of model objects: dictionaries, cards and schemes.
class TAStruct : public TAObj
{
public:
    explicit TAStruct(TXComponent* owner);
    ~TAStruct() override;
    QString ClassName() const override { return QStringLiteral("TAStruct"); }

    QString AccCharStr;
    bool DeleteOthers = false;
    QList<TXComponent*> Dicts, Aoms, Schemes;

    void WriteProperties(TCardWriter& writer) const override;
    bool ReadProperty(const QString& name, TCardReader& reader) override;
    void DefineXProperties(TXFiler& filer) override;
};

// Registers the model's classes by name and fills the table of control
// kinds; safe to call more than once.
void RegisterAddObjClasses();
// The class name under a kind code, empty when none.
QString ControlKindClass(int kind);

// While set, cards are read with their fields and without their sheets.
bool AddObjSkipSheets();
void SetAddObjSkipSheets(bool skip);

// Reads a stream; the object belongs to the caller. ECardReadError on any fault.
std::unique_ptr<TAObj> ReadAObj(QByteArrayView bytes);
// A copy made through a stream (sheets included, whatever the skip-sheets
// flag): owned by the owner, or by the caller without one.
TAObj* CloneAObj(const TAObj* object, TXComponent* owner);
