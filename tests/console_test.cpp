// Calls the console's functions inside the image, once startup has put it in place.

#include <variant>

#include "tests/support.h"

using namespace std::literals;

namespace {

// A word, or a text to be passed by its address.
using Argument = std::variant<int64_t, std::string>;

class Console : public testing::Test {
protected:
    static constexpr uint32_t return_address = 0x80001000, texts = 0x80002000;

    void SetUp() override {
        board.load_elf();
        ASSERT_EQ(board.run_to(image.symbols["unpack_and_boot"]), Ending::arrived);
        board.set_word(return_address, 0);  // a no-op, for the emulator to stop at
    }

    // The first four arguments go in registers, the rest on the stack.
    Ending call(const std::string& function, const std::vector<Argument>& arguments) {
        const uint32_t stack = image.symbols["stack_top"] - 64;
        for (uint32_t i = 0, place = texts; i < arguments.size(); ++i) {
            uint32_t word = place;
            if (const auto* text = std::get_if<std::string>(&arguments[i])) {
                board.write(place, Bytes(text->c_str(), text->c_str() + text->size() + 1));
                place += text->size() + 1;
            } else {
                word = std::get<int64_t>(arguments[i]);
            }
            i < 4 ? board.set_reg(a0 + i, word) : board.set_word(stack + 4 * i, word);
        }
        board.set_reg(sp, stack);
        board.set_reg(ra, return_address);
        board.pc = image.symbols[function];
        board.uart.accesses.clear();
        board.uart.wire.clear();
        return board.run_to(return_address, 1'000'000);
    }

    struct Printing {
        std::string wire;
        std::vector<Argument> arguments;
    };
    void expect_printed(const std::vector<Printing>& cases, Ending ending = Ending::arrived) {
        for (const auto& [wire, arguments] : cases) {
            SCOPED_TRACE(std::get<std::string>(arguments[0]));
            EXPECT_EQ(call("console_printf", arguments), ending);
            EXPECT_EQ(board.uart.wire, wire);
        }
    }

    const Image& image = standin_image();
    Board board{image};
};

Access status(uint32_t value) {
    return {Access::load, 0x14, 4, value};
}

Access sent(uint32_t word) {
    return {Access::store, 0x00, 4, word};
}

TEST_F(Console, WaitsForTheHoldingRegisterBeforeAndAfterEachByte) {
    board.uart.coming_line_status = {0x00, 0x40, 0xDF, 0x20, 0x00, 0xFFFFFFDF, 0x61};
    ASSERT_EQ(call("serial_put_char", {0x12345641}), Ending::arrived);
    EXPECT_EQ(board.uart.accesses,
              (std::vector{status(0x00), status(0x40), status(0xDF), status(0x20), sent(0x12345641),
                           status(0x00), status(0xFFFFFFDF), status(0x61)}));
}

TEST_F(Console, WritesCountedRuns) {
    const struct {
        std::string text;
        int32_t length;
        std::vector<uint32_t> words;
    } cases[] = {
        {"\0"s, 1, {}},
        {"\0\0"s, 2, {0, 0}},
        {"\0A"s, 2, {0, 'A'}},
        {"AB", 1, {'A'}},
        {"A", 0, {}},
        {"A", -1, {}},
        {"A", INT32_MIN, {}},
        {"\x7F\x80\xE9", 3, {0x7F, 0xFFFFFF80, 0xFFFFFFE9}},
        {"\n", 1, {'\n', '\r'}},
        {"\r\n\n\rb", 5, {'\r', '\n', '\r', '\n', '\r', '\r', 'b'}},
        {std::string(300, 'x'), 300, std::vector<uint32_t>(300, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        std::vector<Access> expected;
        for (const uint32_t word : c.words)
            expected.insert(expected.end(), {status(Uart::idle), sent(word), status(Uart::idle)});
        EXPECT_EQ(call("console_write", {c.text, c.length}), Ending::arrived);
        EXPECT_EQ(board.uart.accesses, expected);
    }
}

TEST_F(Console, PrintsEveryConversion) {
    expect_printed({
        {"-42 -7 -7 0 2147483647", {"%d %D %ld %d %d", -42, -7, -7, 0, INT32_MAX}},
        {"-2147483648", {"%d", 0x80000000}},
        {"4294967295 4294967294 9", {"%u %U %lu", -1, -2, 9}},
        {"beef BEEF ffffffff 9a", {"%x %X %x %x", 0xBEEF, 0xBEEF, -1, 0x9A}},
        {"10 37777777777 101", {"%o %O %b", 8, -1, 5}},
        {"1" + std::string(30, '0') + "1", {"%b", 0x80000001}},
        {"4ab||\xE9\n\r", {"%c%s|%s|%c\n", 0x1234, "ab", "", 0xE9}},
        {"1,2,3,4,5,six", {"%d,%d,%d,%d,%d,%s", 1, 2, 3, 4, 5, "six"}},
        {"BCSi%%q*d\xE9|7", {"%B%C%S%i%%%5%%-q%*d%\xE9|%d", 7}},
        {"| \0|\0 "s, {"%c|%2c|%-2c", 0, 0, 0}},
        {"", {""}},
    });
}

TEST_F(Console, TakesFlagsAndWidthInTheirFixedOrder) {
    expect_printed({
        {"  -42|-42  |-0042|-42  |-42", {"%5d|%-5d|%05d|%-05d|%d", -42, -42, -42, -42, -42}},
        {"00042|42   |-42|-042", {"%05d|%-05d|%03d|%04d", 42, 42, -42, -42}},
        {"12345|   42|0000BEEF", {"%3d|%5.3d|%08X", 12345, 42, 0xBEEF}},
        {"  A|A  |  A|A|", {"%3c|%-3c|%03c|%-0c|", 'A', 'A', 'A', 'A'}},
        {"   ab|ab   |   ab|abc|abc", {"%5s|%-5s|%05s|%1s|%.1s", "ab", "ab", "ab", "abc", "abc"}},
        {"-5d|l5d|l|ld|42   |42", {"%0-5d|%-l5d|%ll|%lld|%l-5d|%00d", 42, 42}},
        // The width wraps: to 2, then to -1 and to the most negative word, which ask for no fill.
        {" 4|42|ab|A", {"%4294967298d|%4294967295d|%4294967295s|%4294967295c", 4, 42, "ab", 'A'}},
        {"-4|ab", {"%02147483648d|%2147483648s", -4, "ab"}},
    });
    for (const auto& cut_short : {"abc%\0x"s, "abc%l\0x"s, "abc%-\0x"s, "abc%05\0x"s, "abc%.\0x"s})
        expect_printed({{"abc", {cut_short}}});
}

TEST_F(Console, HaltsOnARunOrFieldOver256Bytes) {
    const std::string full(256, 'x'), spaces(255, ' '), fatal = "fatal error in lp_Print!";
    expect_printed({
        {full + "5" + full, {full + "%d" + full, 5}},
        {spaces + "1|c" + spaces + "|" + full, {"%256d|%-256c|%s", 1, 'c', full}},
        {"-" + std::string(254, '0') + "1|%", {"%0256d|%999%", -1}},
    });
    expect_printed(
        {
            {fatal, {full + "x"}},
            {"x5" + fatal, {"x%dy" + full, 5}},
            {"a" + fatal, {"a%257d|", 1}},
            {fatal, {"%-257c|", 'c'}},
            {fatal, {"%257s|", "a"}},
            {fatal, {"%s|", full + "x"}},
            {fatal, {"%4294967553d|", 42}},
        },
        Ending::halted);
}

// Only what console_printf can't show.
TEST_F(Console, FormatsANumberIntoItsFieldAndNoFurther) {
    const struct {
        std::string field;
        int64_t value, base, is_negative, width, left_adjust, pad_char, upper_case;
    } cases[] = {
        {"-0", 0, 10, 1, 0, 0, ' ', 0},
        {"-000", 0, 10, 1, 4, 0, '0', 0},
        {"-AB  ", 0xAB, 16, 0x100, 5, 0x200, '0', -1},
        {"-" + std::string(32, '1'), -1, 2, 1, -5, 0, '0', 0},
    };
    for (const auto& c : cases) {
        const std::string buffer(40, '#');
        ASSERT_EQ(call("lp_FormatNumber", {buffer, c.value, c.base, c.is_negative, c.width,
                                           c.left_adjust, c.pad_char, c.upper_case}),
                  Ending::arrived);
        EXPECT_EQ(board.reg(v0), c.field.size());
        const Bytes after = bytes_at(board, texts, buffer.size());
        EXPECT_EQ(std::string(after.begin(), after.end()), c.field + buffer.substr(c.field.size()));
    }
}

}  // namespace
