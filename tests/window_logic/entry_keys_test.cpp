// SPDX-License-Identifier: MIT
#include "window_logic/entry_keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using window_logic::KeyFollowUp;
using window_logic::NoKey;

// Checks the rules for keys typed into the entry fields and for leaving a count field.
// CountFieldKeyPress takes the character by reference, overwrites it with NoKey to discard it, and
// returns what should happen next; TaskFieldKeyPress only returns the follow-up. One table serves
// both the first press and the repeats of a held key, since only the follow-up differs between
// them.
struct CountKeyCase {
    const char *what;
    char32_t typed;
    char32_t reachesField; // NoKey: discarded
    KeyFollowUp followUp;
};

// The slash (0x2F) and the colon (0x3A) sit directly beside '0' to '9' (0x30 to 0x39), so a range
// that is off by one fails here. The full-width digit guards against a test that accepts any
// Unicode digit.
const CountKeyCase CountKeyCases[] = {
    {"lowest digit", U'0', U'0', KeyFollowUp::None},
    {"highest digit", U'9', U'9', KeyFollowUp::None},
    {"backspace", U'\b', U'\b', KeyFollowUp::None},
    {"Enter moves on and is discarded", U'\r', NoKey, KeyFollowUp::FocusNextField},
    {"just below the digits", U'/', NoKey, KeyFollowUp::None},
    {"just above the digits", U':', NoKey, KeyFollowUp::None},
    {"letter", U'a', NoKey, KeyFollowUp::None},
    {"blank", U' ', NoKey, KeyFollowUp::None},
    {"minus sign", U'-', NoKey, KeyFollowUp::None},
    {"plus sign", U'+', NoKey, KeyFollowUp::None},
    {"decimal point", U'.', NoKey, KeyFollowUp::None},
    {"full-width digit", U'３', NoKey, KeyFollowUp::None},
    {"Chinese character", U'时', NoKey, KeyFollowUp::None},
    {"line feed", U'\n', NoKey, KeyFollowUp::None},
    {"control character of Ctrl+V", U'\x16', NoKey, KeyFollowUp::None},
    {"escape", U'\x1b', NoKey, KeyFollowUp::None},
};

TEST(CountFieldKeys, OnlyDigitsAndBackspaceReachTheFieldAndEnterMovesOn) {
    for (const CountKeyCase &key : CountKeyCases) {
        SCOPED_TRACE(key.what);
        // A fresh copy for each case, because the call may overwrite it.
        char32_t Key = key.typed;
        EXPECT_EQ(window_logic::CountFieldKeyPress(Key, false), key.followUp);
        EXPECT_EQ(Key, key.reachesField);
    }
}

// A held key repeats: the repeats are filtered as the key is, and move nothing on.
TEST(CountFieldKeys, AHeldKeyTypesAsItDoesButAHeldEnterMovesOnOnlyOnce) {
    for (const CountKeyCase &key : CountKeyCases) {
        SCOPED_TRACE(key.what);
        char32_t Key = key.typed;
        // The expected follow-up is None for the whole table, Enter included, while the character
        // must come out just as at a first press: a held 9 keeps typing and a held Enter stays
        // discarded.
        EXPECT_EQ(window_logic::CountFieldKeyPress(Key, true), KeyFollowUp::None);
        EXPECT_EQ(Key, key.reachesField);
    }
}

TEST(TaskFieldKeys, EnterClicksTheAddButtonOnceAndOtherKeysJustType) {
    EXPECT_EQ(window_logic::TaskFieldKeyPress(U'\r', false), KeyFollowUp::ClickButton1);
    EXPECT_EQ(window_logic::TaskFieldKeyPress(U'\r', true), KeyFollowUp::None) << "held Enter";
    // The line feed is among the keys that do nothing: only the carriage return counts as Enter.
    for (bool held : {false, true})
        for (char32_t key : {U'a', U'1', U' ', U'\n', U'\b', U'任'})
            EXPECT_EQ(window_logic::TaskFieldKeyPress(key, held), KeyFollowUp::None) << int(key);
}

// An empty optional means the field keeps its text. A single blank is not empty, and "07" is not
// tidied to "7".
TEST(CountFieldExit, OnlyAnEmptyFieldBecomesZero) {
    EXPECT_EQ(window_logic::CountFieldExit(""), std::optional<std::string>("0"));
    for (const char *kept : {"0", "07", " ", "abc", "1500"})
        EXPECT_EQ(window_logic::CountFieldExit(kept), std::nullopt) << kept;
}

} // namespace
