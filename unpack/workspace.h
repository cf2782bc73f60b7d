// The probability workspace. The build's checks share this file with the loader.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The probability that the next bit decoded through this cell is 0, in 2048ths.
using Cell = uint32_t;

// A binary tree: node 1 is the root, node m has the children 2m and 2m + 1, cell 0 is not used.
template <uint32_t bits>
using Tree = Cell[1 << bits];

constexpr uint32_t states = 12, pos_states = 16, len_states = 4;
constexpr uint32_t short_length_bits = 3, long_length_bits = 8;
constexpr uint32_t slot_bits = 6, align_bits = 4, literal_bits = 8;

struct LengthCoder {
    Cell choice;
    Cell choice2;
    Tree<short_length_bits> low[pos_states];
    Tree<short_length_bits> mid[pos_states];
    Tree<long_length_bits> high;
};

struct LiteralCoder {
    Tree<literal_bits> plain;
    Tree<literal_bits> matched[2];  // by the bit that the match byte predicts
};

struct Workspace {
    Cell IsMatch[states * pos_states];
    Cell IsRep[states];
    Cell IsRepG0[states];
    Cell IsRepG1[states];
    Cell IsRepG2[states];
    Cell IsRep0Long[states * pos_states];
    Tree<slot_bits> PosSlot[len_states];
    Cell SpecPos[114];  // the trees of slots 4 to 13, packed without their cells 0
    Tree<align_bits> Align;
    LengthCoder LenCoder;
    LengthCoder RepLenCoder;
    LiteralCoder Literal[];  // one for each literal context

    static constexpr uint32_t size_in_bytes(uint32_t lc, uint32_t lp) {
        return sizeof(Workspace) + (sizeof(LiteralCoder) << (lc + lp));
    }
};
static_assert(offsetof(Workspace, IsRep) == 192 * sizeof(Cell));
static_assert(offsetof(Workspace, IsRep0Long) == 240 * sizeof(Cell));
static_assert(offsetof(Workspace, PosSlot) == 432 * sizeof(Cell));
static_assert(offsetof(Workspace, Align) == 802 * sizeof(Cell));
static_assert(offsetof(Workspace, RepLenCoder) == 1332 * sizeof(Cell));
static_assert(Workspace::size_in_bytes(0, 0) == (1846 + 768) * sizeof(Cell));
