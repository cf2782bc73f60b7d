# make test-linux: a real kernel, packed by the ordinary build and booted under QEMU.

.PHONY: test-linux

LINUX_SOURCE ?= /usr/src/linux-source-6.1.tar.xz
LINUX := $(WORK)/linux
RESET_VECTOR := 0xBFC00000

# The kernel's build gets none of our variables or flags: KERNEL, O and others mean something there.
KBUILD = env -i PATH="$$PATH" make -s -j$$(nproc) -C $(LINUX)/source \
         ARCH=mips CROSS_COMPILE=$(CROSS_COMPILE)

$(LINUX)/kernel.bin: $(LINUX_SOURCE) $(addprefix tests/linux/,kernel.config initramfs.list init.cpp \
                     texts.h)
	echo "Building Linux, once; this takes a few minutes."
	rm -rf $(LINUX)/source
	mkdir -p $(LINUX)/source
	tar -xf $< -C $(LINUX)/source --strip-components=1
	$(CROSS_COMPILE)g++ -I. -Os -Wall -Werror -static -s tests/linux/init.cpp -o $(LINUX)/source/init.elf
	cp tests/linux/initramfs.list $(LINUX)/source
	cp tests/linux/kernel.config $(LINUX)/source/kernel/configs/quendal.config
	$(KBUILD) ath79_defconfig
	$(KBUILD) quendal.config > $(LINUX)/configure.log 2>&1
	$(KBUILD) vmlinux dtbs
	$(CROSS_COMPILE)objcopy -O binary -R .reginfo -R .MIPS.abiflags $(LINUX)/source/vmlinux $@.partial
	cat $(LINUX)/source/arch/mips/boot/dts/*/ar9132_*.dtb >> $@.partial
	mv $@.partial $@
	rm -rf $(LINUX)/source

$(MIPS)/tests/linux/bios.o: tests/linux/texts.h
$(LINUX)/bios.bin: $(MIPS)/tests/linux/bios.o FORCE
	mkdir -p $(@D)
	$(MIPS_LD) -e reset -Ttext=$(RESET_VECTOR) $< -o $(@:.bin=.elf)
	$(CROSS_COMPILE)objcopy -O binary -j .text $(@:.bin=.elf) $@

$(HOST)/boot_linux: $(call host_objects,tests/linux/boot_linux)

test-linux: $(LINUX)/kernel.bin $(LINUX)/bios.bin $(HOST)/boot_linux $(IMAGE_TOOLS)
	$(MAKE) O=$(LINUX) HOST=$(HOST) KERNEL=$<
	$(HOST)/boot_linux $(LINUX)/bios.bin $(LINUX)/loader.bin $(LOAD_ADDRESS)
