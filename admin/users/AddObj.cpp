/*
 * Holds the object tree of a card and moves it to and from its binary stream. A card (TAddManObj)
 * lists fields and sheets, a sheet lists controls, and a control points back to a field; the
 * attach, detach and Set methods keep both sides of each link and the m_index numbers in step.
 * Reading goes from ReadAObj through ReadProperty and DefineXProperties to Loaded, where controls
 * are bound to fields by name. RegisterAddObjClasses must run before cards are read. Ownership is
 * separate from the lists, so destructors also take the object off its list.
 */
#include "AddObj.h"

#include "Actions.h"
#include "AddFields.h"
#include "MainData.h"

#include <QHash>

#include <cmath>

namespace {

// Process-wide; it acts in the "Sheets" reader of TAddManObj and is switched off for the time of a
// clone.
bool skipSheets = false;
// The index is the control kind, the value its class name; slots without a class stay empty.
std::array<QString, 256> controlKinds;

bool is(const QString& name, const char* property)
{
    return name.compare(QLatin1String(property), Qt::CaseInsensitive) == 0;
}

struct NamedColor
{
    const char* name;
    // Red is in the lowest byte: clRed is 0x0000FF, clBlue 0xFF0000. The entries with 0xFF on top
    // need the cast, since they do not fit an int.
    int value;
};
// The colour names of the class library that cards use.
const NamedColor namedColors[] = {
    {"clBlack", 0x000000},          {"clMaroon", 0x000080},         {"clGreen", 0x008000},
    {"clOlive", 0x008080},          {"clNavy", 0x800000},           {"clPurple", 0x800080},
    {"clTeal", 0x808000},           {"clGray", 0x808080},           {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},            {"clLime", 0x00FF00},           {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},           {"clFuchsia", 0xFF00FF},        {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},          {"clWindow", int(0xFF000005)},  {"clWindowText", int(0xFF000008)},
    {"clBtnFace", int(0xFF00000F)}, {"clBtnText", int(0xFF000012)}, {"clHighlight", int(0xFF00000D)},
    {"clHighlightText", int(0xFF00000E)}, {"clGrayText", int(0xFF000011)}, {"clInfoBk", int(0xFF000018)},
    {"clNone", 0x1FFFFFFF},         {"clDefault", 0x20000000},
};

struct NamedCharset
{
    const char* name;
    int value;
};
// Used for reading only; the writer stores the number.
const NamedCharset namedCharsets[] = {
    {"ANSI_CHARSET", 0}, {"DEFAULT_CHARSET", 1}, {"SYMBOL_CHARSET", 2}, {"RUSSIAN_CHARSET", 204},
};

// Multiplies and divides, rounding half away from zero.
int mulDiv(int a, int b, int c)
{
    // The product is taken in double, so it cannot overflow an int: 8 * 96 / 72 = 10.67 gives 11.
    return int(std::lround(double(a) * b / c));
}

int readColor(TCardReader& reader, int current)
{
    if (reader.NextValue() == TValueType::vaIdent) {
        // An unknown name keeps the current colour instead of failing the read.
        int color = current;
        return IdentToColor(reader.ReadIdent(), color) ? color : current;
    }
    return int(reader.ReadInteger());
}

void writeColor(TCardWriter& writer, int color)
{
    const QString ident = ColorToIdent(color);
    if (ident.isEmpty())
        writer.WriteInteger(color);
    else
        writer.WriteIdent(ident);
}

// Reads a list of the class into the reader's owner; a member of another
// class fails the read.
template <class T>
QList<T*> readTypedList(TXReader& reader)
{
    // The result only points to the components, which already have their owner; callers still have
    // to link them in.
    const QList<TXComponent*> list = reader.ReadList();
    QList<T*> result;
    for (TXComponent* c : list) {
        T* t = dynamic_cast<T*>(c);
        if (!t)
            reader.Malformed();
        result << t;
    }
    return result;
}

template <class T>
QList<TXComponent*> asComponents(const QList<T*>& list)
{
    QList<TXComponent*> result;
    for (T* t : list)
        result << t;
    return result;
}

} // namespace

QString ColorToIdent(int color)
{
    for (const NamedColor& c : namedColors)
        if (c.value == color)
            return QLatin1String(c.name);
    return {};
}

bool IdentToColor(const QString& ident, int& color)
{
    for (const NamedColor& c : namedColors)
        if (is(ident, c.name)) {
            color = c.value;
            return true;
        }
    return false;
}

// --- TAObj -------------------------------------------------------------------

TAObj::TAObj(TXComponent* owner) : TXComponent(owner) {}

void TAObj::WriteProperties(TCardWriter& writer) const
{
    TXComponent::WriteProperties(writer);
    // 'S' is left out, so a reader must start from 'S'.
    if (Acc != QLatin1Char('S')) {
        writer.WritePropName(QStringLiteral("Acc"));
        writer.WriteString(QString(Acc));
    }
    if (!Text.isEmpty()) {
        writer.WritePropName(QStringLiteral("Text"));
        writer.WriteString(Text);
    }
}

bool TAObj::ReadProperty(const QString& name, TCardReader& reader)
{
    // Each class tries its own names and passes the rest up to its base; true means the value has
    // been read.
    if (is(name, "Acc")) {
        // Kept so that the error points at the value and not behind it.
        const qsizetype at = reader.position();
        const QString value = reader.ReadString();
        if (value.size() != 1)
            reader.Malformed(at);
        Acc = value[0];
        return true;
    }
    if (is(name, "Text")) {
        Text = reader.ReadString();
        return true;
    }
    return TXComponent::ReadProperty(name, reader);
}

// --- TStageMaskObj -------------------------------------------------------------

QString TStageMaskObj::FormatStage(int months, bool display)
{
    // 30 months are 2 years and 6 months: "02" and "06" for editing, "2" and "6" for display.
    const int years = months / 12;
    const int rest = months % 12;
    // The fixed-width form: ParseStage cuts it by position, so it must keep its two-digit parts.
    if (!display)
        return QStringLiteral("%1%2 %3%4")
            .arg(years, 2, 10, QLatin1Char('0'))
            .arg(addobj::StageYears)
            .arg(rest, 2, 10, QLatin1Char('0'))
            .arg(addobj::StageMonths);
    QString text;
    if (months >= 12) {
        const int last = years % 10;
        // The short form goes with years ending in 1 to 4, except 10 to 19: 2 and 21 take " г.", 5
        // and 12 take StageYears.
        const bool few = last >= 1 && last <= 4 && !(years >= 10 && years <= 19);
        text = QString::number(years) + (few ? QStringLiteral(" г.") : addobj::StageYears);
    }
    if (rest > 0)
        text += QLatin1Char(' ') + QString::number(rest) + addobj::StageMonths;
    return text.isEmpty() ? addobj::StageNone : text;
}

int TStageMaskObj::ParseStage(const QString& text)
{
    // Years stand at 0 and 1, months at 6 and 7, which holds only while StageYears is three
    // characters long (2 + 3 + a space). Blank digits count as 0; "02" and "06" give 6 + 2 * 12 =
    // 30.
    const int years = text.mid(0, 2).trimmed().toInt();
    const int months = text.mid(6, 2).trimmed().toInt();
    return months + years * 12;
}

void TStageMaskObj::GetEditMask(QString& text)
{
    // Same layout as FormatStage without display, since the edited text goes to ParseStage.
    text = QStringLiteral("99%1 99%2").arg(addobj::StageYears, addobj::StageMonths);
}

void TStageMaskObj::GetMaskName(QString& text)
{
    text = QStringLiteral("Stage");
}

void TStageMaskObj::GetDisplayText(const TMaskField& field, QString& text, bool display)
{
    if (display && !field.HasRecord())
        text.clear();
    else
        text = FormatStage(field.AsInteger(), display);
}

void TStageMaskObj::SetFieldText(TMaskField& field, const QString& text)
{
    field.SetAsInteger(ParseStage(text));
}

void TStageMaskObj::VarToText(const QVariant& value, bool display, QString& text)
{
    // A null or empty value is blank for display but zeros for editing, so that the mask has
    // digits in place. A stored 0 is shown as StageNone.
    if (!value.isNull() && value.isValid() && !value.toString().isEmpty())
        text = FormatStage(value.toInt(), display);
    else
        text = display ? QString() : FormatStage(0, false);
}

void TStageMaskObj::TextToVar(const QString& text, QVariant& value)
{
    value = ParseStage(text);
}

// --- TAField ---------------------------------------------------------------------

TAField::TAField(TXComponent* owner) : TAObj(owner) {}

TAField::~TAField()
{
    // Each control takes itself off m_controls in its destructor through SetAField(nullptr), so
    // the loop ends.
    while (!m_controls.isEmpty())
        delete m_controls.last();
    delete m_mask;
    detach();
}

void TAField::detach()
{
    // AttachField sets both m_manager and m_table to the manager, so the manager is asked first; a
    // sub-field has only m_table.
    if (m_manager)
        m_manager->detachField(this);
    else if (auto* table = dynamic_cast<TATableField*>(m_table)) {
        const int at = int(table->m_subFields.indexOf(this));
        if (at >= 0) {
            table->m_subFields.removeAt(at);
            // The fields behind the gap move up one, so m_index again equals the list position.
            for (int i = at; i < table->m_subFields.size(); ++i)
                table->m_subFields[i]->m_index = i;
        }
    }
    m_manager = nullptr;
    m_table = nullptr;
    m_index = -1;
}

TAField* TAField::CreateField(TAddManObj* manager, int dicLen, int fldType, const QString& fldName,
                              const QString& caption)
{
    // The manager owns the field. No Name is given here; TAddManObj::AddField is the way that
    // assigns an "AFn" name.
    auto* field = new TAField(manager);
    field->DicLen = dicLen;
    field->FldType = fldType;
    field->FldName = fldName;
    field->Text = caption;
    manager->AttachField(field);
    return field;
}

void TAField::Assign(const TAField& other)
{
    // Copies the definition only: Name, owner, list position and controls stay those of this
    // field.
    Acc = other.Acc;
    Text = other.Text;
    FldType = other.FldType;
    FldName = other.FldName;
    DicLen = other.DicLen;
    IsIndex = other.IsIndex;
    AddInfo = other.AddInfo;
}

void TAField::WriteProperties(TCardWriter& w) const
{
    TAObj::WriteProperties(w);
    w.WritePropName(QStringLiteral("FldType"));
    w.WriteInteger(FldType);
    if (!FldName.isEmpty()) {
        w.WritePropName(QStringLiteral("FldName"));
        w.WriteString(FldName);
    }
    if (DicLen != 0) {
        w.WritePropName(QStringLiteral("DicLen"));
        w.WriteInteger(DicLen);
    }
    w.WritePropName(QStringLiteral("IsIndex"));
    w.WriteBoolean(IsIndex);
    w.WritePropName(QStringLiteral("AddInfo"));
    w.WriteInteger(AddInfo);
    w.WritePropName(QStringLiteral("PickList"));
    w.WriteBoolean(PickList);
    w.WritePropName(QStringLiteral("DefAccess"));
    w.WriteInteger(DefAccess);
}

bool TAField::ReadProperty(const QString& name, TCardReader& r)
{
    if (is(name, "FldType"))
        FldType = int(r.ReadInteger());
    else if (is(name, "FldName"))
        FldName = r.ReadString();
    else if (is(name, "DicLen"))
        DicLen = int(r.ReadInteger());
    else if (is(name, "IsIndex"))
        IsIndex = r.ReadBoolean();
    else if (is(name, "AddInfo"))
        AddInfo = int(r.ReadInteger());
    else if (is(name, "PickList"))
        PickList = r.ReadBoolean();
    else if (is(name, "DefAccess"))
        DefAccess = int(r.ReadInteger());
    else
        return TAObj::ReadProperty(name, r);
    return true;
}

void TAField::Loaded()
{
    // A column whose name ends in "stage", in any case, gets the years-and-months mask; the m_mask
    // test keeps a second Loaded from replacing the first mask.
    if (FldName.right(5).compare(QLatin1String("STAGE"), Qt::CaseInsensitive) == 0 && !m_mask)
        m_mask = new TStageMaskObj(this);
}

// --- TATableField ------------------------------------------------------------------

TATableField::TATableField(TXComponent* owner) : TAField(owner) {}

TATableField::~TATableField()
{
    while (!m_subFields.isEmpty()) {
        // Both branches take the field off m_subFields, the first through the field's destructor,
        // so the loop ends. Fields owned elsewhere are only let go.
        TAField* field = m_subFields.last();
        if (field->Owner() == this)
            delete field;
        else
            field->detach();
    }
}

ITableProps* TATableField::GetParent() const
{
    // A field inside a table field has no manager, so its table answers.
    return Manager() ? static_cast<ITableProps*>(Manager()) : Table();
}

TAField* TATableField::FindField(const QString& columnName)
{
    // Exact case here, unlike TAddManObj::FindField.
    for (TAField* f : m_subFields)
        if (f->FldName == columnName)
            return f;
    // A two-character suffix is cut and the search repeated: "Mark_01" finds "Mark". The length
    // test leaves a base of at least four characters.
    if (columnName.size() > 6 && columnName[columnName.size() - 3] == QLatin1Char('_'))
        return FindField(columnName.left(columnName.size() - 3));
    return nullptr;
}

void TATableField::AddField(TAField* field)
{
    // The field leaves its old list first, so it is not in two lists at once; m_manager stays null
    // for a sub-field.
    field->detach();
    field->m_table = this;
    field->m_index = int(m_subFields.size());
    m_subFields << field;
}

void TATableField::DefineXProperties(TXFiler& filer)
{
    TAField::DefineXProperties(filer);
    // One definition serves both directions: the first function reads and links the fields, the
    // second writes the list.
    filer.DefineProperty(
        QStringLiteral("SubFields"),
        [this](TXReader& reader) {
            for (TAField* f : readTypedList<TAField>(reader))
                AddField(f);
        },
        [this](TXWriter& writer) { writer.WriteList(asComponents(m_subFields)); }, true);
}

void TATableField::Loaded()
{
    TAField::Loaded();
    // The ending is dropped after loading: "Marks.db" becomes "Marks".
    if (FldName.right(3).compare(QLatin1String(".DB"), Qt::CaseInsensitive) == 0)
        FldName.chop(3);
}

// --- TASheet ---------------------------------------------------------------------------

TASheet::TASheet(TXComponent* owner) : TAObj(owner) {}

TASheet::~TASheet()
{
    // Controls leave m_ctrls in their destructors, wherever they are owned; what the sheet still
    // owns follows, and only then does it leave the manager.
    while (!m_ctrls.isEmpty())
        delete m_ctrls.last();
    while (!Components().empty())
        delete Components().back();
    if (m_manager)
        m_manager->detachSheet(this);
}

void TASheet::WriteProperties(TCardWriter& w) const
{
    TAObj::WriteProperties(w);
    if (CommonArea) {
        w.WritePropName(QStringLiteral("CommonArea"));
        w.WriteBoolean(true);
    }
}

bool TASheet::ReadProperty(const QString& name, TCardReader& r)
{
    if (is(name, "CommonArea")) {
        CommonArea = r.ReadBoolean();
        return true;
    }
    return TAObj::ReadProperty(name, r);
}

void TASheet::DefineXProperties(TXFiler& filer)
{
    TAObj::DefineXProperties(filer);
    filer.DefineProperty(
        QStringLiteral("Ctrls"),
        [this](TXReader& reader) {
            for (TAControl* c : readTypedList<TAControl>(reader))
                c->SetASheet(this);
        },
        [this](TXWriter& writer) { writer.WriteList(asComponents(m_ctrls)); }, true);
}

// --- TAControl -----------------------------------------------------------------------------

TAControl::TAControl(TXComponent* owner) : TAObj(owner)
{
    Color = DefaultColor();
}

TAControl::~TAControl()
{
    // Takes the control off both lists, so neither the field nor the sheet keeps a dangling
    // pointer.
    SetAField(nullptr);
    SetASheet(nullptr);
}

void TAControl::SetCL(int v)
{
    // Moves the control and keeps its width: from 10..50, CL = 20 gives 20..60.
    m_right += v - m_left;
    m_left = v;
}

void TAControl::SetCT(int v)
{
    m_bottom += v - m_top;
    m_top = v;
}

void TAControl::SetAField(TAField* field)
{
    if (m_field == field)
        return;
    if (m_field)
        m_field->m_controls.removeOne(this);
    m_field = field;
    if (m_field)
        m_field->m_controls << this;
}

void TAControl::SetASheet(TASheet* sheet)
{
    if (m_sheet == sheet)
        return;
    if (m_sheet)
        m_sheet->m_ctrls.removeOne(this);
    m_sheet = sheet;
    if (m_sheet) {
        m_sheet->m_ctrls << this;
        // The sheet's letter rises to the highest of its controls by character code: a K control
        // makes a C sheet K. It does not fall when a control leaves.
        if (Acc > m_sheet->Acc)
            m_sheet->Acc = Acc;
    }
}

QString TAControl::AFieldName() const
{
    // A bound field's current Name wins over the stored one, so renaming a field reaches the
    // stream.
    return m_field ? m_field->Name : m_fieldName;
}

void TAControl::SetAFieldName(const QString& name)
{
    // Only stores the name, at most seven characters; Loaded does the binding.
    m_fieldName = name.left(7);
}

int TAControl::Kind() const
{
    const QString name = ClassName();
    // Before RegisterAddObjClasses the table is empty and the result is -1.
    for (int i = 0; i < int(controlKinds.size()); ++i)
        if (controlKinds[i] == name)
            return i;
    return -1;
}

int TAControl::DefaultColor() const
{
    // WriteProperties leaves out a Color equal to this, so the reading side has to start from the
    // same value.
    const int kind = Kind();
    return kind == 32 || kind == 35 ? addobj::clWindow : addobj::clBtnFace;
}

void TAControl::WriteProperties(TCardWriter& w) const
{
    TAObj::WriteProperties(w);
    const std::pair<const char*, int> rect[] = {{"CL", CL()}, {"CT", CT()}, {"CW", CW()}, {"CH", CH()}};
    for (const auto& [name, value] : rect) {
        w.WritePropName(QLatin1String(name));
        w.WriteInteger(value);
    }
    if (!AFieldName().isEmpty()) {
        w.WritePropName(QStringLiteral("AFieldName"));
        w.WriteString(AFieldName());
    }
    if (!CtrlName.isEmpty()) {
        w.WritePropName(QStringLiteral("CtrlName"));
        w.WriteString(CtrlName);
    }
    if (Color != DefaultColor()) {
        w.WritePropName(QStringLiteral("Color"));
        writeColor(w, Color);
    }
    // The font goes out whole or not at all.
    if (!Font.isDefault()) {
        w.WritePropName(QStringLiteral("Font.Charset"));
        w.WriteInteger(Font.Charset);
        w.WritePropName(QStringLiteral("Font.Color"));
        writeColor(w, Font.Color);
        w.WritePropName(QStringLiteral("Font.Height"));
        // Size in points becomes a negative height in pixels at 96 per inch: 8 gives -11, and
        // reading turns -11 back into 8.
        w.WriteInteger(-mulDiv(Font.Size, 96, 72));
        w.WritePropName(QStringLiteral("Font.Name"));
        w.WriteString(Font.Name);
        w.WritePropName(QStringLiteral("Font.Style"));
        w.WriteSet(Font.Style);
    }
}

bool TAControl::ReadProperty(const QString& name, TCardReader& r)
{
    // Font.Size is accepted as well, though the writer stores Font.Height; the later of the two in
    // the stream wins.
    if (is(name, "CL"))
        SetCL(int(r.ReadInteger()));
    else if (is(name, "CT"))
        SetCT(int(r.ReadInteger()));
    else if (is(name, "CW"))
        SetCW(int(r.ReadInteger()));
    else if (is(name, "CH"))
        SetCH(int(r.ReadInteger()));
    else if (is(name, "AFieldName"))
        SetAFieldName(r.ReadString());
    else if (is(name, "CtrlName"))
        CtrlName = r.ReadString();
    else if (is(name, "Color"))
        Color = readColor(r, Color);
    else if (is(name, "Font.Color"))
        Font.Color = readColor(r, Font.Color);
    else if (is(name, "Font.Height"))
        Font.Size = -mulDiv(int(r.ReadInteger()), 72, 96);
    else if (is(name, "Font.Size"))
        Font.Size = int(r.ReadInteger());
    else if (is(name, "Font.Name"))
        Font.Name = r.ReadString();
    else if (is(name, "Font.Style"))
        Font.Style = r.ReadSet();
    else if (is(name, "Font.Charset")) {
        // A name or a number is taken; an unknown name keeps the charset as it was.
        if (r.NextValue() == TValueType::vaIdent) {
            const QString ident = r.ReadIdent();
            for (const NamedCharset& c : namedCharsets)
                if (is(ident, c.name))
                    Font.Charset = c.value;
        } else {
            Font.Charset = int(r.ReadInteger());
        }
    } else
        return TAObj::ReadProperty(name, r);
    return true;
}

void TAControl::Loaded()
{
    // Needs the sheet to be attached and the fields listed, so it cannot be done in ReadProperty.
    // An unbound control keeps m_fieldName and writes it again.
    TAddManObj* manager = m_sheet ? m_sheet->Manager() : nullptr;
    if (!manager || m_fieldName.isEmpty())
        return;
    // An unknown name leaves the control unbound.
    if (TAField* field = manager->FieldByName(m_fieldName))
        SetAField(field);
}

void TABevel::WriteProperties(TCardWriter& w) const
{
    TAControl::WriteProperties(w);
    if (Shape != QLatin1String("bsBox")) {
        w.WritePropName(QStringLiteral("Shape"));
        w.WriteIdent(Shape);
    }
}

bool TABevel::ReadProperty(const QString& name, TCardReader& r)
{
    if (is(name, "Shape")) {
        Shape = r.ReadIdent();
        return true;
    }
    return TAControl::ReadProperty(name, r);
}

// --- TAddManObj ---------------------------------------------------------------------------------

TAddManObj::TAddManObj(TXComponent* owner) : TAObj(owner) {}

TAddManObj::~TAddManObj()
{
    // What it owns goes first, from the last to the first, while the lists
    // that the fields and sheets leave still exist.
    while (!Components().empty())
        delete Components().back();
    // Fields with another owner remain and are let go. The loop runs over a copy because detach
    // shrinks m_fields.
    for (TAField* f : QList<TAField*>(m_fields))
        f->detach();
    for (TASheet* s : QList<TASheet*>(m_sheets))
        detachSheet(s);
}

int TAddManObj::CtrlCount() const
{
    int count = 0;
    for (const TASheet* s : m_sheets)
        count += int(s->Ctrls().size());
    return count;
}

void TAddManObj::AttachField(TAField* field)
{
    // Leaves any old list, even this one, so attaching again moves the field to the end.
    field->detach();
    field->m_manager = this;
    field->m_table = this;
    field->m_index = int(m_fields.size());
    m_fields << field;
}

void TAddManObj::detachField(TAField* field)
{
    // Mends only the list; the field's own pointers are cleared by TAField::detach, which calls
    // this.
    const int at = int(m_fields.indexOf(field));
    if (at < 0)
        return;
    m_fields.removeAt(at);
    for (int i = at; i < m_fields.size(); ++i)
        m_fields[i]->m_index = i;
}

void TAddManObj::AttachSheet(TASheet* sheet)
{
    if (sheet->m_manager)
        sheet->m_manager->detachSheet(sheet);
    sheet->m_manager = this;
    sheet->m_index = int(m_sheets.size());
    m_sheets << sheet;
}

void TAddManObj::detachSheet(TASheet* sheet)
{
    const int at = int(m_sheets.indexOf(sheet));
    if (at >= 0) {
        m_sheets.removeAt(at);
        for (int i = at; i < m_sheets.size(); ++i)
            m_sheets[i]->m_index = i;
    }
    // Unlike detachField, this clears the sheet's side too.
    sheet->m_manager = nullptr;
    sheet->m_index = -1;
}

TAField* TAddManObj::FieldByName(const QString& name) const
{
    // Searches the component Name, such as "AF3"; FindField searches the column name.
    for (TAField* f : m_fields)
        if (f->Name.compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

QString TAddManObj::GetViewName() const
{
    return SysTableViewName(pSysTableId);
}

QString TAddManObj::GetTableName() const
{
    return SysTableName(pSysTableId);
}

TAField* TAddManObj::FindField(const QString& columnName)
{
    for (TAField* f : m_fields)
        if (f->FldName.compare(columnName, Qt::CaseInsensitive) == 0)
            return f;
    // When no card field has the code column, a field is made for it on first use. It is owned
    // here but kept out of m_fields, so it is neither streamed with them nor touched by
    // ApplyUserAccess.
    if (pSysTableId > 0 && columnName.compare(SysTableCodeField(pSysTableId), Qt::CaseInsensitive) == 0) {
        if (!m_codeField) {
            m_codeField = new TAField(this);
            m_codeField->FldName = columnName;
            m_codeField->Text = QStringLiteral("Code");
        }
        return m_codeField;
    }
    return nullptr;
}

void TAddManObj::AddField(TAField* field)
{
    // With LastFldID 1 and AF1, AF2 taken, the field becomes AF3 and LastFldID 3. The search
    // starts at LastFldID, so lower numbers that came free are not used again.
    int n = LastFldID;
    const auto taken = [this, field](const QString& name) {
        for (const TAField* f : m_fields)
            if (f != field && f->Name == name)
                return true;
        return false;
    };
    while (taken(QStringLiteral("AF%1").arg(n)))
        ++n;
    field->Name = QStringLiteral("AF%1").arg(n);
    LastFldID = n;
    AttachField(field);
}

void TAddManObj::ApplyUserAccess()
{
    QStringList lines;
    // Users 0 and -1 are decided without lines, so the rights need not be read for them.
    if (Adm.CurrentUserID != 0 && Adm.CurrentUserID != -1) {
        EnsureActionSet();
        AdmActionSet->GetTableFieldLists(pSysTableId, lines);
    }
    ApplyUserAccess(Adm.CurrentUserID, lines);
}

void TAddManObj::ApplyUserAccess(int userID, const QStringList& lines)
{
    for (TAField* f : m_fields) {
        // Starts from DefAccess, so a field named in no line keeps it.
        f->CurrAccess = f->DefAccess;
        if (userID == 0) {
            f->CurrAccess = 0;
        } else if (userID == -1) {
            // User -1 gets 1 in place of 0; other values stay.
            if (f->DefAccess == 0)
                f->CurrAccess = 1;
        } else {
            // The index of the first line that holds the name is the access: with lines ";NAME;"
            // and ";CODE;PHONE;" the field Code gets 1. The semicolons on both sides keep CODE
            // from matching inside CODE2, and a name without one after it is not found.
            const QString key = QLatin1Char(';') + f->FldName.toUpper() + QLatin1Char(';');
            for (int i = 0; i < 3 && i < lines.size(); ++i)
                if (lines[i].contains(key)) {
                    f->CurrAccess = i;
                    break;
                }
        }
    }
}

void TAddManObj::WriteProperties(TCardWriter& w) const
{
    TAObj::WriteProperties(w);
    w.WritePropName(QStringLiteral("LastFldID"));
    w.WriteInteger(LastFldID);
    if (ScaleM != 1) {
        w.WritePropName(QStringLiteral("ScaleM"));
        w.WriteInteger(ScaleM);
    }
    if (ScaleD != 1) {
        w.WritePropName(QStringLiteral("ScaleD"));
        w.WriteInteger(ScaleD);
    }
    if (StoreSysTableId) {
        w.WritePropName(QStringLiteral("pSysTableId"));
        w.WriteInteger(pSysTableId);
    }
}

bool TAddManObj::ReadProperty(const QString& name, TCardReader& r)
{
    if (is(name, "LastFldID"))
        LastFldID = int(r.ReadInteger());
    else if (is(name, "ScaleM"))
        ScaleM = int(r.ReadInteger());
    else if (is(name, "ScaleD"))
        ScaleD = int(r.ReadInteger());
    else if (is(name, "pSysTableId"))
        pSysTableId = int(r.ReadInteger());
    else
        return TAObj::ReadProperty(name, r);
    return true;
}

void TAddManObj::DefineXProperties(TXFiler& filer)
{
    TAObj::DefineXProperties(filer);
    filer.DefineProperty(
        QStringLiteral("Fields"),
        [this](TXReader& reader) {
            for (TAField* f : readTypedList<TAField>(reader))
                AttachField(f);
        },
        [this](TXWriter& writer) { writer.WriteList(asComponents(m_fields)); }, true);
    filer.DefineProperty(
        QStringLiteral("Sheets"),
        [this](TXReader& reader) {
            if (skipSheets) {
                // The card then has no sheets, and writing it would store an empty list, so a card
                // read this way must not be saved over the full one.
                reader.SkipRest();
                return;
            }
            for (TASheet* s : readTypedList<TASheet>(reader))
                AttachSheet(s);
        },
        [this](TXWriter& writer) { writer.WriteList(asComponents(m_sheets)); }, true);
}

// --- TADict, TAScheme, TAStruct ------------------------------------------------------------

void TADict::WriteProperties(TCardWriter& w) const
{
    TAObj::WriteProperties(w);
    // An empty list is left out; DictId is written even when 0.
    if (!Values.isEmpty()) {
        w.WritePropName(QStringLiteral("Values.Strings"));
        w.WriteStringList(Values);
    }
    w.WritePropName(QStringLiteral("DictId"));
    w.WriteInteger(DictId);
}

bool TADict::ReadProperty(const QString& name, TCardReader& r)
{
    if (is(name, "Values.Strings"))
        Values = r.ReadStringList();
    else if (is(name, "DictId"))
        DictId = int(r.ReadInteger());
    else
        return TAObj::ReadProperty(name, r);
    return true;
}

void TAScheme::WriteProperties(TCardWriter& w) const
{
    TAObj::WriteProperties(w);
    const std::pair<const char*, int> ints[] = {
        {"SysTableId", SysTableId}, {"FldCnt", FldCnt}, {"CalcFldCnt", CalcFldCnt}, {"FrozenFldCnt", FrozenFldCnt}};
    // The numbers are written even when 0, the two texts only when not empty.
    for (const auto& [name, value] : ints) {
        w.WritePropName(QLatin1String(name));
        w.WriteInteger(value);
    }
    if (!FldsInfo.isEmpty()) {
        w.WritePropName(QStringLiteral("FldsInfo"));
        w.WriteString(FldsInfo);
    }
    if (!CalcFldsInfo.isEmpty()) {
        w.WritePropName(QStringLiteral("CalcFldsInfo"));
        w.WriteString(CalcFldsInfo);
    }
}

bool TAScheme::ReadProperty(const QString& name, TCardReader& r)
{
    if (is(name, "SysTableId"))
        SysTableId = int(r.ReadInteger());
    else if (is(name, "FldCnt"))
        FldCnt = int(r.ReadInteger());
    else if (is(name, "CalcFldCnt"))
        CalcFldCnt = int(r.ReadInteger());
    else if (is(name, "FrozenFldCnt"))
        FrozenFldCnt = int(r.ReadInteger());
    else if (is(name, "FldsInfo"))
        FldsInfo = r.ReadString();
    else if (is(name, "CalcFldsInfo"))
        CalcFldsInfo = r.ReadString();
    else
        return TAObj::ReadProperty(name, r);
    return true;
}

TAStruct::TAStruct(TXComponent* owner) : TAObj(owner) {}

TAStruct::~TAStruct()
{
    // Dicts, Aoms and Schemes only point to their objects; those owned here go now, from the last
    // to the first, each deletion shortening Components().
    while (!Components().empty())
        delete Components().back();
}

void TAStruct::WriteProperties(TCardWriter& w) const
{
    TAObj::WriteProperties(w);
    if (!AccCharStr.isEmpty()) {
        w.WritePropName(QStringLiteral("AccCharStr"));
        w.WriteString(AccCharStr);
    }
    w.WritePropName(QStringLiteral("DeleteOthers"));
    w.WriteBoolean(DeleteOthers);
}

bool TAStruct::ReadProperty(const QString& name, TCardReader& r)
{
    if (is(name, "AccCharStr"))
        AccCharStr = r.ReadString();
    else if (is(name, "DeleteOthers"))
        DeleteOthers = r.ReadBoolean();
    else
        return TAObj::ReadProperty(name, r);
    return true;
}

void TAStruct::DefineXProperties(TXFiler& filer)
{
    TAObj::DefineXProperties(filer);
    // typeTag carries only a type, so one lambda serves the three lists.
    const auto define = [&filer](const char* name, QList<TXComponent*>& list, auto typeTag) {
        using T = typename decltype(typeTag)::type;
        // An empty list is left out of the stream, unlike Fields and Sheets.
        filer.DefineProperty(
            QLatin1String(name),
            [&list](TXReader& reader) {
                // The new list is read before the old objects are deleted, so a failed read leaves
                // the old list whole.
                const QList<T*> read = readTypedList<T>(reader);
                for (auto it = list.rbegin(); it != list.rend(); ++it)
                    delete *it;
                list = asComponents(read);
            },
            [&list](TXWriter& writer) { writer.WriteList(list); }, !list.isEmpty());
    };
    define("Dicts", Dicts, std::type_identity<TADict>{});
    define("aoms", Aoms, std::type_identity<TAddManObj>{});
    define("Schemes", Schemes, std::type_identity<TAScheme>{});
}

// --- registration and streams --------------------------------------------------------------

void RegisterAddObjClasses()
{
    // Slot 32 tells that the work is done, so repeated calls do nothing.
    if (!controlKinds[32].isEmpty())
        return;
    controlKinds[32] = QStringLiteral("TACtrl");
    controlKinds[33] = QStringLiteral("TAMoreInfo");
    controlKinds[34] = QStringLiteral("TAFldLabel");
    controlKinds[96] = QStringLiteral("TASysArea");
    controlKinds[97] = QStringLiteral("TALabel");
    controlKinds[98] = QStringLiteral("TABevel");
    // An object is made just to ask its ClassName, so each class must accept a null owner. The
    // kinds are filled in before, because the constructor of TAControl looks its kind up.
    const auto reg = [](auto typeTag) {
        using T = typename decltype(typeTag)::type;
        T probe(nullptr);
        RegisterXClass(probe.ClassName(), [](TXComponent* owner) -> TXComponent* { return new T(owner); });
    };
    reg(std::type_identity<TAObj>{});
    reg(std::type_identity<TAFldLabel>{});
    reg(std::type_identity<TAControl>{});
    reg(std::type_identity<TASheet>{});
    reg(std::type_identity<TAField>{});
    reg(std::type_identity<TATableField>{});
    reg(std::type_identity<TAddManObj>{});
    reg(std::type_identity<TACtrl>{});
    reg(std::type_identity<TALabel>{});
    reg(std::type_identity<TABevel>{});
    reg(std::type_identity<TASysArea>{});
    reg(std::type_identity<TAMoreInfo>{});
    reg(std::type_identity<TAStruct>{});
    reg(std::type_identity<TADict>{});
    reg(std::type_identity<TAScheme>{});
}

QString ControlKindClass(int kind)
{
    // Empty for an unused slot, for an index out of range, and before registration.
    return kind >= 0 && kind < int(controlKinds.size()) ? controlKinds[kind] : QString();
}

bool AddObjSkipSheets()
{
    return skipSheets;
}

void SetAddObjSkipSheets(bool skip)
{
    skipSheets = skip;
}

std::unique_ptr<TAObj> ReadAObj(QByteArrayView bytes)
{
    TCardReader reader(bytes);
    std::unique_ptr<TXComponent> root(reader.ReadRoot(nullptr));
    // Checked while root still owns the object, so one of a wrong class is freed when the read
    // fails; after the check the cast is known to fit.
    if (!dynamic_cast<TAObj*>(root.get()))
        reader.Malformed(4);
    return std::unique_ptr<TAObj>(static_cast<TAObj*>(root.release()));
}

TAObj* CloneAObj(const TAObj* object, TXComponent* owner)
{
    // The copy goes through the stream, so it has only what is written: CurrAccess and NewlyMade
    // are not carried over.
    const QByteArray bytes = WriteXComponent(*object);
    std::unique_ptr<TXComponent> copy(CreateXComponent(object->ClassName(), owner));
    if (!copy)
        throw ECardReadError(xmlimpexp::UnknownClassText.arg(object->ClassName()));
    // The old value is put back on both ways out; otherwise a failed clone would leave later reads
    // loading sheets.
    const bool skip = skipSheets;
    skipSheets = false;
    try {
        TCardReader(bytes).ReadRootInto(copy.get());
    } catch (...) {
        skipSheets = skip;
        throw;
    }
    skipSheets = skip;
    // With a null owner the caller must delete the copy; LoadSysTable hands it to a unique_ptr.
    return static_cast<TAObj*>(copy.release());
}
