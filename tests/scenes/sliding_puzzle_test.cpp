/*
 * Runs the routines of a sliding puzzle in which a walker steps over a board and takes a piece
 * along when the next cell is empty. The board lives in variables 416 to 425, one per cell with 0
 * for empty, and the walker's square in 426. A move reports through variable 0 whether the walker
 * stepped and through variable 96 whether a piece went with it. The tests lay a board, make one
 * call and compare board, walker and actors; the last ones cover the scene's scripts, speakers and
 * background.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/actor_helpers.h"
#include "engine/scene_loading.h"
#include "scenes/scene_804b_fixture.h"

namespace pn {
namespace {

// Cells 1 to 9 form three rows of three. Cell 0 lies to the left of cell 1, and square 10, which
// holds no piece, lies below cell 0 and to the left of cell 4.
class Puzzle : public test::Scene804b {
protected:
    static constexpr uint32_t kChannels = 0x02019000;
    // The index is the cell and the value is the piece: piece 6 lies in cell 2, and cell 4 is
    // empty.
    static constexpr uint8_t kStart[10] = {1, 2, 6, 5, 0, 7, 3, 8, 4, 9};

    void SetUp() override {
        Scene804b::SetUp();
        core->write32(kBackgroundChannels, kChannels);
        // Directions 0 to 3 are down, up, left and right, as changes of the cell number on rows of
        // three.
        const int16_t offsets[4] = {3, -3, -1, 1};
        for (uint32_t d = 0; d < 4; ++d) core->write16(0x20018E8 + 2 * d, uint16_t(offsets[d]));
        // Each square gets its own coordinates, X 20 + 30 * c and Y 50 + c, so a piece on the
        // wrong cell is noticed. Square 10 needs an entry too, because the walker can stand there.
        for (uint32_t c = 0; c <= 10; ++c)
            rom.put16(0x86CE1AC + 4 * c, uint16_t(20 + 30 * c)).put16(0x86CE1AE + 4 * c, uint16_t(50 + c));
        for (uint32_t p = 1; p <= 9; ++p) rom.put32(0x86CE184 + 4 * p, 0x08C00000 + p);
        const int16_t slides[4][2] = {{0, 2}, {0, -2}, {-2, 0}, {2, 0}};
        for (uint32_t d = 0; d < 4; ++d)
            rom.put16(0x86CE1D8 + 4 * d, uint16_t(slides[d][0])).put16(0x86CE1DA + 4 * d, uint16_t(slides[d][1]));
    }
    void lay_start(uint8_t position) {
        for (uint32_t c = 0; c < 10; ++c) set_var(416 + c, kStart[c]);
        set_var(426, position);
    }
    uint32_t effect_script(uint32_t channel) { return core->read32(kEffectArea + 44 * channel + 24); }
    uint8_t effect_state(uint32_t channel) { return core->read8(kEffectArea + 44 * channel); }
    std::vector<uint8_t> cells() {
        std::vector<uint8_t> v;
        for (uint32_t c = 0; c < 10; ++c) v.push_back(var(416 + c));
        return v;
    }
    // The direction byte must be consumed whether the move is made or refused; otherwise the
    // script would go on reading at the wrong place.
    DispatchResult move(uint8_t d) {
        int32_t count = 0;
        const DispatchResult answer = script(0x80B92CC, {d}, count);
        EXPECT_EQ(count, 1);
        return answer;
    }
};

// Flag 429 chooses the board: clear gives the starting layout, set gives each piece in the cell of
// its own number with cell 0 empty.
TEST_F(Puzzle, SetUpLaysTheStartOrTheSolvedBoard) {
    write_flag(*core, 429, false);
    ASSERT_EQ(script(0x80B91A8), kDone);
    EXPECT_EQ(cells(), std::vector<uint8_t>(kStart, kStart + 10));
    write_flag(*core, 429, true);
    ASSERT_TRUE(text(0x80B91A9));
    EXPECT_EQ(cells(), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// The actor follows the piece, not the cell: piece p is actor 24 + p, so piece 6 is actor 30. Cell
// 2 stands at X 20 + 60 = 80 and height 50 + 2 = 52.
TEST_F(Puzzle, PiecesStandOnTheirCells) {
    lay_start(4);
    ASSERT_EQ(script(0x80B9254), kDone);
    // Piece 6 lies in cell 2: actor 30.
    EXPECT_EQ(script_of(30), 0x08C00006u);
    EXPECT_EQ(word(30, actor::kX), int32_t(whole_position(80)));
    EXPECT_EQ(word(30, actor::kHeight), int32_t(whole_position(52)));
    EXPECT_EQ(placement_of(30), 0x72);
    // Piece actors beyond the table are refused.
    make_scene(33);
    attach_rom();
    lay_start(4);
    // With 33 actors the last index is 32, and piece 9 would need actor 33.
    EXPECT_EQ(script(0x80B9254), kFailed);
}

TEST_F(Puzzle, WalkerStepsWithoutAPieceFromTheEmptyCell) {
    lay_start(4);
    ASSERT_EQ(move(1), kDone);
    EXPECT_EQ(var(426), 1);
    EXPECT_EQ(var(0), 1);
    EXPECT_EQ(var(96), 0);
    EXPECT_EQ(cells(), std::vector<uint8_t>(kStart, kStart + 10));
    EXPECT_EQ(script_of(10), 0x088AC2BAu);
    EXPECT_EQ(word(10, actor::kVelocityY), -0x10000);
    EXPECT_EQ(word(10, actor::kVelocityX), 0);
}

// The direction offsets do not fit here: 4 - 1 is 3 and 0 + 3 is 3, yet both steps lead to square
// 10. The way back is just as special, since 10 + 1 and 10 - 3 are not cells 4 and 0.
TEST_F(Puzzle, TheSquareOutsideJoinsCellsZeroAndFour) {
    struct Row {
        uint8_t from, direction, to;
    } rows[] = {{4, 2, 10}, {10, 3, 4}, {0, 0, 10}, {10, 1, 0}};
    for (const Row& row : rows) {
        lay_start(row.from);
        ASSERT_EQ(move(row.direction), kDone);
        EXPECT_EQ(var(426), row.to) << int(row.from) << " " << int(row.direction);
        EXPECT_EQ(cells(), std::vector<uint8_t>(kStart, kStart + 10));
        EXPECT_EQ(var(0), 1);
    }
}

// Arithmetic alone would accept some of these: 3 + 1 is cell 4, but that lies in the next row. The
// last row tries direction 4, which does not exist. A refusal still answers done and shows only in
// variable 0 and the untouched walker.
TEST_F(Puzzle, RefusedMovesChangeNothing) {
    struct Row {
        uint8_t from, direction;
    } rows[] = {{3, 3}, {6, 3}, {9, 3}, {7, 0}, {2, 1}, {10, 0}, {0, 2}, {7, 2}, {10, 2}, {5, 4}};
    for (const Row& row : rows) {
        lay_start(row.from);
        set_word(10, actor::kVelocityX, 0);
        core->write32(rec(10) + actor::kScriptBase, 0x1234);
        ASSERT_EQ(move(row.direction), kDone);
        EXPECT_EQ(var(426), row.from);
        EXPECT_EQ(var(0), 0) << int(row.from) << " " << int(row.direction);
        EXPECT_EQ(script_of(10), 0x1234u);
        EXPECT_EQ(cells(), std::vector<uint8_t>(kStart, kStart + 10));
    }
}

// Pairs of moves on both sides of a limit, such as down from 6 to 9 but not from 7. In the left
// column only cell 7 has nothing to its left, because cell 1 leads to 0 and cell 4 to square 10.
TEST_F(Puzzle, EachMoveIsAllowedUpToItsEdgeOfTheBoard) {
    struct Row {
        uint8_t from, direction;
        int to;  // -1: refused
    } rows[] = {
        {6, 0, 9}, {7, 0, -1}, {4, 1, 1}, {3, 1, -1}, {1, 2, 0}, {8, 2, 7},
        {0, 2, -1}, {2, 3, 3}, {0, 3, 1}, {3, 3, -1},
    };
    for (const Row& row : rows) {
        lay_start(row.from);
        ASSERT_EQ(move(row.direction), kDone);
        EXPECT_EQ(var(426), row.to < 0 ? row.from : row.to) << int(row.from) << " " << int(row.direction);
        EXPECT_EQ(var(0), row.to < 0 ? 0 : 1) << int(row.from) << " " << int(row.direction);
    }
}

TEST_F(Puzzle, APieceMovesOnlyIntoAnEmptyCell) {
    lay_start(1);  // piece 2 in cell 1, cell 4 empty below it
    ASSERT_EQ(move(0), kDone);
    EXPECT_EQ(var(426), 4);
    EXPECT_EQ(var(96), 1);
    EXPECT_EQ(var(417), 0);
    EXPECT_EQ(var(420), 2);
    // The piece slides by its height rather than its Y, at the table's value 2 shifted left by 8.
    EXPECT_EQ(word(26, actor::kVelocityHeight), 2 << 8);
    EXPECT_EQ(word(26, actor::kVelocityX), 0);
    // Toward a taken cell the walker steps but the piece stays.
    lay_start(2);
    // Clearing the velocity of actor 30, which is piece 6 in cell 2, makes the check below prove
    // that this move did not set it.
    set_word(30, actor::kVelocityX, 0);
    ASSERT_EQ(move(3), kDone);
    EXPECT_EQ(var(426), 3);
    EXPECT_EQ(var(96), 0);
    EXPECT_EQ(var(0), 1);
    EXPECT_EQ(cells(), std::vector<uint8_t>(kStart, kStart + 10));
    EXPECT_EQ(word(30, actor::kVelocityX), 0);
}

// The answer is 0 for the solved board and 1 for any piece out of place. Swapping cells 0 and 9
// keeps the same set of values, so it is the position of piece 9 that counts.
TEST_F(Puzzle, SolvedOnlyWhenEveryPieceIsHome) {
    for (uint32_t c = 0; c < 10; ++c) set_var(416 + c, uint8_t(c));
    ASSERT_EQ(script(0x80B94B4), kDone);
    EXPECT_EQ(var(0), 0);
    set_var(416 + 9, 0);
    set_var(416 + 0, 9);
    ASSERT_EQ(script(0x80B94B4), kDone);
    EXPECT_EQ(var(0), 1);
}

// Arrow actors 34 to 37 stand for up, down, left and right, which is not the order of the
// direction numbers. An arrow's script is 0x20 higher when the walker's piece can slide that way:
// up is 0x88F4879 from square 10 but 0x88F4899 from cell 7. From square 10 the arrow toward the
// empty cell 4 stays plain, as no piece lies under the walker.
TEST_F(Puzzle, ArrowsShowTheAllowedMovesAndWhetherAPieceLiesThere) {
    struct Row {
        uint8_t position;
        uint32_t up, down, left, right;  // 0 = no arrow
    } rows[] = {
        {1, 0, 0x88F48A1, 0x88F4889, 0x88F4891},
        {10, 0x88F4879, 0, 0, 0x88F4891},
        {7, 0x88F4899, 0, 0, 0x88F4881 + 0x10},
    };
    for (const Row& row : rows) {
        lay_start(row.position);
        if (row.position == 7) {  // cell 4 empty above, cell 8 taken to the right
            set_var(416 + 8, 4);
        }
        // The arrows are switched off and their scripts emptied first, so that one left from the
        // row before cannot pass for a new one.
        for (uint32_t a = 34; a <= 37; ++a) {
            core->write8(rec(a) + actor::kActive, 0);
            core->write32(rec(a) + actor::kScriptBase, 0);
        }
        ASSERT_EQ(script(0x80B94F0), kDone);
        const uint32_t expected[4] = {row.up, row.down, row.left, row.right};
        for (uint32_t k = 0; k < 4; ++k) {
            EXPECT_EQ(script_of(34 + k), expected[k] ? expected[k] | 0x08000000 : 0)
                << int(row.position) << " arrow " << k;
            EXPECT_EQ(active_of(34 + k), expected[k] ? 1 : 0);
        }
    }
    // Which arrows show at the edges of the board.
    struct Shown {
        uint8_t position;
        bool up, down, left, right;
    } shown[] = {
        {0, false, true, false, true}, {3, false, true, true, false}, {4, true, true, true, true},
        {6, true, true, true, false},  {7, true, false, false, true}, {9, true, false, true, false},
        {10, true, false, false, true},
    };
    for (const Shown& row : shown) {
        lay_start(row.position);
        for (uint32_t a = 34; a <= 37; ++a) core->write8(rec(a) + actor::kActive, 0);
        ASSERT_EQ(script(0x80B94F0), kDone);
        const bool expected[4] = {row.up, row.down, row.left, row.right};
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_EQ(active_of(34 + k), expected[k] ? 1 : 0) << int(row.position) << " arrow " << k;
    }
    lay_start(1);
    ASSERT_EQ(script(0x80B94F0), kDone);
    // Cell 1 stands at X 50 and Y 51. The down arrow is set 12 to the right and 40 below, the left
    // arrow 16 to the left.
    EXPECT_EQ(word(35, actor::kX), int32_t(whole_position(50 + 12)));
    EXPECT_EQ(word(35, actor::kY), int32_t(whole_position(51 + 40)));
    EXPECT_EQ(word(36, actor::kX), int32_t(whole_position(50 - 16)));
}

// The steps run in sequence on one scene, and the checks after a step rely on the state left so
// far.
TEST_F(Puzzle, SceneStepsSetScriptsSpeakersAndProps) {
    ASSERT_TRUE(text(0x80B9700));
    ASSERT_TRUE(text(0x80B9808));
    ASSERT_TRUE(text(0x80B9704));
    // In 16.16 fixed point these are 96.5 and 64.5.
    EXPECT_EQ(word(16, actor::kX), 0x608000);
    EXPECT_EQ(word(16, actor::kY), 0x408000);
    EXPECT_EQ(script_of(16), 0x088C97B7u);
    EXPECT_EQ(script_of(17), 0x088C97D4u);
    EXPECT_EQ(parent_of(17), 16);
    ASSERT_TRUE(text(0x80B976C));
    EXPECT_EQ(speaker(), 16);
    EXPECT_EQ(speaker_script(), 0x088C9809u);
    ASSERT_TRUE(text(0x80B97F0));
    EXPECT_EQ(speaker(), kFourth);
    EXPECT_EQ(speaker_script(), 0x088CC40Cu);
    ASSERT_TRUE(text(0x80B9924));
    EXPECT_EQ(effect_state(4), 1);
    EXPECT_EQ(effect_script(4), 0x088E135Cu);
    EXPECT_EQ(script_of(kThird), 0x088C9A2Fu);
    // The actor before the third role's gets a script 26 bytes further on and is attached to it.
    EXPECT_EQ(script_of(kThird - 1), 0x088C9A2Fu + 26);
    EXPECT_EQ(parent_of(kThird - 1), kThird);
    EXPECT_EQ(speaker(), kThird);
}

// The two backgrounds differ in the script of channel 4 and in actor 25, which the first one shows
// and the second switches off. The last step changes the script of actor 24.
TEST_F(Puzzle, BackgroundStepsSwitchActors24And25) {
    ASSERT_TRUE(text(0x80B9AE8));
    EXPECT_EQ(core->read32(kChannels + 80 * 4 + 20), 0x088F4E2Fu);
    EXPECT_EQ(script_of(30), 0x088F4BFDu);
    EXPECT_EQ(script_of(24), 0x088F4AE0u);
    EXPECT_EQ(script_of(25), 0x088F4AF5u);
    EXPECT_EQ(placement_of(25), 0x71);
    ASSERT_TRUE(text(0x80B9AB4));
    EXPECT_EQ(core->read32(kChannels + 80 * 4 + 20), 0x088F4E06u);
    EXPECT_EQ(script_of(30), 0x088F4D0Fu);
    EXPECT_EQ(script_of(24), 0x088F4A7Au);
    EXPECT_EQ(active_of(25), 0);
    ASSERT_TRUE(text(0x80B9B34));
    EXPECT_EQ(script_of(24), 0x088F4AA9u);
}

TEST_F(Puzzle, StepsOnActorsOutsideTheTableFail) {
    core->write8(kFourthRoleIndex, 45);
    EXPECT_FALSE(text(0x80B97D8));
    make_scene(20);
    attach_rom();
    // The channel pointer is set again for the new scene, so that the failure comes from the short
    // actor table: with 20 actors neither 24, 25 and 30 nor the arrows 34 to 37 exist.
    core->write32(kBackgroundChannels, kChannels);
    EXPECT_FALSE(text(0x80B9AE8));
    lay_start(1);
    EXPECT_EQ(script(0x80B94F0), kFailed);
}

}  // namespace
}  // namespace pn
