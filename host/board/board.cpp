#include "host/board/board.h"

#include <algorithm>

#include "start/mips.h"

namespace {

constexpr uint32_t page_size = 0x1000;
constexpr uint32_t a0 = 4, sp = 29;

struct Instruction {
    uint32_t word;

    static constexpr uint32_t nop = 0, ehb = 0x000000C0, sync = 0x0000000F, mtc0 = 0x40800000;
    static constexpr uint32_t branch_to_itself = 0x1000FFFF;

    uint32_t rs() const { return word >> 21 & 31; }
    uint32_t rt() const { return word >> 16 & 31; }
    uint32_t cp0_register() const { return (word >> 11 & 31) + 32 * (word & 7); }
    int16_t immediate() const { return word; }

    bool is_mtc0() const { return (word & 0xFFE00000) == mtc0; }
    bool is_cache() const { return word >> 26 == 0x2F; }
    bool opens_frame() const { return word >> 16 == 0x27BD && immediate() < 0; }  // addiu sp, -n
    bool is_noteworthy() const {
        return is_mtc0() || is_cache() || opens_frame() || word == ehb || word == sync;
    }
};

void check(uc_err error) {
    if (error != UC_ERR_OK)
        throw Failure(format("The emulator failed: %s.", uc_strerror(error)));
}

uint32_t physical(uint32_t address) {
    return address % (KSEG1 - KSEG0);
}

}  // namespace

uint32_t Uart::load(uint32_t offset, uint32_t size) {
    uint32_t value = offset == line_status ? idle : 0;
    if (offset == line_status && !coming_line_status.empty()) {
        value = coming_line_status.front();
        coming_line_status.pop_front();
    }
    accesses.push_back({Access::load, offset, size, value});
    return value;
}

void Uart::store(uint32_t offset, uint32_t size, uint32_t value) {
    accesses.push_back({Access::store, offset, size, value});
    if (offset == transmit_holding && size == 4)
        wire += static_cast<char>(value);
}

// By default the hook covers every address.
void Board::add_hook(int type, auto* callback, uint64_t first, uint64_t last) {
    uc_hook hook;
    check(
        uc_hook_add(cpu.get(), &hook, type, reinterpret_cast<void*>(callback), this, first, last));
}

Board::Board(const Image& image) : image(image) {
    uc_engine* engine;
    check(uc_open(UC_ARCH_MIPS, uc_mode(UC_MODE_MIPS32 | UC_MODE_BIG_ENDIAN), &engine));
    cpu.reset(engine);
    check(uc_ctl_set_cpu_model(engine, UC_CPU_MIPS32_4KC));

    // Unicorn maps whole pages, and no two things at one address.
    const uint32_t uart_address = image.symbols["UART_ADDRESS"];
    const uint32_t ram_size = std::min(image.symbols["RAM_SIZE"], uart_address);
    ram.assign((ram_size + page_size - 1) & -page_size, ram_fill);
    check(uc_mem_map_ptr(engine, 0, ram.size(), UC_PROT_ALL, ram.data()));
    check(uc_mmio_map(
        engine, uart_address, page_size,
        [](uc_engine*, uint64_t offset, unsigned size, void* port) -> uint64_t {
            return static_cast<Uart*>(port)->load(offset, size);
        },
        &uart,
        [](uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* port) {
            static_cast<Uart*>(port)->store(offset, size, value);
        },
        &uart));

    add_hook(
        UC_HOOK_BLOCK, +[](uc_engine*, uint64_t address, uint32_t size, void* board) {
            static_cast<Board*>(board)->on_block(address, size);
        });
}

void Board::load_elf(const BootArguments& arguments) {
    for (const auto& segment : image.elf.segments)
        write(segment.address, segment.content);
    enter(image.elf.entry, arguments);
}

void Board::load_raw(uint32_t address) {
    write(address, image.raw);
    enter(address, {});
}

void Board::enter(uint32_t address, const BootArguments& arguments) {
    hook_noteworthy_instructions(address);
    for (uint32_t i = 0; i < arguments.size(); ++i)
        set_reg(a0 + i, arguments[i]);
    pc = address;
}

// Unicorn gives no access to most of coprocessor 0, so the processor does the write itself.
void Board::set_cp0(uint32_t number, uint32_t value) {
    const uint32_t stub = KSEG0 + 16 * number;
    set_word(stub, Instruction::mtc0 | a0 << 16 | number << 11);
    set_word(stub + 4, Instruction::branch_to_itself);
    set_word(stub + 8, Instruction::nop);
    set_reg(a0, value);
    pc = stub;
    run_to(nowhere);
}

// A hook on every instruction would be far too slow, so only the few that matter get one: where
// the image was loaded, and at its link address.
void Board::hook_noteworthy_instructions(uint32_t loaded_at) {
    const auto callback = +[](uc_engine*, uint64_t address, uint32_t, void* board) {
        static_cast<Board*>(board)->on_noteworthy_instruction(address);
    };
    const uint32_t linked_at = image.symbols["image_start"];
    const uint32_t code_size = image.symbols["messages_start"] - linked_at;
    for (uint32_t offset = 0; offset < code_size; offset += 4) {
        if (!Instruction{word(loaded_at + offset)}.is_noteworthy())
            continue;
        add_hook(UC_HOOK_CODE, callback, linked_at + offset, linked_at + offset);
        if (loaded_at != linked_at)
            add_hook(UC_HOOK_CODE, callback, loaded_at + offset, loaded_at + offset);
    }
}

void Board::on_noteworthy_instruction(uint32_t address) {
    const Instruction op{word(address)};
    if (op.is_mtc0()) {
        events.push_back({Event::cp0_write, op.cp0_register(), reg(op.rt())});
    } else if (op.is_cache()) {
        events.push_back({Event::cache, op.rt(), reg(op.rs()) + op.immediate()});
    } else if (op.word == Instruction::ehb) {
        events.push_back({Event::hazard_barrier});
    } else if (op.word == Instruction::sync) {
        events.push_back({Event::sync});
    } else if (op.opens_frame()) {
        const uint32_t depth = image.symbols["initial_stack_pointer"] - (reg(sp) + op.immediate());
        deepest_stack = std::max(deepest_stack, depth);
    }
}

void Board::on_block(uint32_t address, uint32_t size) {
    pc = address;
    // The first block doesn't count as an arrival: the image starts where the kernel will.
    if (address == run.target && instructions != run.started_at) {
        run.ending = Ending::arrived;
    } else if (size <= 8 && physical(address) + 8 <= ram.size() &&
               word(address) == Instruction::branch_to_itself &&
               word(address + 4) == Instruction::nop) {
        run.ending = Ending::halted;
    } else if (instructions >= run.deadline) {
        run.ending = Ending::out_of_time;
    } else {
        instructions += size / 4;
        return;
    }
    uc_emu_stop(cpu.get());
}

Ending Board::run_to(uint32_t target, uint64_t budget) {
    run = {target, instructions, instructions + budget, Ending::faulted};
    run.error = uc_emu_start(cpu.get(), pc, 0, 0, 0);
    return run.ending;
}

std::string Board::describe_ending() const {
    switch (run.ending) {
    case Ending::arrived:
        return format("arrived at 0x%08X", pc);
    case Ending::halted:
        return format("halted at 0x%08X", pc);
    case Ending::out_of_time:
        return format("was still running at 0x%08X", pc);
    default:
        if (run.error == UC_ERR_OK)
            return format("stopped in the code from 0x%08X", pc);
        return format("faulted in the code from 0x%08X: %s", pc, uc_strerror(run.error));
    }
}

void Board::watch_memory(std::function<void(const Access&)> watcher) {
    memory_watcher = std::move(watcher);
    add_hook(
        UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE,
        +[](uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t value, void* board) {
            static_cast<Board*>(board)->memory_watcher(
                {type == UC_MEM_WRITE ? Access::store : Access::load, uint32_t(address),
                 uint32_t(size), uint32_t(value)});
        });
}

std::span<uint8_t> Board::memory(uint32_t address, size_t size) {
    if (physical(address) + size > ram.size())
        throw Failure(format("The %zu bytes at 0x%08X are not all in RAM.", size, address));
    return {ram.data() + physical(address), size};
}

void Board::write(uint32_t address, std::span<const uint8_t> bytes) {
    std::ranges::copy(bytes, memory(address, bytes.size()).begin());
}

uint32_t Board::word(uint32_t address) {
    const auto bytes = memory(address, 4);
    return uint32_t{bytes[0]} << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
}

void Board::set_word(uint32_t address, uint32_t value) {
    for (uint8_t& byte : memory(address, 4)) {
        byte = value >> 24;
        value <<= 8;
    }
}

uint32_t Board::reg(uint32_t number) const {
    uint32_t value;
    check(uc_reg_read(cpu.get(), UC_MIPS_REG_0 + number, &value));
    return value;
}

void Board::set_reg(uint32_t number, uint32_t value) {
    check(uc_reg_write(cpu.get(), UC_MIPS_REG_0 + number, &value));
}
