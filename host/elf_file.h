#pragma once

#include <map>

#include "host/tool.h"

// A big-endian ELF32 executable, as far as loading it and looking up symbols goes.
class ElfFile {
public:
    struct Segment {
        uint32_t address;
        Bytes content;
    };

    explicit ElfFile(const std::string& path);

    // The value of a symbol. The linked loader has one for every boundary and every setting.
    uint32_t operator[](const std::string& symbol) const;

    uint32_t entry;
    std::vector<Segment> segments;

private:
    std::map<std::string, uint32_t> symbols;
};
