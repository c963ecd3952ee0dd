// SPDX-License-Identifier: MIT
#pragma once

#include "schedule/task_table.h"
#include "window_logic/main_window.h"

#include <array>
#include <string>
#include <string_view>

namespace window_logic {

// The task list's control, one cell at a time: rows 1..SlotCount, columns in ListRow's order.
class ListCells {
public:
    // May fail; the rest of that row is then left as it was.
    virtual void WriteCell(int row, int column, std::string_view text) = 0;

protected:
    ~ListCells() = default;
};

// The list as the refresh writes it: only the cells whose text changed since they were last
// written reach the control. An idle list then costs no repaint and no call into the list
// control, and the selection and scroll position stay as the user left them. The control starts
// with every cell blank, as the main window builds it.
class ChangedCells final : public TaskList {
public:
    explicit ChangedCells(ListCells &cells);

    void ShowRow(int row, const ListRow &texts) override;

private:
    using RowTexts = std::array<std::string, ListColumnCount>;

    ListCells &cells_;
    std::array<RowTexts, schedule::SlotCount> written_;
};

} // namespace window_logic
