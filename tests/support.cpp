#include "tests/support.h"

#include <malloc.h>

#include <filesystem>
#include <random>

namespace {

// Each board then reuses the last one's RAM; fresh pages would take longer than most boots.
const bool heap_is_kept = mallopt(M_MMAP_MAX, 0) && mallopt(M_TRIM_THRESHOLD, -1);

struct ScratchFolder {
    ScratchFolder() {
        if (!mkdtemp(path.data()))
            throw Failure("Can't make " + path + ".");
    }
    ~ScratchFolder() { std::filesystem::remove_all(path); }

    std::string path = std::filesystem::temp_directory_path() / "quendal-XXXXXX";
};

std::string from_makefile(const char* name) {
    const char* value = getenv(name);
    if (!value)
        throw Failure(format("%s is not set: run the tests with `make test`.", name));
    return value;
}

}  // namespace

Command shell(const std::string& command) {
    FILE* pipe = popen(("exec 2>&1; " + command).c_str(), "r");
    if (!pipe)
        throw Failure("Can't run " + command + ".");
    std::string output;
    for (int c; (c = fgetc(pipe)) != EOF;)
        output += static_cast<char>(c);
    return {pclose(pipe), output};
}

testing::AssertionResult says(const Command& command, const std::string& text) {
    return testing::AssertionResult(command.output.find(text) != std::string::npos)
           << "looking for \"" << text << "\" in:\n"
           << command.output;
}

std::string scratch(const std::string& name) {
    static const ScratchFolder folder;
    return folder.path + "/" + name;
}

std::string scratch(const std::string& name, const Bytes& content) {
    write_file(scratch(name), content);
    return scratch(name);
}

// In a clean environment, so that the settings given to `make test` don't reach these builds.
Command make(const std::string& arguments) {
    return shell("env -i PATH=\"$PATH\" make -j8 CROSS_COMPILE=" + from_makefile("CROSS_COMPILE") +
                 " HOST=" + scratch("host") + " O=" + scratch("out") + " " + arguments);
}

std::string copy_of_the_project() {
    const std::string folder = scratch("project");
    shell("rm -rf " + folder + " && mkdir " + folder +
          " && cp -a Makefile settings.mk console host standin start tests unpack " + folder);
    return folder;
}

Image build(const std::string& arguments) {
    const Command result = make(arguments);
    if (result.status != 0)
        throw Failure("make " + arguments + " failed:\n" + result.output);
    return Image(scratch("out"));
}

Image build_around(const Bytes& payload, const std::string& arguments) {
    return build("PAYLOAD=" + scratch("payload", payload) + " " + arguments);
}

const Image& standin_image() {
    static const Image image = build();
    return image;
}

uint32_t offset_of(const Image& image, const std::string& symbol) {
    return image.symbols[symbol] - link_address;
}

Bytes mips_code(size_t size) {
    static const Bytes library = read_file(from_makefile("MIPS_LIBC"));
    const auto start = library.begin() + library.size() / 4;
    return {start, start + size};
}

Bytes random_bytes(size_t size) {
    std::mt19937 random(size);
    Bytes bytes(size);
    for (uint8_t& byte : bytes)
        byte = random();
    return bytes;
}

Bytes bytes_at(Board& board, uint32_t address, size_t size) {
    const auto bytes = board.memory(address, size);
    return {bytes.begin(), bytes.end()};
}

std::array<uint32_t, 32> mark_registers(Board& board) {
    std::array<uint32_t, 32> marks{};
    for (uint32_t r = 1; r < marks.size(); ++r) {
        marks[r] = r == a0 ? 0xFFFFFFFF : r == a0 + 1 ? 0 : 0x07654321 * r;
        board.set_reg(r, marks[r]);
    }
    return marks;
}

std::vector<Event> cache_events(uint32_t first_line, uint32_t count) {
    std::vector<Event> events;
    for (uint32_t i = 0; i < count; ++i) {
        events.push_back({Event::cache, 0x15, first_line + 32 * i});
        events.push_back({Event::cache, 0x10, first_line + 32 * i});
    }
    return events;
}
