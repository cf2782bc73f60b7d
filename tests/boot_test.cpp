// The boot as a whole: what it prints, what it asks of the caches, and how it leaves the machine.

#include "tests/encoder.h"
#include "tests/support.h"

namespace {

// Boots, with the record cleared of what startup did.
Ending boot_after_startup(Board& board, const Image& image) {
    board.load_raw(load_address);
    EXPECT_EQ(board.run_to(image.symbols["unpack_and_boot"]), Ending::arrived);
    board.events.clear();
    return board.run_to_kernel();
}

TEST(Boot, EachEndingHasItsMessagesAndDataWords) {
    const std::string banner =
        "\n\r\n\rQuendal kernel loader for AR7XXX/AR9XXX\n\r"
        "This image carries an LZMA-compressed kernel.\n\r";
    const std::string started =
        "Decompressing kernel... done!\n\rStarting kernel at 80060000...\n\r\n\r";
    const std::string bad_properties =
        "Incorrect LZMA stream properties!\n\r\n\rSystem halted!\n\r";
    const std::string bad_data =
        "Decompressing kernel... failed, data error!\n\r\n\rSystem halted!\n\r";

    constexpr uint32_t size = 0x0001C2B9;
    const Bytes payload =
        Encoder({3, 1, 4}).literal('k').end_marker().stream(0xFFEEDDCC00000000 + size);
    const Image built = build_around(payload);
    const uint32_t workspace = built.symbols["workspace_start"];

    const struct {
        uint32_t offset;  // of the payload byte to patch
        uint8_t value;
        std::string text;
        std::array<uint32_t, 4> decoder_state;
    } cases[] = {
        {4, 0xFF, started, {3, 1, 4, workspace}},    // in the dictionary size
        {13, 0x5A, started, {3, 1, 4, workspace}},   // the range coder's first byte
        {14, 0xFF, bad_data, {3, 1, 4, workspace}},  // makes the first packet a rep
        {0, 225, bad_properties, {}},
        {0, 255, bad_properties, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(format("byte %u is %u", c.offset, c.value));
        Image image = built;
        image.raw[offset_of(image, "payload_start") + c.offset] = c.value;
        Board board(image);
        const bool succeeds = c.text == started;
        EXPECT_EQ(boot_after_startup(board, image), succeeds ? Ending::arrived : Ending::halted);
        EXPECT_EQ(board.uart.wire, banner + c.text);
        EXPECT_EQ(board.events, cache_events(kernel_address, succeeds ? (size + 31) / 32 : 0));
        EXPECT_GT(board.deepest_stack, 256u) << "the field buffer alone takes that";
        EXPECT_LE(board.deepest_stack, 464u);

        const auto [lc, lp, pb, probs] = c.decoder_state;
        uint32_t address = image.symbols["data_area_start"];
        for (const uint32_t word :
             {uint32_t(payload.size() - 13), image.symbols["payload_start"] + 13, lc, lp, pb, probs,
              size, kernel_address}) {
            EXPECT_EQ(board.word(address), word) << format("at %08x", address);
            address += 4;
        }
    }
}

TEST(Boot, SplitsEveryPropertiesByte) {
    const Image& image = standin_image();
    const uint32_t state = image.symbols["data_area_start"] + 8;
    Board board(image);
    board.load_raw(link_address);
    for (uint32_t byte = 0; byte < 225; ++byte) {
        board.memory(image.symbols["payload_start"], 1)[0] = byte;
        board.pc = link_address;
        ASSERT_EQ(board.run_to(image.symbols["lzma_unpack"]), Ending::arrived) << byte;
        EXPECT_EQ((std::array{board.word(state), board.word(state + 4), board.word(state + 8)}),
                  (std::array{byte % 9, byte % 45 / 9, byte / 45}));
    }
}

TEST(Boot, WritesBackTheKernelsLinesBetweenItsLastTwoMessages) {
    for (const auto& [size, lines] : {std::pair{1, 1}, {31, 1}, {32, 1}, {33, 2}, {1024, 32}}) {
        SCOPED_TRACE(size);
        const Image image = build_around(Encoder().literals(random_bytes(size)).stream());
        Board board(image);
        std::string wire_before_write_back, wire_before_last_line;
        board.watch_memory([&](const Access&) {
            if (board.events.empty() || board.events.back().kind != Event::cache)
                wire_before_write_back = board.uart.wire;
            if (board.events.size() < 2u * lines)
                wire_before_last_line = board.uart.wire;
        });
        ASSERT_EQ(boot_after_startup(board, image), Ending::arrived);
        EXPECT_EQ(board.events, cache_events(kernel_address, lines));
        EXPECT_TRUE(wire_before_write_back.ends_with("done!\n\r"));
        EXPECT_EQ(wire_before_last_line, wire_before_write_back);
    }
}

TEST(Boot, HandsTheKernelTheBootLoadersRegistersAtEveryOptimisationLevel) {
    const Bytes usual = standin_image().raw;
    for (const std::string flags : {"OPTIMIZE=-O0", "OPTIMIZE=-O3", ""}) {
        const Image image = build(flags);
        EXPECT_EQ(image.raw == usual, flags.empty());
        const uint32_t reserve = image.symbols["stack_top"] - 16;
        for (const uint32_t address : {load_address, link_address}) {
            SCOPED_TRACE(format("%s loaded at %08x", flags.c_str(), address));
            Board board(image);
            board.load_raw(address);
            auto expected = mark_registers(board);
            ASSERT_EQ(board.run_to(image.symbols["unpack_and_boot"]), Ending::arrived);
            expected[ra] = board.reg(ra);
            expected[sp] = reserve;
            expected[t9] = kernel_address;

            ASSERT_EQ(board.run_to_kernel(), Ending::arrived);
            for (uint32_t r = a0; r <= ra; ++r) {
                if (r < t0 || (r >= s0 && r != t8)) {
                    EXPECT_EQ(board.reg(r), expected[r]) << "register " << r;
                }
            }
            EXPECT_EQ(bytes_at(board, reserve, 16), Bytes(16, Board::ram_fill));
        }
    }
}

// The benchmark's figure rests on this.
TEST(Board, CountsEveryInstruction) {
    Board board(standin_image());
    board.pc = 0x80001FF8;  // the delay slot is on the next page
    board.write(board.pc, Bytes(20));
    board.set_word(board.pc, 0x2484FFFF);      // addiu a0, -1
    board.set_word(board.pc + 4, 0x1480FFFE);  // bnez a0, back
    board.set_reg(a0, 100);
    ASSERT_EQ(board.run_to(board.pc + 12), Ending::arrived);
    EXPECT_EQ(board.instructions, 300u);
}

}  // namespace
