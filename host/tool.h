// What the programs for the build machine have in common. None of host/ runs on the board.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;
using Arguments = std::vector<std::string>;

// printf into a string.
[[gnu::format(printf, 1, 2)]] std::string format(const char* fmt, ...);

// Its text is one sentence for the user.
struct Failure : std::runtime_error {
    using runtime_error::runtime_error;
};

Bytes read_file(const std::string& path);

// The file appears whole or not at all.
void write_file(const std::string& path, const Bytes& content);

// Decimal, or hexadecimal after 0x.
uint32_t parse_number(const std::string& text);

// The whole of a main function: checks that there is an argument for each name, runs the tool, and
// turns an exception into its sentence and the exit status 1.
int run_tool(int argc, char** argv, std::initializer_list<const char*> names,
             void (*tool)(const Arguments&));
