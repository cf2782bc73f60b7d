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
    IN_PLACE uint32_t index(uint32_t pos_state) const { return value * pos_states + pos_state; }
    IN_PLACE bool follows_literal() const { return value < 7; }

    IN_PLACE void note_plain_literal() { value = value < 4 ? 0 : value - 3; }
    IN_PLACE void note_matched_literal() { value -= value < 10 ? 3 : 6; }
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
            if (!bit(probs.IsMatch[state.index(pos_state)])) {
                literal();
                continue;
            }

            // A match and a long rep go on together, so that their code is expanded only once.
            LengthCoder* coder;
            if (!bit(probs.IsRep[state.index()])) {
                state.note_match();
                rep3 = rep2;
                rep2 = rep1;
                rep1 = rep0;
                coder = &probs.LenCoder;
            } else if (is_long_rep(pos_state)) {
                state.note_long_rep();
                coder = &probs.RepLenCoder;
            } else {
                short_rep();
                continue;
            }

            const uint32_t length = length_value(*coder, pos_state);
            if (coder == &probs.LenCoder) {
                rep0 = distance(length) + 1;
                if (rep0 == end_marker) [[unlikely]]
                    break;
            }
            copy(length + min_length);
        }
        range_decoder.test_final_normalisation();
    }

private:
    static constexpr uint32_t min_length = 2;
    static constexpr uint32_t first_mid_length = 8, first_high_length = 16;  // less min_length
    static constexpr uint32_t end_marker = 0;  // the distance with all bits set, plus one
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

    // The context is the position's low lp bits, then the previous byte's top lc bits. They are
    // masked where they lie, and literal_stride makes up for the shift that is left out.
    IN_PLACE LiteralCoder& literal_coder() const {
        const uint32_t context = (address_of(output) << 8 | previous_byte) & literal_context_mask;
        return *reinterpret_cast<LiteralCoder*>(address_of(probs.Literal) +
                                                context * literal_stride);
    }

    IN_PLACE void literal() {
        LiteralCoder& coder = literal_coder();
        if (state.follows_literal()) {
            state.note_plain_literal();
            put(range_decoder.rc_bittree_decode(coder.plain, literal_bits));
        } else {
            state.note_matched_literal();
            put(matched_literal(coder));
        }
    }

    // The byte that would have continued the last match picks the cells, until a bit differs.
    IN_PLACE uint32_t matched_literal(LiteralCoder& coder) {
        LoopWalk<literal_bits> walk;
        int32_t match_bits = byte_at_rep0() << 24;  // the next one is the sign
        do {
            if (match_bits < 0) {
                if (!range_decoder.descend(walk, walk.cell(coder.matched[1])))
                    break;
            } else if (range_decoder.descend(walk, walk.cell(coder.matched[0]))) {
                break;
            }
            match_bits <<= 1;
        } while (!walk.done());
        return range_decoder.rc_bittree_decode(coder.plain, walk);
    }

    // Decodes which rep it is, and leaves its distance in rep0.
    IN_PLACE bool is_long_rep(uint32_t pos_state) {
        if (!bit(probs.IsRepG0[state.index()]))
            return bit(probs.IsRep0Long[state.index(pos_state)]);
        recall_older_distance();
        return true;
    }

    IN_PLACE void short_rep() {
        range_decoder.require(position() != 0);
        state.note_short_rep();
        put(byte_at_rep0());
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
        Cell* tree = coder.low[pos_state];
        uint32_t least = 0;
        if (bit(coder.choice)) {
            if (bit(coder.choice2))
                return first_high_length +
                       range_decoder.rc_bittree_decode(coder.high, LoopWalk<long_length_bits>());
            tree = coder.mid[pos_state];
            least = first_mid_length;
        }
        return least + range_decoder.rc_bittree_decode(tree, short_length_bits);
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

    // Byte by byte, since a copy may repeat what it has just written. Cut at the output's end.
    IN_PLACE void copy(uint32_t length) {
        range_decoder.require(rep0 <= position());
        const uint8_t* source = output - rep0;
        const uint8_t* const end = output + length;
        if (end > output_end) [[unlikely]] {
            do
                put(*source++);
            while (output != output_end);
            return;
        }
        // Two bytes a round halve the loop's overhead; no length is below 2.
        if (length & 1)
            put(*source++);
        do {
            output[0] = source[0];
            output[1] = previous_byte = source[1];
            source += 2;
            output += 2;
        } while (output != end);
    }

    const uint32_t lc = data_area.decoder_state.lc;
    const uint32_t lp = data_area.decoder_state.lp;
    const uint32_t pos_state_mask = (1 << data_area.decoder_state.pb) - 1;
    const uint32_t literal_shift = literal_bits - lc;
    const uint32_t literal_context_mask = ((1 << (lc + lp)) - 1) << literal_shift;
    const uint32_t literal_stride = sizeof(LiteralCoder) >> literal_shift;

    Workspace& probs = *reinterpret_cast<Workspace*>(in_register(workspace_start));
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
