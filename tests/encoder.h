// Writes an LZMA stream packet by packet, sensible or not. It shares no code with the decoder.
#pragma once

#include <array>

#include "host/payload.h"

class Encoder {
public:
    explicit Encoder(Properties properties = {1, 2, 2});

    Encoder& literal(uint8_t byte);
    Encoder& literals(const Bytes& bytes);
    Encoder& match(uint32_t distance, uint32_t length);  // distance 0 is the last byte
    Encoder& long_rep(uint32_t which, uint32_t length);
    Encoder& short_rep();
    Encoder& end_marker() { return match(0xFFFFFFFF, 2); }

    // The shortest stream that decodes. The size in its header is by default that of `output`.
    Bytes stream() const { return stream(output.size()); }
    Bytes stream(uint64_t size) const;

    Bytes output;                 // what the packets stand for, leaving out the impossible ones
    std::vector<uint32_t> cells;  // the decoder's workspace must end up the same

private:
    void normalise();
    void add_to_code(uint32_t amount);
    void bit(uint32_t cell, bool value);
    void tree(uint32_t first_cell, uint32_t bits, uint32_t value, bool reverse = false);
    void length_value(uint32_t coder, uint32_t value);
    void start_packet(bool is_match);
    void copy(uint32_t length);
    uint32_t pos_state() const { return output.size() % (1 << properties.pb); }

    Properties properties;
    Bytes code = Bytes(5);  // one long big-endian number; `range` applies to its last four bytes
    uint32_t range = 0xFFFFFFFF;
    uint32_t state = 0;
    std::array<uint32_t, 4> distances{};
};
