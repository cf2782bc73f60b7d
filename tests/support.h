// Every test runs real images, which it has the project's own Makefile build in a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include "host/board/board.h"
#include "host/payload.h"

// The default settings. The tests spell out what they expect, and take nothing from the loader.
constexpr uint32_t load_address = 0x80060000, link_address = 0x81800000;
constexpr uint32_t kernel_address = 0x80060000, largest_kernel = 0x017A0000;

enum Register : uint32_t {
    v0 = 2,
    a0 = 4,
    t0 = 8,
    t4 = 12,
    s0 = 16,
    t8 = 24,
    t9,
    sp = 29,
    ra = 31
};

struct Command {
    int status;
    std::string output;  // both streams
};
Command shell(const std::string& command);
testing::AssertionResult says(const Command& command, const std::string& text);

// The path of a file in the scratch folder; with `content`, after writing it.
std::string scratch(const std::string& name);
std::string scratch(const std::string& name, const Bytes& content);

// Runs make with its outputs in scratch("out"), unless the arguments name another O.
Command make(const std::string& arguments);

// A fresh copy of the sources, to be edited and built with make("-C " + folder).
std::string copy_of_the_project();

// These throw if make fails.
Image build(const std::string& arguments = "");
Image build_around(const Bytes& payload, const std::string& arguments = "");

const Image& standin_image();

// The offset in the raw image of a symbol of the linked loader.
uint32_t offset_of(const Image& image, const std::string& symbol);

// Real MIPS code, from the C library that comes with the cross compiler.
Bytes mips_code(size_t size);

Bytes random_bytes(size_t size);
Bytes bytes_at(Board& board, uint32_t address, size_t size);

// Gives every register but zero a value of its own, and returns all 32.
std::array<uint32_t, 32> mark_registers(Board& board);

// The two cache operations on each of `count` lines, in their order.
std::vector<Event> cache_events(uint32_t first_line, uint32_t count);
