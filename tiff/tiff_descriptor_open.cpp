#include "tiff/tiff_descriptor_open.h"

#include <sys/stat.h>
#include <unistd.h>

#include "tiff/tiff_messages.h"

namespace zirconv::tiff {
namespace {

struct FileIdentity {
    bool known;
    dev_t device;
    ino_t inode;
};

FileIdentity identityOf(int descriptor) {
    struct stat status;
    if (fstat(descriptor, &status) != 0) return {false, 0, 0};
    return {true, status.st_dev, status.st_ino};
}

// Whether libtiff closes the descriptor of a failed open is not part of its
// interface. Close it only when the number still names the file the caller
// handed over: if libtiff closed it already, the number is either free or,
// in a threaded host, may already name another file that is not ours.
void closeIfStillTheCallers(int descriptor, const FileIdentity &before) {
    if (!before.known) return;
    FileIdentity now = identityOf(descriptor);
    if (now.known && now.device == before.device && now.inode == before.inode) close(descriptor);
}

}  // namespace

TIFF *openOwnedDescriptor(int descriptor, const char *name, const char *mode) {
    if (descriptor < 0) return nullptr;
    FileIdentity before = identityOf(descriptor);
    if (mode == nullptr) {
        closeIfStillTheCallers(descriptor, before);
        return nullptr;
    }
    // libtiff copies the name for its messages; a missing one is an empty one.
    TIFF *tif = openDescriptor(descriptor, name != nullptr ? name : "", mode);
    if (tif == nullptr) closeIfStillTheCallers(descriptor, before);
    return tif;
}

}  // namespace zirconv::tiff
