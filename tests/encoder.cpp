/*
 * Codes LZMA packets with an adaptive range coder while tracking what a decoder would know: the
 * output so far, the state, the last four distances and the cells. Packet methods send their
 * decisions through bit, which narrows the range, adapts the cell and adds to the code. The choice
 * of cells depends on the state and the output, so a packet changes those only after its bits are
 * written.
 */
#include "tests/encoder.h"

#include <algorithm>
#include <bit>

namespace {

// Each table starts where the previous one ends: IsMatch has 12 states of 16 positions, 192 cells,
// and a length coder has 2 + 128 + 128 + 256 = 514.
enum FirstCell : uint32_t {
    IsMatch = 0,
    IsRep = 192,
    IsRepG0 = 204,
    IsRepG1 = 216,
    IsRepG2 = 228,
    IsRep0Long = 240,
    PosSlot = 432,
    SpecPos = 688,
    Align = 802,
    LenCoder = 818,
    RepLenCoder = 1332,
    Literal = 1846,
};

constexpr uint32_t state_after_literal[] = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 4, 5};
constexpr uint32_t lowest_range = 1 << 24;

}  // namespace

Encoder::Encoder(Properties properties)
    : cells(Literal + (768 << (properties.lc + properties.lp)), 1024), properties(properties) {}

void Encoder::normalise() {
    // One byte is enough: cells stay between 31 and 2017 of 2048, so a bit leaves at least about a
    // 66th of the range.
    if (range < lowest_range) {
        range <<= 8;
        code.push_back(0);
    }
}

void Encoder::add_to_code(uint32_t amount) {
    uint64_t carry = amount;
    // A carry may run back through several bytes: adding 1 to 01 FF leaves 02 00.
    for (auto byte = code.rbegin(); carry != 0; ++byte, carry >>= 8) {
        carry += *byte;
        *byte = carry;
    }
}

void Encoder::bit(uint32_t cell, bool value) {
    normalise();
    uint32_t& p = cells.at(cell);
    const uint32_t bound = range / 2048 * p;
    if (value)
        add_to_code(bound);
    range = value ? range - bound : bound;
    // A zero makes the next zero likelier and a one less likely: from 1024, p goes to 1056 or 992.
    p = value ? p - p / 32 : p + (2048 - p) / 32;
}

void Encoder::tree(uint32_t first_cell, uint32_t bits, uint32_t value, bool reverse) {
    for (uint32_t i = 0, node = 1; i < bits; ++i) {
        const bool next = value >> (reverse ? i : bits - 1 - i) & 1;
        bit(first_cell + node, next);
        // The root is node 1. The value 6 in three bits visits nodes 1, 3 and 7, or 1, 2 and 5 in
        // reverse.
        node = 2 * node + next;
    }
}

void Encoder::length_value(uint32_t coder, uint32_t value) {
    bit(coder, value >= 8);
    if (value >= 8)
        bit(coder + 1, value >= 16);
    if (value >= 16)
        tree(coder + 258, 8, value - 16);
    else
        tree(coder + (value < 8 ? 2 : 130) + 8 * pos_state(), 3, value % 8);
}

void Encoder::start_packet(bool is_match) {
    bit(IsMatch + 16 * state + pos_state(), is_match);
}

void Encoder::copy(uint32_t length) {
    // A distance beyond the output adds nothing, which also covers the end marker. The source may
    // overlap the new bytes: distance 0 repeats the last one.
    while (distances[0] < output.size() && length-- > 0)
        output.push_back(output[output.size() - 1 - distances[0]]);
}

Encoder& Encoder::literal(uint8_t byte) {
    start_packet(false);
    const uint32_t previous = output.empty() ? 0 : output.back();
    const uint32_t context =
        (output.size() % (1 << properties.lp) << properties.lc) + (previous >> (8 - properties.lc));
    bool matching = state >= 7;
    const uint32_t match_byte = matching ? output.at(output.size() - 1 - distances[0]) : 0;
    for (uint32_t mask = 0x80, node = 1; mask != 0; mask >>= 1) {
        const bool next = byte & mask, predicted = match_byte & mask;
        bit(Literal + 768 * context + (matching ? 0x100 + 0x100 * predicted : 0) + node, next);
        node = 2 * node + next;
        // Once a bit differs from the match byte, the rest of the literal uses the plain cells.
        matching = matching && next == predicted;
    }
    state = state_after_literal[state];
    output.push_back(byte);
    return *this;
}

Encoder& Encoder::literals(const Bytes& bytes) {
    for (const uint8_t byte : bytes)
        literal(byte);
    return *this;
}

Encoder& Encoder::match(uint32_t distance, uint32_t length) {
    start_packet(true);
    bit(IsRep + state, false);
    length_value(LenCoder, length - 2);

    const uint32_t low_bits = distance < 4 ? 0 : std::bit_width(distance) - 2;
    // Distance 100 has 5 low bits, so its slot is 2 * 5 + 3 = 13 and low is 4.
    const uint32_t slot = 2 * low_bits + (distance >> low_bits);
    const uint32_t low = distance % (1 << low_bits);
    tree(PosSlot + 64 * std::min(length - 2, 3u), 6, slot);
    if (slot < 14) {
        tree(SpecPos + (distance - low) - slot - 1, low_bits, low, true);
    } else {
        for (uint32_t i = low_bits - 1; i >= 4; --i) {
            normalise();
            // These middle bits have no cell and split the range into equal halves.
            range /= 2;
            add_to_code(low >> i & 1 ? range : 0);
        }
        tree(Align, 4, low % 16, true);
    }

    distances = {distance, distances[0], distances[1], distances[2]};
    state = state < 7 ? 7 : 10;
    copy(length);
    return *this;
}

Encoder& Encoder::long_rep(uint32_t which, uint32_t length) {
    start_packet(true);
    bit(IsRep + state, true);
    bit(IsRepG0 + state, which > 0);
    if (which == 0)
        bit(IsRep0Long + 16 * state + pos_state(), true);
    else
        bit(IsRepG1 + state, which > 1);
    if (which > 1)
        bit(IsRepG2 + state, which > 2);
    length_value(RepLenCoder, length - 2);

    // Moves the chosen distance to the front and keeps the others in order: which = 2 turns {5, 6,
    // 7, 0} into {7, 5, 6, 0}.
    std::rotate(distances.begin(), distances.begin() + which, distances.begin() + which + 1);
    state = state < 7 ? 8 : 11;
    copy(length);
    return *this;
}

Encoder& Encoder::short_rep() {
    start_packet(true);
    bit(IsRep + state, true);
    bit(IsRepG0 + state, false);
    bit(IsRep0Long + 16 * state + pos_state(), false);
    state = state < 7 ? 9 : 11;
    copy(1);
    return *this;
}

Bytes Encoder::stream(uint64_t size) const {
    Bytes bytes(header_size);  // the dictionary size stays 0: the loader must not care
    bytes[0] = (properties.pb * 5 + properties.lp) * 9 + properties.lc;
    set_unpacked_size(bytes, size);
    bytes.insert(bytes.end(), code.begin(), code.end());
    // A range this low after the last bit means that the decoder will ask for one more byte.
    if (range < lowest_range)
        bytes.push_back(0);
    return bytes;
}
