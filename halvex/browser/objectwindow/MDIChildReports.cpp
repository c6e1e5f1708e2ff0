// The object browser window's reports menu, report building, custom buttons
// and the criteria weights.

#include "ChildMDIUnit.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/seams/CustomButtonFunctionsUnit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "ObjectTreeModel.h"
#include "ReportBuilding.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "platform/richtext/Pictures.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>

#include <memory>
#include <vector>

namespace velmor {

namespace {

// A custom button with its own copy of the bar row.
struct TCustomButton
{
    // Not an owner: ButtonsPanel is the button's parent, and BuildCustomButtons deletes it itself
    // before it clears the list.
    QToolButton* Button = nullptr;
    // Held on the heap so that its address stays the same when the vector grows or the entry is
    // moved; the click handler keeps a plain pointer to it.
    std::unique_ptr<TAssociativeArray> Row;
};

// The width a tool button needs to show a text beside its glyph, as its
// style draws it in its present font.
int NeededWidth(QToolButton& button, const QString& text)
{
    const QString shown = button.text();
    // The size hint follows the button's own text, so the text is put in for the measurement and
    // the former one set back afterwards.
    button.setText(text);
    const int width = button.sizeHint().width();
    button.setText(shown);
    return width;
}

// Runs a click's work as an event handler does: a silent abort ends it, any
// other failure shows the framework's error box.
template<class F>
void asEventHandler(F&& work)
{
    try {
        work();
    } catch (...) {
        TMainDM::ApplicationEventsException(std::current_exception());
    }
}

} // namespace

struct TMDIChildForm::TReportsState : QObject
{
    // Filled by AddCustomButton in bar order; an entry's position is also its cell number in the
    // panel's grid.
    std::vector<TCustomButton> Buttons;
    // The parameter windows of started reports stay with the window.
    std::vector<std::unique_ptr<QObject>> ParamWindows;
    std::function<void()> OnPanelResize;

    bool eventFilter(QObject*, QEvent* event) override
    {
        // A new font (the user's, the desktop's) fits the captions anew.
        if ((event->type() == QEvent::Resize || event->type() == QEvent::FontChange) && OnPanelResize)
            OnPanelResize();
        // The event is only observed: the panel still handles it itself.
        return false;
    }
};

void TMDIChildForm::TReportsStateDeleter::operator()(TReportsState* state) const
{
    // Deleted here, where the struct is complete; the header can hold the pointer without knowing
    // its members.
    delete state;
}

void TMDIChildForm::InitReports()
{
    m_reportsState.reset(new TReportsState);
    m_reportsState->OnPanelResize = [this] { FitButtonCaptions(); };
    ButtonsPanel->installEventFilter(m_reportsState.get());
}

// ---- reports menu ----

void TMDIChildForm::BuildReportsMenu(const TObjectTreeNode* node)
{
    // Clearing deletes the old actions, and with them their connections and the report copies
    // these held.
    miReports->clear();
    // Run on the emptied menu too, as the method may return before an item is added.
    EnableByItems(miReports);
    TChildDM* dm = Module();
    if (!dm)
        return;
    const QString tagKey = QStringLiteral("TAG");
    const QString tag = node && node->Record && node->Record->HasKey(tagKey)
        ? node->Record->GetValue(tagKey).toString()
        : QString();
    QVariant value6 = VarNull(), value89 = VarNull();
    ReportSelectorValues(*dm, tag, dm->FocusedObjID, value6, value89);
    // Must come before the loop, which filters the TypeReports of the current type.
    dm->LoadTypeReports(dm->CurrentTypeID);
    for (const TReportMenuItem& item : FilterReports(tag, value6, value89, dm->TypeReports)) {
        if (item.BeginsGroup)
            miReports->addSeparator();
        QAction* action = miReports->addAction(item.Caption);
        if (item.ImageIndex >= 0 && MainDM)
            action->setIcon(MainDM->ToolBarImageList.Icon(item.ImageIndex));
        // The action keeps its own copy: the report rows are read again on
        // the next focus change.
        auto report = std::make_shared<TAssociativeArray>();
        report->Assign(item.Report);
        // The shared copy and the caption are captured by value: the item is gone once the loop
        // ends, while the action can be triggered much later.
        connect(action, &QAction::triggered, this,
                [this, report, caption = item.Caption] { ReportItemClick(*report, caption); });
    }
    EnableByItems(miReports);
}

void TMDIChildForm::ReportItemClick(const TAssociativeArray& report, const QString& caption)
{
    asEventHandler([&] {
        TChildDM* dm = Module();
        if (!dm)
            return;
        // The returned object has to be stored, or it would be destroyed at the end of this
        // statement. When BuildReport throws, nothing is added and asEventHandler takes the
        // failure.
        m_reportsState->ParamWindows.push_back(BuildReport(*dm, this, report, caption, GetNodePath()));
    });
}

// ---- custom buttons ----

void TMDIChildForm::BuildCustomButtons(const QVariant& typeId)
{
    TChildDM* dm = Module();
    if (!dm)
        return;
    dm->LoadTypeBars(typeId);
    CustomToolBar->hide();
    CustomToolBar->clear();
    // The buttons go before their rows: a click handler points into its row, so no button may
    // outlive the clear below. Deleting a button also takes it out of the panel's layout.
    for (TCustomButton& b : m_reportsState->Buttons)
        delete b.Button;
    m_reportsState->Buttons.clear();
    // Back to one row; AddCustomButton raises the height again as buttons come in.
    ButtonsPanel->setFixedHeight(buttonpanel::kRowHeight);

    const bool large = BarButtonSize() == 1;
    const int side = large ? 32 : 16;
    const QString iconKey = large ? QStringLiteral("ICON32") : QStringLiteral("ICON16");
    for (int i = 0; i < dm->TypeBars.GetCount(); ++i) {
        const TAssociativeArray& row = *dm->TypeBars.GetItem(i);
        bool ok = false;
        // A missing key leaves ok false, as does a value that is no number, so such a row gets no
        // button. Icon 0 counts as an icon, -1 does not.
        const int icon = row.HasKey(iconKey) ? row.GetValue(iconKey).toInt(&ok) : -1;
        if (!ok || icon <= -1)
            continue;
        QPixmap bitmap(side, side);
        // A new pixmap has undefined content. The fill shows through the icon's transparent parts
        // and is all that is seen when no picture can be loaded.
        bitmap.fill(syscolor::BtnFace());
        if (const QByteArray* stream = MainDM ? MainDM->GetIconStream(icon) : nullptr) {
            const QPixmap picture = QPixmap::fromImage(richtext::decodeIcon(*stream, "ICO"));
            if (!picture.isNull()) {
                QPainter painter(&bitmap);
                // Drawn unscaled from the top left corner: a larger picture is cut at the side
                // length, a smaller one leaves background around it.
                painter.drawPixmap(0, 0, picture);
            }
        }
        AddCustomButton(row, bitmap);
    }
    lciButtons->setVisible(!m_reportsState->Buttons.empty());
    // Fitted once at the end, when each button has its font and skin; until then the buttons carry
    // their full captions.
    FitButtonCaptions();
}

void TMDIChildForm::AddCustomButton(const TAssociativeArray& row, const QPixmap& bitmap)
{
    std::vector<TCustomButton>& buttons = m_reportsState->Buttons;
    const int index = static_cast<int>(buttons.size());
    ButtonsPanel->setFixedHeight(buttonpanel::HeightFor(index + 1));

    TCustomButton b;
    b.Row = std::make_unique<TAssociativeArray>();
    // A copy, because the given row belongs to the module's TypeBars, which are loaded anew for
    // another type.
    b.Row->Assign(&row);
    const QString caption = row.GetValue(QStringLiteral("BUTTON_CAPTION")).toString();
    auto* button = new QToolButton(ButtonsPanel);
    button->setObjectName(QStringLiteral("CustomButton%1").arg(index));
    button->setText(caption);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIcon(QIcon(bitmap));
    button->setIconSize(bitmap.size());
    button->setFixedHeight(buttonpanel::kRowHeight);
    // The width hint is ignored, so a long caption can't widen the panel; FitButtonCaptions adapts
    // the text to the width instead.
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    button->setAutoRaise(!(UserSettingsForm && UserSettingsForm->GetUltraFlat()));
    if (UserSettingsForm)
        UserSettingsForm->ApplySkin(button);
    b.Button = button;
    // Still valid after the move into the list below, which hands over the pointer and leaves the
    // row where it is.
    const TAssociativeArray* rowOfButton = b.Row.get();
    connect(button, &QToolButton::clicked, this, [this, rowOfButton] { CustomButtonClick(rowOfButton); });
    // The grid fills row by row: with two columns, for example, index 3 would land in row 1,
    // column 1.
    static_cast<QGridLayout*>(ButtonsPanel->layout())
        ->addWidget(button, index / buttonpanel::kColumns, index % buttonpanel::kColumns);
    buttons.push_back(std::move(b));
}

void TMDIChildForm::FitButtonCaptions()
{
    const int width = buttonpanel::ButtonWidth(ButtonsPanel->width());
    for (TCustomButton& b : m_reportsState->Buttons) {
        // Read from the row, not from the button, whose text may be wrapped or empty from an
        // earlier fit.
        const QString caption = b.Row->GetValue(QStringLiteral("BUTTON_CAPTION")).toString();
        const QString wrapped = buttonpanel::WrapCaption(caption, QFontMetrics(b.Button->font()));
        // Tries the caption on one line, then wrapped, then the glyph alone. If 100 pixels are on
        // offer and the texts need 130 and 90, the wrapped one is taken, provided ShowsCaption
        // accepts 90 but not 130.
        if (buttonpanel::ShowsCaption(width, NeededWidth(*b.Button, caption))) {
            b.Button->setText(caption);
            b.Button->setToolTip(QString());
        } else if (buttonpanel::ShowsCaption(width, NeededWidth(*b.Button, wrapped))) {
            // Word wrap: the caption goes on in a second line.
            b.Button->setText(wrapped);
            b.Button->setToolTip(QString());
        } else {
            // With the text gone, the hint is the one place that still tells the caption; the
            // other branches clear it.
            b.Button->setText(QString());
            b.Button->setToolTip(caption);
        }
    }
}

QList<QToolButton*> TMDIChildForm::CustomButtons() const
{
    // The pointers hold until the next BuildCustomButtons, which deletes the buttons.
    QList<QToolButton*> list;
    for (const TCustomButton& b : m_reportsState->Buttons)
        list.append(b.Button);
    return list;
}

void TMDIChildForm::EnableCustomButtons()
{
    TChildDM* dm = Module();
    if (!dm)
        return;
    const QString tagKey = QStringLiteral("TAG");
    for (TCustomButton& b : m_reportsState->Buttons) {
        const QVariant tag = b.Row->HasKey(tagKey) ? b.Row->GetValue(tagKey) : VarNull();
        // A button without a tag is left alone and so stays enabled, as it was created.
        if (!VarIsNullOrEmpty(tag) && !tag.toString().isEmpty())
            b.Button->setEnabled(dm->IsFunctionEnabled(tag.toString()));
    }
}

void TMDIChildForm::CustomButtonClick(const TAssociativeArray* row)
{
    // The dispatcher's view of this window.
    class ButtonWindow : public IButtonFunctionWindow
    {
    public:
        explicit ButtonWindow(TMDIChildForm& w) : m_w(w) {}
        QWidget* Form() override { return &m_w; }
        void RefreshBranch(const QVariant& objId) override { m_w.RefreshBranch(objId); }
        void RefreshCurrentTab() override { m_w.RefreshCurrentTab(); }
        void RefreshParentBranch(bool refocus) override { m_w.RefreshParentBranch(refocus); }
        void ReloadTree() override { m_w.ReloadTree(); }
        void ShowNewChild(const QVariant& objId, const QVariant& linkId) override
        {
            // Without a module no child is shown in the tree, but the list view is still
            // synchronised.
            if (TChildDM* dm = m_w.Module())
                ShowNewChildInTree(*dm, m_w.Tree(), m_w.Mode(), objId, linkId);
            m_w.SyncListView();
        }

    private:
        TMDIChildForm& m_w;
    };
    if (!row)
        return;
    asEventHandler([&] {
        TChildDM* dm = Module();
        ButtonWindow window(*this);
        // The window adapter lives on the stack, so it can be used only during this call. A
        // missing module doesn't stop the click: the function then gets null pointers and a null
        // object id.
        RunButtonFunction(row, dm ? dm->TaskRecord : nullptr, dm ? dm->FocusedObjID : VarNull(), dm, &window);
    });
}

// ---- weights ----

void TMDIChildForm::RefreshWeights()
{
    TChildDM* dm = Module();
    if (!dm || (Mode() != 1 && Mode() != 2))
        return;
    TObjectTreeNode* node = FocusedNode();
    if (!node)
        return;
    TObjectTreeNode* parent = node->Parent();
    TObjectTreeNode* level = nullptr;
    if (parent && parent->Record) {
        // Weights are loaded for a whole level, by the parent's id; a node with no parent record
        // counts as top level and loads with a null id instead.
        dm->LoadWeights(parent->Record->GetValue(QStringLiteral("OBJ_ID")), 0);
        level = parent;
    } else if (node->Record) {
        dm->LoadWeights(VarNull(), 0);
        level = Tree().Root();
    }
    if (level) {
        // The siblings are updated along with the focused node, as their texts come from the same
        // load. If neither the node nor its parent has a record, level stays null and no text
        // changes.
        for (int i = 0; i < level->ChildCount(); ++i) {
            TObjectTreeNode* child = level->Child(i);
            if (!child->Record)
                continue;
            child->Text2 = dm->WeightText(*child->Record);
            Tree().NodeChanged(child);
        }
    }
    SyncListView();
    // This loads the parameters again, so a caller must not use a parameter row afterwards;
    // afterParamStored therefore calls RefreshWeights last.
    RefreshCurrentTab();
}

} // namespace velmor
