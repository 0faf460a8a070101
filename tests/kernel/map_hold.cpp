// map_hold <device>: another process that holds the first 4 MiB of a
// device mapped and shared for as long as it runs, as a program that
// reads a disk through a mapping does.  The page cache can't give such
// pages up, so a read back that goes through the cache finds there what
// was written, whatever reached the device.  Says "held" once every
// page is in; runs until it is killed.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

int main(int argc, char** argv) {
    const unsigned long size = 4194304;
    if (argc != 2)
        return 2;
    int device = open(argv[1], O_RDONLY);
    if (device < 0)
        return 1;
    void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, device, 0);
    if (map == MAP_FAILED)
        return 1;
    const volatile unsigned char* bytes = static_cast<const unsigned char*>(map);
    for (unsigned long at = 0; at < size; at += 4096)
        (void)bytes[at];
    if (write(1, "held\n", 5) != 5)
        return 1;
    for (;;)
        pause();
}
