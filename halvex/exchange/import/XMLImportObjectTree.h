#pragma once

// The objects read from an object XML file before they are imported: one
// node per `object` element with its type, name, parameter records and
// nested objects, and the routines that lay them out in the import wizard's
// nested preview grids. The grids are reached through the small interface
// below, so that this file needs no widget: the wizard gives its tree view,
// tests a recording fake.

#include "halvex/base/VelmorUtils.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmor {

class TXMLImportObjectTree;
class TXMLImportObjectTreeList;

// One column of a preview level's table view.
struct TImportGridColumn
{
    QString Caption;
    int Width = 80;
    bool Visible = true;
    bool ReadOnly = true;
    bool CheckBox = false; // ticked true, clear false; a click is posted at once
};

class IImportGridView;

// A level of the preview grid: a table view pattern with its columns, and
// the levels below it that a row's detail can show.
class IImportGridLevel
{
public:
    virtual ~IImportGridLevel();
    // A level below this one with a new table view in the host's grid
    // styles, without grouping, filtering, hiding, moving, sorting or quick
    // customisation of columns.
    virtual IImportGridLevel* AddLevel() = 0;
    virtual int LevelCount() const = 0;
    virtual IImportGridLevel* Level(int index) const = 0;
    virtual void AddColumn(const TImportGridColumn& column) = 0;
    virtual int ColumnCount() const = 0;
    virtual void SetColumnsFitWidth() = 0;
};

// The rows of one table view: the level's pattern view at the top, or the
// detail of a master row below.
class IImportGridView
{
public:
    virtual ~IImportGridView();
    virtual IImportGridLevel* Level() const = 0;
    // The columns of the view are its level's.
    int ColumnCount() const { return Level()->ColumnCount(); }
    void AddColumn(const TImportGridColumn& column) { Level()->AddColumn(column); }
    void SetColumnsFitWidth() { Level()->SetColumnsFitWidth(); }
    // Appends a row (values by column, missing ones Null) and gives its index.
    virtual int AppendRow(const QVariantList& values) = 0;
    // Appends the row of an object read from the file: the object, its
    // number, "Грузить" ticked, then its parameters' values. A view may read
    // the values from the object instead of keeping copies: the object then
    // outlives the row.
    virtual int AppendObjectRow(TXMLImportObjectTree& object, int number);
    virtual int RowCount() const = 0;
    virtual QVariant Value(int row, int column) const = 0;
    // A row has a detail when the view's level has levels below it.
    bool HasDetail(int /*row*/) const { return Level()->LevelCount() > 0; }
    // The row's detail view showing the level (none: the first level below),
    // made when missing; none when the row has no detail.
    virtual IImportGridView* Detail(int row, IImportGridLevel* level = nullptr) = 0;
    // The details made for the row so far.
    virtual std::vector<IImportGridView*> Details(int row) const = 0;
    virtual void Expand(int row) = 0;
    // Rows appended between the two are shown at once at the end.
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
};

// The wizard page's progress step; the level parameters of a type.
using TImportStepProgress = std::function<void(double amount)>;
using TLevelParamsReader = std::function<void(const QVariant& typeId, TAssociativeArrayList& list)>;

// One parameter of an object read from the file. A large file holds
// hundreds of thousands of them until the run, so each is a plain value: the
// value record the run stores is made from it one at a time.
struct TXMLImportParam
{
    qint64 ParamId = 0;
    QString Name; // the captions repeat in every object and share one text
    QString Val;
    std::optional<qint64> ListId;
    bool UseAsKey = false;
    // An address's parts (REGION, DISTRICT, TOWN, ...) and a file's or
    // picture's content (BLOB_CONTENT) by their record keys; empty for a
    // plain value.
    QVariantMap Extra;

    // NAME, PARAM_ID, VAL, LIST_ID (Null without one), the extra keys, and
    // USE_AS_KEY when the parameter is a key.
    void FillRecord(TAssociativeArray& record) const;
};

// An owning list of objects; the children of a node name it their owner tree.
class TXMLImportObjectTreeList
{
public:
    explicit TXMLImportObjectTreeList(TXMLImportObjectTree* ownerTree = nullptr);
    ~TXMLImportObjectTreeList();
    TXMLImportObjectTreeList(const TXMLImportObjectTreeList&) = delete;
    TXMLImportObjectTreeList& operator=(const TXMLImportObjectTreeList&) = delete;

    TXMLImportObjectTree* OwnerTree;

    TXMLImportObjectTree* AddTree(const QVariant& typeKey, const QString& caption);
    // EListError outside the list.
    TXMLImportObjectTree* GetTree(int index) const;
    int Count() const { return static_cast<int>(m_trees.size()); }
    void Clear();
    // Deep copies of the other list's nodes (type, caption, Load, parameters,
    // children), without owner list and grid level.
    void Assign(const TXMLImportObjectTreeList& other);
    // The nodes of the list and of every nested list.
    int GetTotalCount() const;
    // Depth first in list order: a node, its children, then its later
    // siblings; none when no node has the type.
    TXMLImportObjectTree* FindTree(const QVariant& typeKey) const;
    // For every node of the type at any depth, each parameter takes
    // USE_AS_KEY of the first match record with the same PARAM_ID.
    void MarkKeyParams(const QVariant& typeKey, const TAssociativeArrayList& matches);
    // Every node of the type at any depth takes the level.
    void SetGridLevel(const QVariant& typeKey, IImportGridLevel* level);

    // The preview levels under the parent level for the types at the depth
    // (called on the top list with depth 0; the top list is where types are
    // counted and first nodes found).
    void BuildGridLevels(IImportGridLevel& parentLevel, int depth, TXMLImportObjectTreeList& topList);
    // A row per type and under it a row per object ("#", "Грузить" ticked,
    // the values), nested objects below; one progress step per object row.
    void FillObjectsView(IImportGridView& view, const TImportStepProgress& stepProgress);
    // A row per type of a marked object (caption, type key) and under it a
    // row per parameter of the first such object (key tick from the level
    // parameter's IS_TREEVIEW, NAME, PARAM_ID); nested objects are looked at
    // whether their parent is marked or not.
    void FillParamsView(const TLevelParamsReader& levelParams, IImportGridView& view);

private:
    std::vector<std::unique_ptr<TXMLImportObjectTree>> m_trees;
};

// One object read from the file.
class TXMLImportObjectTree
{
public:
    TXMLImportObjectTree(const QVariant& typeKey, const QString& caption, TXMLImportObjectTreeList* ownerList);
    ~TXMLImportObjectTree();
    TXMLImportObjectTree(const TXMLImportObjectTree&) = delete;
    TXMLImportObjectTree& operator=(const TXMLImportObjectTree&) = delete;

    QVariant TypeKey; // a 64-bit integer
    QString Caption;
    TXMLImportObjectTreeList* OwnerList;
    std::vector<TXMLImportParam> Params;
    TXMLImportObjectTreeList Children; // in the node: most objects have none
    bool Load = false;
    IImportGridLevel* GridLevel = nullptr; // the grid's, not owned
};

} // namespace velmor

Q_DECLARE_METATYPE(velmor::TXMLImportObjectTree*)
