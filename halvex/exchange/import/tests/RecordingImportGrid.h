/*
 * Import code can build levels and fill views here without a real grid, and a test then reads the
 * public fields directly. Each level owns its sublevels and each view owns its detail views, so
 * the raw pointers handed out stay valid as long as their owner lives. A view only points at its
 * level, so the level must outlive the view.
 */
#pragma once

// A preview grid that only remembers: levels with their columns, views
// with their rows, the details shown and expanded, the update brackets.

#include "halvex/exchange/import/XMLImportObjectTree.h"

#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace importtest {

class RecordingLevel : public velmor::IImportGridLevel
{
public:
    velmor::IImportGridLevel* AddLevel() override
    {
        levels.push_back(std::make_unique<RecordingLevel>());
        levels.back()->parent = this;
        return levels.back().get();
    }
    int LevelCount() const override { return static_cast<int>(levels.size()); }
    velmor::IImportGridLevel* Level(int index) const override { return levels.at(static_cast<size_t>(index)).get(); }
    void AddColumn(const velmor::TImportGridColumn& column) override { columns.push_back(column); }
    int ColumnCount() const override { return static_cast<int>(columns.size()); }
    void SetColumnsFitWidth() override { fitWidth = true; }

    QStringList Captions() const
    {
        QStringList out;
        for (const auto& c : columns)
            out.append(c.Caption);
        return out;
    }
    RecordingLevel* Sub(int index) const { return levels.at(static_cast<size_t>(index)).get(); }

    std::vector<std::unique_ptr<RecordingLevel>> levels;
    std::vector<velmor::TImportGridColumn> columns;
    // Set by AddLevel; stays null for a root level that a test creates itself.
    RecordingLevel* parent = nullptr;
    bool fitWidth = false;
};

class RecordingView : public velmor::IImportGridView
{
public:
    explicit RecordingView(RecordingLevel* level)
        : level(level)
    {
    }
    velmor::IImportGridLevel* Level() const override { return level; }
    // Returns the index of the new row, 0 for the first. A row added while no update bracket is
    // open is stored all the same, but counted in rowsOutsideUpdate.
    int AppendRow(const QVariantList& values) override
    {
        rows.push_back(values);
        if (updating == 0)
            ++rowsOutsideUpdate;
        return static_cast<int>(rows.size()) - 1;
    }
    int RowCount() const override { return static_cast<int>(rows.size()); }
    // A row out of range throws, while a column past the end of a short row gives an invalid
    // QVariant.
    QVariant Value(int row, int column) const override
    {
        const QVariantList& r = rows.at(static_cast<size_t>(row));
        return column < r.size() ? r.at(column) : QVariant();
    }
    // Creates the detail on the first request and returns the same view afterwards. Without a
    // given level the first sublevel is taken; a level that has no sublevels gives nullptr even
    // when one is passed.
    velmor::IImportGridView* Detail(int row, velmor::IImportGridLevel* shown = nullptr) override
    {
        if (level->levels.empty())
            return nullptr;
        auto* target = static_cast<RecordingLevel*>(shown ? shown : level->levels.front().get());
        auto& slot = details[{row, target}];
        if (!slot)
            slot = std::make_unique<RecordingView>(target);
        return slot.get();
    }
    std::vector<velmor::IImportGridView*> Details(int row) const override
    {
        std::vector<velmor::IImportGridView*> out;
        for (const auto& [key, view] : details)
            if (key.first == row)
                out.push_back(view.get());
        return out;
    }
    void Expand(int row) override { expanded.insert(row); }
    // updating is the current nesting depth, updates the number of brackets opened so far, nested
    // ones included.
    void BeginUpdate() override { ++updating; ++updates; }
    void EndUpdate() override { --updating; }

    // The detail of the row (the only one shown, or none).
    RecordingView* DetailOf(int row) const
    {
        // If a row has details on several levels, the one whose level pointer sorts first is
        // returned.
        for (const auto& [key, view] : details)
            if (key.first == row)
                return view.get();
        return nullptr;
    }

    RecordingLevel* level;
    std::vector<QVariantList> rows;
    std::map<std::pair<int, RecordingLevel*>, std::unique_ptr<RecordingView>> details;
    std::set<int> expanded;
    int updating = 0;
    int updates = 0;
    int rowsOutsideUpdate = 0;
};

} // namespace importtest
