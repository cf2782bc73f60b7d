// Two ways to hold a place in a tree of cells. Both step from node m to node 2m + bit, in fewer
// instructions than an index that must be scaled and added to the tree's address every time.
#pragma once

#include "start/layout.h"
#include "unpack/inlining.h"
#include "unpack/workspace.h"

// For a fixed number of steps: the place is the cell's address, and a step takes two instructions.
class FixedWalk {
public:
    IN_PLACE FixedWalk(Cell* tree, Cell* start)
        : base(address_of(tree)), base_for_one(in_register(base - sizeof(Cell))), at(start) {}

    IN_PLACE Cell* cell() const { return at; }
    IN_PLACE uint32_t twice_node() const { return (address_of(at) - base) / (sizeof(Cell) / 2); }

    IN_PLACE void step(bool bit) {
        at = reinterpret_cast<Cell*>(2 * address_of(at) - (bit ? base_for_one : base));
    }

private:
    const uintptr_t base, base_for_one;
    Cell* at;
};

// For a loop: the place is counted in bytes from the tree's end, so its sign tells when to stop.
// It starts at the root, and may change from one tree to another of the same size on the way.
template <uint32_t bits>
class LoopWalk {
public:
    IN_PLACE bool done() const { return offset >= 0; }
    IN_PLACE uint32_t value() const { return static_cast<uint32_t>(offset) / sizeof(Cell); }

    IN_PLACE Cell* cell(Cell* tree) const {
        return reinterpret_cast<Cell*>(address_of(tree) + size + offset);
    }

    IN_PLACE void step(bool bit) { offset = (offset << 1) + (bit ? size + cell_size : size); }

private:
    static constexpr int32_t cell_size = sizeof(Cell), size = sizeof(Tree<bits>);

    int32_t offset = cell_size - size;
};
