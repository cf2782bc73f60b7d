// The LZMA decoder. A stream is a row of packets: a literal is one new byte, a match copies earlier
// output from a new distance, a rep from one of the last four. The output is the only dictionary.
//
// Nearly all of the boot's time is spent here: run `make bench` after any change.

#include "unpack/lzma.h"

#include "start/layout.h"
#include "unpack/range_decoder.h"

namespace {

// What the last few packets were: 0 to 6 after a literal, 7 to 11 after a match or a rep.
class State {
public:
    IN_PLACE uint32_t index() const { return value; }
    IN_PLACE bool follows_literal() const { return value < 7; }

    IN_PLACE void note_literal() { value = value < 4 ? 0 : value < 10 ? value - 3 : value - 6; }
    IN_PLACE void note_match() { value = follows_literal() ? 7 : 10; }
    IN_PLACE void note_long_rep() { value = follows_literal() ? 8 : 11; }
    IN_PLACE void note_short_rep() { value = follows_literal() ? 9 : 11; }

private:
    uint32_t value = 0;
};

class Decoder {
public:
    IN_PLACE explicit Decoder(ErrorExit& error_exit) : range_decoder(error_exit) {
        data_area.decoder_state.probs = workspace_start;
        const uint32_t cells = Workspace::size_in_bytes(lc, lp) / sizeof(Cell);
        for (uint32_t i = 0; i < cells; ++i)
            workspace_start[i] = RangeDecoder::initial_probability;
        range_decoder.rc_init(data_area.payload_cursor, data_area.payload_remaining);
    }

    IN_PLACE void run() {
        while (output != output_end) {
            const uint32_t pos_state = position_bits(pos_state_mask);
            if (!bit(probs.IsMatch[state.index()][pos_state])) {
                literal();
            } else if (!bit(probs.IsRep[state.index()])) {
                if (!match(pos_state))
                    break;
            } else {
                rep(pos_state);
            }
        }
        range_decoder.test_final_normalisation();
    }

private:
    static constexpr uint32_t min_length = 2;
    static constexpr uint32_t first_slot_with_extra_bits = 4, first_slot_with_direct_bits = 14;

    IN_PLACE bool bit(Cell& cell) { return range_decoder.rc_decode_bit(&cell); }

    IN_PLACE uint32_t position() const { return output - kernel_region; }

    // The kernel region starts at a multiple of 16, so the address has the position's low bits.
    IN_PLACE uint32_t position_bits(uint32_t mask) const { return address_of(output) & mask; }

    IN_PLACE uint32_t byte_at_rep0() const { return *(output - rep0); }

    IN_PLACE void put(uint32_t byte) {
        *output++ = byte;
        previous_byte = byte;
    }

    IN_PLACE void literal() {
        const uint32_t context =
            (position_bits(literal_position_mask) << lc) + (previous_byte >> literal_shift);
        LiteralCoder& coder = probs.Literal[context];
        put(state.follows_literal() ? range_decoder.rc_bittree_decode(coder.plain, literal_bits)
                                    : matched_literal(coder));
        state.note_literal();
    }

    // The byte that would have continued the last match guides the decoding until a bit differs.
    IN_PLACE uint32_t matched_literal(LiteralCoder& coder) {
        uint32_t match_byte = byte_at_rep0();
        uint32_t node = 1;
        while (node < 0x100) {
            const bool match_bit = match_byte & 0x80;
            match_byte <<= 1;
            const bool decoded = bit(coder.matched[match_bit][node]);
            node = 2 * node + decoded;
            if (decoded != match_bit)
                break;
        }
        while (node < 0x100)
            node = 2 * node + bit(coder.plain[node]);
        return node - 0x100;
    }

    // False for the end marker.
    IN_PLACE bool match(uint32_t pos_state) {
        rep3 = rep2;
        rep2 = rep1;
        rep1 = rep0;
        const uint32_t length = length_value(probs.LenCoder, pos_state);
        rep0 = distance(length) + 1;
        if (rep0 == 0)
            return false;
        state.note_match();
        copy(length + min_length);
        return true;
    }

    IN_PLACE void rep(uint32_t pos_state) {
        if (bit(probs.IsRepG0[state.index()])) {
            recall_older_distance();
        } else if (!bit(probs.IsRep0Long[state.index()][pos_state])) {
            range_decoder.require(position() != 0);
            state.note_short_rep();
            put(byte_at_rep0());
            return;
        }
        state.note_long_rep();
        copy(length_value(probs.RepLenCoder, pos_state) + min_length);
    }

    // Moves rep1, rep2 or rep3 to the front.
    IN_PLACE void recall_older_distance() {
        uint32_t recalled = rep1;
        if (bit(probs.IsRepG1[state.index()])) {
            recalled = rep2;
            if (bit(probs.IsRepG2[state.index()])) {
                recalled = rep3;
                rep3 = rep2;
            }
            rep2 = rep1;
        }
        rep1 = rep0;
        rep0 = recalled;
    }

    IN_PLACE uint32_t length_value(LengthCoder& coder, uint32_t pos_state) {
        if (!bit(coder.choice))
            return range_decoder.rc_bittree_decode(coder.low[pos_state], short_length_bits);
        if (!bit(coder.choice2))
            return 8 + range_decoder.rc_bittree_decode(coder.mid[pos_state], short_length_bits);
        return 16 + range_decoder.rc_bittree_decode(coder.high, long_length_bits);
    }

    // The slot gives a distance's two top bits and how many more follow.
    IN_PLACE uint32_t distance(uint32_t length) {
        const uint32_t len_state = length < len_states ? length : len_states - 1;
        const uint32_t slot = range_decoder.rc_bittree_decode(probs.PosSlot[len_state], slot_bits);
        if (slot < first_slot_with_extra_bits)
            return slot;
        const uint32_t extra_bits = (slot >> 1) - 1;
        const uint32_t base = (2 + (slot & 1)) << extra_bits;
        if (slot < first_slot_with_direct_bits) {
            Cell* tree = probs.SpecPos + base - slot - 1;
            return base + range_decoder.rc_bittree_reverse_decode(tree, extra_bits);
        }
        const uint32_t middle = range_decoder.rc_decode_direct_bits(extra_bits - align_bits);
        return base + (middle << align_bits) +
               range_decoder.rc_bittree_reverse_decode(probs.Align, align_bits);
    }

    // Byte by byte, since a copy may repeat what it has just written. It is cut at the output's
    // end.
    IN_PLACE void copy(uint32_t length) {
        range_decoder.require(rep0 <= position());
        do
            put(byte_at_rep0());
        while (--length != 0 && output != output_end);
    }

    const uint32_t lc = data_area.decoder_state.lc;
    const uint32_t lp = data_area.decoder_state.lp;
    const uint32_t pos_state_mask = (1 << data_area.decoder_state.pb) - 1;
    const uint32_t literal_position_mask = (1 << lp) - 1;
    const uint32_t literal_shift = literal_bits - lc;

    Workspace& probs = *reinterpret_cast<Workspace*>(workspace_start);
    RangeDecoder range_decoder;
    State state;
    uint32_t rep0 = 1, rep1 = 1, rep2 = 1, rep3 = 1;  // each a distance plus one
    uint32_t previous_byte = 0;
    uint8_t* output = kernel_region;
    uint8_t* const output_end = kernel_region + data_area.unpacked_size;
};

// Apart from lzma_unpack, because a function that calls setjmp can't keep its values in registers.
[[gnu::noinline]] void decode_stream(ErrorExit& error_exit) {
    Decoder(error_exit).run();
}

}  // namespace

Outcome lzma_unpack() {
    ErrorExit error_exit;
    if (__builtin_setjmp(error_exit))
        return Outcome::data_error;
    decode_stream(error_exit);
    return Outcome::success;
}
