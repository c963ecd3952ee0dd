// SPDX-License-Identifier: MIT
#include "window_logic/list_cells.h"

#include <cstddef>

namespace window_logic {

ChangedCells::ChangedCells(ListCells &cells)
    : cells_(cells) {
    for (RowTexts &row : written_)
        row.fill(std::string(schedule::Blank));
}

// A cell is taken as written only once the control took it, so a cell that failed is tried
// again at the next refresh.
void ChangedCells::ShowRow(int row, const ListRow &texts) {
    RowTexts &written = written_.at(static_cast<std::size_t>(row - 1));
    for (std::size_t column = 0; column < written.size(); ++column) {
        if (written[column] == texts[column])
            continue;
        cells_.WriteCell(row, static_cast<int>(column), texts[column]);
        written[column] = texts[column];
    }
}

} // namespace window_logic
