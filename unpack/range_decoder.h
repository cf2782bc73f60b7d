// Turns the payload's bytes into bits. Every operation is expanded in place, so that the decoder's
// four values live in registers.
#pragma once

#include "unpack/workspace.h"

#define IN_PLACE [[gnu::always_inline]] inline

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
        rc_normalize();
        const Cell p = *cell;
        const uint32_t bound = (range >> probability_bits) * p;
        if (code < bound) {
            range = bound;
            *cell = p + ((probability_scale - p) >> adaptation_shift);
            return false;
        }
        range -= bound;
        code -= bound;
        *cell = p - (p >> adaptation_shift);
        return true;
    }

    IN_PLACE uint32_t rc_decode_direct_bits(uint32_t bit_count) {
        uint32_t value = 0;
        for (uint32_t i = 0; i < bit_count; ++i) {
            rc_normalize();
            range >>= 1;
            value <<= 1;
            if (code >= range) {
                code -= range;
                value |= 1;
            }
        }
        return value;
    }

    IN_PLACE uint32_t rc_bittree_decode(Cell* tree, uint32_t tree_bits) {
        uint32_t node = 1;
        for (uint32_t i = 0; i < tree_bits; ++i)
            node = 2 * node + rc_decode_bit(tree + node);
        return node - (1 << tree_bits);
    }

    IN_PLACE uint32_t rc_bittree_reverse_decode(Cell* tree, uint32_t tree_bits) {
        uint32_t node = 1, value = 0;
        for (uint32_t i = 0; i < tree_bits; ++i) {
            const uint32_t bit = rc_decode_bit(tree + node);
            node = 2 * node + bit;
            value |= bit << i;
        }
        return value;
    }

    // A whole stream holds the byte that one more bit would need, though it is never read.
    IN_PLACE void test_final_normalisation() const {
        require(range >= normalisation_threshold || input != input_limit);
    }

private:
    static constexpr uint32_t normalisation_threshold = 1 << 24;
    static constexpr uint32_t adaptation_shift = 5;
    static constexpr uint32_t start_bytes = 5;

    [[noreturn, gnu::noinline]] static void data_error(ErrorExit& error_exit) {
        __builtin_longjmp(error_exit, 1);
    }

    IN_PLACE void shift_in_byte() {
        require(input != input_limit);
        code = code << 8 | *input++;
    }

    IN_PLACE void rc_normalize() {
        if (range < normalisation_threshold) [[unlikely]] {
            shift_in_byte();
            range <<= 8;
        }
    }

    uint32_t range;
    uint32_t code;
    const uint8_t* input;
    const uint8_t* input_limit;
    ErrorExit& error_exit;
};
