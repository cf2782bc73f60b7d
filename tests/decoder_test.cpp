/*
 * Boots images built around LZMA streams on a Board and compares what lands at the kernel address
 * with what each stream stands for. Streams come from compress, for realistic data, or from
 * Encoder, which also writes packets that no sensible packer would. expect_unpacked is the common
 * path: build, load, run, then check ending, console and RAM. boot_under_watch instead judges
 * memory accesses while the loader runs, so damaged streams need no known output.
 */
#include <random>

#include "tests/encoder.h"
#include "tests/support.h"

namespace {

// Loaded clear of the kernel region, so that whatever the decoder leaves alone keeps the RAM's
// fill.
constexpr uint32_t far_address = 0x81000000;

void expect_output(Board& board, Bytes expected) {
    // The 300 bytes of fill behind the output must survive, so a decoder that writes even one byte
    // too many fails here.
    expected.resize(expected.size() + 300, Board::ram_fill);
    EXPECT_TRUE(bytes_at(board, kernel_address, expected.size()) == expected) << "wrong output";
}

void expect_unpacked(const Bytes& payload, Ending ending, const Bytes& output) {
    const Image image = build_around(payload);
    Board board(image);
    board.load_raw(far_address);
    EXPECT_EQ(board.run_to_kernel(), ending);
    // The console must report a data error exactly when the boot halts, so neither a silent halt
    // nor a false report passes.
    EXPECT_EQ(board.uart.wire.find("data error!") != std::string::npos, ending == Ending::halted);
    expect_output(board, output);
}

Bytes text(const std::string& letters) {
    return {letters.begin(), letters.end()};
}

Bytes cut(Bytes bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

// Every kind of packet after every other, with lengths and distances of every class.
Encoder random_packets(Properties properties, int count) {
    std::mt19937 random(count);
    // The remainder is taken first and then shifted right by 0 to 11 bits, which favours small
    // values. A limit of 0 would divide by zero, so the output must hold a byte before a match is
    // drawn.
    const auto up_to = [&](uint32_t limit) { return random() % limit >> random() % 12; };
    Encoder encoder(properties);
    encoder.literal(0xC3);
    for (int i = 0; i < count; ++i) {
        const uint32_t length = i % 100 == 0 ? 273 : 2 + up_to(272);
        const uint32_t kind = random() % 10;
        if (kind < 4)
            encoder.literal(encoder.output.back() ^ up_to(256));
        else if (kind < 7)
            encoder.match(up_to(encoder.output.size()), length);
        else if (kind < 9)
            encoder.long_rep(random() % 4, length);
        else
            encoder.short_rep();
    }
    return encoder;
}

TEST(Decoder, UnpacksWhatTheRealEncoderPacked) {
    Bytes data = mips_code(150'000);
    for (const Bytes& more :
         {random_bytes(3000), Bytes(5000), read_file("Makefile"), mips_code(999)})
        data.insert(data.end(), more.begin(), more.end());
    for (const Properties p : {Properties{1, 2, 2}, {3, 0, 2}, {0, 0, 0}, {4, 0, 4}, {0, 4, 1}}) {
        SCOPED_TRACE(format("lc %u, lp %u, pb %u", p.lc, p.lp, p.pb));
        expect_unpacked(compress(data, p), Ending::arrived, data);
    }
}

TEST(Decoder, DecodesEveryPacketThroughTheRightCells) {
    for (const Properties p : {Properties{1, 2, 2}, {0, 0, 0}, {8, 0, 3}, {5, 3, 1}, {8, 4, 4}}) {
        SCOPED_TRACE(format("lc %u, lp %u, pb %u", p.lc, p.lp, p.pb));
        // The zeros and the reps drive cells to both ends of their range.
        Encoder encoder = random_packets(p, 4000).literals(Bytes(3000));
        for (int i = 0; i < 3000; ++i)
            encoder.short_rep();
        // With lc 8 and lp 4 the workspace takes 1846 + (768 << 12) = 3147574 words, about 12 MiB,
        // and the 64 MiB of RAM set here have to hold it.
        const Image image = build_around(encoder.stream(), "RAM_SIZE=0x4000000");
        Board board(image);
        board.load_raw(far_address);
        ASSERT_EQ(board.run_to_kernel(), Ending::arrived);
        expect_output(board, encoder.output);

        uint32_t address = image.symbols["workspace_start"];
        // One more expected word, the fill byte repeated four times, proves that nothing was
        // written just past the last cell.
        encoder.cells.push_back(Board::ram_fill * 0x01010101u);
        for (size_t i = 0; i < encoder.cells.size(); ++i, address += 4)
            ASSERT_EQ(board.word(address), encoder.cells[i]) << "cell " << i;
    }
}

TEST(Decoder, StopsAndFailsAtTheRightPacket) {
    const auto eight = [] { return Encoder().literals(text("abcdefgh")); };
    // The number passed to stream is the size that the header promises. Encoder adds no output for
    // an impossible packet, so that size is given by hand: 8 letters and a match of 3 make 11. A
    // smaller size stops the decoder early: at 9, match(3, 273) yields only its first byte, the
    // 'e' at index 8 - 1 - 3 = 4.
    const struct {
        const char* name;
        Bytes payload;
        Ending ending;
        std::string output;
    } cases[] = {
        {"farthest distance", eight().match(7, 3).stream(), Ending::arrived, "abcdefghabc"},
        {"one farther", eight().match(8, 3).stream(11), Ending::halted, "abcdefgh"},
        {"distance 2^31", eight().match(0x80000000, 3).stream(11), Ending::halted, "abcdefgh"},
        {"one below the marker", eight().match(0xFFFFFFFE, 2).stream(11), Ending::halted,
         "abcdefgh"},
        {"first distances", Encoder().literal('a').short_rep().long_rep(3, 2).stream(),
         Ending::arrived, "aaaa"},
        {"rotations",
         eight()
             .match(7, 2)
             .match(6, 2)
             .match(5, 2)
             .long_rep(2, 2)
             .long_rep(3, 2)
             .long_rep(1, 2)
             .long_rep(0, 2)
             .long_rep(3, 2)
             .stream(),
         Ending::arrived,
         "abcdefgh"
         "ab"
         "de"
         "gh"
         "gh"
         "hh"
         "de"
         "gh"
         "hh"},
        {"match first", Encoder().match(0, 2).stream(2), Ending::halted, ""},
        {"short rep first", Encoder().short_rep().stream(1), Ending::halted, ""},
        {"rep0 first", Encoder().long_rep(0, 2).stream(2), Ending::halted, ""},
        {"rep3 first", Encoder().long_rep(3, 2).stream(2), Ending::halted, ""},
        {"marker first", Encoder().end_marker().stream(5), Ending::arrived, ""},
        {"early marker", eight().end_marker().stream(108), Ending::arrived, "abcdefgh"},
        {"match cut to one byte", eight().match(3, 273).stream(9), Ending::arrived, "abcdefghe"},
        {"rep cut by one byte", eight().long_rep(0, 4).stream(11), Ending::arrived, "abcdefghhhh"},
        {"bad packet after the end", eight().match(99, 2).stream(8), Ending::arrived, "abcdefgh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_unpacked(c.payload, c.ending, text(c.output));
    }
}

TEST(Decoder, NeedsExactlyTheInputThatItsBitsTake) {
    // 0x00 takes a sixth byte before its last bit; after 0xFF only the final test asks for one.
    const struct {
        // Both literals take nine bits. After eight of them the range is 0x00FFFC00 for 0x00,
        // below 2^24 and due for another byte, but exactly 0x01000000 for 0xFF, which drops to
        // 0x00800000 only with the ninth.
        uint8_t literal;
        size_t coded_bytes;
        Ending ending;
        size_t written;
    } cases[] = {
        {0x00, 0, Ending::halted, 0},  {0x00, 4, Ending::halted, 0}, {0x00, 5, Ending::halted, 0},
        {0x00, 6, Ending::arrived, 1}, {0xFF, 5, Ending::halted, 1}, {0xFF, 6, Ending::arrived, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(format("literal %u in %zu bytes", c.literal, c.coded_bytes));
        expect_unpacked(cut(Encoder().literal(c.literal).stream(), header_size + c.coded_bytes),
                        c.ending, Bytes(c.written, c.literal));
    }

    // An end marker one byte short fails within its bits or, at some sizes, in the final test.
    for (size_t size = 1; size <= 12; ++size) {
        SCOPED_TRACE(format("end marker after %zu bytes", size));
        // The header promises 100 bytes, so the size cannot end the stream before the marker does.
        // The comparison relies on random_bytes giving the same bytes again for the same size.
        const Bytes payload = Encoder().literals(random_bytes(size)).end_marker().stream(100);
        expect_unpacked(cut(payload, payload.size() - 1), Ending::halted, random_bytes(size));
    }
}

// Boots, and fails the test at any access that the loader has no business making.
Ending boot_under_watch(const Image& image, uint32_t kernel_size) {
    const auto& map = image.symbols;
    const uint32_t payload_end = map["payload_end"], data_area = map["data_area_start"];
    const uint32_t workspace = map["workspace_start"], reserve = workspace - 16;
    // Counts the cells of the default properties {1, 2, 2}, 1846 + 768 * 8 = 7990, so only
    // payloads packed with those may come here.
    const uint32_t workspace_end = workspace + 4 * Encoder().cells.size();
    bool moved = false;
    // The address of the next output byte: what lies below it has been written and may be read
    // back.
    uint32_t produced = kernel_address;
    std::string escape;

    Board board(image);
    board.watch_memory([&](const Access& access) {
        const auto within = [&](uint32_t start, uint32_t end) {
            return access.address >= start && access.address + access.size <= end;
        };
        if (!moved)
            return;
        // Besides the data area, these are the 464 bytes below the initial stack pointer, whole
        // words of the workspace, and the UART's registers.
        bool allowed = within(data_area, data_area + 32) || within(reserve - 464, reserve) ||
                       (within(workspace, workspace_end) && access.size == 4) ||
                       within(0xB8020000, 0xB8020018);
        if (access.kind == Access::load) {
            allowed |= within(kernel_address, produced) || within(link_address, payload_end);
        } else if (within(produced, produced + 1) && produced < kernel_address + kernel_size) {
            // Output must come one byte at a time, in order and within the promised size; each
            // accepted store moves the mark on.
            allowed = true;
            ++produced;
        }
        if (!allowed && escape.empty())
            escape = format("%s at %08x", access.kind == Access::load ? "load" : "store",
                            access.address);
    });
    board.load_raw(load_address);
    EXPECT_EQ(board.run_to(map["unpack_and_boot"]), Ending::arrived);
    moved = true;
    const Ending ending = board.run_to(kernel_address, 10'000'000);
    EXPECT_EQ(escape, "");
    // Damaged input may end either way, but a halt must have printed its last message first; any
    // other ending is a failure.
    EXPECT_TRUE(ending == Ending::arrived ||
                (ending == Ending::halted && board.uart.wire.ends_with("System halted!\n\r")))
        << board.describe_ending();
    return ending;
}

TEST(Decoder, DamageNeverEscapes) {
    std::mt19937 random(1);
    for (const Bytes& payload :
         {compress(mips_code(2000), {1, 2, 2}), random_packets({1, 2, 2}, 150).stream()}) {
        const uint32_t size = unpacked_size(payload), coded_bytes = payload.size() - header_size;
        const Image whole = build_around(payload);
        ASSERT_EQ(boot_under_watch(whole, size), Ending::arrived);

        for (int i = 0; i < 75; ++i) {
            SCOPED_TRACE(format("flip %d", i));
            Image image = whole;
            for (int flips = 1 + i % 3; flips > 0; --flips) {
                // Counting 1 to coded_bytes from the end keeps the flips out of the header, so the
                // properties and the promised size that the watch relies on stay true.
                const size_t from_end = 1 + random() % coded_bytes;
                image.raw[image.raw.size() - from_end] ^= 1 << random() % 8;
            }
            // The ending is not compared: a flip may spoil the stream or merely change the output,
            // and the watch covers both.
            boot_under_watch(image, size);
        }
        for (int i = 0; i < 12; ++i) {
            const size_t kept =
                header_size + random() % (coded_bytes - 10);  // well before a marker
            SCOPED_TRACE(format("cut to %zu bytes", kept));
            EXPECT_EQ(boot_under_watch(build_around(cut(payload, kept)), size), Ending::halted);
        }
    }
}

}  // namespace
