/*
 * Runs just the startup code, up to unpack_and_boot, and compares its effects with an exact record
 * of coprocessor 0 writes, barriers, cache operations, stores and registers. Board logs the events
 * in order, and a memory watch adds the stores. Noting how many events came before each store ties
 * the two together: the move must follow the coprocessor setup, and the clearing must follow the
 * cache work.
 */
#include "tests/support.h"

namespace {

constexpr uint32_t status = 12, config = 16;

std::vector<Event> cp0_events(uint32_t status_written, uint32_t config_written) {
    return {{Event::cp0_write, 18, 0}, {Event::cp0_write, 19, 0},
            {Event::cp0_write, 13, 0}, {Event::cp0_write, status, status_written},
            {Event::hazard_barrier},   {Event::cp0_write, config, config_written},
            {Event::cp0_write, 9, 0},  {Event::cp0_write, 11, 0},
            {Event::hazard_barrier}};
}

// Must equal the length of the list above, because the move test skips that many events.
constexpr size_t cp0_event_count = 9;

TEST(Startup, SetsCoprocessor0InOrderAndKeepsTheOtherBits) {
    constexpr uint32_t config_of_the_4kc = 0x80008080;  // read-only but for K0
    const struct {
        // In these cases bits 0, 1, 2 and 4 come out clear, bit 28 comes out set and the rest
        // stays: 0x1040FF03 becomes 0x1040FF00, and 0x12 becomes 0x10000000.
        uint32_t status_left, status_written, k0_left;
    } cases[] = {
        {0x00400004, 0x10400000, 2},
        {0x1040FF03, 0x1040FF00, 7},
        {0x0000FF01, 0x1000FF00, 3},
        {0x00000012, 0x10000000, 4},  // user mode, but for EXL
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(format("Status %08x", c.status_left));
        Board board(standin_image());
        board.set_cp0(config, c.k0_left);
        board.set_cp0(status, c.status_left);
        board.load_raw(link_address);
        ASSERT_EQ(board.run_to(standin_image().symbols["unpack_and_boot"]), Ending::arrived);
        // K0 must come out as 3 whatever was left in it.
        EXPECT_EQ(board.events, cp0_events(c.status_written, config_of_the_4kc | 3));
    }
}

TEST(Startup, MovesTheImageFromWhereverItWasLoaded) {
    const Image& image = standin_image();
    const uint32_t data_area = image.symbols["data_area_start"];
    const uint32_t length = data_area - link_address;

    // Among these are an image already in place and one that ends exactly where its destination
    // begins.
    for (const uint32_t address :
         {load_address, link_address, 0x80100004, link_address - length, 0x81900000}) {
        SCOPED_TRACE(format("loaded at %08x", address));
        Board board(image);
        board.load_raw(address);
        // Random bytes in the gap between image and data area let the comparison below show that
        // the move covers the gap as well.
        board.write(address + image.raw.size(), random_bytes(length - image.raw.size()));
        const Bytes loaded = bytes_at(board, address, length);
        const auto marks = mark_registers(board);
        // Each store, with the number of events before it.
        std::vector<std::pair<uint32_t, size_t>> stores, expected_stores;
        board.watch_memory([&](const Access& access) {
            if (access.kind == Access::store)
                stores.push_back({access.address, board.events.size()});
        });
        ASSERT_EQ(board.run_to(image.symbols["unpack_and_boot"]), Ending::arrived);

        std::vector<Event> expected_events;
        // An image already in place is not copied and needs no cache work; only the data area is
        // cleared.
        if (address != link_address) {
            for (uint32_t word = link_address; word < data_area; word += 4)
                expected_stores.push_back({word, cp0_event_count});
            expected_events = cache_events(link_address, length / 32);
            expected_events.push_back({Event::sync});
        }
        for (uint32_t word = data_area; word < data_area + 32; word += 4)
            expected_stores.push_back({word, cp0_event_count + expected_events.size()});
        EXPECT_EQ(std::vector(board.events.begin() + cp0_event_count, board.events.end()),
                  expected_events);
        EXPECT_EQ(stores, expected_stores);
        EXPECT_EQ(bytes_at(board, link_address, length), loaded);
        EXPECT_EQ(bytes_at(board, data_area, 32), Bytes(32));
        EXPECT_TRUE(board.uart.accesses.empty());

        EXPECT_EQ(board.reg(sp), data_area + 32 + 8192 - 16);
        EXPECT_EQ(board.word(board.reg(ra) - 8), 0x04110001u) << "ra follows the bal and its slot";
        // Even after the move, ra refers to the place of loading. The difference is unsigned, so
        // an ra below that address fails too.
        EXPECT_LT(board.reg(ra) - address, 288u);
        for (uint32_t r = v0; r < ra; ++r) {
            // Of the registers from v0 up to the one before ra, only sp and t0 to t3 may change.
            if (r != sp && (r < t0 || r >= t4)) {
                EXPECT_EQ(board.reg(r), marks[r]) << "register " << r;
            }
        }
    }
}

}  // namespace
