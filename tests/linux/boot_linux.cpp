// Boots an image under QEMU and watches its console. QEMU has no board of this family, so the SoC's
// registers are plain RAM there: the gdb stub presets the few that matter, and a watchpoint on the
// transmit register yields the console.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <iostream>

#include "host/tool.h"
#include "start/mips.h"
#include "tests/linux/texts.h"

namespace {

constexpr std::chrono::seconds time_limit{120};

// Where the kernel looks for them, whatever the loader's settings say.
constexpr uint32_t uart_transmit = 0xB8020000;
constexpr std::pair<uint32_t, uint32_t> presets[] = {
    {uart_transmit + 0x14, 0x60},  // line status: ready to send
    {0xB8060090, 0xB1},            // chip id: an AR9132
    {0xB8050000, 10},              // PLL: any clock but zero
};

// In this order.
constexpr const char* expected_texts[] = {
    "Quendal kernel loader for AR7XXX/AR9XXX\n\r",
    "Decompressing kernel... done!\n\r",
    "Starting kernel at 80060000...\n\r",
    "Kernel command line: " COMMAND_LINE,
    INIT_LINE,
};

// QEMU, stopped at reset, with its gdb stub on a socket. It is killed when this program ends.
class Qemu {
public:
    Qemu(const std::string& bios, const std::string& image, uint32_t load_address) {
        const std::string loader =
            format("loader,file=%s,addr=%u,force-raw=on", image.c_str(), load_address - KSEG0);
        int sockets[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, sockets) != 0)
            throw Failure("There is no socket to be had for QEMU.");
        if (fork() == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            execlp("qemu-system-mips", "qemu-system-mips", "-M", "mipssim", "-cpu", "24Kc", "-m",
                   "448", "-nodefaults", "-display", "none", "-S", "-bios", bios.c_str(), "-device",
                   loader.c_str(), "-chardev", format("socket,id=stub,fd=%d", sockets[1]).c_str(),
                   "-gdb", "chardev:stub", nullptr);
            perror("qemu-system-mips");
            _exit(1);
        }
        close(sockets[1]);
        stub = sockets[0];
        const timeval patience{.tv_sec = time_limit.count()};
        setsockopt(stub, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    }

    // One exchange of gdb's remote protocol, in which a packet is $text#checksum.
    std::string ask(const std::string& request) {
        uint8_t checksum = 0;
        for (const char c : request)
            checksum += c;
        const std::string packet = format("+$%s#%02x", request.c_str(), checksum);
        send(stub, packet.data(), packet.size(), MSG_NOSIGNAL);
        receive_until('$');
        const std::string reply = receive_until('#');
        if (reply.empty() || reply[0] == 'E')
            throw Failure("QEMU refused the request " + request + ".");
        return reply;
    }

    char next_console_byte() {
        ask(format("Z2,%x,4", uart_transmit));
        ask("c");
        // The watchpoint fires before the store, and would fire again on the step over it.
        ask(format("z2,%x,4", uart_transmit));
        ask("s");
        return parse_number("0x" + ask(format("m%x,4", uart_transmit)));
    }

private:
    std::string receive_until(char end) {
        std::string text;
        for (char c; recv(stub, &c, 1, 0) == 1; text += c) {
            if (std::chrono::steady_clock::now() > deadline)
                break;
            if (c == end)
                return text;
        }
        throw Failure("QEMU has ended, or the time is up.");
    }

    const std::chrono::steady_clock::time_point deadline =
        std::chrono::steady_clock::now() + time_limit;
    int stub;
};

void boot_linux(const Arguments& arguments) {
    Qemu qemu(arguments[0], arguments[1], parse_number(arguments[2]));
    for (const auto& [address, value] : presets)
        qemu.ask(format("M%x,4:%08x", address, value));

    std::string console;
    for (const std::string text : expected_texts) {
        try {
            while (!console.ends_with(text))
                console += qemu.next_console_byte();
        } catch (const Failure& failure) {
            throw Failure(console + "\n\n" + failure.what() + " The console never showed: " + text);
        }
        std::cout << "seen: " << text.substr(0, text.find('\n')) << std::endl;
    }
}

}  // namespace

int main(int argc, char** argv) {
    return run_tool(argc, argv, {"BIOS", "RAW_IMAGE", "LOAD_ADDRESS"}, boot_linux);
}
