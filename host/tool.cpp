#include "host/tool.h"

#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    char* text;
    const int length = vasprintf(&text, fmt, args);
    va_end(args);
    if (length < 0)
        throw std::bad_alloc();
    const std::unique_ptr<char, void (*)(void*)> owner(text, free);
    return {text, static_cast<size_t>(length)};
}

Bytes read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    Bytes content;
    char chunk[1 << 16];
    while (file.read(chunk, sizeof chunk).gcount() > 0)
        content.insert(content.end(), chunk, chunk + file.gcount());
    if (!file.eof())
        throw Failure(format("The file '%s' can't be read: %s.", path.c_str(), strerror(errno)));
    return content;
}

void write_file(const std::string& path, const Bytes& content) {
    const std::string partial = path + ".partial";
    std::ofstream file(partial, std::ios::binary);
    file.write(reinterpret_cast<const char*>(content.data()), content.size());
    file.close();
    if (!file) {
        const char* reason = strerror(errno);
        std::remove(partial.c_str());
        throw Failure(format("The file '%s' can't be written: %s.", path.c_str(), reason));
    }
    std::filesystem::rename(partial, path);
}

uint32_t parse_number(const std::string& text) {
    const bool hexadecimal = text.starts_with("0x") || text.starts_with("0X");
    const char* end = text.data() + text.size();
    uint32_t value = 0;
    const auto result =
        std::from_chars(text.data() + (hexadecimal ? 2 : 0), end, value, hexadecimal ? 16 : 10);
    if (result.ec != std::errc() || result.ptr != end)
        throw Failure(format("'%s' is not a number of at most 32 bits.", text.c_str()));
    return value;
}

int run_tool(int argc, char** argv, std::initializer_list<const char*> names,
             void (*tool)(const Arguments&)) {
    try {
        const Arguments arguments(argv + 1, argv + argc);
        if (arguments.size() != names.size()) {
            std::string usage = format("Usage: %s", argv[0]);
            for (const char* name : names)
                usage += format(" %s", name);
            throw Failure(usage);
        }
        tool(arguments);
        return 0;
    } catch (const std::exception& failure) {
        std::cerr << failure.what() << '\n';
        return 1;
    }
}
