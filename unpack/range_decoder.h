// Turns the payload's bytes into bits. Every operation is expanded in place, so that the decoder's
// four values live in registers.
#pragma once

#include "unpack/tree_walk.h"

// Where decoding goes on a data error: a buffer filled by __builtin_setjmp. This is the loader's
// "throw"; it needs no library and, unlike a result code, costs the hot path nothing.
using ErrorExit = void* [5];

class RangeDecoder {
public:
    static constexpr uint32_t probability_bits = 11;
    static constexpr Cell probability_scale = 1 << probability_bits;
    static constexpr Cell initial_probability = probability_scale / 2;

    IN_PLACE explicit RangeDecoder(ErrorExit& error_exit) : error_exit(error_exit) {}

    // Abandons decoding at once unless the condition holds.
    IN_PLACE void require(bool condition) const {
        if (!condition) [[unlikely]]
            data_error(error_exit);
    }

    // The first of the five start bytes is shifted out again: any value is accepted there.
    IN_PLACE void rc_init(const uint8_t* input_start, uint32_t input_size) {
        input = input_start;
        input_limit = input_start + input_size;
        code = 0;
        for (uint32_t i = 0; i < start_bytes; ++i)
            shift_in_byte();
        range = 0xFFFFFFFF;
    }

    IN_PLACE bool rc_decode_bit(Cell* cell) {
        const Cell p = *cell;  // loaded early, to fill the delay slot of the next branch
        rc_normalize();
        const uint32_t bound = (range >> probability_bits) * p;
        // Zeros are a little more common, so they get the path without a jump.
        if (__builtin_expect_with_probability(code < bound, true, 0.6)) {
            range = bound;
            // Equals p + ((2048 - p) >> 5), without an instruction to load the 2048.
            *cell = p - (static_cast<int32_t>(p - highest_probability) >> adaptation_shift);
            return false;
        }
        code -= bound;
        range -= bound;
        *cell = p - (p >> adaptation_shift);
        return true;
    }

    IN_PLACE uint32_t rc_decode_direct_bits(uint32_t bit_count) {
        // A marker moves up ahead of the value in place of a counter: at the top, it ends the loop.
        constexpr uint32_t top = 0x80000000;
        uint32_t value = top >> bit_count;
        do {
            rc_normalize();
            value <<= 1;
            range >>= 1;
            if (code >= range) {
                code -= range;
                value |= 1;
            }
        } while (value < top);
        return value - top;
    }

    // Unrolled. The first bit needs no walk yet and the last no further step.
    IN_PLACE uint32_t rc_bittree_decode(Cell* tree, uint32_t tree_bits) {
        FixedWalk walk(tree, rc_decode_bit(tree + 1) ? tree + 3 : tree + 2);
#pragma GCC unroll 6
        for (uint32_t i = 2; i < tree_bits; ++i)
            descend(walk, walk.cell());
        const uint32_t even_value = walk.twice_node() - (1 << tree_bits);
        return rc_decode_bit(walk.cell()) ? even_value + 1 : even_value;
    }

    // The same as a loop, from wherever the walk stands: slower, and far shorter.
    template <uint32_t tree_bits>
    IN_PLACE uint32_t rc_bittree_decode(Cell* tree, LoopWalk<tree_bits> walk) {
        while (!walk.done())
            descend(walk, walk.cell(tree));
        return walk.value();
    }

    // Unrolled where the number of bits is a constant.
    IN_PLACE uint32_t rc_bittree_reverse_decode(Cell* tree, uint32_t tree_bits) {
        tree = in_register(tree);  // or each address in it is worked out ahead, and spilled
        FixedWalk walk(tree, tree + 1);
        uint32_t value = 0;
#pragma GCC unroll 4
        for (uint32_t weight = 1; weight != 1u << tree_bits; weight <<= 1) {
            if (descend(walk, walk.cell()))
                value |= weight;
        }
        return value;
    }

    // Decodes a bit and takes the step. Written as two branches, each step is by a constant.
    IN_PLACE bool descend(auto& walk, Cell* cell) {
        if (rc_decode_bit(cell)) {
            walk.step(1);
            return true;
        }
        walk.step(0);
        return false;
    }

    // A whole stream holds the byte that one more bit would need, though it is never read.
    IN_PLACE void test_final_normalisation() const {
        require(range >= normalisation_threshold || input != input_limit);
    }

private:
    static constexpr uint32_t adaptation_shift = 5;
    static constexpr Cell highest_probability = probability_scale - (1 << adaptation_shift) + 1;
    static constexpr uint32_t start_bytes = 5;

    [[noreturn, gnu::noinline]] static void data_error(ErrorExit& error_exit) {
        __builtin_longjmp(error_exit, 1);
    }

    IN_PLACE void shift_in_byte() {
        require(input != input_limit);
        code = code << 8 | *input++;
    }

    IN_PLACE void rc_normalize() {
        // Declared rarer than it is, to keep it out of line and out of the choice of registers.
        if (__builtin_expect_with_probability(range < normalisation_threshold, true, 0.02)) {
            shift_in_byte();
            range <<= 8;
        }
    }

    const uint32_t normalisation_threshold = in_register(1 << 24);
    uint32_t range;
    uint32_t code;
    const uint8_t* input;
    const uint8_t* input_limit;
    ErrorExit& error_exit;
};
