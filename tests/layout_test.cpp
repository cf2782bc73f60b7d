/*
 * Builds the loader around payloads of chosen lengths and checks the raw image and the ELF file
 * that wraps it byte by byte. The expected ELF file is put together by hand in expected_elf, so a
 * change of its layout must be made there too. The other tests walk through the texts in front of
 * the payload and make sure that writable static data breaks the build.
 */
#include <regex>
#include <set>

#include "tests/encoder.h"
#include "tests/support.h"

using namespace std::literals;

namespace {

Bytes expected_elf(const Bytes& raw) {
    // The image sits at file offset 0x1000 and the tables follow on a 4-byte boundary: an image of
    // 5 bytes puts them at (4096 + 5 + 3) / 4 * 4 = 4104.
    const uint32_t size = raw.size(), at = load_address, tables = (0x1000 + size + 3) / 4 * 4;
    Bytes file;
    const auto words = [&](std::initializer_list<uint32_t> values) {
        for (const uint32_t value : values) {
            for (const int shift : {24, 16, 8, 0})
                file.push_back(value >> shift);
        }
    };
    const auto append = [&](const auto& data) {
        file.insert(file.end(), data.begin(), data.end());
    };

    // The section headers start at tables + 212: 96 bytes of symbols, 81 and 33 bytes of names,
    // and 2 of padding.
    words({0x7F454C46, 0x01020100, 0, 0, 0x00020008, 1, at, 52, tables + 212, 0});
    words({52 << 16 | 32, 1 << 16 | 40, 5 << 16 | 4});
    words({1, 0x1000, at, at, size, size, 5, 0x1000});
    file.resize(0x1000);
    append(raw);
    file.resize(tables);
    words({0, 0, 0, 0, 0, at, 0, 0x03000001, 1, at, 0, 0x10000001, 9, size, 0, 0x1000FFF1});
    words({33, at, 0, 0x10000001, 58, at + size, 0, 0x10000001});
    // The sv views keep their inner zero bytes, so the name offsets 1, 9, 33 and 58 used above
    // come out right.
    append("\0startup\0_binary_loader_bin_size\0_binary_loader_bin_start\0"sv);
    append("_binary_loader_bin_end\0\0.symtab\0.strtab\0.shstrtab\0.text\0\0\0"sv);
    words({0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    words({27, 1, 6, at, 0x1000, size, 0, 0, 1, 0});
    words({1, 2, 0, 0, tables, 96, 3, 2, 4, 16});
    words({9, 3, 0, 0, tables + 96, 81, 0, 0, 1, 0});
    words({17, 3, 0, 0, tables + 177, 33, 0, 0, 1, 0});
    return file;
}

TEST(Layout, BoundariesAndElfFileFollowTheLengthOfTheImage) {
    const uint32_t loader_size = offset_of(standin_image(), "payload_start");
    for (const uint32_t gap : {0, 31, 2, 1, 12}) {
        SCOPED_TRACE(format("gap of %u", gap));
        Bytes payload = Encoder().literal('k').stream();
        // Stretches the payload until the image ends gap bytes short of a multiple of 32; for a
        // gap of 31, its length leaves a remainder of 1. The stuffing follows the coded bytes, so
        // the boot below must still arrive.
        while ((loader_size + payload.size() + gap) % 32 != 0)
            payload.push_back(0xEE);
        const Image image = build_around(payload);

        EXPECT_EQ(Bytes(image.raw.begin() + loader_size, image.raw.end()), payload);
        const uint32_t size = image.raw.size();
        EXPECT_EQ(offset_of(image, "payload_end"), size);
        EXPECT_EQ(offset_of(image, "data_area_start"), size + gap);
        EXPECT_EQ(offset_of(image, "data_area_end"), size + gap + 32);
        // The stack of 8192 bytes lies above the data area's 32, and the workspace begins where it
        // ends.
        EXPECT_EQ(offset_of(image, "stack_top"), size + gap + 32 + 8192);
        EXPECT_EQ(offset_of(image, "workspace_start"), offset_of(image, "stack_top"));

        EXPECT_EQ(read_file(scratch("out/loader.elf")), expected_elf(image.raw));
        const Command readelf =
            shell("LC_ALL=C ${CROSS_COMPILE}readelf -aW " + scratch("out/loader.elf"));
        EXPECT_EQ(readelf.status, 0);
        const auto shows = [&](const std::string& pattern) {
            return std::regex_search(readelf.output, std::regex(pattern));
        };
        EXPECT_FALSE(shows("Warning|Error")) << readelf.output;
        EXPECT_TRUE(shows(
            format("LOAD +0x001000 0x80060000 0x80060000 0x%05x 0x%05x R E 0x1000", size, size)));
        EXPECT_TRUE(
            shows(format("%08x .* GLOBAL .* 1 _binary_loader_bin_end", load_address + size)));

        Board board(image);
        board.load_elf();
        EXPECT_EQ(board.run_to_kernel(), Ending::arrived);
    }
}

TEST(Layout, OnlyCodeAndTextsComeBeforeThePayload) {
    const Image& image = standin_image();
    const uint32_t payload_start = offset_of(image, "payload_start");
    EXPECT_EQ(offset_of(image, "startup"), 0u);
    EXPECT_LE(offset_of(image, "serial_put_char"), 288u) << "the function after the entry code";
    EXPECT_LE(payload_start, 8192u);

    // A multiset ignores the order of the texts but still shows one that is missing or there
    // twice.
    std::multiset<std::string> texts;
    for (uint32_t offset = offset_of(image, "messages_start"); offset < payload_start;) {
        ASSERT_EQ(offset % 4, 0u);
        const std::string text = reinterpret_cast<const char*>(&image.raw[offset]);
        texts.insert(text);
        // Skips the text, its terminator and the padding: "done!" and its newline take 7 bytes
        // with the terminator, so one zero of padding follows.
        for (offset += text.size() + 1; offset % 4 != 0; ++offset)
            EXPECT_EQ(image.raw[offset], 0);
    }
    EXPECT_EQ(
        texts,
        (std::multiset<std::string>{
            "", "fatal error in lp_Print!", "\n\nQuendal kernel loader for AR7XXX/AR9XXX\n",
            "This image carries an LZMA-compressed kernel.\n",
            "Incorrect LZMA stream properties!\n", "\nSystem halted!\n", "Decompressing kernel... ",
            "done!\n", "failed, ", "data error!\n", "Starting kernel at %08x...\n\n"}));
}

TEST(Layout, WritableStaticDataFailsTheLink) {
    const std::string tree = copy_of_the_project(), source = tree + "/console/serial.cpp";
    for (const auto& [definition, complaint] : {
             std::pair{"int counter;", "writable static data"},
             {"int counter = 1;", "writable static data"},
             {"[[gnu::section(\".other\")]] int counter = 1;", "writable static data"},
             {"[[gnu::section(\".bss.data_area\")]] int ninth;", "eight words"},
         }) {
        // Each round reads the untouched serial.cpp and overwrites the one in the copied tree, so
        // the definitions do not pile up.
        shell(format("{ echo '%s'; cat console/serial.cpp; } > %s", definition, source.c_str()));
        const Command result = make("-C " + tree + " O=build");
        EXPECT_NE(result.status, 0) << definition;
        // A failed build is not enough: the message must name the expected cause.
        EXPECT_TRUE(says(result, complaint));
    }
}

}  // namespace
