#include <filesystem>

#include "tests/encoder.h"
#include "tests/support.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* outputs[] = {"loader.elf", "loader.bin", "loader-debug.elf"};

// A header, then zeros.
Bytes payload_of(uint8_t properties_byte, uint64_t unpacked, size_t length = 30) {
    Bytes payload(length);
    payload[0] = properties_byte;
    set_unpacked_size(payload, unpacked);
    return payload;
}

void expect_boots(const Image& image, const Bytes& kernel, uint32_t address = kernel_address) {
    Board board(image);
    board.load_elf();
    ASSERT_EQ(board.run_to(address), Ending::arrived);
    EXPECT_TRUE(bytes_at(board, address, kernel.size()) == kernel);
}

TEST(Build, RefusesWhatCouldNotBoot) {
    const uint32_t loader_size = offset_of(standin_image(), "payload_start");
    const std::string input = scratch("input");
    const struct {
        std::string arguments;
        Bytes content;
        std::vector<std::string> words;
    } cases[] = {
        {"KERNEL=" + scratch("missing"), {}, {"missing", "No such file"}},
        {"PAYLOAD=" + scratch("missing"), {}, {"missing", "No such file"}},
        {"KERNEL=", {}, {"No such file"}},
        {"KERNEL=" + input, {}, {"empty"}},
        {"PAYLOAD=" + input, {}, {"empty"}},
        {"KERNEL=" + input + " PAYLOAD=" + input, payload_of(0, 1), {"both"}},
        {"KERNEL=" + input + " LZMA_LC=3", Bytes(9), {"lc 3, lp 2", "at most 4"}},
        {"PAYLOAD=" + input, Bytes(12, 1), {"12", "13"}},
        {"PAYLOAD=" + input, payload_of(225, 1), {"is 225", "below 225"}},
        {"PAYLOAD=" + input, payload_of(0, 0), {"is 0", "0x017A0000"}},
        {"PAYLOAD=" + input, payload_of(0, 1ull << 32), {"is 0", "0x017A0000"}},
        {"PAYLOAD=" + input, payload_of(0, ~0ull), {"left open", "KERNEL"}},
        {"PAYLOAD=" + input, payload_of(0, largest_kernel + 1), {"0x017A0001", "0x017A0000"}},
        {"KERNEL=" + input, Bytes(largest_kernel + 1), {"0x017A0001", "0x017A0000"}},
        {"PAYLOAD=" + input + " RAM_SIZE=0x4000000",
         payload_of(0, 1, largest_kernel - loader_size + 1),
         {"overlap", "0x017A0020", "0x017A0000"}},
        {"PAYLOAD=" + input + " LOAD_ADDRESS=0x81800100",
         payload_of(0, 1),
         {"overlap", "0x00000100"}},
        {"PAYLOAD=" + input + " LOAD_ADDRESS=0x81FFFF00",
         payload_of(0, 1),
         {"RAM_SIZE", "0x02000000"}},
        {"PAYLOAD=" + input, payload_of(0, 1, 0x800000), {"RAM_SIZE", "0x02000000"}},
        {"PAYLOAD=" + input, payload_of(224, 1), {"RAM_SIZE", "0x02000000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments + ": " + c.words[0]);
        build();
        write_file(input, c.content);
        const Command first = make(c.arguments);
        EXPECT_NE(first.status, 0);
        for (const std::string& word : c.words)
            EXPECT_TRUE(says(first, word));
        EXPECT_EQ(first.output.find("\nmake: ***"), first.output.find('\n')) << "one sentence";
        for (const char* output : outputs)
            EXPECT_FALSE(fs::exists(scratch("out/") + output)) << "an old image is left";
        EXPECT_TRUE(says(make(c.arguments), c.words[0]));
        EXPECT_TRUE(read_file(input) == c.content);
    }
}

TEST(Build, RefusesSettingsThatTheLoaderCannotWorkWith) {
    for (const std::string setting :
         {"LOAD_ADDRESS=0x80060002", "LINK_ADDRESS=0x81800010", "KERNEL_ADDRESS=0x80060008",
          "UART_ADDRESS=0xB8020000", "STACK_SIZE=256", "STACK_SIZE=0x80000000"}) {
        const Command result = make(setting);
        EXPECT_NE(result.status, 0) << setting;
        EXPECT_TRUE(says(result, setting.substr(0, setting.find('=')) + " must be"));
    }
}

TEST(Build, LeavesAloneAnInputThatIsOneOfItsOutputs) {
    const Bytes raw = build().raw;
    EXPECT_NE(make("KERNEL=" + scratch("out/loader.bin")).status, 0);
    EXPECT_EQ(read_file(scratch("out/loader.bin")), raw);
}

TEST(Build, AdmitsWhatJustFits) {
    Bytes kernel = mips_code(1000);
    kernel.resize(largest_kernel, 0x77);
    expect_boots(build("KERNEL=" + scratch("kernel", kernel)), kernel);

    const Encoder encoder = Encoder().literal('k');
    const uint32_t ram =
        build_around(encoder.stream()).symbols["workspace_start"] + 31960 - 0x80000000;
    expect_boots(build_around(encoder.stream(), format("RAM_SIZE=%u", ram)), encoder.output);
    EXPECT_THROW(build_around(encoder.stream(), format("RAM_SIZE=%u", ram - 1)), Failure);

    const uint32_t loader_size = offset_of(standin_image(), "payload_start");
    build_around(payload_of(0, 1, largest_kernel - loader_size), "RAM_SIZE=0x4000000");
}

TEST(Build, PacksAKernelOfAnyNameAndReportsTheSizes) {
    const Bytes kernel = mips_code(5000);
    const Command result = make("KERNEL='" + scratch("a \"$(kernel)\"; `false`", kernel) + "'");
    ASSERT_EQ(result.status, 0) << result.output;
    const Image image(scratch("out"));
    expect_boots(image, kernel);

    const uint32_t loader_size = offset_of(image, "payload_start");
    const uint8_t* header = &image.raw[loader_size];
    EXPECT_EQ(header[0], 0x6D);
    EXPECT_EQ(Bytes(header + 5, header + 13), (Bytes{0x88, 0x13, 0, 0, 0, 0, 0, 0}));
    for (const uint32_t figure : {5000u, uint32_t(image.raw.size()) - loader_size, loader_size,
                                  image.symbols["workspace_start"] + 31960 - 0x80000000})
        EXPECT_TRUE(says(result, format(" %u bytes", figure)));
}

TEST(Build, NeverLeavesAStaleImage) {
    const std::string path = scratch("kernel");
    const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(100);
    Bytes kernel = mips_code(500);
    for (kernel[0] = 1; kernel[0] <= 2; ++kernel[0]) {
        write_file(path, kernel);
        fs::last_write_time(path, long_ago);
        expect_boots(build("KERNEL=" + path), kernel);
    }

    const std::string settings =
        "LOAD_ADDRESS=0x80200010 LINK_ADDRESS=0x80C00000 KERNEL_ADDRESS=0x80001010 "
        "UART_ADDRESS=0x18500000 STACK_SIZE=1024 RAM_SIZE=0x1000000 LZMA_LC=0 LZMA_LP=4 LZMA_PB=4";
    const Image image = build(settings + " KERNEL=" + scratch("kernel", kernel));
    expect_boots(image, kernel, 0x80001010);
    EXPECT_EQ(image.elf.entry, 0x80200010);
    EXPECT_EQ(image.symbols["startup"], 0x80C00000);
    EXPECT_EQ(image.symbols["stack_top"] - image.symbols["data_area_end"], 1024u);
    EXPECT_EQ(image.raw[image.symbols["payload_start"] - 0x80C00000], 216);
    EXPECT_TRUE(says(make("run " + settings), "at 80001010...\n\r\n\rStand-in kernel"));
}

TEST(Build, NoticesAnEditedHeaderWhateverItsDate) {
    const std::string tree = copy_of_the_project(), header = tree + "/start/mips.h";
    ASSERT_EQ(make("-C " + tree + " O=build").status, 0);
    const Bytes before = Image(tree + "/build").raw;
    shell("sed -i 's/HIT_INVALIDATE_I 0x10/HIT_INVALIDATE_I 0/' " + header +
          " && touch -d 2000-01-01 " + header);
    ASSERT_EQ(make("-C " + tree + " O=build").status, 0);
    EXPECT_NE(Image(tree + "/build").raw, before);
}

TEST(Build, GivesTheSameBytesInAnotherFolder) {
    build();
    ASSERT_EQ(make("O=" + scratch("elsewhere")).status, 0);
    for (const char* output : outputs)
        EXPECT_TRUE(read_file(scratch("out/") + output) ==
                    read_file(scratch("elsewhere/") + output))
            << output;
}

TEST(Build, RunShowsTheConsoleAndFailsOnlyIfTheLoaderDoes) {
    const struct {
        std::string arguments, text;
        bool succeeds;
    } cases[] = {
        {"", "Stand-in kernel: a0=11111111 a1=22222222 a2=33333333 a3=44444444\n\r", true},
        {"KERNEL=" + scratch("endless", {0, 0, 0, 0, 0x10, 0, 0xFF, 0xFE, 0, 0, 0, 0}),
         "still running", true},
        // An instruction of release 2, which this processor must not know.
        {"KERNEL=" + scratch("seb", {0x7C, 0x02, 0x14, 0x20, 0x10, 0, 0xFF, 0xFF, 0, 0, 0, 0}),
         "kernel faulted", true},
        {"PAYLOAD=" + scratch("bad", Encoder().short_rep().stream(1)), "System halted!", false},
    };
    for (const auto& c : cases) {
        const Command result = make("run " + c.arguments);
        EXPECT_EQ(result.status == 0, c.succeeds) << result.output;
        EXPECT_TRUE(says(result, c.text));
    }

    Bytes file = read_file(scratch("out/loader.elf"));
    file[0x1000] = 0xFC;  // the loader's first instruction is now one that this processor lacks
    scratch("out/loader.elf", file);
    const Command faulted = shell(scratch("host/run") + " " + scratch("out"));
    EXPECT_NE(faulted.status, 0);
    EXPECT_TRUE(says(faulted, "The loader faulted"));
}

}  // namespace
