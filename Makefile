# make [KERNEL=FILE | PAYLOAD=FILE]   the image; with neither, around the stand-in kernel
# make run                            the same, then a boot on the simulated board
# make test, test-linux, bench, check-format, clean
#
# The settings are in settings.mk. `make --trace` shows the commands.

include settings.mk

MAKEFLAGS += --no-builtin-rules --no-print-directory
.SILENT:
.DELETE_ON_ERROR:
.PHONY: image discard-old-image run test bench check-format clean FORCE

ifneq ($(words $O),1)
$(error O must name one folder, without spaces)
endif

OUTPUTS := $(addprefix $O/,loader.elf loader.bin loader-debug.elf)
WORK := $O/loader.work
MIPS := $(WORK)/mips
HOST := $(WORK)/host

image: $(OUTPUTS)

# ---- Code for the board --------------------------------------------------------------------------

CONSOLE := $(patsubst %,$(MIPS)/console/%.o,serial number print)
LOADER := $(MIPS)/start/startup.o $(CONSOLE) \
          $(patsubst %,$(MIPS)/unpack/%.o,handoff main header lzma)

# Absolute addresses, and gp left alone: it belongs to the kernel.
MIPS_FLAGS := -EB -march=mips32 -mtune=24kc -mabi=32 -msoft-float -mno-abicalls -fno-pic -G0 \
              -mno-branch-likely -mno-check-zero-division \
              -I. -Wall -Wextra -Werror -Wa,--fatal-warnings -Wa,--no-pad-sections
MIPS_DEBUG := -g -ffile-prefix-map="$$PWD"=.
# No library calls, and nothing beside the code but the texts, each whole and word-aligned.
MIPS_CXXFLAGS := -std=c++20 -ffreestanding -fno-exceptions -fno-rtti -fno-stack-protector \
                 -fno-asynchronous-unwind-tables -fno-tree-loop-distribute-patterns \
                 -fno-jump-tables -fno-tree-switch-conversion -fno-merge-constants

# What runs once is built for size, the decoder for speed. GCC's ivopts and reassoc would undo the
# way its loops and walks are written; renaming registers fills delay slots; the tracer saves jumps.
OPTIMIZE := -Os
$(MIPS)/unpack/lzma.o: private OPTIMIZE := -O2 -fno-ivopts -fno-tree-reassoc -frename-registers -ftracer

MIPS_CXX := $(CROSS_COMPILE)g++ $(MIPS_FLAGS)
MIPS_LD := $(CROSS_COMPILE)ld -EB --fatal-warnings $(foreach setting,LOAD_ADDRESS LINK_ADDRESS \
           KERNEL_ADDRESS UART_ADDRESS STACK_SIZE RAM_SIZE,--defsym=$(setting)=$($(setting)))

# Changes when the toolchain, a flag or the text of a source does, whatever the files' dates say.
$(MIPS)/fingerprint: FORCE
	mkdir -p $(@D)
	{ $(MIPS_CXX) --version && echo $(MIPS_CXX) $(MIPS_CXXFLAGS) $(OPTIMIZE) && \
	  cksum Makefile $(wildcard start/*.* console/*.* unpack/*.* standin/*.*); } > $@.new
	if cmp -s $@.new $@; then rm $@.new; else mv $@.new $@; fi

$(MIPS)/%.o: %.cpp $(MIPS)/fingerprint
	mkdir -p $(@D)
	$(MIPS_CXX) $(MIPS_DEBUG) $(MIPS_CXXFLAGS) $(OPTIMIZE) -c $< -o $@

$(MIPS)/%.o: %.S $(MIPS)/fingerprint
	mkdir -p $(@D)
	$(MIPS_CXX) $(MIPS_DEBUG) -c $< -o $@

$(MIPS)/%.ld: %.ld $(MIPS)/fingerprint
	mkdir -p $(@D)
	$(MIPS_CXX) -E -P -undef -x c $< -o $@

STANDIN := $(MIPS)/standin/kernel.bin
$(STANDIN): $(MIPS)/standin/kernel.ld $(MIPS)/standin/kernel.o $(CONSOLE) FORCE
	$(MIPS_LD) -T $< $(filter %.o,$^) -o $(@:.bin=.elf)
	$(CROSS_COMPILE)objcopy -O binary $(@:.bin=.elf) $@

# ---- The image -----------------------------------------------------------------------------------

# A KERNEL or PAYLOAD that is set but empty is an error, not a wish for the stand-in. The file's name
# reaches the shell through the environment, so it may hold any character.
GIVEN := $(strip $(foreach name,KERNEL PAYLOAD,$(if $(filter undefined,$(origin $(name))),,$(name))))
INPUT_KIND := $(or $(GIVEN),KERNEL)
override INPUT := $(if $(GIVEN),$(value $(firstword $(GIVEN))),$(STANDIN))
export INPUT
unexport KERNEL PAYLOAD

IMAGE_TOOLS := $(HOST)/pack $(HOST)/check_fit $(HOST)/wrap_elf
STAGE := $(WORK)/image
STAGED := $(addprefix $(STAGE)/,stream stream.o sizes $(notdir $(OUTPUTS)))

# First of all, so that a failed build leaves no image behind to be flashed by mistake.
discard-old-image:
	for file in $(OUTPUTS) $(STAGED); do \
	    if [ "$$INPUT" -ef $$file ]; then \
	        echo "The build would overwrite its input, $$file: copy it elsewhere." >&2; exit 1; \
	    fi; \
	done
	rm -f $(OUTPUTS)
	$(if $(word 2,$(GIVEN)),echo "KERNEL and PAYLOAD are both given: give only one." >&2; exit 1)

# Packed and linked anew every time: no file's date can make the image stale.
$(OUTPUTS) &: discard-old-image $(LOADER) $(MIPS)/start/loader.ld $(if $(GIVEN),,$(STANDIN)) \
              $(IMAGE_TOOLS)
	mkdir -p $(STAGE)
	$(HOST)/pack $(INPUT_KIND) "$$INPUT" $(STAGE)/stream '$(KERNEL_ADDRESS)' '$(LINK_ADDRESS)' \
	    '$(LZMA_LC)' '$(LZMA_LP)' '$(LZMA_PB)'
	$(MIPS_CXX) -DPAYLOAD_FILE='"$(STAGE)/stream"' -c start/payload.S -o $(STAGE)/stream.o
	$(MIPS_LD) -T $(MIPS)/start/loader.ld $(LOADER) $(STAGE)/stream.o -o $(STAGE)/loader-debug.elf
	$(HOST)/check_fit $(STAGE)/loader-debug.elf $(STAGE)/stream > $(STAGE)/sizes
	$(CROSS_COMPILE)objcopy -O binary $(STAGE)/loader-debug.elf $(STAGE)/loader.bin
	$(HOST)/wrap_elf $(STAGE)/loader.bin $(LOAD_ADDRESS) $(STAGE)/loader.elf
	mv $(addprefix $(STAGE)/,$(notdir $(OUTPUTS))) $O
	printf 'input   %s\n' "$$INPUT"
	cat $(STAGE)/sizes

# ---- Programs for the build machine --------------------------------------------------------------

HOSTCXX ?= g++
HOST_FLAGS := -std=c++20 -I. -Wall -Wextra -Werror -Wno-missing-field-initializers
# Only the board's hooks run often enough to repay the longer compilation.
$(HOST)/host/board/board.o: HOST_FLAGS += -O2
host_objects = $(patsubst %,$(HOST)/%.o,host/tool $1)
BOARD := host/board/board host/elf_file

$(HOST)/%.o: %.cpp Makefile
	mkdir -p $(@D)
	$(HOSTCXX) $(HOST_FLAGS) -MMD -MP -MT '$$(HOST)/$*.o' -c $< -o $@

$(HOST)/pack: $(call host_objects,host/pack host/payload)
$(HOST)/check_fit: $(call host_objects,host/check_fit host/payload host/elf_file)
$(HOST)/wrap_elf: $(call host_objects,start/host/wrap_elf)
$(HOST)/run: $(call host_objects,host/board/run $(BOARD))
$(HOST)/bench: $(call host_objects,host/board/bench $(BOARD))
$(HOST)/test: $(call host_objects,$(basename $(wildcard tests/*.cpp)) host/payload $(BOARD))

$(HOST)/pack $(HOST)/check_fit: LIBRARIES := -llzma
$(HOST)/run $(HOST)/bench: LIBRARIES := -lunicorn
$(HOST)/test: LIBRARIES := -lgtest_main -lgtest -lunicorn -llzma -pthread

$(addprefix $(HOST)/,pack check_fit wrap_elf run bench test boot_linux):
	$(HOSTCXX) $^ $(LIBRARIES) -o $@

# ---- Running it ----------------------------------------------------------------------------------

MIPS_LIBC = $$($(CROSS_COMPILE)g++ -print-file-name=libc.so.6)

run: image $(HOST)/run
	$(HOST)/run $O

# Compiling the tests one by one would take longer than running them.
ifeq ($(MAKECMDGOALS),test)
MAKEFLAGS += -j$(shell nproc)
endif

test: $(HOST)/test
	CROSS_COMPILE=$(CROSS_COMPILE) MIPS_LIBC=$(MIPS_LIBC) $<

# In a folder of its own: this image is not one to flash.
bench: $(HOST)/bench $(IMAGE_TOOLS)
	$(if $(filter PAYLOAD,$(GIVEN)),$(error The benchmark checks its output, so it needs a KERNEL))
	export KERNEL="$(if $(GIVEN),$$INPUT,$(MIPS_LIBC))" && \
	    $(MAKE) O=$(WORK)/bench HOST=$(HOST) && $< $(WORK)/bench "$$KERNEL"

include tests/linux/linux.mk

check-format:
	clang-format --dry-run --Werror $$(find console host standin start tests unpack \
	    -name '*.cpp' -o -name '*.h')

clean:
	rm -rf $(OUTPUTS) $(WORK)

ifneq ($(filter clean,$(MAKECMDGOALS)),)
.NOTPARALLEL:
endif

-include $(wildcard $(HOST)/*/*.d $(HOST)/*/*/*.d)
