// SPDX-License-Identifier: MIT
#include "logic_fakes.h"
#include "window_logic/list_cells.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Write = std::tuple<int, int, std::string>; // row, column, text

// Records every cell written; the cell the test names refuses, as a list row that is gone.
class RecordingCells final : public window_logic::ListCells {
public:
    void WriteCell(int row, int column, std::string_view text) override {
        // Throws before recording, so writes holds only the cells that took their text.
        if (row == brokenRow && column == brokenColumn)
            throw std::out_of_range("no such cell");
        writes.emplace_back(row, column, std::string(text));
    }
    std::vector<Write> writes;
    // The table's rows count from 1, so row 0 refuses nothing until a test names a cell.
    int brokenRow = 0;
    int brokenColumn = 0;
};

class ChangedCellsTest : public ::testing::Test {
protected:
    ChangedCellsTest() { window.FormCreate(); }

    // Runs one timer pass and returns only what that pass wrote. The list itself lives on between
    // calls, so a pass writes what differs from the earlier ones.
    std::vector<Write> refresh() {
        cells.writes.clear();
        window.Timer1Timer(list);
        return cells.writes;
    }

    // The window and the list are built from members declared above them, so this order has to
    // stay.
    FakeDialogs dialogs;
    FakeClock clock;
    window_logic::MainWindow window{dialogs, clock};
    RecordingCells cells;
    window_logic::ChangedCells list{cells};
};

TEST_F(ChangedCellsTest, OnlyCellsThatChangedAreWritten) {
    EXPECT_TRUE(refresh().empty()) << "a new list is blank already";

    window.Button1Click("1", "30", "写报告");
    EXPECT_EQ(refresh(),
              (std::vector<Write>{{1, 0, "1"}, {1, 1, "1"}, {1, 2, "30"}, {1, 3, "写报告"}}));
    EXPECT_TRUE(refresh().empty()) << "an idle list is left alone";

    // This task goes to slot 2 because slot 1 is still taken; the deletion then blanks slot 1. One
    // refresh has to bring both changes.
    window.Button1Click("0", "5", "打电话");
    window.Button2Click("1");
    const std::string blank(schedule::Blank);
    EXPECT_EQ(refresh(), (std::vector<Write>{{1, 0, blank},
                                             {1, 1, blank},
                                             {1, 2, blank},
                                             {1, 3, blank},
                                             {2, 0, "2"},
                                             {2, 1, "0"},
                                             {2, 2, "5"},
                                             {2, 3, "打电话"}}));
}

TEST_F(ChangedCellsTest, ACellThatFailedIsWrittenAtTheNextRefresh) {
    window.Button1Click("2", "0", "开会");
    window.Button1Click("3", "0", "买票");
    // Cell (1, 0) goes through before the refusal at (1, 1) ends the row, so columns 2 and 3 of
    // row 1 are not written in this pass.
    cells.brokenRow = 1;
    cells.brokenColumn = 1;
    EXPECT_EQ(refresh(), (std::vector<Write>{
                             {1, 0, "1"}, {2, 0, "2"}, {2, 1, "3"}, {2, 2, "0"}, {2, 3, "买票"}}))
        << "the rest of the failed row waits; the next row still follows the table";

    // Row 1 now resumes at column 1: its column 0 and the whole of row 2 were written last time
    // and are not repeated.
    cells.brokenRow = 0;
    EXPECT_EQ(refresh(), (std::vector<Write>{{1, 1, "2"}, {1, 2, "0"}, {1, 3, "开会"}}));
    EXPECT_TRUE(dialogs.errorReports.empty());
}

} // namespace
