// Runs on the build machine. Wraps the raw image in an ELF executable with one segment, at the load
// address. It is written by hand, so that the file doesn't vary with the version of the linker.

#include <elf.h>

#include <string_view>

#include "host/tool.h"

using namespace std::literals;

namespace {

constexpr uint32_t segment_alignment = 0x1000;

enum Section : uint16_t { null, text, symtab, strtab, shstrtab, section_count };
constexpr auto section_names = "\0.symtab\0.strtab\0.shstrtab\0.text\0"sv;

constexpr uint32_t local_symbol_count = 2, symbol_count = 6;
constexpr auto symbol_names =
    "\0startup\0_binary_loader_bin_size\0_binary_loader_bin_start\0_binary_loader_bin_end\0"sv;

constexpr uint32_t align_to_word(uint32_t offset) {
    return (offset + 3) & ~3u;
}

struct BigEndianFile {
    Bytes bytes;

    void append(const auto& data) { bytes.insert(bytes.end(), data.begin(), data.end()); }
    void pad_to(uint32_t offset) { bytes.resize(offset); }

    void put(uint32_t value, size_t size) {
        while (size-- > 0)
            bytes.push_back(value >> 8 * size);
    }
    void fields(auto... values) { (put(values, sizeof values), ...); }

    void write(const Elf32_Ehdr& h) {
        append(std::basic_string_view(h.e_ident, EI_NIDENT));
        fields(h.e_type, h.e_machine, h.e_version, h.e_entry, h.e_phoff, h.e_shoff, h.e_flags,
               h.e_ehsize, h.e_phentsize, h.e_phnum, h.e_shentsize, h.e_shnum, h.e_shstrndx);
    }
    void write(const Elf32_Phdr& p) {
        fields(p.p_type, p.p_offset, p.p_vaddr, p.p_paddr, p.p_filesz, p.p_memsz, p.p_flags,
               p.p_align);
    }
    void write(const Elf32_Shdr& s) {
        fields(s.sh_name, s.sh_type, s.sh_flags, s.sh_addr, s.sh_offset, s.sh_size, s.sh_link,
               s.sh_info, s.sh_addralign, s.sh_entsize);
    }
    void write(const Elf32_Sym& s) {
        fields(s.st_name, s.st_value, s.st_size, s.st_info, s.st_other, s.st_shndx);
    }
};

Elf32_Sym global_symbol(std::string_view name, uint32_t value, uint16_t section) {
    return {.st_name = static_cast<uint32_t>(symbol_names.find(name)),
            .st_value = value,
            .st_info = ELF32_ST_INFO(STB_GLOBAL, STT_NOTYPE),
            .st_shndx = section};
}

Elf32_Shdr section(std::string_view name, uint32_t type, uint32_t offset, uint32_t size,
                   Elf32_Shdr rest = {.sh_addralign = 1}) {
    rest.sh_name = section_names.find(name);
    rest.sh_type = type;
    rest.sh_offset = offset;
    rest.sh_size = size;
    return rest;
}

Bytes wrap(const Bytes& image, uint32_t address) {
    const uint32_t size = image.size();
    // A segment's offset must equal its address modulo the alignment.
    const uint32_t image_offset = segment_alignment + address % segment_alignment;
    const uint32_t symtab_offset = align_to_word(image_offset + size);
    const uint32_t symtab_size = symbol_count * sizeof(Elf32_Sym);
    const uint32_t strtab_offset = symtab_offset + symtab_size;
    const uint32_t shstrtab_offset = strtab_offset + symbol_names.size();
    const uint32_t sections_offset = align_to_word(shstrtab_offset + section_names.size());

    BigEndianFile file;
    file.write(Elf32_Ehdr{
        .e_ident = {ELFMAG0, ELFMAG1, ELFMAG2, ELFMAG3, ELFCLASS32, ELFDATA2MSB, EV_CURRENT},
        .e_type = ET_EXEC,
        .e_machine = EM_MIPS,
        .e_version = EV_CURRENT,
        .e_entry = address,
        .e_phoff = sizeof(Elf32_Ehdr),
        .e_shoff = sections_offset,
        .e_ehsize = sizeof(Elf32_Ehdr),
        .e_phentsize = sizeof(Elf32_Phdr),
        .e_phnum = 1,
        .e_shentsize = sizeof(Elf32_Shdr),
        .e_shnum = section_count,
        .e_shstrndx = shstrtab});
    file.write(Elf32_Phdr{.p_type = PT_LOAD,
                          .p_offset = image_offset,
                          .p_vaddr = address,
                          .p_paddr = address,
                          .p_filesz = size,
                          .p_memsz = size,
                          .p_flags = PF_R | PF_X,
                          .p_align = segment_alignment});
    file.pad_to(image_offset);
    file.append(image);

    file.pad_to(symtab_offset);
    file.write(Elf32_Sym{});
    file.write(Elf32_Sym{
        .st_value = address, .st_info = ELF32_ST_INFO(STB_LOCAL, STT_SECTION), .st_shndx = text});
    file.write(global_symbol("startup", address, text));
    file.write(global_symbol("_binary_loader_bin_size", size, SHN_ABS));
    file.write(global_symbol("_binary_loader_bin_start", address, text));
    file.write(global_symbol("_binary_loader_bin_end", address + size, text));
    file.append(symbol_names);
    file.append(section_names);

    file.pad_to(sections_offset);
    file.write(Elf32_Shdr{});
    file.write(
        section(".text", SHT_PROGBITS, image_offset, size,
                {.sh_flags = SHF_ALLOC | SHF_EXECINSTR, .sh_addr = address, .sh_addralign = 1}));
    file.write(section(".symtab", SHT_SYMTAB, symtab_offset, symtab_size,
                       {.sh_link = strtab,
                        .sh_info = local_symbol_count,
                        .sh_addralign = 4,
                        .sh_entsize = sizeof(Elf32_Sym)}));
    file.write(section(".strtab", SHT_STRTAB, strtab_offset, symbol_names.size()));
    file.write(section(".shstrtab", SHT_STRTAB, shstrtab_offset, section_names.size()));
    return file.bytes;
}

}  // namespace

int main(int argc, char** argv) {
    return run_tool(argc, argv, {"RAW_IMAGE", "LOAD_ADDRESS", "OUTPUT"}, [](const Arguments& args) {
        write_file(args[2], wrap(read_file(args[0]), parse_number(args[1])));
    });
}
