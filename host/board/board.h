// The simulated board: Unicorn's 4Kc, a MIPS32 release 1 core, with RAM, a serial port and a boot
// loader around it. It has no caches, so it keeps a record of what the loader asks of them.
#pragma once

#include <unicorn/unicorn.h>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <span>

#include "host/elf_file.h"

// The three outputs of a build.
struct Image {
    explicit Image(const std::string& folder)
        : raw(read_file(folder + "/loader.bin")),
          elf(folder + "/loader.elf"),
          symbols(folder + "/loader-debug.elf") {}

    Bytes raw;
    ElfFile elf;
    ElfFile symbols;
};

// A load or store.
struct Access {
    enum Kind { load, store } kind;
    uint32_t address;
    uint32_t size;
    uint32_t value;
    bool operator==(const Access&) const = default;
};

// An instruction whose effect shows neither in memory nor in the general registers.
struct Event {
    enum Kind { cp0_write, hazard_barrier, cache, sync } kind;
    uint32_t which = 0;  // the register's number plus 32 times its select, or the cache operation
    uint32_t value = 0;  // the word written, or the address treated
    bool operator==(const Event&) const = default;
};

// The sending half of a 16550. Addresses are offsets from its first register.
struct Uart {
    static constexpr uint32_t transmit_holding = 0x00, line_status = 0x14;
    static constexpr uint32_t idle = 0x60;

    uint32_t load(uint32_t offset, uint32_t size);
    void store(uint32_t offset, uint32_t size, uint32_t value);

    std::deque<uint32_t> coming_line_status;  // what the next loads read; after them, `idle`
    std::vector<Access> accesses;
    std::string wire;
};

enum class Ending { arrived, halted, faulted, out_of_time };

class Board {
public:
    using BootArguments = std::array<uint32_t, 4>;
    static constexpr uint8_t ram_fill = 0xA5;  // real RAM doesn't start as zeros either
    static constexpr uint32_t nowhere = 1;     // a target that no run arrives at

    // Takes its settings from the image, which must outlive it.
    explicit Board(const Image& image);
    Board(const Board&) = delete;

    // The boot loader: each leaves the processor at the image's entry, with a0-a3 set.
    void load_elf(const BootArguments& arguments = {});
    void load_raw(uint32_t address);
    void set_cp0(uint32_t number, uint32_t value);

    // Runs until a jump to `target`, a halt, a fault or the end of the budget of instructions.
    Ending run_to(uint32_t target, uint64_t budget = 10'000'000'000);
    Ending run_to_kernel() { return run_to(image.symbols["kernel_region"]); }

    // How the last run ended, to follow a subject: "halted at 0x81800100".
    std::string describe_ending() const;

    // Reports every load and store from now on, with its address in kseg0. Call it before running.
    void watch_memory(std::function<void(const Access&)> watcher);

    std::span<uint8_t> memory(uint32_t address, size_t size);
    void write(uint32_t address, std::span<const uint8_t> bytes);
    uint32_t word(uint32_t address);
    void set_word(uint32_t address, uint32_t value);
    uint32_t reg(uint32_t number) const;
    void set_reg(uint32_t number, uint32_t value);

    uint32_t pc = 0;
    Uart uart;
    std::vector<Event> events;
    uint64_t instructions = 0;
    uint32_t deepest_stack = 0;  // in bytes below the loader's initial stack pointer

private:
    void enter(uint32_t address, const BootArguments& arguments);
    void hook_noteworthy_instructions(uint32_t loaded_at);
    void on_noteworthy_instruction(uint32_t address);
    void on_block(uint32_t address, uint32_t size);
    void add_hook(int type, auto* callback, uint64_t first = 1, uint64_t last = 0);

    const Image& image;
    Bytes ram;
    std::unique_ptr<uc_engine, uc_err (*)(uc_engine*)> cpu{nullptr, uc_close};
    std::function<void(const Access&)> memory_watcher;
    struct {
        uint32_t target;
        uint64_t started_at, deadline;
        Ending ending;
        uc_err error;
    } run{};
};
