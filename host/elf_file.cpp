#include "host/elf_file.h"

#include <elf.h>
#include <endian.h>

#include <cstring>

namespace {

Bytes slice(const Bytes& file, size_t offset, size_t size) {
    if (offset + size > file.size())
        throw Failure("An ELF file is cut short.");
    return {file.begin() + offset, file.begin() + offset + size};
}

// Entry `index` of the table at `offset`. Its fields stay big-endian.
template <typename Entry>
Entry table_entry(const Bytes& file, size_t offset, size_t index) {
    Entry entry;
    memcpy(&entry, slice(file, offset + index * sizeof entry, sizeof entry).data(), sizeof entry);
    return entry;
}

}  // namespace

ElfFile::ElfFile(const std::string& path) {
    const Bytes file = read_file(path);
    const auto header = table_entry<Elf32_Ehdr>(file, 0, 0);
    if (memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS32 ||
        header.e_ident[EI_DATA] != ELFDATA2MSB)
        throw Failure(format("'%s' is not a big-endian ELF32 file.", path.c_str()));
    entry = be32toh(header.e_entry);

    for (size_t i = 0; i < be16toh(header.e_phnum); ++i) {
        const auto segment = table_entry<Elf32_Phdr>(file, be32toh(header.e_phoff), i);
        if (be32toh(segment.p_type) == PT_LOAD && segment.p_filesz != 0) {
            segments.push_back({be32toh(segment.p_paddr),
                                slice(file, be32toh(segment.p_offset), be32toh(segment.p_filesz))});
        }
    }

    const size_t sections = be32toh(header.e_shoff);
    for (size_t i = 0; i < be16toh(header.e_shnum); ++i) {
        const auto table = table_entry<Elf32_Shdr>(file, sections, i);
        if (be32toh(table.sh_type) != SHT_SYMTAB)
            continue;
        const auto strings = table_entry<Elf32_Shdr>(file, sections, be32toh(table.sh_link));
        const Bytes bytes = slice(file, be32toh(strings.sh_offset), be32toh(strings.sh_size));
        const std::string names(bytes.begin(), bytes.end());
        for (size_t j = 0; j < be32toh(table.sh_size) / sizeof(Elf32_Sym); ++j) {
            const auto symbol = table_entry<Elf32_Sym>(file, be32toh(table.sh_offset), j);
            symbols[&names.at(be32toh(symbol.st_name))] = be32toh(symbol.st_value);
        }
    }
}

uint32_t ElfFile::operator[](const std::string& symbol) const {
    const auto found = symbols.find(symbol);
    if (found == symbols.end())
        throw Failure(format("The ELF file has no symbol %s.", symbol.c_str()));
    return found->second;
}
